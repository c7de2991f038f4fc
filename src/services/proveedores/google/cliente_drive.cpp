/*
 * Builds the requests for Drive's REST calls, sends them on the calling thread's HTTP client and
 * hands back Drive's JSON or a `FalloDrive` value. The request methods fill in address, headers
 * and body and go through `enviar`, which looks after the token and the speed limit; `json_de` and
 * `pagina_de` then turn the answer into a document or a failure. Resumable uploads add a loop on
 * top: `subir_reanudable` opens or picks up a session, and `avanzar_sesion` sends chunks from the
 * byte Drive reports as missing. The credentials are shared by the requests of one client, so a
 * renewed token also serves the calls after it.
 */
#include "services/proveedores/google/cliente_drive.h"
#include "services/http/observador_envio.h"
#include "utils/hex.h"
#include "utils/json_seguro.h"
#include "utils/pagina_listado.h"
#include "utils/rutas_utf8.h"
#include "utils/texto_servidor.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <random>
#include <system_error>

namespace tarvelin::google {

namespace {

constexpr const char* TIPO_JSON = "application/json; charset=UTF-8";
constexpr const char* TIPO_CONTENIDO = "application/octet-stream";

// Metadata calls are small; a content request gets two minutes plus one second per 16 KiB, so a
// slow uplink is not cut off in the middle of a chunk.
std::chrono::milliseconds tiempo_limite_para(std::int64_t bytes) {
    if (bytes <= 0) {
        return std::chrono::milliseconds(60000);
    }
    // The result is in milliseconds, so bytes / 16 is about one second per 16 KiB. A full 8 MiB
    // chunk gets 120000 + 524288 = 644288 ms, a little under eleven minutes.
    return std::chrono::milliseconds(120000 + bytes / 16);
}

// Appends the fields as an encoded query and drops those with an empty value, which is how callers
// leave an optional parameter out: a page size of 0 is passed as an empty text and never reaches
// the address.
std::string con_consulta(std::string url,
                         const std::vector<std::pair<std::string, std::string>>& campos) {
    std::vector<std::pair<std::string, std::string>> presentes;
    for (const auto& campo : campos) {
        if (!campo.second.empty()) {
            presentes.push_back(campo);
        }
    }
    if (!presentes.empty()) {
        // An address that already has a query is extended with "&"; a second "?" would become part
        // of the last value.
        url += (url.find('?') == std::string::npos ? "?" : "&");
        url += http::codificar_formulario(presentes);
    }
    return url;
}

// The size of a file about to be sent, which must open for reading.
ResultadoDrive<std::int64_t> tamano_legible(const std::filesystem::path& ruta) {
    std::ifstream entrada(ruta, std::ios::binary);
    // On some platforms opening a directory as a stream succeeds, so the open alone does not prove
    // that there is a file to send.
    if (!entrada || std::filesystem::is_directory(ruta)) {
        return FalloDrive::de_archivo("No se pudo abrir el archivo local '" + texto_utf8(ruta) +
                                      "'.");
    }
    std::error_code ec;
    const auto tamano = std::filesystem::file_size(ruta, ec);
    if (ec) {
        return FalloDrive::de_archivo("No se pudo leer el archivo local '" + texto_utf8(ruta) +
                                      "': " + ec.message());
    }
    return static_cast<std::int64_t>(tamano);
}

ResultadoDrive<std::string> leer_completo(const std::filesystem::path& ruta) {
    // Checked first so that a missing file or a directory comes back as a local-file failure
    // instead of as empty content.
    if (auto legible = tamano_legible(ruta); !legible) {
        return legible.fallo();
    }
    std::ifstream entrada(ruta, std::ios::binary);
    std::string contenido;
    char bufer[65536];
    // The last block is usually short: `read` then reports failure although it delivered bytes,
    // and `gcount` is what keeps them. A file of 70000 bytes gives 65536, then 4464 with the
    // stream at its end, then 0, which ends the loop.
    while (entrada.read(bufer, sizeof bufer) || entrada.gcount() > 0) {
        contenido.append(bufer, static_cast<std::size_t>(entrada.gcount()));
    }
    if (entrada.bad()) {
        return FalloDrive::de_archivo("No se pudo leer el archivo local '" + texto_utf8(ruta) +
                                      "'.");
    }
    return contenido;
}

// The receiver ends a part wherever it meets the boundary, so the boundary must not occur in the
// file's content. The content is not searched for it; the random tail makes a clash improbable.
// Each thread has its own generator, so uploads running at the same time need no lock here.
std::string frontera_aleatoria() {
    thread_local std::mt19937_64 generador{std::random_device{}()};
    std::string frontera = "tarvelin_frontera_";
    for (int i = 0; i < 24; ++i) {
        frontera += digito_hex(static_cast<unsigned>(generador()), true);
    }
    return frontera;
}

// The first byte Drive does not hold yet, from a 308 answer's "Range: bytes=0-N"; 0 without one.
std::int64_t siguiente_byte(const http::Respuesta& respuesta) {
    auto rango = respuesta.cabecera("range");
    if (!rango) {
        return 0;
    }
    const auto guion = rango->rfind('-');
    if (guion == std::string::npos) {
        return 0;
    }
    std::int64_t ultimo = -1;
    const char* inicio = rango->data() + guion + 1;
    const char* fin = rango->data() + rango->size();
    auto [p, ec] = std::from_chars(inicio, fin, ultimo);
    // A number that cannot be parsed counts as nothing received: the upload then goes on from byte
    // 0, which sends bytes again but leaves none out.
    if (ec != std::errc() || ultimo < 0) {
        return 0;
    }
    (void)p;
    // The end of the range is inclusive: "bytes=0-8388607" means 8388608 bytes are held, and the
    // next one to send is number 8388608.
    return ultimo + 1;
}

std::optional<double> segundos_retry_after(const http::Respuesta& respuesta) {
    auto valor = respuesta.cabecera("retry-after");
    if (!valor) {
        return std::nullopt;
    }
    // Only delta-seconds: Google sends no dates here.
    try {
        std::size_t usados = 0;
        double segundos = std::stod(*valor, &usados);
        if (usados == 0 || segundos < 0) {
            return std::nullopt;
        }
        return segundos;
    } catch (const std::exception&) {
        // `std::stod` throws when the text does not start with a number or the number does not
        // fit; the failure then simply carries no waiting time.
        return std::nullopt;
    }
}

std::string origen_de(const std::string& url) {
    const auto esquema = url.find("://");
    if (esquema == std::string::npos) {
        return {};
    }
    const auto barra = url.find('/', esquema + 3);
    return url.substr(0, barra);
}

} // namespace

FalloDrive error_de_respuesta(const http::Respuesta& respuesta, const char* operacion) {
    std::string mensaje;
    std::string razon;
    // The body may be anything, such as an HTML page from a proxy, so each level is checked before
    // it is read. When the shape does not match, message and reason stay empty and the failure
    // still carries the status.
    auto cuerpo = interpretar_json<Json>(respuesta.cuerpo);
    if (cuerpo.is_object() && cuerpo.contains("error") && cuerpo["error"].is_object()) {
        const auto& error = cuerpo["error"];
        if (error.contains("message") && error["message"].is_string()) {
            mensaje = error["message"].get<std::string>();
        }
        if (error.contains("errors") && error["errors"].is_array() && !error["errors"].empty()) {
            // The reason is taken from the first entry of the list; later entries are ignored.
            const auto& primero = error["errors"][0];
            if (primero.is_object() && primero.contains("reason") &&
                primero["reason"].is_string()) {
                razon = primero["reason"].get<std::string>();
            }
        }
    }
    std::string texto =
        "Google Drive respondió " + std::to_string(respuesta.estado) + " a " + operacion;
    if (!mensaje.empty()) {
        texto += ": " + acotar_texto_servidor(mensaje);
    }
    return FalloDrive::de_http(respuesta.estado, std::move(razon), std::move(texto),
                               segundos_retry_after(respuesta));
}

ClienteDrive::ClienteDrive(oauth::CredencialesGoogle credenciales, std::string url_base)
    : credenciales_(std::move(credenciales)), url_base_(std::move(url_base)) {
    while (!url_base_.empty() && url_base_.back() == '/') {
        url_base_.pop_back();
    }
}

ClienteDrive::~ClienteDrive() = default;

// Applies from the next request on: `enviar` copies the pointer into each request that has a body.
void ClienteDrive::establecer_limitador(std::shared_ptr<http::LimitadorVelocidad> limitador) {
    limitador_ = std::move(limitador);
}

// Renews the token inside `credenciales_`, through the shared point when there is one and directly
// otherwise. Returns nothing on success. A failed renewal is presented as a 401 with reason
// "authError", so callers handle it like a rejected token.
std::optional<FalloDrive> ClienteDrive::refrescar_token() {
    std::string error;
    bool concesion_invalida = false;
    bool renovada = false;
    if (renovacion_) {
        auto r = renovacion_->renovar(credenciales_, http::cliente_del_hilo());
        renovada = r.renovada;
        concesion_invalida = r.concesion_invalida;
        error = std::move(r.error);
    } else {
        renovada = credenciales_.refrescar(http::cliente_del_hilo(), &error, &concesion_invalida);
    }
    if (!renovada) {
        // The notice is given for a lost grant alone; a renewal that failed for another reason,
        // such as the network, must not be taken for a lost session.
        if (concesion_invalida && al_perder_concesion_) {
            al_perder_concesion_();
        }
        return FalloDrive::de_http(401, "authError",
                                   "No se pudo renovar el acceso a Google Drive: " + error);
    }
    return std::nullopt;
}

bool ClienteDrive::es_mismo_origen(const std::string& url) const {
    return origen_de(url) == origen_de(url_base_);
}

ResultadoDrive<http::Respuesta> ClienteDrive::enviar(http::Peticion peticion, bool autorizar) {
    // Without a refresh token there is nothing to renew with, so the request goes out with the
    // token at hand and Drive's answer decides.
    if (autorizar && credenciales_.esta_expirada() && credenciales_.tiene_refresh_token()) {
        if (auto fallo = refrescar_token()) {
            return std::move(*fallo);
        }
    }
    // The Bearer header is about to be added at this position; the index is kept so that a retry
    // can replace its value instead of adding a second Authorization header.
    std::size_t indice_autorizacion = peticion.cabeceras.size();
    if (autorizar) {
        peticion.cabeceras.emplace_back("Authorization", "Bearer " + credenciales_.token);
    }
    // The upload limit is attached to requests that carry a body, from memory or from a file;
    // listings and downloads go without it.
    if (peticion.archivo_cuerpo || !peticion.cuerpo.empty()) {
        peticion.limitador = limitador_;
    }
    for (int vez = 0;; ++vez) {
        // The request is passed without being moved, because the second round sends the same one
        // again.
        auto respuesta = http::cliente_del_hilo().ejecutar(peticion);
        if (!respuesta.transporte_ok()) {
            return FalloDrive::de_red("No se pudo completar la petición a Google Drive: " +
                                      respuesta.error);
        }
        // An access token can be revoked or expire early; one renewal, then Drive's answer.
        if (respuesta.estado == 401 && autorizar && vez == 0 &&
            credenciales_.tiene_refresh_token()) {
            if (auto fallo = refrescar_token()) {
                return std::move(*fallo);
            }
            peticion.cabeceras[indice_autorizacion].second = "Bearer " + credenciales_.token;
            continue;
        }
        return respuesta;
    }
}

ResultadoDrive<Json> ClienteDrive::json_de(const ResultadoDrive<http::Respuesta>& enviada,
                                           const char* operacion) {
    if (!enviada) {
        return enviada.fallo();
    }
    const http::Respuesta& respuesta = enviada.valor();
    if (!respuesta.exito()) {
        return error_de_respuesta(respuesta, operacion);
    }
    // Success without a body, as after a deletion, is a valid result and must not reach the
    // parser, which would reject an empty text.
    if (respuesta.cuerpo.empty()) {
        return Json();
    }
    auto json = interpretar_json<Json>(respuesta.cuerpo);
    if (json.is_discarded()) {
        return FalloDrive::de_red(std::string("Google Drive devolvió una respuesta no válida a ") +
                                  operacion + ".");
    }
    return json;
}

ResultadoDrive<Json> leer_pagina_drive(std::string_view cuerpo, const char* operacion,
                                       std::string_view clave_entradas) {
    auto pagina = leer_pagina_json(cuerpo, clave_entradas);
    // Drive always sends the entries' array, empty for an empty folder: a page without it is
    // no page, never an empty folder.
    if (pagina.leida()) {
        const auto entradas = pagina.documento.find(std::string(clave_entradas));
        if (entradas == pagina.documento.end() || !entradas->is_array()) {
            pagina.estado = PaginaJson::Estado::no_valida;
        }
    }
    if (!pagina.leida()) {
        return FalloDrive::de_red(describir_pagina_rechazada("Google Drive", pagina.estado) +
                                  " en " + operacion + ".");
    }
    // A member of a local object is not moved implicitly on return; without `std::move` the whole
    // page would be copied.
    return std::move(pagina.documento);
}

std::vector<Json> archivos_de(Json&& pagina) {
    std::vector<Json> archivos;
    if (pagina.is_object()) {
        auto it = pagina.find("files");
        if (it != pagina.end() && it->is_array()) {
            archivos.reserve(it->size());
            // The entries are moved one by one, so the page keeps an array of emptied elements and
            // should not be read for its files afterwards.
            for (auto& archivo : *it) {
                archivos.push_back(std::move(archivo));
            }
        }
    }
    return archivos;
}

ResultadoDrive<Json> ClienteDrive::pagina_de(const ResultadoDrive<http::Respuesta>& enviada,
                                             const char* operacion,
                                             std::string_view clave_entradas) {
    if (!enviada) {
        return enviada.fallo();
    }
    const http::Respuesta& respuesta = enviada.valor();
    // The status is looked at before the page: an error body has no entries' array and would
    // otherwise be reported as an invalid page, losing Drive's status and reason.
    if (!respuesta.exito()) {
        return error_de_respuesta(respuesta, operacion);
    }
    return leer_pagina_drive(respuesta.cuerpo, operacion, clave_entradas);
}

ResultadoDrive<Json> ClienteDrive::obtener_informacion(const std::string& fields) {
    http::Peticion p;
    p.url = con_consulta(url_base_ + "/drive/v3/about", {{"fields", fields}});
    return json_de(enviar(std::move(p)), "about.get");
}

ResultadoDrive<Json> ClienteDrive::listar_archivos(const ParametrosListado& parametros) {
    http::Peticion p;
    p.url =
        con_consulta(url_base_ + "/drive/v3/files",
                     {{"q", parametros.q},
                      {"fields", parametros.fields},
                      {"pageSize", parametros.page_size > 0 ? std::to_string(parametros.page_size)
                                                            : std::string()},
                      {"pageToken", parametros.page_token},
                      {"orderBy", parametros.order_by},
                      {"spaces", parametros.spaces}});
    // The answer holds what the `fields` mask names, so a caller that wants further pages has to
    // include `nextPageToken` in it.
    return pagina_de(enviar(std::move(p)), "files.list", "files");
}

ResultadoDrive<Json> ClienteDrive::obtener_posicion_cambios() {
    http::Peticion p;
    p.url = con_consulta(url_base_ + "/drive/v3/changes/startPageToken",
                         {{"fields", "startPageToken"}});
    return json_de(enviar(std::move(p)), "changes.getStartPageToken");
}

ResultadoDrive<Json> ClienteDrive::listar_cambios(const std::string& page_token,
                                                  const std::string& fields, int page_size) {
    http::Peticion p;
    // Removed items are requested explicitly, so that a caller following the changes also learns
    // of files that are gone.
    p.url = con_consulta(url_base_ + "/drive/v3/changes",
                         {{"pageToken", page_token},
                          {"fields", fields},
                          {"pageSize", page_size > 0 ? std::to_string(page_size) : std::string()},
                          {"includeRemoved", "true"},
                          {"restrictToMyDrive", "true"},
                          {"spaces", "drive"}});
    return pagina_de(enviar(std::move(p)), "changes.list", "changes");
}

ResultadoDrive<Json> ClienteDrive::crear_archivo(const Json& metadatos, const std::string& fields) {
    http::Peticion p;
    p.metodo = "POST";
    p.url = con_consulta(url_base_ + "/drive/v3/files", {{"fields", fields}});
    p.cabeceras.emplace_back("Content-Type", TIPO_JSON);
    p.cuerpo = metadatos.dump();
    return json_de(enviar(std::move(p)), "files.create");
}

ResultadoDrive<Json> ClienteDrive::actualizar_archivo(const std::string& id, const Json& cambios,
                                                      const std::string& fields) {
    http::Peticion p;
    p.metodo = "PATCH";
    // The id is encoded as one path component, so a character such as "/" in it cannot change
    // which address is called.
    p.url = con_consulta(url_base_ + "/drive/v3/files/" + http::codificar_componente(id),
                         {{"fields", fields}});
    p.cabeceras.emplace_back("Content-Type", TIPO_JSON);
    p.cuerpo = cambios.dump();
    return json_de(enviar(std::move(p)), "files.update");
}

ResultadoDrive<Json> ClienteDrive::eliminar_archivo(const std::string& id) {
    http::Peticion p;
    p.metodo = "DELETE";
    p.url = url_base_ + "/drive/v3/files/" + http::codificar_componente(id);
    return json_de(enviar(std::move(p)), "files.delete");
}

ResultadoDrive<Json> ClienteDrive::descargar_contenido(const std::string& id,
                                                       const std::filesystem::path& destino) {
    http::Peticion p;
    p.url = con_consulta(url_base_ + "/drive/v3/files/" + http::codificar_componente(id),
                         {{"alt", "media"}});
    // The body goes to the file and not into the answer, which is why success returns a null
    // document.
    p.archivo_destino = destino;
    // The size is not known before the answer arrives, so the limit is a fixed hour instead of one
    // from `tiempo_limite_para`.
    p.tiempo_limite = std::chrono::hours(1);
    auto respuesta = enviar(std::move(p));
    if (!respuesta) {
        return respuesta.fallo();
    }
    if (!respuesta.valor().exito()) {
        return error_de_respuesta(respuesta.valor(), "files.get");
    }
    return Json();
}

ResultadoDrive<Json> ClienteDrive::crear_con_contenido(const Json& metadatos,
                                                       const std::filesystem::path& ruta,
                                                       const std::string& fields) {
    auto leido = leer_completo(ruta);
    if (!leido) {
        return leido.fallo();
    }
    // A reference into `leido`, which has to stay alive until the body has been built and the time
    // limit computed.
    const std::string& contenido = leido.valor();
    // The content travels inside a body built here, which the HTTP client does not see as the
    // file's bytes: these are the bytes sent.
    http::anotar_envio_hilo(0, contenido.data(), contenido.size());
    const std::string frontera = frontera_aleatoria();
    http::Peticion p;
    p.metodo = "POST";
    p.url = con_consulta(url_base_ + "/upload/drive/v3/files",
                         {{"uploadType", "multipart"}, {"fields", fields}});
    p.cabeceras.emplace_back("Content-Type", "multipart/related; boundary=" + frontera);
    std::string cuerpo;
    cuerpo.reserve(contenido.size() + 512);
    // The metadata part comes first and the content second; Drive expects them in this order.
    cuerpo += "--" + frontera + "\r\nContent-Type: " + TIPO_JSON + "\r\n\r\n";
    cuerpo += metadatos.dump();
    cuerpo += "\r\n--" + frontera + "\r\nContent-Type: " + TIPO_CONTENIDO + "\r\n\r\n";
    cuerpo += contenido;
    // The line break before a boundary belongs to the boundary, so the file arrives without extra
    // bytes at its end. The final "--" marks the end of the whole body.
    cuerpo += "\r\n--" + frontera + "--\r\n";
    p.cuerpo = std::move(cuerpo);
    p.tiempo_limite = tiempo_limite_para(static_cast<std::int64_t>(contenido.size()));
    return json_de(enviar(std::move(p)), "files.create");
}

ResultadoDrive<Json> ClienteDrive::actualizar_contenido(const std::string& id,
                                                        const std::filesystem::path& ruta,
                                                        const std::string& fields) {
    // An unreadable file is reported as a local failure before any request is made; the size also
    // sets the time limit.
    auto tamano = tamano_legible(ruta);
    if (!tamano) {
        return tamano.fallo();
    }
    const std::int64_t total = tamano.valor();
    http::Peticion p;
    p.metodo = "PATCH";
    p.url = con_consulta(url_base_ + "/upload/drive/v3/files/" + http::codificar_componente(id),
                         {{"uploadType", "media"}, {"fields", fields}});
    p.cabeceras.emplace_back("Content-Type", TIPO_CONTENIDO);
    // Offset and length are left at their defaults here, unlike in `avanzar_sesion`, which sends a
    // slice of the file per request.
    p.archivo_cuerpo = ruta;
    p.tiempo_limite = tiempo_limite_para(total);
    return json_de(enviar(std::move(p)), "files.update");
}

ResultadoDrive<Json>
ClienteDrive::subir_reanudable(const std::optional<std::string>& id, const Json& metadatos,
                               const std::filesystem::path& ruta, const std::string& fields,
                               SesionReanudable& sesion, std::int64_t fragmento) {
    auto tamano = tamano_legible(ruta);
    if (!tamano) {
        return tamano.fallo();
    }
    const std::int64_t total = tamano.valor();
    const char* operacion = id ? "files.update" : "files.create";
    std::int64_t desde = 0;

    if (!sesion.url.empty()) {
        // A retry: ask how much of the file Drive already holds.
        http::Peticion consulta;
        consulta.metodo = "PUT";
        consulta.url = sesion.url;
        // A PUT without content and with "*" in place of a range sends no data; it asks for the
        // state of a session of `total` bytes.
        consulta.cabeceras.emplace_back("Content-Range", "bytes */" + std::to_string(total));
        auto enviada = enviar(std::move(consulta), es_mismo_origen(sesion.url));
        if (!enviada) {
            return enviada.fallo();
        }
        const http::Respuesta& respuesta = enviada.valor();
        // The earlier attempt had delivered everything and just its answer was lost. Drive returns
        // the file now, so nothing is sent again and no duplicate is created.
        if (respuesta.estado == 200 || respuesta.estado == 201) {
            return json_de(enviada, operacion);
        }
        if (respuesta.estado == 308) {
            desde = siguiente_byte(respuesta);
        } else if (respuesta.estado == 404 || respuesta.estado == 410) {
            sesion.url.clear(); // the session expired: start again
        } else {
            // Other statuses, such as a 503, say nothing against the session: its address stays in
            // `sesion` and a later retry can ask again.
            return error_de_respuesta(respuesta, operacion);
        }
    }

    // Reached with no address from the caller or with one just cleared as expired. A resumed
    // session skips this block, so its metadata and `fields` remain those it was opened with.
    if (sesion.url.empty()) {
        http::Peticion inicio;
        inicio.metodo = id ? "PATCH" : "POST";
        std::string url = url_base_ + "/upload/drive/v3/files";
        if (id) {
            url += "/" + http::codificar_componente(*id);
        }
        inicio.url = con_consulta(url, {{"uploadType", "resumable"}, {"fields", fields}});
        inicio.cabeceras.emplace_back("Content-Type", TIPO_JSON);
        inicio.cabeceras.emplace_back("X-Upload-Content-Type", TIPO_CONTENIDO);
        inicio.cabeceras.emplace_back("X-Upload-Content-Length", std::to_string(total));
        // Metadata that is not an object, for example null when just the content changes, is sent
        // as an empty object, since the request is declared as JSON.
        inicio.cuerpo = metadatos.is_object() ? metadatos.dump() : "{}";
        auto enviada = enviar(std::move(inicio));
        if (!enviada) {
            return enviada.fallo();
        }
        const http::Respuesta& respuesta = enviada.valor();
        if (!respuesta.exito()) {
            return error_de_respuesta(respuesta, operacion);
        }
        auto ubicacion = respuesta.cabecera("location");
        if (!ubicacion || ubicacion->empty()) {
            return FalloDrive::de_red(
                std::string("Google Drive no devolvió la sesión de subida de ") + operacion + ".");
        }
        // The address is stored in the caller's object before the first chunk goes out, so a
        // failure in the middle leaves the caller something to resume. A relative address is
        // completed with the origin of the base address.
        sesion.url =
            ubicacion->rfind("http", 0) == 0 ? *ubicacion : origen_de(url_base_) + *ubicacion;
        desde = 0;
    }

    // A chunk size of zero or less is raised to 1; otherwise each round would be a state query and
    // no byte would be sent.
    return avanzar_sesion(sesion, ruta, total, std::max<std::int64_t>(fragmento, 1), desde);
}

ResultadoDrive<Json> ClienteDrive::avanzar_sesion(SesionReanudable& sesion,
                                                  const std::filesystem::path& ruta,
                                                  std::int64_t total, std::int64_t fragmento,
                                                  std::int64_t desde) {
    // The session address itself authorises the upload; the Bearer header goes only to Drive's
    // own host, never to an address some answer pointed at.
    const bool autorizar = es_mismo_origen(sesion.url);
    for (;;) {
        http::Peticion p;
        p.metodo = "PUT";
        p.url = sesion.url;
        // The last chunk is whatever remains. With 20000000 bytes and chunks of 8388608, the
        // ranges are 0-8388607, 8388608-16777215 and 16777216-19999999.
        const std::int64_t n = std::min(fragmento, total - desde);
        if (n <= 0) {
            p.cabeceras.emplace_back("Content-Range", "bytes */" + std::to_string(total));
        } else {
            p.cabeceras.emplace_back("Content-Range", "bytes " + std::to_string(desde) + "-" +
                                                          std::to_string(desde + n - 1) + "/" +
                                                          std::to_string(total));
            p.archivo_cuerpo = ruta;
            p.desplazamiento = desde;
            p.longitud = n;
        }
        p.tiempo_limite = tiempo_limite_para(n);
        auto enviada = enviar(std::move(p), autorizar);
        if (!enviada) {
            return enviada.fallo();
        }
        const http::Respuesta& respuesta = enviada.valor();
        // Drive answers 308 while it waits for more and 200 or 201 once the file is complete, so
        // this is the successful way out of the loop.
        if (respuesta.estado == 200 || respuesta.estado == 201) {
            return json_de(enviada, "la subida");
        }
        if (respuesta.estado != 308) {
            return error_de_respuesta(respuesta, "la subida");
        }
        const std::int64_t siguiente = siguiente_byte(respuesta);
        // Drive holds every byte and has already been asked for the result, yet still answers 308.
        // Asking again could go on without end, so it becomes a failure.
        if (n <= 0 && siguiente >= total) {
            return FalloDrive::de_red("Google Drive no cerró la subida del archivo.");
        }
        // The next offset comes from Drive's answer, not from `desde + n`: when Drive kept just
        // part of a chunk, the following one starts at the first byte it lacks.
        desde = siguiente;
    }
}

} // namespace tarvelin::google
