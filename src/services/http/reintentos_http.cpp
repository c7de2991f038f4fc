/*
 * Repeats a request until its answer is final, the attempts run out or the thread's run is
 * stopped. ejecutar_con_reintentos sorts each answer, works out the pause from the back-off, the
 * jitter and any Retry-After header, and hands it to esperar_reintento. That wait goes through the
 * thread's interruption signal unless the policy brings its own wait function.
 */
#include "services/http/reintentos_http.h"

#include "services/http/interrupcion_hilo.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <random>
#include <string>

#include <curl/curl.h>

namespace tarvelin::http {

namespace {

std::string_view recortar(std::string_view texto) {
    while (!texto.empty() && std::isspace(static_cast<unsigned char>(texto.front()))) {
        texto.remove_prefix(1);
    }
    while (!texto.empty() && std::isspace(static_cast<unsigned char>(texto.back()))) {
        texto.remove_suffix(1);
    }
    return texto;
}

std::chrono::milliseconds jitter(const PoliticaReintentos& politica) {
    // Covers the default 0 to 0 range, and keeps a reversed range away from the distribution,
    // which requires minimum <= maximum.
    if (politica.jitter_maximo <= politica.jitter_minimo) {
        return politica.jitter_minimo;
    }
    thread_local std::mt19937 generador{std::random_device{}()};
    std::uniform_int_distribution<std::chrono::milliseconds::rep> distribucion(
        politica.jitter_minimo.count(), politica.jitter_maximo.count());
    return std::chrono::milliseconds(distribucion(generador));
}

} // namespace

bool esperar_reintento(const PoliticaReintentos& politica, std::chrono::milliseconds tiempo) {
    if (politica.esperar) {
        politica.esperar(tiempo);
        // The policy's function knows nothing of the signal, so a stop is checked once it returns.
        return !hilo_detenido();
    }
    return esperar_interrumpible(tiempo);
}

bool es_estado_reintentable_http(long estado) {
    return estado == 429 || estado == 503;
}

std::optional<std::chrono::milliseconds> interpretar_retry_after(std::string_view valor) {
    valor = recortar(valor);
    if (valor.empty()) {
        return std::nullopt;
    }
    if (std::all_of(valor.begin(), valor.end(),
                    [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
        // Anything beyond a day is capped later anyway; avoid overflowing on long digit runs.
        if (valor.size() > 9) {
            return std::chrono::milliseconds(RETRY_AFTER_MAXIMO);
        }
        // At most nine digits get here, and 999999999 fits even a 32-bit long.
        return std::chrono::seconds(std::stol(std::string(valor)));
    }
    const std::string fecha(valor);
    const time_t instante = curl_getdate(fecha.c_str(), nullptr);
    // curl_getdate returns -1 for text it cannot read as a date.
    if (instante < 0) {
        return std::nullopt;
    }
    const time_t ahora = std::time(nullptr);
    return std::chrono::seconds(instante > ahora ? instante - ahora : 0);
}

Respuesta ejecutar_con_reintentos(const std::function<Respuesta()>& ejecutar,
                                  const PoliticaReintentos& politica) {
    const int intentos = std::max(1, politica.max_intentos);
    std::chrono::milliseconds espera = ESPERA_INICIAL_REINTENTO;
    for (int intento = 1;; ++intento) {
        Respuesta respuesta = ejecutar();
        // Checked before any waiting, so the last attempt never ends in a useless pause.
        if (intento >= intentos) {
            return respuesta;
        }
        std::chrono::milliseconds pausa = espera;
        if (!respuesta.transporte_ok()) {
            if (!politica.reintentar_errores_transporte) {
                return respuesta;
            }
        } else if ((politica.estado_reintentable ? politica.estado_reintentable(respuesta.estado)
                                                 : es_estado_reintentable_http(respuesta.estado)) ||
                   (politica.respuesta_reintentable &&
                    politica.respuesta_reintentable(respuesta))) {
            pausa += jitter(politica);
            if (auto valor = respuesta.cabecera("retry-after")) {
                if (auto pedido = interpretar_retry_after(*valor)) {
                    // The header can only lengthen the pause: with 4 s planned, "2" still waits 4
                    // s, "30" waits 30 s and "3600" is cut to 900 s.
                    pausa = std::max(pausa, std::min(*pedido, RETRY_AFTER_MAXIMO));
                }
            }
        } else {
            return respuesta;
        }
        if (!esperar_reintento(politica, pausa)) {
            return respuesta;
        }
        // Doubles the base alone, so jitter and a long Retry-After do not carry over into later
        // waits.
        espera *= 2;
    }
}

} // namespace tarvelin::http
