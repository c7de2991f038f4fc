#include "services/google/reintentos.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <random>
#include <thread>

#include "services/google/error_drive.h"

namespace tarvelin::google {

namespace {

double jitter_aleatorio() {
    thread_local std::mt19937 generador{std::random_device{}()};
    std::uniform_real_distribution<double> distribucion(JITTER_MINIMO_S, JITTER_MAXIMO_S);
    return distribucion(generador);
}

void dormir(const OpcionesReintento& opciones, double segundos) {
    if (opciones.dormir) {
        opciones.dormir(segundos);
        return;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(segundos));
}

} // namespace

bool es_estado_reintentable(long estado) {
    switch (estado) {
    case 403:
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
    const int intentos = std::max(1, opciones.max_intentos);
    double espera = ESPERA_INICIAL_S;
    for (int intento = 0;; ++intento) {
        const bool ultimo = intento == intentos - 1;
        try {
            return peticion();
        } catch (const ErrorHttpDrive& e) {
            if (!es_estado_reintentable(e.estado()) || ultimo) {
                throw;
            }
            double pausa = espera + jitter_aleatorio();
            if (auto pedido = e.reintentar_tras()) {
                pausa = std::max(pausa, std::min(*pedido, RETRY_AFTER_MAXIMO_S));
            }
            dormir(opciones, pausa);
        } catch (const ErrorArchivoLocal&) {
            throw;
        } catch (const std::exception&) {
            if (ultimo) {
                throw;
            }
            dormir(opciones, espera);
        }
        espera *= 2;
    }
}

} // namespace tarvelin::google
