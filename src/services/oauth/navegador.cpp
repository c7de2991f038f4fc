/*
 * Checks an address, starts a browser or the replacement command with it, and then tells the
 * process-wide observer how that went. Addresses that fail the check return early, so neither the
 * launcher nor the observer sees them.
 */
#include "services/oauth/navegador.h"

#include "plataforma/navegador.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <mutex>
#include <string_view>

namespace tarvelin {

namespace {
std::mutex mutex_observador;
ObservadorNavegador observador_navegador; // guarded by mutex_observador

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
    const QString orden = qEnvironmentVariable(VARIABLE_NAVEGADOR);
    const bool abierto =
        !orden.isEmpty() ? QProcess::startDetached(orden, QStringList{QString::fromStdString(url)})
                         : plataforma::abrir_url(url);
    ObservadorNavegador observador;
    {
        std::lock_guard<std::mutex> bloqueo(mutex_observador);
        // Copied under the lock and called after releasing it: `std::mutex` is not recursive, so
        // an observer that replaces itself through `establecer_observador_navegador` would
        // otherwise deadlock.
        observador = observador_navegador;
    }
    if (observador) {
        observador(url, abierto);
    }
    return abierto;
}

void establecer_observador_navegador(ObservadorNavegador observador) {
    std::lock_guard<std::mutex> bloqueo(mutex_observador);
    observador_navegador = std::move(observador);
}

} // namespace tarvelin
