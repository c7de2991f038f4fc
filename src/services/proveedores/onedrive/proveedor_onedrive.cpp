/*
 * Connects an account through the browser and carries out listings, change queries, folder
 * creation, deletion and transfers against Microsoft Graph. Graph calls take their headers from
 * `_obtener_cabeceras` and go through `enviar_autorizado`, which handles a refused token; the
 * pieces and queries of an upload session go straight to `enviar`, without a token. Exceptions are
 * turned into failed results in the public operations, and several of them also leave the reason
 * in the calling thread's failure record. The mutex guards the retry policy, the receiver settings
 * and the last sign-in error, and is held only while these are copied or replaced.
 */
#include "services/proveedores/onedrive/proveedor_onedrive.h"

#include "services/proveedores/listado_paginado.h"
#include "utils/json_seguro.h"
#include "utils/pagina_listado.h"
#include "utils/texto_servidor.h"

#include "services/http/vigilante_inactividad.h"

#include <memory>
#include <system_error>
#include <unordered_set>

#include "services/oauth/pkce.h"
#include "services/oauth/receptores_oauth.h"
#include "services/proveedores/fallo_proveedor.h"
#include "services/proveedores/guardia_destino.h"
#include "services/proveedores/onedrive/formato_onedrive.h"
#include "services/proveedores/onedrive/peticiones_onedrive.h"

