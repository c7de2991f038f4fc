#include "services/oauth/navegador.h"

#include "plataforma/navegador.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <string_view>

namespace tarvelin {

namespace {
bool es_direccion_web(const std::string& url) {
    auto empieza = [&](std::string_view prefijo) {
        if (url.size() <= prefijo.size()) {
            return false;
        }
        for (std::size_t i = 0; i < prefijo.size(); ++i) {
            char c = url[i];
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
            if (c != prefijo[i]) {
                return false;
            }
        }
        return true;
    };
    if (!empieza("http://") && !empieza("https://")) {
        return false;
    }
    // Control characters (line breaks above all) have no place in an address.
    for (unsigned char c : url) {
        if (c < 0x20 || c == 0x7f) {
            return false;
        }
    }
    return true;
}
} // namespace

bool abrir_navegador(const std::string& url) {
    if (!es_direccion_web(url)) {
        return false;
    }
    const char* orden = std::getenv(VARIABLE_NAVEGADOR);
    if (orden != nullptr && *orden != '\0') {
        return QProcess::startDetached(QString::fromLocal8Bit(orden),
                                       QStringList{QString::fromStdString(url)});
    }
    return plataforma::abrir_url(url);
}

} // namespace tarvelin
