#include "services/proveedores/google/reintentos.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>

#include "services/proveedores/google/error_drive.h"

namespace tarvelin::google {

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

http::PoliticaReintentos politica_drive(const OpcionesReintento& opciones) {
    http::PoliticaReintentos politica;
    politica.max_intentos = opciones.max_intentos;
    if (opciones.dormir) {
        politica.esperar = [dormir = opciones.dormir](std::chrono::milliseconds tiempo) {
            dormir(std::chrono::duration<double>(tiempo).count());
        };
    }
    politica.estado_reintentable = [](long estado) { return es_estado_reintentable(estado); };
    politica.jitter_minimo = JITTER_MINIMO;
    politica.jitter_maximo = JITTER_MAXIMO;
    return politica;
}

Json ejecutar_con_reintentos(const PeticionDrive& peticion, int max_intentos) {
    return ejecutar_con_reintentos(peticion, OpcionesReintento{max_intentos, {}});
}

Json ejecutar_con_reintentos(const PeticionDrive& peticion, const OpcionesReintento& opciones) {
    // The Drive request speaks in exceptions; the shared helper in answers. Each attempt's
    // outcome is carried over as an answer and the last error raised again here, at the edge.
    std::optional<Json> resultado;
    std::exception_ptr error;
    std::string razon;
    http::PoliticaReintentos politica = politica_drive(opciones);
    politica.respuesta_reintentable = [&razon](const http::Respuesta& r) {
        return r.estado == 403 && es_estado_reintentable(403, razon);
    };
    http::ejecutar_con_reintentos(
        [&] {
            http::Respuesta respuesta;
            error = nullptr;
            try {
                resultado = peticion();
                respuesta.estado = 200;
            } catch (const ErrorHttpDrive& e) {
                error = std::current_exception();
                razon = e.razon();
                respuesta.estado = e.estado();
                if (auto segundos = e.reintentar_tras()) {
                    respuesta.cabeceras.emplace_back("retry-after",
                                                     std::to_string(static_cast<long long>(
                                                         std::ceil(std::min(*segundos, 1e9)))));
                }
            } catch (const ErrorArchivoLocal&) {
                // Reading the file again would fail the same way: an answer nobody retries.
                error = std::current_exception();
            } catch (const std::exception& e) {
                // The exchange itself failed: retried with the plain wait.
                error = std::current_exception();
                respuesta.error = *e.what() != '\0' ? e.what() : "ErrorDrive";
            }
            return respuesta;
        },
        politica);
    if (error) {
        std::rethrow_exception(error);
    }
    return std::move(*resultado);
}

} // namespace tarvelin::google