namespace tarvelin {

namespace fs = std::filesystem;
using namespace onedrive;

namespace {

constexpr const char* TIPO_JSON = "application/json";
// A name or folder id that the destination guard refused.
constexpr const char* ERROR_RUTA_NO_VALIDA = "La ruta remota no es válida";
// What a listing needs of each item; the rest of a driveItem is left on the server.
constexpr const char* CAMPOS_LISTADO = "id,name,size,folder,file,lastModifiedDateTime,webUrl";
// OData condition that keeps only items with a `folder` facet; some drives refuse it, which
// `listar_por_paginas` handles.
constexpr const char* FILTRO_CARPETAS = "folder ne null";

// Copied once, on first use, and shared afterwards. The lookup result is dereferenced directly, so
// `ID_ONEDRIVE` must have a presentation record.
const DatosPresentacion& datos_onedrive() {
    static const DatosPresentacion datos = *presentacion_de(ID_ONEDRIVE);
    return datos;
}

std::string nombre_defecto() {
    return std::string(datos_onedrive().nombre_usuario_defecto);
}

// Gives nothing when the body is not a JSON object, for instance an array, so callers can look up
// fields without testing the type again.
std::optional<Json> objeto_json(const http::Respuesta& r) {
    Json d = interpretar_json<Json>(r.cuerpo);
    if (!d.is_object()) {
        return std::nullopt;
    }
    return d;
}

// Graph answers 201 for a new item and 200 for a replaced one or a newly opened upload session, so
// uploads and creations accept both.
bool es_creado(long estado) {
    return estado == 200 || estado == 201;
}

// Graph's own hash of an uploaded file: quickXorHash, else sha1Hash, else nothing.
std::string hash_de(const Json& elemento) {
    auto archivo = elemento.find("file");
    if (archivo == elemento.end() || !archivo->is_object()) {
        return {};
    }
    auto hashes = archivo->find("hashes");
    if (hashes == archivo->end() || !hashes->is_object()) {
        return {};
    }
    std::string hash = json_util::texto(*hashes, "quickXorHash");
    return hash.empty() ? json_util::texto(*hashes, "sha1Hash") : hash;
}

// Why a request failed, for the thread's failure record.
std::string describir_fallo(const http::Respuesta& r) {
    // Without a completed exchange there is no HTTP status worth quoting, so the client's own
    // error text is used.
    if (!r.transporte_ok()) {
        return r.error;
    }
    std::string texto = "OneDrive respondió HTTP " + std::to_string(r.estado);
    const Json j = interpretar_json<Json>(r.cuerpo);
    if (j.is_object() && j.contains("error") && j["error"].is_object()) {
        const std::string codigo = json_util::texto(j["error"], "code");
        if (!codigo.empty()) {
            // The code comes from the server, so it passes through `acotar_texto_servidor` before
            // it joins the message, as in "OneDrive respondió HTTP 409 (nameAlreadyExists)".
            texto += " (" + acotar_texto_servidor(codigo) + ")";
        }
    }
    return texto;
}

void anotar_fallo(const http::Respuesta& r) {
    anotar_fallo_proveedor(TipoFallo::operacion, describir_fallo(r));
}

// Graph's error code ("nameAlreadyExists"...), or "".
std::string codigo_error(const http::Respuesta& r) {
    const Json j = interpretar_json<Json>(r.cuerpo);
    if (j.is_object() && j.contains("error") && j["error"].is_object()) {
        return json_util::texto(j["error"], "code");
    }
    return {};
}

// Why a sign-in's code exchange failed, readable and without secrets.
std::string texto_fallo_canje(const oauth::ResultadoCanje& canje) {
    using Estado = oauth::ResultadoCanje::Estado;
    switch (canje.estado) {
    case Estado::sin_token:
        return "El servidor de inicio de sesión de Microsoft respondió sin token de acceso.";
    case Estado::sesion_cambiada:
        // A sign-out or a new sign-in came first; this answer belongs to a session that is over.
        return "La sesión de Microsoft OneDrive cambió mientras se renovaba.";
    // The remaining states are explained by the token endpoint's own answer.
    default:
        return describir_fallo_token(canje.respuesta);
    }
}

// The reason of a failed transfer step: the network failure's own text, else the fixed one.
Json fallo_transferencia(const http::Respuesta& r) {
    // The thread's record gets the detailed description with the HTTP status, while the returned
    // result carries the more general text.
    anotar_fallo(r);
    return resultado_subida_fallida(r.transporte_ok() ? ProveedorOneDrive::ERROR_TRANSFERENCIA
                                                      : r.error);
}

} // namespace

// Without `cliente` the client identity set at build time is used. The policy lambda captures
// `this`, so the session's rules depend on this object staying at its address. The receiver starts
// with OneDrive's usual port and wait, which `establecer_receptor` can replace before a sign-in.
ProveedorOneDrive::ProveedorOneDrive(std::optional<fs::path> ruta_token,
                                     std::optional<ClienteMs> cliente)
    // The session's token requests read the policy, a member made after the session: they are
    // sent only once the provider is whole.
    : ProveedorSesionOAuth(ID_ONEDRIVE, "Microsoft", std::move(ruta_token), NOMBRE_ARCHIVO_TOKEN,
                           reglas_onedrive(cliente ? *cliente : ClienteMs::de_compilacion(),
                                           [this] { return politica(); })),
      puerto_receptor_(oauth::PUERTO_ONEDRIVE), espera_receptor_(oauth::ESPERA_NAVEGADOR) {}

// --- Settings ------------------------------------------------------------------------------

http::PoliticaReintentos ProveedorOneDrive::politica() const {
    // Returns a copy, so a request keeps the policy it started with even if another thread
    // replaces it during the retries.
    std::lock_guard bloqueo(mutex_);
    return politica_;
}

void ProveedorOneDrive::establecer_politica_reintentos(http::PoliticaReintentos politica) {
    std::lock_guard bloqueo(mutex_);
    politica_ = std::move(politica);
}

// Both values change under one lock, so a sign-in never pairs a new port with an old wait. A
// sign-in already waiting keeps the values it copied.
void ProveedorOneDrive::establecer_receptor(std::uint16_t puerto,
                                            std::chrono::milliseconds espera) {
    std::lock_guard bloqueo(mutex_);
    puerto_receptor_ = puerto;
    espera_receptor_ = espera;
}

std::string ProveedorOneDrive::ultimo_error_autenticacion() const {
    std::lock_guard bloqueo(mutex_);
    return ultimo_error_;
}

void ProveedorOneDrive::anotar_error(std::string texto) {
    std::lock_guard bloqueo(mutex_);
    ultimo_error_ = std::move(texto);
}

// --- Tokens and sign-in --------------------------------------------------------------------

http::Cabeceras ProveedorOneDrive::_obtener_cabeceras() {
    // Renewal comes before the token is read, otherwise the header could carry the token just
    // replaced. The order of the two headers matters: `enviar_autorizado` reads the token from the
    // first, and `subir_simple` overwrites the last with another content type.
    sesion_.renovar_si_debida();
    return {{"Authorization", "Bearer " + sesion_.token_acceso()}, {"Content-Type", TIPO_JSON}};
}

// Sends a request and deals with a 401. The request is taken by value, so its token can be
// exchanged without touching the caller's copy. When headers are present, the first must be
// "Authorization" with a "Bearer " value.
http::Respuesta ProveedorOneDrive::enviar_autorizado(http::Peticion peticion,
                                                     Repeticion repeticion) {
    auto respuesta = enviar(peticion, repeticion, politica());
    // Only a real 401 answer concerns the token; network failures and other statuses go back as
    // they are. The test for empty headers also protects the `front()` call below.
    if (!respuesta.transporte_ok() || respuesta.estado != 401 || peticion.cabeceras.empty()) {
        return respuesta;
    }
    // The token is taken from the request itself, not from the session, because another thread may
    // have renewed the session's token since this request was built.
    const std::string usado = peticion.cabeceras.front().second.substr(7); // after "Bearer "
    // `tras_rechazo` receives the refused answer, the token it was refused with and a way to send
    // again. The resend reads the session's token at that moment, so it picks up a renewal made in
    // between, and it keeps the same repetition rule.
    return tras_rechazo(std::move(respuesta), usado, [&] {
        peticion.cabeceras.front().second = "Bearer " + sesion_.token_acceso();
        return enviar(peticion, repeticion, politica());
    });
}

// Runs the authorization code flow: open the browser, wait for the redirect, then exchange the
// code for tokens. It blocks the calling thread during the wait. The reason of a failure stays
// readable through `ultimo_error_autenticacion`, which is emptied first so that an older reason
// does not outlive a new attempt.
bool ProveedorOneDrive::autenticar(const Progreso& progreso, std::stop_token parada) {
    anotar_error({});
    try {
        // An account that is already connected needs no browser, so calling this again is
        // harmless.
        if (esta_autenticado()) {
            return true;
        }
        const oauth::ReglasSesion& cliente = sesion_.reglas();
        // Without a client id Microsoft could not identify the application, so the attempt ends
        // before a browser is opened.
        if (cliente.client_id.empty()) {
            anotar_error(ERROR_SIN_CLIENTE);
            return false;
        }
        if (progreso) {
            progreso(TEXTO_ABRIENDO_NAVEGADOR);
        }
        std::uint16_t puerto = 0;
        std::chrono::milliseconds espera{};
        {
            // The settings are copied in a short block of their own. Holding the mutex while the
            // user is in the browser would block `politica()`, and with it the requests of other
            // threads.
            std::lock_guard bloqueo(mutex_);
            puerto = puerto_receptor_;
            espera = espera_receptor_;
        }
        // OAuth requires the same redirect address in the authorization request and in the code
        // exchange, so one string serves both.
        const std::string redirect_uri = oauth::uri_redireccion("localhost", puerto);
        // The state ties the redirect to this attempt; PKCE makes a code caught on the way
        // (another local program reading the redirect) useless without the verifier.
        const std::string estado = oauth::texto_aleatorio_seguro(32);
        const std::string verificador = oauth::texto_aleatorio_seguro(64);
        // Only the S256 challenge travels through the browser; the verifier stays here until
        // `canjear_codigo` needs it. "select_account" makes Microsoft show the account chooser
        // even when the browser already has a session.
        const std::string url =
            url_autorizacion_ms() + "?" +
            http::codificar_formulario({{"client_id", cliente.client_id},
                                        {"response_type", "code"},
                                        {"redirect_uri", redirect_uri},
                                        {"response_mode", "query"},
                                        {"scope", ALCANCES_MS},
                                        {"prompt", "select_account"},
                                        {"state", estado},
                                        {"code_challenge", oauth::desafio_pkce_s256(verificador)},
                                        {"code_challenge_method", "S256"}});
        auto codigo = oauth::ejecutar_servidor_oauth_onedrive(url, estado, "localhost", puerto,
                                                              espera, parada);
        if (!codigo.ok()) {
            anotar_error(codigo.error.empty()
                             ? "No llegó la autorización de Microsoft OneDrive desde el navegador."
                             : codigo.error);
            // The session's current state is returned instead of a plain false, because it may
            // have become valid by another route while the browser was open.
            return esta_autenticado();
        }
        if (progreso) {
            progreso(TEXTO_FINALIZANDO);
        }
        const auto canje = sesion_.canjear_codigo(*codigo.valor, redirect_uri, verificador);
        // Dropped whatever the exchange gave, so the profile of a previously connected account is
        // not shown for the new one.
        _perfil_cache.invalidar();
        if (!canje.ok()) {
            anotar_error(texto_fallo_canje(canje));
            return esta_autenticado();
        }
        return true;
    } catch (const std::exception& e) {
        anotar_error(e.what());
        return esta_autenticado();
    }
}

// --- Requests ------------------------------------------------------------------------------

std::optional<Json> ProveedorOneDrive::obtener_json(const std::string& url,
                                                    std::chrono::seconds limite, long* estado,
                                                    bool de_listado) {
    // Common GET for profile, listings and changes. A result is given only for status 200 with a
    // usable body; otherwise the failure is recorded. `estado`, when passed, is filled before the
    // checks, so a caller can react to a 400 or 410 even though it gets no document.
    http::Peticion peticion;
    peticion.url = url;
    peticion.cabeceras = _obtener_cabeceras();
    peticion.tiempo_limite = limite;
    const auto respuesta = enviar_autorizado(peticion, Repeticion::idempotente);
    if (estado != nullptr) {
        *estado = respuesta.estado;
    }
    if (!respuesta.transporte_ok() || respuesta.estado != 200) {
        anotar_fallo(respuesta);
        return std::nullopt;
    }
    // Single objects are parsed whole. Listing pages go through `leer_pagina_json` with "value" as
    // the name of their item array, and a page it rejects counts as a failure, not as an empty
    // page.
    if (!de_listado) {
        return objeto_json(respuesta);
    }
    auto pagina = leer_pagina_json(respuesta.cuerpo, "value");
    if (!pagina.leida()) {
        anotar_fallo_proveedor(TipoFallo::operacion,
                               describir_pagina_rechazada("OneDrive", pagina.estado));
        return std::nullopt;
    }
    return std::move(pagina.documento);
}

// --- Profile -------------------------------------------------------------------------------

Json ProveedorOneDrive::obtener_perfil_usuario(bool forzar_refresco) {
    // Gives a profile in every handled case: the default one without a session, the cached or
    // freshly queried one with a session, and the default one again when the query throws.
    // `forzar_refresco` is passed to the cache, which decides whether to call `consultar_perfil`.
    try {
        if (!esta_autenticado()) {
            return perfil_por_defecto(nombre_defecto(), false);
        }
        return _perfil_cache.obtener_o_consultar(forzar_refresco,
                                                 [this] { return consultar_perfil(); });
    } catch (const std::exception&) {
        return perfil_por_defecto(nombre_defecto(), esta_autenticado());
    }
}

// Starts from the default profile and overwrites only what the answers provide, so a failed
// request leaves defaults instead of failing the whole profile. The default must hold "nombre" and
// "correo" as strings, since both are read back below.
Json ProveedorOneDrive::consultar_perfil() {
    Json perfil = perfil_por_defecto(nombre_defecto(), true);
    const std::string base = url_graph();
    // One request gives both the owner and the quota. The two are looked up separately, so a drive
    // without one still supplies the other.
    if (auto drive = obtener_json(base + "/me/drive", LIMITE_PERFIL_DRIVE)) {
        const Json* usuario = nullptr;
        if (auto owner = drive->find("owner"); owner != drive->end() && owner->is_object()) {
            if (auto u = owner->find("user"); u != owner->end() && u->is_object()) {
                usuario = &*u;
            }
        }
        if (usuario != nullptr) {
            const std::string nombre = json_util::texto(*usuario, "displayName");
            // An empty display name is replaced by the default here, which the check further down
            // recognizes as "no name yet".
            perfil["nombre"] = nombre.empty() ? nombre_defecto() : nombre;
            perfil["correo"] = json_util::texto(*usuario, "email");
        }
        if (auto cuota = drive->find("quota"); cuota != drive->end() && cuota->is_object()) {
            perfil["uso_bytes"] = json_util::natural(*cuota, "used");
            perfil["limite_bytes"] = json_util::natural(*cuota, "total");
        }
    }
    if (perfil["correo"].get<std::string>().empty()) {
        // Personal accounts often have no address on the drive's owner; the user record has
        // "mail" or at least the sign-in name.
        if (auto yo = obtener_json(base + "/me", LIMITE_PERFIL_ME)) {
            std::string correo = json_util::texto(*yo, "mail");
            perfil["correo"] = correo.empty() ? json_util::texto(*yo, "userPrincipalName") : correo;
            const std::string nombre = perfil["nombre"].get<std::string>();
            const std::string mostrado = json_util::texto(*yo, "displayName");
            // A name already found on the drive is kept; the user record's name only fills in for
            // an empty or default one.
            if ((nombre.empty() || nombre == nombre_defecto()) && !mostrado.empty()) {
                perfil["nombre"] = mostrado;
            }
        }
    }
    // Read again at the end, because the requests above may have ended the session, for instance
    // through a refused token.
    perfil["autenticado"] = esta_autenticado();
    return perfil;
}

// --- Listings ------------------------------------------------------------------------------

ProveedorNube::Lista ProveedorOneDrive::listar_carpetas(const std::string& id_padre,
                                                        const std::string& filtro_texto) {
    return listar(id_padre, filtro_texto, true);
}

ProveedorNube::Lista
ProveedorOneDrive::listar_archivos_y_carpetas(const std::string& id_padre,
                                              const std::string& filtro_texto) {
    return listar(id_padre, filtro_texto, false);
}

ProveedorNube::Lista ProveedorOneDrive::listar(const std::string& id_padre,
                                               const std::string& filtro_texto,
                                               bool solo_carpetas) {
    // Collects the pages of `listar_por_paginas` into one list. A listing that breaks off comes
    // back empty, so callers that must tell this from an empty folder have to consult the thread's
    // failure record.
    return reunir_paginas(*this, id_padre, filtro_texto, solo_carpetas);
}

// Hands the children of a folder to `entregar` page by page, already filtered. It returns true
// only when the last page was delivered. False with no failure recorded means that `entregar`
// asked to stop; pages delivered before a failure are not taken back, so the receiver must discard
// them itself.
bool ProveedorOneDrive::listar_por_paginas(const std::string& id_padre,
                                           const std::string& filtro_texto, bool solo_carpetas,
                                           const Pagina& entregar) {
    limpiar_fallo_proveedor();
    try {
        if (!esta_autenticado()) {
            anotar_fallo_proveedor(TipoFallo::operacion, ERROR_NO_AUTENTICADO);
            return false;
        }
        const std::string base = url_graph();
        // Every page is read: a scan that saw only the first one would take folders further
        // down for missing and create them a second time.
        enum class Fin { completo, fallo, detenido };
        // One complete walk through the pages, with or without the server's folder filter. It
        // reports the first page's status separately, which is what decides below whether a second
        // walk is allowed.
        auto recorrer = [&](bool filtro_servidor, long& estado_primera) -> Fin {
            std::vector<std::pair<std::string, std::string>> consulta = {
                {"$select", CAMPOS_LISTADO}};
            if (filtro_servidor) {
                consulta.emplace_back("$filter", FILTRO_CARPETAS);
            }
            std::string url =
                base + ruta_hijos(id_padre) + "?" + http::codificar_formulario(consulta);
            // Lives for one walk only, so a second walk without the filter starts with no ids
            // marked as seen.
            std::unordered_set<std::string> vistos;
            for (bool primera = true;; primera = false) {
                long estado = 0;
                auto pagina = obtener_json(url, LIMITE_LISTADO, &estado, true);
                if (primera) {
                    estado_primera = estado;
                }
                if (!pagina) {
                    return Fin::fallo;
                }
                auto valores = pagina->find("value");
                if (valores == pagina->end() || !valores->is_array()) {
                    anotar_fallo_proveedor(TipoFallo::operacion,
                                           "OneDrive dio un listado ilegible");
                    return Fin::fallo;
                }
                Lista lista;
                for (const auto& elemento : *valores) {
                    if (!elemento.is_object()) {
                        continue;
                    }
                    const std::string id = json_util::texto(elemento, "id");
                    // Pages have been seen to repeat an item; it is listed once.
                    if (id.empty() || !vistos.insert(id).second) {
                        continue;
                    }
                    if (!elemento_listado_valido(elemento)) {
                        guardia::avisar_nombre_omitido("OneDrive",
                                                       json_util::texto(elemento, "name"));
                        // The id was already marked as seen, so an item refused here produces one
                        // notice even if later pages repeat it.
                        continue;
                    }
                    // Tested even when the server filtered, so the same loop serves the walk
                    // without a server filter.
                    if (solo_carpetas && !es_carpeta_graph(elemento)) {
                        continue;
                    }
                    // The name filter is applied here and never sent to Graph; an empty one lets
                    // every name through.
                    if (!filtro_texto.empty() &&
                        !contiene_sin_mayusculas(json_util::texto(elemento, "name"),
                                                 filtro_texto)) {
                        continue;
                    }
                    lista.push_back(solo_carpetas ? entrada_carpeta_de(elemento)
                                                  : entrada_listado_de(elemento));
                }
                const std::string siguiente = json_util::texto(*pagina, "@odata.nextLink");
                // Each page is handed over, even when the filters left nothing of it. An empty
                // list therefore does not mean the end of the folder.
                if (!entregar(std::move(lista))) {
                    return Fin::detenido;
                }
                if (siguiente.empty()) {
                    return Fin::completo;
                }
                // The access token goes only to the Graph host, and a link to the same page
                // again would never end.
                if (!mismo_origen(siguiente, base) || siguiente == url) {
                    anotar_fallo_proveedor(TipoFallo::operacion,
                                           "OneDrive dio un enlace de página no válido");
                    return Fin::fallo;
                }
                // The next link is used exactly as received, since it already contains the field
                // selection, the filter and the position.
                url = siguiente;
            }
        };
        long estado = 0;
        Fin fin = recorrer(solo_carpetas, estado);
        // Only the first page's status counts. If page one gave 200 and page two failed with 400,
        // `estado` is still 200 and there is no second walk, which would deliver the first page's
        // folders twice.
        if (fin == Fin::fallo && solo_carpetas && (estado == 400 || estado == 501)) {
            // Work and school drives refuse the folder filter (on the first page, before anything
            // was handed over); the folders are then picked out here.
            limpiar_fallo_proveedor();
            fin = recorrer(false, estado);
        }
        // A stop requested by the receiver also gives false, since the folder was not read to its
        // end.
        return fin == Fin::completo;
    } catch (const std::exception& e) {
        anotar_fallo_proveedor(TipoFallo::operacion, e.what());
        return false;
    }
}

// --- Change feed ---------------------------------------------------------------------------

std::optional<std::string> ProveedorOneDrive::posicion_cambios(const std::string& /*id_raiz*/) {
    // Returns a position that stands for "now", to be stored and later passed to `cambios_desde`.
    // The feed covers the whole drive, so the root id is not used and the caller has to pick out
    // the changes that concern its folder.
    try {
        if (!esta_autenticado()) {
            return std::nullopt;
        }
        // With "token=latest" Graph returns a delta link without first enumerating the existing
        // items.
        auto respuesta = obtener_json(url_graph() + "/me/drive/root/delta?token=latest",
                                      LIMITE_LISTADO, nullptr, true);
        if (!respuesta) {
            return std::nullopt;
        }
        const std::string enlace = json_util::texto(*respuesta, "@odata.deltaLink");
        if (enlace.empty() || !mismo_origen(enlace, url_graph())) {
            return std::nullopt;
        }
        // The position is the complete link, not just its token, so it must be stored unaltered.
        return enlace;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Follows the feed from a stored position to its end. The outcome is all or nothing: changes and a
// new position are returned together, or the changes are emptied and the caller keeps its old
// position. Storing a position after a partial read would lose the changes on the unread pages.
ResultadoCambios ProveedorOneDrive::cambios_desde(const std::string& /*id_raiz*/,
                                                  const std::string& posicion) {
    using Estado = ResultadoCambios::Estado;
    ResultadoCambios r;
    // Failure is the starting state, so the early returns below need not set it.
    r.estado = Estado::fallo;
    try {
        const std::string base = url_graph();
        // The stored link carries the access token's host only when it is Graph's own.
        if (!esta_autenticado() || !mismo_origen(posicion, base)) {
            return r;
        }
        std::string url = posicion;
        std::unordered_set<std::string> vistas;
        // Each address is requested once. A link that leads back to an earlier page ends the loop
        // and reaches the failure at the bottom, instead of going round forever.
        while (vistas.insert(url).second) {
            long estado = 0;
            auto pagina = obtener_json(url, LIMITE_LISTADO, &estado, true);
            if (!pagina) {
                // Graph answers 410 when the stored position is no longer usable. This is kept
                // apart from a failure because trying the same position again cannot help; the
                // caller needs a full listing and a new position.
                if (estado == 410) {
                    r.estado = Estado::reiniciado;
                }
                r.cambios.clear();
                return r;
            }
            auto valores = pagina->find("value");
            if (valores == pagina->end() || !valores->is_array()) {
                r.cambios.clear();
                return r;
            }
            for (const auto& e : *valores) {
                if (!e.is_object()) {
                    continue;
                }
                CambioRemoto c;
                c.id = json_util::texto(e, "id");
                // Ids that the guard refuses are left out, so the ones handed on can be used in
                // request paths.
                if (!guardia::id_opaco_valido(c.id)) {
                    continue;
                }
                // Deletion and folder type are read from the presence of the facet alone; its
                // contents do not matter.
                c.eliminado = e.contains("deleted");
                c.carpeta = e.contains("folder");
                if (auto padre = e.find("parentReference");
                    padre != e.end() && padre->is_object()) {
                    const std::string id_padre = json_util::texto(*padre, "id");
                    // `padres` ends up with one id or none. An entry without a parent is still
                    // reported, so receivers must accept an empty list.
                    if (!id_padre.empty()) {
                        c.padres.push_back(id_padre);
                    }
                }
                // Entries are appended in feed order and not merged, so an item that appears twice
                // gives two changes, and the later one holds its more recent state.
                r.cambios.push_back(std::move(c));
            }
            const std::string final = json_util::texto(*pagina, "@odata.deltaLink");
            // A delta link closes the feed, while the pages before it carry a next link. For a
            // feed of two pages, the first supplies the next link, the second the delta link, and
            // the result holds the changes of both.
            if (!final.empty()) {
                if (!mismo_origen(final, base)) {
                    break;
                }
                r.posicion = final;
                r.estado = Estado::correcto;
                return r;
            }
            url = json_util::texto(*pagina, "@odata.nextLink");
            if (url.empty() || !mismo_origen(url, base)) {
                break;
            }
        }
    } catch (const std::exception&) {
    }
    // Reached through a missing or foreign link, a repeated page or an exception. Whatever was
    // gathered is incomplete and must not be applied.
    r.cambios.clear();
    r.estado = Estado::fallo;
    return r;
}

// --- Folders and deletion ------------------------------------------------------------------

Json ProveedorOneDrive::crear_carpeta(const std::string& nombre, const std::string& id_padre) {
    limpiar_fallo_proveedor();
    try {
        if (!esta_autenticado()) {
            anotar_fallo_proveedor(TipoFallo::operacion, ERROR_NO_AUTENTICADO);
            return Json::object();
        }
        if (!guardia::nombre_valido(nombre) || !id_padre_valido(id_padre)) {
            anotar_fallo_proveedor(TipoFallo::operacion, ERROR_RUTA_NO_VALIDA);
            return Json::object();
        }
        http::Peticion peticion;
        peticion.metodo = "POST";
        peticion.url = url_graph() + ruta_hijos(id_padre);
        peticion.cabeceras = _obtener_cabeceras();
        // "fail", never "rename": a creation whose answer was lost, or a folder made by someone
        // else meanwhile, must give the existing folder back, not a "Name 1" beside it.
        peticion.cuerpo = Json{
            {"name", nombre},
            {"folder", Json::object()},
            {"@microsoft.graph.conflictBehavior",
             "fail"}}.dump();
        peticion.tiempo_limite = LIMITE_CARPETA;
        // A POST repeated after a network failure might act twice, so only refusals are retried.
        // If the first one did create the folder, a later call gets the 409 handled below.
        const auto respuesta = enviar_autorizado(peticion, Repeticion::solo_rechazos);
        if (respuesta.transporte_ok() && respuesta.estado == 409 &&
            codigo_error(respuesta) == "nameAlreadyExists") {
            // The listing narrows by "contains, regardless of case", so a search for "Fotos" also
            // brings "Fotos 2024" and "fotos". The exact comparison inside the loop selects the
            // right one.
            for (const auto& carpeta : listar(id_padre, nombre, true)) {
                if (json_util::texto(carpeta, "name") == nombre &&
                    !json_util::texto(carpeta, "id").empty()) {
                    return registro_carpeta_creada(json_util::texto(carpeta, "id"), nombre);
                }
            }
            // `listar` clears the record and notes its own failure. If it noted one, that is the
            // real cause and is kept; if the listing was complete but held no exact match, the 409
            // is recorded instead.
            if (!fallo_proveedor_hilo()) {
                anotar_fallo(respuesta);
            }
            return Json::object();
        }
        if (!respuesta.transporte_ok() || !es_creado(respuesta.estado)) {
            anotar_fallo(respuesta);
            return Json::object();
        }
        auto elemento = objeto_json(respuesta);
        // Success without an id is treated as a failure, because nothing could be uploaded into a
        // folder that cannot be addressed.
        if (!elemento || json_util::texto(*elemento, "id").empty()) {
            anotar_fallo_proveedor(TipoFallo::operacion, ERROR_TRANSFERENCIA);
            return Json::object();
        }
        // The name comes from Graph's answer, so the record shows the folder as the drive stored
        // it.
        return registro_carpeta_creada(json_util::texto(*elemento, "id"),
                                       json_util::texto(*elemento, "name"));
    } catch (const std::exception& e) {
        // A name that is not valid UTF-8 cannot be written as JSON: nothing was created.
        anotar_fallo_proveedor(TipoFallo::operacion, e.what());
        return Json::object();
    }
}

// Deletes by id and reports success only for an answer that confirms it. The id is checked before
// it enters the path, because a wrong path here would remove a different item.
bool ProveedorOneDrive::eliminar_elemento(const std::string& id_remoto) {
    limpiar_fallo_proveedor();
    try {
        if (!esta_autenticado()) {
            anotar_fallo_proveedor(TipoFallo::operacion, ERROR_NO_AUTENTICADO);
            return false;
        }
        // The top of the drive, or an id that could reach past the item, is never deleted.
        if (!guardia::id_opaco_valido(id_remoto)) {
            anotar_fallo_proveedor(TipoFallo::operacion, ERROR_RUTA_NO_VALIDA);
            return false;
        }
        http::Peticion peticion;
        peticion.metodo = "DELETE";
        peticion.url = url_graph() + ruta_elemento(id_remoto);
        peticion.cabeceras = _obtener_cabeceras();
        peticion.tiempo_limite = LIMITE_BORRADO;
        const auto respuesta = enviar_autorizado(peticion, Repeticion::idempotente);
        // Graph normally confirms a deletion with 204 and no body, so the answer is judged by its
        // status and the body is not parsed.
        if (!respuesta.transporte_ok() || (respuesta.estado != 200 && respuesta.estado != 204)) {
            anotar_fallo(respuesta);
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        anotar_fallo_proveedor(TipoFallo::operacion, e.what());
        return false;
    }
}

// --- Transfers -----------------------------------------------------------------------------

Json ProveedorOneDrive::subir_archivo(const fs::path& ruta_local, const std::string& nombre,
                                      const std::string& id_padre,
                                      const std::optional<std::string>& /*id_archivo*/,
                                      std::int64_t /*tamano_bytes*/) {
    // Checks the session, the file and the destination, then chooses the way of sending by size.
    // Existing content of the same name is replaced through its path, which is why the earlier
    // file id is not needed. Every failure, including an exception, comes back as a failed result
    // and is also recorded for the thread.
    limpiar_fallo_proveedor();
    Json resultado;
    try {
        std::error_code ec;
        // The `error_code` overloads report file system problems as a value, so an unreadable path
        // takes the ordinary failure branch.
        if (!esta_autenticado() || !fs::is_regular_file(ruta_local, ec)) {
            resultado = resultado_subida_fallida(ERROR_NO_AUTENTICADO);
        } else if (!guardia::nombre_valido(nombre) || !id_padre_valido(id_padre)) {
            resultado = resultado_subida_fallida(ERROR_RUTA_NO_VALIDA);
        } else if (const auto tamano = fs::file_size(ruta_local, ec); ec) {
            // Measured now rather than taken from the caller: a size from an earlier scan
            // would send a file that has since grown cut short, and report it as uploaded.
            resultado = resultado_subida_fallida(ERROR_NO_AUTENTICADO);
        } else {
            const auto total = static_cast<std::int64_t>(tamano);
            // 4194304 bytes still go up in one PUT, and 4194305 open a session. Empty files belong
            // to the first way; a session would have no piece to send for them.
            resultado = total <= onedrive::LIMITE_SUBIDA_SIMPLE
                            ? subir_simple(ruta_local, nombre, id_padre, total)
                            : subir_por_sesion(ruta_local, nombre, id_padre, total);
        }
    } catch (const std::exception& e) {
        resultado = resultado_subida_fallida(e.what());
    }
    // A result that lacks "exito" counts as failed.
    if (!resultado.value("exito", false)) {
        anotar_fallo_proveedor(TipoFallo::operacion, resultado.value("error", std::string()));
    }
    return resultado;
}

// Sends the whole file in one PUT addressed by parent and name. Repeating it writes the same bytes
// to the same place, so it may be retried even after a lost answer.
Json ProveedorOneDrive::subir_simple(const fs::path& ruta_local, const std::string& nombre,
                                     const std::string& id_padre, std::int64_t tamano) {
    http::Peticion peticion;
    peticion.metodo = "PUT";
    peticion.url = url_graph() + ruta_en_carpeta(id_padre, nombre, "content");
    peticion.cabeceras = _obtener_cabeceras();
    // Replaces the last header, which is the JSON content type set by `_obtener_cabeceras`.
    // Appending another would send two content types.
    peticion.cabeceras.back() = {"Content-Type", "application/octet-stream"};
    // Streamed from disk, exactly the bytes measured.
    peticion.archivo_cuerpo = ruta_local;
    peticion.desplazamiento = 0;
    peticion.longitud = tamano;
    // The allowance grows with the size: a file of 4 MiB gets 256 seconds on top of the base
    // limit.
    peticion.tiempo_limite = limite_para(LIMITE_TIEMPO_SUBIDA, tamano);
    const auto respuesta = enviar_autorizado(peticion, Repeticion::idempotente);
    if (!respuesta.transporte_ok() || !es_creado(respuesta.estado)) {
        return fallo_transferencia(respuesta);
    }
    auto elemento = objeto_json(respuesta);
    // The caller needs the id to refer to the file later, so an answer without one is not accepted
    // as an upload.
    if (!elemento || json_util::texto(*elemento, "id").empty()) {
        return resultado_subida_fallida(ERROR_TRANSFERENCIA);
    }
    return resultado_subida_exitosa(json_util::texto(*elemento, "id"),
                                    json_util::texto(*elemento, "name"), hash_de(*elemento));
}

Json ProveedorOneDrive::subir_por_sesion(const fs::path& ruta_local, const std::string& nombre,
                                         const std::string& id_padre, std::int64_t tamano) {
    // A session the service forgot (404) is started over once with a new one.
    Json resultado = resultado_subida_fallida(ERROR_TRANSFERENCIA);
    // `enviar_sesion` sets `olvidada` only when a new session is worth trying. The flag is fresh
    // in each round, other outcomes end the loop at once, and a second forgotten session leaves
    // its failure as the result.
    for (int vez = 0; vez < 2; ++vez) {
        bool olvidada = false;
        resultado = enviar_sesion(ruta_local, nombre, id_padre, tamano, olvidada);
        if (!olvidada) {
            break;
        }
    }
    return resultado;
}

// Opens one upload session and sends the file through it in order. The position `desde` moves on
// with each accepted piece, or is set to what the service says it expects after a doubtful answer.
// Success comes only from an answer that brings the finished item; `olvidada` tells
// `subir_por_sesion` to start again from byte 0.
Json ProveedorOneDrive::enviar_sesion(const fs::path& ruta_local, const std::string& nombre,
                                      const std::string& id_padre, std::int64_t tamano,
                                      bool& olvidada) {
    http::Peticion crear;
    crear.metodo = "POST";
    crear.url = url_graph() + ruta_en_carpeta(id_padre, nombre, "createUploadSession");
    crear.cabeceras = _obtener_cabeceras();
    // A session's default on a name clash is to fail when it commits; a changed file must
    // replace its earlier upload, as the single PUT does.
    crear.cuerpo = Json{{"item", {{"@microsoft.graph.conflictBehavior", "replace"}}}}.dump();
    crear.tiempo_limite = LIMITE_SESION;
    // Only refusals are retried, since a POST with a lost answer may already have opened a
    // session. A 401 is still handled, because this request does carry the token.
    const auto sesion = enviar_autorizado(crear, Repeticion::solo_rechazos);
    if (!sesion.transporte_ok() || !es_creado(sesion.estado)) {
        return fallo_transferencia(sesion);
    }
    auto datos = objeto_json(sesion);
    const std::string url_subida = datos ? json_util::texto(*datos, "uploadUrl") : std::string();
    if (url_subida.empty()) {
        return resultado_subida_fallida(ERROR_TRANSFERENCIA);
    }

    std::int64_t desde = 0;
    // Counts for the whole session and is not reset by progress, so a link that keeps failing
    // cannot hold the upload in this loop forever.
    int consultas = 0;
    while (desde < tamano) {
        // A file of 10000000 bytes goes up from 0, 3276800, 6553600 and 9830400, the last piece
        // holding 169600 bytes.
        const Pieza pieza{desde, std::min(TAMANO_FRAGMENTO, tamano - desde)};
        http::Peticion envio;
        envio.metodo = "PUT";
        envio.url = url_subida;
        // No Authorization: the upload URL carries its own credential, and Graph may refuse a
        // piece that brings a token. Content-Length comes from the piece's length.
        envio.cabeceras = {{"Content-Range", rango_contenido(pieza, tamano)}};
        envio.archivo_cuerpo = ruta_local;
        // The piece is read from disk at its offset, so going back to an earlier position needs no
        // buffered data.
        envio.desplazamiento = pieza.desde;
        envio.longitud = pieza.largo;
        // A full piece of 3276800 bytes gets 200 seconds on top of the base limit.
        envio.tiempo_limite = limite_para(LIMITE_TIEMPO_PIEZA, pieza.largo);
        // Sent with `enviar` and not `enviar_autorizado`: there is no token to renew here. A
        // fragment names its exact byte range, so it can be repeated.
        const auto respuesta = enviar(envio, Repeticion::idempotente, politica());
        // Graph gives 200 or 201 only when the file is complete, and that answer contains the
        // item.
        if (respuesta.transporte_ok() && es_creado(respuesta.estado)) {
            auto elemento = objeto_json(respuesta);
            if (!elemento || json_util::texto(*elemento, "id").empty()) {
                return resultado_subida_fallida(ERROR_TRANSFERENCIA);
            }
            // The stored hash of a session upload stays empty, as it always was; the hash
            // Graph reports still lets the upload be checked against the bytes sent.
            Json hecho = resultado_subida_exitosa(json_util::texto(*elemento, "id"),
                                                  json_util::texto(*elemento, "name"), "");
            hecho["hash_nube"] = hash_de(*elemento);
            return hecho;
        }
        // 202 means the piece was stored and more are expected, so the position advances by the
        // piece's length.
        if (respuesta.transporte_ok() && respuesta.estado == 202) {
            desde += pieza.largo;
            continue;
        }
        if (respuesta.transporte_ok() && respuesta.estado == 404) {
            olvidada = true;
            return fallo_transferencia(respuesta);
        }
        // A lost answer (the retry of a piece the service already has then gets 416) or a
        // failed transfer: the session says where it stands, and the upload goes on from there.
        const bool preguntar = !respuesta.transporte_ok() || respuesta.estado == 416;
        // Other statuses are final, since asking the session would not change them. The counter
        // rises only when a question is due, because the `||` stops at a false `preguntar`.
        if (!preguntar || ++consultas > MAXIMO_CONSULTAS_SESION) {
            return fallo_transferencia(respuesta);
        }
        auto siguiente = siguiente_byte_esperado(url_subida, olvidada);
        if (!siguiente) {
            // The original answer is reported, not the query's. The query may have set `olvidada`,
            // in which case the caller still opens a new session.
            return fallo_transferencia(respuesta);
        }
        // The position may move backward to resend a piece or forward past one that did arrive.
        // The cap at `tamano` keeps the next piece's length from turning negative.
        desde = std::min(*siguiente, tamano);
    }
    // Every byte is there but no answer brought the item: the session committed it.
    bool sin_uso = false;
    // The session is asked once more. If it still names an expected byte, it has not finished and
    // the upload fails; the flag set by this query is not needed.
    if (siguiente_byte_esperado(url_subida, sin_uso)) {
        return resultado_subida_fallida(ERROR_TRANSFERENCIA);
    }
    // No item id was obtained, so the file is sent again in a new session. The "replace" behavior
    // keeps this from leaving a second copy beside the first.
    olvidada = true;
    return resultado_subida_fallida(ERROR_TRANSFERENCIA);
}

// Asks the session for the first byte it lacks. No value means that the position is unknown, not
// that the upload is complete; `olvidada` is set only when a 404 shows that the session no longer
// exists.
std::optional<std::int64_t> ProveedorOneDrive::siguiente_byte_esperado(const std::string& url,
                                                                       bool& olvidada) {
    http::Peticion consulta;
    // The session's address is enough for this GET, so no Authorization header is added, as with
    // the pieces.
    consulta.url = url;
    consulta.tiempo_limite = LIMITE_SESION;
    const auto respuesta = enviar(consulta, Repeticion::idempotente, politica());
    if (respuesta.transporte_ok() && respuesta.estado == 404) {
        olvidada = true;
        return std::nullopt;
    }
    if (!respuesta.transporte_ok() || respuesta.estado != 200) {
        return std::nullopt;
    }
    auto estado = objeto_json(respuesta);
    if (!estado) {
        return std::nullopt;
    }
    auto rangos = estado->find("nextExpectedRanges");
    // An empty or malformed list gives no position. Assuming 0 instead would send the whole file
    // again.
    if (rangos == estado->end() || !rangos->is_array() || rangos->empty() ||
        !rangos->front().is_string()) {
        return std::nullopt;
    }
    // "26-" or "26-49": the first byte the service still wants.
    const std::string rango = rangos->front().get<std::string>();
    // Reads the digits before the dash, so "26-49" gives 26; text without a dash is read whole.
    // `stoll` throws on text that is not a number or does not fit, and both cases become "no
    // position".
    try {
        return std::stoll(rango.substr(0, rango.find('-')));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Writes a file's content straight to the given path and returns only whether it worked. Unlike
// the uploads, it neither clears nor fills the thread's failure record itself, so the reason is
// not available to the caller from here.
bool ProveedorOneDrive::descargar_archivo(const std::string& id_remoto,
                                          const fs::path& ruta_destino_local) {
    try {
        if (!esta_autenticado() || !guardia::id_opaco_valido(id_remoto)) {
            return false;
        }
        std::error_code ec;
        // Missing folders are created first. The error code is not examined here, and a bare file
        // name has no parent to create.
        if (ruta_destino_local.has_parent_path()) {
            fs::create_directories(ruta_destino_local.parent_path(), ec);
        }
        http::Peticion peticion;
        peticion.url = url_graph() + ruta_contenido_elemento(id_remoto);
        peticion.cabeceras = _obtener_cabeceras();
        // The body goes to disk instead of memory, so the size of the file is not limited by the
        // available memory.
        peticion.archivo_destino = ruta_destino_local;
        // No total limit, so large files are possible; a transfer that stalls is ended instead.
        http::VigilanteInactividad::vigilar(peticion, INACTIVIDAD_DESCARGA);
        const auto respuesta = enviar_autorizado(peticion, Repeticion::idempotente);
        // Only a complete 200 answer counts; the caller must not use the destination file after a
        // false.
        return respuesta.transporte_ok() && respuesta.estado == 200;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace tarvelin
