#include "core/aplicacion/inicio/flujos_consola.h"
#include "utils/hex.h"

#include "plataforma/proceso.h"

#include <QString>

#include <cstdio>
#include <mutex>

namespace tarvelin {

namespace {

std::mutex mutex_flujos; // one line at a time on either stream

void escribir(std::FILE* flujo, std::string_view texto, bool salto) {
    const std::string limpio = sin_controles(utf8_valido(texto));
    std::lock_guard<std::mutex> bloqueo(mutex_flujos);
    if (std::fwrite(limpio.data(), 1, limpio.size(), flujo) != limpio.size() ||
        (salto && std::fputc('\n', flujo) == EOF) || std::fflush(flujo) != 0) {
        // A reader that went away must not silence the stream for good: it may come back (a
        // terminal re-attached), and the error flag would stay set otherwise.
        std::clearerr(flujo);
    }
}

} // namespace

void preparar_flujos_consola() {
    plataforma::preparar_flujos_estandar();
}

void escribir_linea_salida(std::string_view linea) {
    escribir(stdout, linea, true);
}

void escribir_linea_error(std::string_view linea) {
    escribir(stderr, linea, true);
}

void escribir_error(std::string_view texto) {
    escribir(stderr, texto, false);
}

std::string linea_con_hora(std::string_view linea, const QDateTime& momento) {
    // One line of the log: a name with a line break must not forge a second one.
    return "[" + momento.toString(QStringLiteral("HH:mm:ss")).toStdString() + "] " +
           sin_controles(utf8_valido(linea), true);
}

std::string linea_con_hora(std::string_view linea) {
    return linea_con_hora(linea, QDateTime::currentDateTime());
}

std::string sin_controles(std::string_view texto, bool una_linea) {
    std::string salida;
    salida.reserve(texto.size());
    for (std::size_t i = 0; i < texto.size(); ++i) {
        const auto c = static_cast<unsigned char>(texto[i]);
        const bool permitido = (c == '\n' || c == '\t') && !una_linea;
        if ((c < 0x20 || c == 0x7f) && !permitido) {
            salida += "\\x";
            salida += digito_hex(c >> 4, true);
            salida += digito_hex(c, true);
        } else if (c == 0xc2 && i + 1 < texto.size() &&
                   static_cast<unsigned char>(texto[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(texto[i + 1]) <= 0x9f) {
            // U+0080..U+009F: C1 controls, CSI among them.
            const auto c1 = static_cast<unsigned char>(texto[++i]);
            salida += "\\u00";
            salida += digito_hex(c1 >> 4, true);
            salida += digito_hex(c1, true);
        } else {
            salida += static_cast<char>(c);
        }
    }
    return salida;
}

std::string utf8_valido(std::string_view texto) {
    return QString::fromUtf8(texto.data(), static_cast<qsizetype>(texto.size())).toStdString();
}

} // namespace tarvelin
