// Requests of the Dropbox provider: the shared sending path with its retries, and the transfers
// (uploads, upload sessions, downloads).
#include <algorithm>
#include <memory>
#include <system_error>

#include "services/http/vigilante_inactividad.h"
#include "services/oauth/endpoints.h"
#include "services/proveedores/dropbox/hash_contenido_dropbox.h"
#include "services/proveedores/dropbox/peticiones_dropbox.h"
#include "services/proveedores/dropbox/proveedor_dropbox.h"
#include "services/proveedores/fallo_proveedor.h"
#include "utils/json_seguro.h"
#include "utils/texto_servidor.h"

namespace tarvelin {

namespace dropbox {

namespace {

// Strips every trailing slash, so "base//" becomes "base" and a route such as "/files/upload"
// joins it with exactly one. A text of slashes alone ends up empty; the empty() check stops back()
// from being called on it.
std::string sin_barras_finales(std::string url) {
    while (!url.empty() && url.back() == '/') {
        url.pop_back();
    }
    return url;
}

} // namespace

std::string url_api_dropbox() {
    return sin_barras_finales(
        url_servicio(ProveedorDropbox::VARIABLE_URL_API, ProveedorDropbox::URL_API));
}

std::string url_contenido_dropbox() {
    return sin_barras_finales(
        url_servicio(ProveedorDropbox::VARIABLE_URL_CONTENT, ProveedorDropbox::URL_CONTENT));
}

std::string url_token_dropbox() {
    return sin_barras_finales(
               url_servicio(ProveedorDropbox::VARIABLE_URL_OAUTH, ProveedorDropbox::URL_OAUTH)) +
           "/token";
}

// Nothing is appended to this address, so it is handed out exactly as configured, with any
// trailing slash left in place.
std::string url_autorizacion_dropbox() {
    return url_servicio(ProveedorDropbox::VARIABLE_URL_AUTORIZACION,
                        ProveedorDropbox::URL_AUTORIZACION);
}

// Fills in the status rule only when the caller's policy has none, so one set in the settings
// wins. By default 429 and 500 to 599 are retried; a 401 is not, which lets enviar handle it
// separately, and neither is a plain 409.
http::PoliticaReintentos politica_dropbox(http::PoliticaReintentos politica) {
    if (!politica.estado_reintentable) {
        politica.estado_reintentable = [](long estado) {
            return estado == 429 || (estado >= 500 && estado <= 599);
        };
    }
    return politica;
}

// dump() throws type_error when a string is not valid UTF-8, which a file name can be. That
// becomes nullopt here, so callers need no try block.
std::optional<std::string> cuerpo_json(const Json& valor) {
    try {
        return valor.dump();
    } catch (const Json::type_error&) {
        return std::nullopt;
    }
}

// A transport failure has no status worth showing, so its own error text is returned. Otherwise
// the status comes first and "error_summary" follows in brackets when the body is a JSON object
// holding it as text; a body of another shape still gives the status.
std::string describir_fallo(const http::Respuesta& respuesta) {
    if (!respuesta.transporte_ok()) {
        return respuesta.error;
    }
    std::string texto = "Dropbox respondió HTTP " + std::to_string(respuesta.estado);
    const Json j = interpretar_json<Json>(respuesta.cuerpo);
    if (j.is_object() && j.contains("error_summary") && j["error_summary"].is_string()) {
        texto += " (" + acotar_texto_servidor(j["error_summary"].get<std::string>()) + ")";
    }
    return texto;
}

} // namespace dropbox

using namespace dropbox;
namespace fs = std::filesystem;

namespace {

constexpr const char* TIPO_BINARIO = "application/octet-stream";
constexpr const char* ERROR_ARGUMENTOS = ERROR_ARGUMENTOS_DROPBOX;
// How often a session may follow the server's "correct_offset" before giving up.
constexpr int MAXIMO_REAJUSTES = 8;

// The piece of the file as the body of a content call.
void cuerpo_desde_archivo(http::Peticion& peticion, const fs::path& ruta,
                          std::int64_t desplazamiento, std::int64_t longitud) {
    // With no body set, the request goes out empty. Both the start of an empty file and a finish
    // with nothing left to send take this path.
    if (longitud <= 0) {
        return; // an empty finish: no bytes to read
    }
    peticion.archivo_cuerpo = ruta;
    peticion.desplazamiento = desplazamiento;
    peticion.longitud = longitud;
}

Json resultado_dropbox(const http::Respuesta& respuesta) {
    const Json j = interpretar_json<Json>(respuesta.cuerpo);
    // Callers have already judged the status, so an unreadable body does not undo a finished
    // upload: it is still reported as a success, with its fields empty.
    if (!j.is_object()) {
        return resultado_subida_exitosa("", "", "");
    }
    auto texto = [&j](const char* clave) {
        auto it = j.find(clave);
        return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    // "content_hash" is Dropbox's own hash, not an MD5; callers take it from this key as is.
    return resultado_subida_exitosa(identidad(j), texto("name"), texto("content_hash"));
}

} // namespace

// --- Sending -------------------------------------------------------------------------------

http::Respuesta ProveedorDropbox::enviar(http::Peticion peticion,
                                         std::chrono::seconds inactividad) {
    // One watch serves all attempts of this request. It stays null when the idle limit is zero or
    // negative, and each use below checks for that.
    std::shared_ptr<http::VigilanteInactividad> vigilante;
    if (inactividad.count() > 0) {
        vigilante = http::VigilanteInactividad::vigilar(peticion, inactividad);
    }

    http::PoliticaReintentos politica = politica_dropbox(ajustes_.reintentos);
    // Dropbox also says "slow down" as a 409 write error when many writes hit one namespace.
    politica.respuesta_reintentable = [](const http::Respuesta& r) {
        return r.estado == 409 && r.cuerpo.find("too_many_write_operations") != std::string::npos;
    };
    // Holds the token of the latest attempt. It lives outside the closure because tras_rechazo has
    // to know which token the server refused.
    std::string token_usado;
    auto enviar_con_reintentos = [&] {
        return http::ejecutar_con_reintentos(
            [&] {
                // Renewed when due before every attempt, so that a long session or a run of
                // retries never goes out with a token that ran out on the way.
                sesion_.renovar_si_debida();
                token_usado = sesion_.token_acceso();
                // Each attempt works on a fresh copy. Adding the header to peticion itself would
                // leave one more Authorization line on every retry, the older ones carrying
                // outdated tokens.
                http::Peticion actual = peticion;
                actual.cabeceras.emplace_back("Authorization", "Bearer " + token_usado);
                // The idle time starts over for each attempt; otherwise the pause between retries
                // would count against the new one.
                if (vigilante) {
                    vigilante->reiniciar();
                }
                http::Respuesta respuesta = http::cliente_del_hilo().ejecutar(actual);
                // The watch's text replaces the error only when the transfer really failed. An
                // answer that arrived in full is kept even if the watch ran out at the same
                // moment.
                if (vigilante && vigilante->agotado() && !respuesta.transporte_ok()) {
                    respuesta.error = vigilante->descripcion("Dropbox");
                }
                return respuesta;
            },
            politica);
    };
    http::Respuesta respuesta = enviar_con_reintentos();
    if (!respuesta.transporte_ok() || respuesta.estado != 401) {
        return respuesta;
    }
    // The closure is passed on so the request can be sent again. It asks sesion_ for the token on
    // every attempt, so a second run uses a renewed one without rebuilding anything.
    return tras_rechazo(std::move(respuesta), token_usado, enviar_con_reintentos);
}

http::Respuesta ProveedorDropbox::rpc(const std::string& ruta, const std::string& cuerpo,
                                      std::chrono::seconds limite) {
    http::Peticion peticion;
    peticion.metodo = "POST";
    peticion.url = url_api_dropbox() + ruta;
    peticion.cabeceras = {{"Content-Type", "application/json"}};
    peticion.cuerpo = cuerpo;
    peticion.tiempo_limite = limite;
    return enviar(std::move(peticion));
}

http::Respuesta ProveedorDropbox::contenido(const std::string& ruta, const Json& argumentos,
                                            http::Peticion peticion,
                                            std::chrono::seconds inactividad) {
    // Header values must stay ASCII: every other character travels as a \u escape.
    auto argumento = argumento_cabecera(argumentos);
    // Arguments that cannot be encoded send nothing: the caller gets a Respuesta with only its
    // error text set.
    if (!argumento) {
        http::Respuesta fallida;
        fallida.error = ERROR_ARGUMENTOS;
        return fallida;
    }
    // Method, address and argument header are set here for every content call; the caller brings
    // only what differs, such as the file piece to send or the file to write.
    peticion.metodo = "POST";
    peticion.url = url_contenido_dropbox() + ruta;
    peticion.cabeceras.emplace_back("Dropbox-API-Arg", std::move(*argumento));
    return enviar(std::move(peticion), inactividad);
}

// --- Uploads -------------------------------------------------------------------------------

Json ProveedorDropbox::subir_archivo(const fs::path& ruta_local, const std::string& nombre,
                                     const std::string& id_padre,
                                     const std::optional<std::string>& /*id_archivo*/,
                                     std::int64_t tamano_bytes) {
    // Cleared before the first check, so whatever is recorded afterwards belongs to this upload
    // and not to an earlier call on the same thread.
    limpiar_fallo_proveedor();
    std::error_code ec;
    // The error_code form of exists does not throw: a path that cannot be examined counts as
    // missing.
    if (!esta_autenticado() || !fs::exists(ruta_local, ec)) {
        anotar_fallo_proveedor(TipoFallo::operacion, "No autenticado o archivo no existe");
        return resultado_subida_fallida("No autenticado o archivo no existe");
    }
    const auto segura = unir_ruta_segura(id_padre, nombre);
    if (!segura) {
        anotar_fallo_proveedor(TipoFallo::operacion, "la ruta remota no es válida");
        return resultado_subida_fallida("Ruta remota no válida para '" + nombre + "'");
    }
    const std::string& ruta_remota = *segura;
    std::int64_t tamano = tamano_bytes;
    // A size of zero or less means the caller does not know it, so the file is measured. If that
    // fails too, the size stays 0 and the choice below treats the file as empty.
    if (tamano <= 0) {
        const auto en_disco = fs::file_size(ruta_local, ec);
        tamano = ec ? 0 : static_cast<std::int64_t>(en_disco);
    }
    // A file of exactly the limit still goes in one request; one byte more opens a session.
    Json resultado = tamano <= ajustes_.limite_subida_directa
                         ? subida_directa(ruta_local, ruta_remota)
                         : subida_por_sesion(ruta_local, ruta_remota, tamano);
    // Both upload paths report failure only in their result, so it is recorded here once. If
    // enviar ended in a recorded credentials refusal, this plainer note does not replace it.
    if (!resultado.value("exito", false)) {
        anotar_fallo_proveedor(TipoFallo::operacion, resultado.value("error", std::string()));
    }
    return resultado;
}

// Sends the whole file in one request: no offset or length is set. With "overwrite" and no
// autorename, a file already at the path is replaced instead of gaining a renamed sibling.
Json ProveedorDropbox::subida_directa(const fs::path& ruta_local, const std::string& ruta_remota) {
    const Json argumentos = {{"path", ruta_remota},
                             {"mode", "overwrite"},
                             {"autorename", false},
                             {"mute", false},
                             {"strict_conflict", false}};
    http::Peticion peticion;
    peticion.cabeceras = {{"Content-Type", TIPO_BINARIO}};
    peticion.archivo_cuerpo = ruta_local;
    const auto respuesta =
        contenido("/files/upload", argumentos, std::move(peticion), INACTIVIDAD_SUBIDA);
    if (!respuesta.transporte_ok()) {
        return resultado_subida_fallida(respuesta.error);
    }
    if (respuesta.estado == 200 || respuesta.estado == 201) {
        return resultado_dropbox(respuesta);
    }
    return resultado_subida_fallida("Error HTTP " + std::to_string(respuesta.estado) + ": " +
                                    acotar_texto_servidor(respuesta.cuerpo));
}

// Sends the file in three stages: a start that carries the first piece and yields the session id,
// appends while pieza_siguiente asks for them, and a finish that carries the last piece and names
// the path. Nothing appears at the remote path before the finish succeeds.
Json ProveedorDropbox::subida_por_sesion(const fs::path& ruta_local, const std::string& ruta_remota,
                                         std::int64_t tamano) {
    // The pieces follow the file as it is now: should it have grown since it was measured, a
    // plan from the old size would store it cut short and still report success.
    std::error_code ec;
    const auto en_disco = fs::file_size(ruta_local, ec);
    const std::int64_t total = ec ? tamano : static_cast<std::int64_t>(en_disco);

    // A file smaller than one piece travels whole in the start request, leaving recibidos equal to
    // total and no bytes for the finish.
    const std::int64_t primera = std::min(total, TAMANO_PIEZA_SESION);
    http::Peticion inicio;
    inicio.cabeceras = {{"Content-Type", TIPO_BINARIO}};
    cuerpo_desde_archivo(inicio, ruta_local, 0, primera);
    const auto respuesta_inicio = contenido("/files/upload_session/start", {{"close", false}},
                                            std::move(inicio), INACTIVIDAD_PIEZA);
    if (!respuesta_inicio.transporte_ok()) {
        return resultado_subida_fallida(respuesta_inicio.error);
    }
    const Json sesion = interpretar_json<Json>(respuesta_inicio.cuerpo);
    const std::string id_sesion =
        sesion.is_object() && sesion.contains("session_id") && sesion["session_id"].is_string()
            ? sesion["session_id"].get<std::string>()
            : std::string();
    // Without an id no later call could name the session, so a 200 with an unreadable body fails
    // as well.
    if (respuesta_inicio.estado != 200 || id_sesion.empty()) {
        return resultado_subida_fallida("Fallo inicio sesión: " +
                                        acotar_texto_servidor(respuesta_inicio.cuerpo));
    }

    // The bytes Dropbox is known to hold, and so the offset of the next piece. It moves only on a
    // 200 or on an offset the server names, never merely because a piece was sent.
    std::int64_t recibidos = primera;
    int reajustes = 0;
    // A piece whose answer was lost arrived all the same; Dropbox then names the offset it
    // holds, and the upload goes on from there instead of failing.
    auto reajustar = [&](const http::Respuesta& respuesta) {
        // Other statuses return before the counter is touched. The count covers the whole upload
        // and is not reset by progress, so eight corrections are followed and the ninth 409 ends
        // it.
        if (respuesta.estado != 409 || ++reajustes > MAXIMO_REAJUSTES) {
            return false;
        }
        auto correcto = desplazamiento_correcto(respuesta.cuerpo);
        // An offset past the end cannot belong to this file's plan. One below recibidos is
        // accepted, and the bytes from there on are sent again.
        if (!correcto || *correcto > total) {
            return false;
        }
        recibidos = *correcto;
        return true;
    };

    // Each turn plans one piece from recibidos alone, so a correction needs no other state. Say
    // 100 bytes are held and a 100-byte append loses its answer: the retry at offset 100 gets a
    // 409 naming 200, recibidos becomes 200, and the next turn goes on from there.
    for (;;) {
        const PiezaSesion pieza = pieza_siguiente(recibidos, total);
        const Json cursor = {{"session_id", id_sesion}, {"offset", pieza.desplazamiento}};
        http::Peticion peticion;
        peticion.cabeceras = {{"Content-Type", TIPO_BINARIO}};
        cuerpo_desde_archivo(peticion, ruta_local, pieza.desplazamiento, pieza.longitud);

        if (pieza.tipo == TipoPieza::anexo) {
            const auto respuesta =
                contenido("/files/upload_session/append_v2", {{"cursor", cursor}, {"close", false}},
                          std::move(peticion), INACTIVIDAD_PIEZA);
            if (!respuesta.transporte_ok()) {
                return resultado_subida_fallida(respuesta.error);
            }
            if (respuesta.estado == 200) {
                recibidos += pieza.longitud;
            } else if (!reajustar(respuesta)) {
                return resultado_subida_fallida("Fallo al anexar chunk en " +
                                                std::to_string(pieza.desplazamiento));
            }
            // Reached after an accepted piece and after a correction alike; both need the next
            // piece planned anew before a finish is tried.
            continue;
        }

        const Json commit = {
            {"path", ruta_remota}, {"mode", "overwrite"}, {"autorename", false}, {"mute", false}};
        const auto respuesta =
            contenido("/files/upload_session/finish", {{"cursor", cursor}, {"commit", commit}},
                      std::move(peticion), INACTIVIDAD_FINAL);
        if (!respuesta.transporte_ok()) {
            return resultado_subida_fallida(respuesta.error);
        }
        if (respuesta.estado == 200) {
            return resultado_dropbox(respuesta);
        }
        // Asked before reajustar because both deal with a 409. A vanished session names no offset,
        // so reajustar would give up and a file already stored would be reported as failed.
        if (auto hecho = finalizada_sin_respuesta(respuesta, ruta_local, ruta_remota)) {
            return *hecho;
        }
        // A finish can be told the right offset too. The loop then plans again from it, which may
        // mean more appends before the next finish.
        if (!reajustar(respuesta)) {
            return resultado_subida_fallida("Fallo al finalizar sesión: " +
                                            acotar_texto_servidor(respuesta.cuerpo));
        }
    }
}

// "lookup_failed" alone proves nothing, since a wrong offset is reported under it too; the session
// must also be "not_found" or "closed". Any doubt afterwards gives nullopt, and the caller goes on
// with its normal handling of the failure.
std::optional<Json> ProveedorDropbox::finalizada_sin_respuesta(const http::Respuesta& respuesta,
                                                               const fs::path& ruta_local,
                                                               const std::string& ruta_remota) {
    // A finish whose answer was lost did commit the file; its retry then finds the session
    // gone. The file that stands at the path now, with this file's content hash, is the upload.
    if (respuesta.estado != 409 || respuesta.cuerpo.find("lookup_failed") == std::string::npos ||
        (respuesta.cuerpo.find("not_found") == std::string::npos &&
         respuesta.cuerpo.find("closed") == std::string::npos)) {
        return std::nullopt;
    }
    auto cuerpo = cuerpo_json({{"path", ruta_remota}});
    if (!cuerpo) {
        return std::nullopt;
    }
    const auto metadatos = rpc("/files/get_metadata", *cuerpo, LIMITE_LISTADO);
    if (!metadatos.exito() || metadatos.estado != 200) {
        return std::nullopt;
    }
    const Json j = interpretar_json<Json>(metadatos.cuerpo);
    const std::string remoto = j.is_object() ? j.value("content_hash", std::string()) : "";
    const auto local = hash_contenido_dropbox_archivo(ruta_local);
    // A missing hash on either side counts as no match. Otherwise an older file standing at the
    // same path could pass for this upload.
    if (remoto.empty() || !local || *local != remoto) {
        return std::nullopt;
    }
    // The metadata carries the same name and hash keys as a finish answer, so the caller gets the
    // usual kind of result.
    return resultado_dropbox(metadatos);
}

// --- Download ------------------------------------------------------------------------------

bool ProveedorDropbox::descargar_archivo(const std::string& id_remoto,
                                         const fs::path& ruta_destino_local) {
    // An id that is refused and one that gives an empty path both end up as "", so the single
    // check below covers them.
    const std::string ruta = ruta_de_id_segura(id_remoto).value_or("");
    if (!esta_autenticado() || ruta.empty()) {
        return false;
    }
    std::error_code ec;
    // A bare file name has no parent to create. An error from create_directories is not examined;
    // the outcome rests on the request alone.
    if (ruta_destino_local.has_parent_path()) {
        fs::create_directories(ruta_destino_local.parent_path(), ec);
    }
    http::Peticion peticion;
    // Names the local file that receives the downloaded content.
    peticion.archivo_destino = ruta_destino_local;
    const auto respuesta =
        contenido("/files/download", {{"path", ruta}}, std::move(peticion), INACTIVIDAD_DESCARGA);
    return respuesta.transporte_ok() && respuesta.estado == 200;
}

} // namespace tarvelin
