#include "core/aplicacion/inicio/flujos_consola.h"

#include "plataforma/proceso.h"

#include <QString>

#include <cstdio>
#include <mutex>

namespace tarvelin {

namespace {

std::mutex mutex_flujos; // one line at a time on either stream

void escribir(std::FILE* flujo, std::string_view texto, bool salto) {
    const std::string limpio = utf8_valido(texto);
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
    return "[" + momento.toString(QStringLiteral("HH:mm:ss")).toStdString() + "] " +
           std::string(linea);
}

std::string linea_con_hora(std::string_view linea) {
    return linea_con_hora(linea, QDateTime::currentDateTime());
}

std::string utf8_valido(std::string_view texto) {
    return QString::fromUtf8(texto.data(), static_cast<qsizetype>(texto.size())).toStdString();
}

} // namespace tarvelin
