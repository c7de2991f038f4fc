#include "services/proveedores/onedrive/sesion_onedrive.h"

#include <cstdlib>

#include "services/oauth/receptores_oauth.h"
#include "services/proveedores/onedrive/peticiones_onedrive.h"
#include "services/proveedores/registros_nube.h"
#include "tarvelin_ajustes.h"
#include "utils/json_seguro.h"
#include "utils/texto_servidor.h"

namespace tarvelin::onedrive {

std::string describir_fallo_token(const http::Respuesta& r) {
    if (!r.transporte_ok()) {
        return "No se pudo contactar con el servidor de inicio de sesión de Microsoft: " + r.error;
    }
    std::string texto =
        "El servidor de inicio de sesión de Microsoft respondió " + std::to_string(r.estado);
    Json d = interpretar_json<Json>(r.cuerpo);
    if (d.is_object() && d.contains("error") && d["error"].is_string()) {
        texto += " (" + acotar_texto_servidor(d["error"].get<std::string>());
        if (d.contains("error_description") && d["error_description"].is_string()) {
            texto += ": " + acotar_texto_servidor(d["error_description"].get<std::string>());
        }
        texto += ")";
    }
    return texto;
}

ClienteMs ClienteMs::de_compilacion() {
    // A client named at run time replaces the build's whole, secret included: the demo and the
    // tests use the emulator's development clients without a rebuild.
    const char* id = std::getenv(VARIABLE_MS_CLIENT_ID);
    if (id != nullptr && *id != '\0') {
        const char* secreto = std::getenv(VARIABLE_MS_CLIENT_SECRET);
        return {id, secreto != nullptr ? secreto : ""};
    }
    return {ajustes_compilacion::MS_CLIENT_ID, ajustes_compilacion::MS_CLIENT_SECRET};
}

oauth::ReglasSesion reglas_onedrive(const ClienteMs& cliente,
                                    std::function<http::PoliticaReintentos()> politica) {
    oauth::ReglasSesion reglas;
    reglas.url_token = url_token_ms;
    reglas.client_id = cliente.client_id;
    reglas.client_secret = cliente.client_secret;
    reglas.margen_renovacion = MARGEN_RENOVACION;
    reglas.vida_predeterminada = VIDA_TOKEN_PREDETERMINADA;
    reglas.limite_renovacion = LIMITE_RENOVACION;
    reglas.limite_canje = LIMITE_CANJE;
    reglas.sin_expiracion_vigente = false;
    reglas.redirect_uri_renovacion = oauth::uri_redireccion("localhost", oauth::PUERTO_ONEDRIVE);
    // The closure keeps the function, not a policy value, so a policy changed later applies to the
    // next request. Whatever that function refers to must outlive the closure.
    reglas.enviar = [politica = std::move(politica)](const http::Peticion& peticion,
                                                     bool renovacion) {
        http::Peticion con_accept = peticion;
        con_accept.cabeceras.emplace_back("Accept", "application/json");
        // A renewal may be repeated even after a lost answer. The code exchange may not: an
        // authorisation code works once, so it is retried only when the server turned the request
        // away.
        return enviar(con_accept, renovacion ? Repeticion::idempotente : Repeticion::solo_rechazos,
                      politica());
    };
    return reglas;
}

} // namespace tarvelin::onedrive
