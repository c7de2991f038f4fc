/*
 * Calls the request in a loop and sorts each failure by exception type into raising or waiting.
 * Both kinds of wait go through dormir_reintento, whose false result makes the loop rethrow the
 * error in hand. The doubling base wait is kept apart from the pause slept, so jitter and
 * Retry-After do not build up from one attempt to the next.
 */
#include "services/google/reintentos.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <random>
#include <thread>

#include "services/google/error_drive.h"
#include "services/http/interrupcion_hilo.h"

namespace tarvelin::google {

namespace {

double jitter_aleatorio() {
    // One generator per thread, seeded on first use, so parallel workers share no state and need
    // no lock.
    thread_local std::mt19937 generador{std::random_device{}()};
    std::uniform_real_distribution<double> distribucion(JITTER_MINIMO_S, JITTER_MAXIMO_S);
    return distribucion(generador);
}

} // namespace

bool dormir_reintento(const OpcionesReintento& opciones, double segundos) {
    if (opciones.dormir) {
        opciones.dormir(segundos);
        return !http::hilo_detenido();
    }
    return http::esperar_interrumpible(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::duration<double>(segundos)));
}

bool es_estado_reintentable(long estado, const std::string& razon) {
    switch (estado) {
    case 403:
        return razon == "rateLimitExceeded" || razon == "userRateLimitExceeded";
    case 429:
    case 500:
    case 502:
    case 503:
    case 504:
        return true;
    default:
        return false;
    }
}

Json ejecutar_con_reintentos(const PeticionDrive& peticion, int max_intentos) {
    return ejecutar_con_reintentos(peticion, OpcionesReintento{max_intentos, {}});
}

Json ejecutar_con_reintentos(const PeticionDrive& peticion, const OpcionesReintento& opciones) {
    // A limit of zero or less still gives one attempt.
    const int intentos = std::max(1, opciones.max_intentos);
    double espera = ESPERA_INICIAL_S;
    for (int intento = 0;; ++intento) {
        const bool ultimo = intento == intentos - 1;
        try {
            return peticion();
        } catch (const ErrorHttpDrive& e) {
            if (!es_estado_reintentable(e.estado(), e.razon()) || ultimo) {
                throw;
            }
            double pausa = espera + jitter_aleatorio();
            if (auto pedido = e.reintentar_tras()) {
                // With a base of 2 s and a jitter of 0.3 s, a Retry-After of 1200 s gives 900 s,
                // while one of 1 s leaves the pause at 2.3 s.
                pausa = std::max(pausa, std::min(*pedido, RETRY_AFTER_MAXIMO_S));
            }
            if (!dormir_reintento(opciones, pausa)) {
                throw;
            }
        } catch (const ErrorArchivoLocal&) {
            throw;
        } catch (const std::exception&) {
            if (ultimo || !dormir_reintento(opciones, espera)) {
                throw;
            }
        }
        espera *= 2;
    }
}

} // namespace tarvelin::google
