/*
 * Runs Drive requests through the shared HTTP retry helper, which only understands HTTP answers.
 * Each outcome is translated into one: success becomes 200, a Drive failure keeps its status and
 * requested wait, and a broken exchange becomes an error text. The real outcome stays in a local
 * variable that the policy also consults, and that is what the caller receives.
 */
#include "services/proveedores/google/reintentos.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>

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
        // `dormir` is captured by copy, so the policy does not depend on the options object
        // staying alive. Milliseconds become fractional seconds: 1500 ms is passed as 1.5.
        politica.esperar = [dormir = opciones.dormir](std::chrono::milliseconds tiempo) {
            dormir(std::chrono::duration<double>(tiempo).count());
        };
    }
    // Only the status is available here, so the reason is empty and 403 is refused;
    // ejecutar_con_reintentos adds a second test that knows the reason.
    politica.estado_reintentable = [](long estado) { return es_estado_reintentable(estado); };
    politica.jitter_minimo = JITTER_MINIMO;
    politica.jitter_maximo = JITTER_MAXIMO;
    return politica;
}

ResultadoDrive<Json> ejecutar_con_reintentos(const PeticionDrive& peticion, int max_intentos) {
    return ejecutar_con_reintentos(peticion, OpcionesReintento{max_intentos, {}});
}

ResultadoDrive<Json> ejecutar_con_reintentos(const PeticionDrive& peticion,
                                             const OpcionesReintento& opciones) {
    // The shared helper reads answers: each attempt's failure is carried over as one, and the
    // last attempt's outcome comes back as it was.
    std::optional<ResultadoDrive<Json>> ultimo;
    http::PoliticaReintentos politica = politica_drive(opciones);
    // Captures `ultimo` by reference, so this policy must not outlive the call.
    politica.respuesta_reintentable = [&ultimo](const http::Respuesta& r) {
        return r.estado == 403 && ultimo && !ultimo->ok() &&
               es_estado_reintentable(403, ultimo->fallo().razon);
    };
    http::ejecutar_con_reintentos(
        [&] {
            try {
                ultimo.emplace(peticion());
            } catch (const std::exception& e) {
                // Whatever escaped the request (a JSON text that cannot be written, memory)
                // fails this attempt like a broken exchange.
                ultimo.emplace(FalloDrive::de_red(*e.what() != '\0' ? e.what() : "ErrorDrive"));
            }
            http::Respuesta respuesta;
            if (ultimo->ok()) {
                respuesta.estado = 200;
                return respuesta;
            }
            const FalloDrive& fallo = ultimo->fallo();
            switch (fallo.clase) {
            case FalloDrive::Clase::http:
                respuesta.estado = fallo.estado;
                if (fallo.reintentar_tras) {
                    // Rounding up avoids returning early: 2.3 seconds becomes "3". The cap of 1e9
                    // keeps huge values within the integer's range.
                    respuesta.cabeceras.emplace_back(
                        "retry-after", std::to_string(static_cast<long long>(
                                           std::ceil(std::min(*fallo.reintentar_tras, 1e9)))));
                }
                break;
            case FalloDrive::Clase::archivo_local:
                // Reading the file again would fail the same way: an answer nobody retries.
                break;
            case FalloDrive::Clase::red:
                respuesta.error = fallo.mensaje.empty() ? "ErrorDrive" : fallo.mensaje;
                break;
            }
            return respuesta;
        },
        politica);
    // Dereferenced unchecked: this relies on the helper having run the request at least once.
    return std::move(*ultimo);
}

} // namespace tarvelin::google
