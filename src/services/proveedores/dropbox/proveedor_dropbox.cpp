/*
 * Connects an account to Dropbox and serves its profile, folder listings, change feed, folder
 * creation and deletion. Sign-in runs in a fixed order: browser address, loopback receiver, code
 * exchange through the shared session. The calls that follow it check the session first and then
 * go through rpc with a JSON body. The listing methods all end in entradas_carpeta, which follows
 * the cursor and hands raw pages to listar_por_paginas for filtering and reshaping. Listings,
 * folder creation and deletion clear the provider failure record at the start, so what it holds
 * afterwards belongs to that call. Sign-in keeps its own error text under a mutex.
 */
#include "services/proveedores/dropbox/proveedor_dropbox.h"
#include "services/proveedores/guardia_destino.h"

#include "services/proveedores/listado_paginado.h"
#include "utils/json_seguro.h"
#include "utils/pagina_listado.h"

#include <cstdlib>
#include <system_error>
#include <utility>

#include <QString>

#include "services/oauth/endpoints.h"
#include "services/oauth/pkce.h"
#include "services/proveedores/dropbox/peticiones_dropbox.h"
#include "services/proveedores/fallo_proveedor.h"
#include "utils/almacenamiento_protegido.h"
#include "utils/texto_servidor.h"

namespace tarvelin {

// A variable that is set but empty counts as not set, so the build's key is used then too. The
// result is the default of a settings member, so the environment is read each time settings are
// built without an explicit key.
std::string app_key_predeterminada() {
    if (const char* propia = std::getenv("TARVELIN_DROPBOX_APP_KEY"); propia && *propia) {
        return propia;
    }
    return ajustes_compilacion::DROPBOX_APP_KEY;
}

namespace fs = std::filesystem;
using namespace dropbox;

namespace {

constexpr const char* PREFIJO_ERROR_VINCULACION = "Error durante la vinculación de Dropbox: ";
// Both limits are page sizes sent to Dropbox, not caps on a listing: entradas_carpeta goes on past
// them through the cursor until has_more is false.
constexpr int LIMITE_LISTADO_CARPETAS = 100;
constexpr int LIMITE_LISTADO_COMPLETO = 200;

// Copied once, on the first call; C++ makes that initialisation happen once even when several
// threads arrive together, and later calls share the same object.
const DatosPresentacion& datos_dropbox() {
    static const DatosPresentacion datos = *presentacion_de(ID_DROPBOX);
    return datos;
}

// Both texts are turned from UTF-8 into QString so that case is ignored for accented letters too:
// the filter "ÑA" finds "España", which a comparison of bytes would miss.
bool contiene_sin_mayusculas(const std::string& nombre, const std::string& filtro) {
    return QString::fromStdString(nombre).contains(QString::fromStdString(filtro),
                                                   Qt::CaseInsensitive);
}

// The item's page on the Dropbox web site; each path segment is percent-encoded so that names
// holding "#", "?" or "%" still open the right page.
std::string enlace_web(const Json& entrada) {
    // Without a path_display the loop below does not run and the link is the plain home page.
    const std::string ruta = json_util::texto_opcional(entrada, "path_display").value_or("");
    std::string enlace = ProveedorDropbox::URL_WEB;
    std::size_t inicio = 0;
    // With "/Docs/a#b" the first turn finds the slash at 0 and adds nothing, the second adds
    // "/Docs" and the third "/a%23b".
    while (inicio < ruta.size()) {
        auto barra = ruta.find('/', inicio);
        // The last segment has no slash after it, so it ends at the end of the text; the start
        // then moves one past the size and ends the loop.
        if (barra == std::string::npos) {
            barra = ruta.size();
        }
        // Empty segments, such as the one before the leading slash, are dropped so that no "//"
        // gets into the link.
        if (barra > inicio) {
            enlace += '/';
            enlace += http::codificar_componente(ruta.substr(inicio, barra - inicio));
        }
        inicio = barra + 1;
    }
    return enlace;
}

// The reason the token endpoint gave: its "error_description", else its "error", else its text.
std::string descripcion_error_token(const std::string& cuerpo) {
    const Json j = interpretar_json<Json>(cuerpo);
    for (const char* clave : {"error_description", "error"}) {
        // An empty text counts as absent: with an empty "error_description" and "error" set to
        // "invalid_grant", the second one is used.
        if (auto texto = json_util::texto_opcional(j, clave); texto && !texto->empty()) {
            return acotar_texto_servidor(*texto);
        }
    }
    return acotar_texto_servidor(cuerpo);
}

} // namespace

namespace {

// Dropbox's side of the shared OAuth session: a public client (no secret), long-lived access
// tokens whose expiry may be unknown, no redirect URI with renewals, and its own retry rules.
oauth::ReglasSesion reglas_dropbox(const AjustesDropbox& ajustes) {
    oauth::ReglasSesion reglas;
    // The function itself is stored, not its result, so the address is worked out when the session
    // asks for it.
    reglas.url_token = url_token_dropbox;
    reglas.client_id = ajustes.app_key;
    reglas.margen_renovacion = ProveedorDropbox::MARGEN_RENOVACION;
    reglas.vida_predeterminada = ProveedorDropbox::VIDA_TOKEN_PREDETERMINADA;
    reglas.limite_renovacion = ProveedorDropbox::LIMITE_RENOVACION;
    reglas.limite_canje = ProveedorDropbox::LIMITE_CANJE;
    reglas.sin_expiracion_vigente = true;
    // A renewal may be sent twice (the refresh token stays the same), so a lost answer, a busy
    // or failing server is retried like any other request: only Dropbox's own word that the
    // grant is gone ends the session. A code exchange goes once.
    const http::PoliticaReintentos politica = politica_dropbox(ajustes.reintentos);
    // The policy is captured by value because the rules outlive this function; a reference to the
    // local would dangle by the time a token is renewed.
    reglas.enviar = [politica](const http::Peticion& peticion, bool renovacion) {
        // An authorisation code is good for one use. If its answer were lost, sending it again
        // could be refused although the first exchange had worked.
        if (!renovacion) {
            return http::cliente_del_hilo().ejecutar(peticion);
        }
        return http::ejecutar_con_reintentos(
            [&] { return http::cliente_del_hilo().ejecutar(peticion); }, politica);
    };
    return reglas;
}

} // namespace

// Base classes are initialised before members, so reglas_dropbox reads the settings while they are
// still whole; only afterwards are they moved into ajustes_.
ProveedorDropbox::ProveedorDropbox(std::optional<fs::path> ruta_token, AjustesDropbox ajustes)
    : ProveedorSesionOAuth(ID_DROPBOX, "Dropbox", std::move(ruta_token), NOMBRE_ARCHIVO_TOKEN,
                           reglas_dropbox(ajustes)),
      ajustes_(std::move(ajustes)) {}

// --- Tokens --------------------------------------------------------------------------------

double ProveedorDropbox::expiracion_token() const {
    return sesion_.tokens().expires_at;
}

std::optional<std::string> ProveedorDropbox::ultimo_error() const {
    // The copy to return is made while the lock is held, so a reader on another thread gets a
    // complete text even while a sign-in is replacing it.
    std::lock_guard bloqueo(mutex_error_);
    return ultimo_error_;
}

// --- Sign-in -------------------------------------------------------------------------------

bool ProveedorDropbox::autenticar(const Progreso& progreso, std::stop_token parada) {
    {
        // The reason of an earlier attempt is dropped before anything else. The inner block
        // releases the mutex at once; fallar locks the same one, which is not recursive, so
        // holding it any longer would block this thread on itself.
        std::lock_guard bloqueo(mutex_error_);
        ultimo_error_.reset();
    }
    if (esta_autenticado()) {
        return true;
    }
    // Returns false so that each failing step can record its text and leave in one statement.
    auto fallar = [this](std::string texto) {
        std::lock_guard bloqueo(mutex_error_);
        ultimo_error_ = std::move(texto);
        return false;
    };
    auto informar = [&progreso](const char* texto) {
        if (progreso) {
            progreso(texto);
        }
    };
    // Checked before the browser opens, since an authorisation page cannot be asked for without a
    // client id.
    if (ajustes_.app_key.empty()) {
        return fallar(ERROR_SIN_APP_KEY);
    }
    informar("Abriendo navegador para iniciar sesión en Dropbox...");

    // Only the S256 hash of the verifier goes into the browser's address. The verifier itself is
    // kept for the exchange, where Dropbox checks that the two belong together, so both calls must
    // use this same value.
    const std::string verificador = oauth::texto_aleatorio_seguro(43);
    // Made afresh for each attempt; it goes into the address and to the receiver as the expected
    // value.
    const std::string estado = oauth::texto_aleatorio_seguro(32);
    // OAuth requires the exchange to repeat the redirect URI of the authorisation request exactly,
    // so it is built once and passed to both.
    const std::string redirect_uri =
        oauth::uri_redireccion(ajustes_.host_receptor, ajustes_.puerto_receptor);
    const std::string url =
        url_autorizacion_dropbox() + "?" +
        http::codificar_formulario({{"client_id", ajustes_.app_key},
                                    {"response_type", "code"},
                                    {"redirect_uri", redirect_uri},
                                    {"token_access_type", "offline"},
                                    {"code_challenge", oauth::desafio_pkce_s256(verificador)},
                                    {"code_challenge_method", "S256"},
                                    {"state", estado}});
    auto codigo = oauth::ejecutar_servidor_oauth_dropbox(url, estado, ajustes_.host_receptor,
                                                         ajustes_.puerto_receptor,
                                                         ajustes_.espera_navegador, parada);
    if (!codigo.ok()) {
        return fallar(PREFIJO_ERROR_VINCULACION + codigo.error);
    }

    informar("Finalizando vinculación de Dropbox...");
    std::string error = canjear_codigo(*codigo.valor, verificador, redirect_uri);
    if (!error.empty()) {
        return fallar(std::move(error));
    }
    // A profile cached earlier may belong to another account. Dropping it only after the exchange
    // has succeeded makes the next request ask Dropbox for the new one.
    _perfil_cache.invalidar();
    return true;
}

// Returns an empty text on success and otherwise the whole message to show, which autenticar
// stores as it is.
std::string ProveedorDropbox::canjear_codigo(const std::string& codigo,
                                             const std::string& verificador,
                                             const std::string& redirect_uri) {
    using Estado = oauth::ResultadoCanje::Estado;
    const auto canje = sesion_.canjear_codigo(codigo, redirect_uri, verificador);
    const http::Respuesta& respuesta = canje.respuesta;
    switch (canje.estado) {
    case Estado::correcto:
        return {};
    case Estado::fallo:
        // Without a transport there is no status or body to quote, so the network error is the
        // only reason available.
        if (!respuesta.transporte_ok()) {
            return PREFIJO_ERROR_VINCULACION + respuesta.error;
        }
        return "Dropbox rechazó el canje de token (" + std::to_string(respuesta.estado) +
               "): " + descripcion_error_token(respuesta.cuerpo);
    case Estado::sin_token:
        // One side has to be a std::string here, because two plain C texts cannot be joined with
        // "+".
        return std::string(PREFIJO_ERROR_VINCULACION) +
               "la respuesta de Dropbox no trae token de acceso.";
    // Leaves the switch for the return below it, which also gives the function a result after the
    // last case.
    case Estado::sesion_cambiada:
        break;
    }
    return std::string(PREFIJO_ERROR_VINCULACION) +
           "la sesión se cerró mientras se completaba la vinculación.";
}

// --- Profile -------------------------------------------------------------------------------

Json ProveedorDropbox::obtener_perfil_usuario(bool forzar_refresco) {
    // The signed-out profile is returned without touching the cache, so it cannot be served later
    // as the profile of a connected account.
    if (!esta_autenticado()) {
        return perfil_por_defecto(std::string(datos_dropbox().nombre_usuario_defecto), false);
    }
    return _perfil_cache.obtener_o_consultar(forzar_refresco,
                                             [this] { return consultar_perfil(); });
}

// Starts from the default profile and lets each of the two requests fill in only its own fields,
// so when one fails the other's data is still shown and the rest keeps its default.
Json ProveedorDropbox::consultar_perfil() {
    const std::string nombre_defecto(datos_dropbox().nombre_usuario_defecto);
    Json perfil = perfil_por_defecto(nombre_defecto, true);

    // Dropbox's calls without arguments take the JSON value null as their body, not an empty body
    // or object.
    const auto cuenta = rpc("/users/get_current_account", "null", LIMITE_PERFIL);
    if (cuenta.exito() && cuenta.estado == 200) {
        const Json j = interpretar_json<Json>(cuenta.cuerpo);
        const std::string correo = json_util::texto_opcional(j, "email").value_or("");
        // value() throws on anything but an object, hence the check before it; an unreadable
        // answer then simply gives an empty name.
        std::string nombre =
            j.is_object()
                ? json_util::texto_opcional(j.value("name", Json::object()), "display_name")
                      .value_or("")
                : "";
        // A missing display name falls back to the address, and a missing address to the default
        // name, so the name is not left empty by the answer.
        if (nombre.empty()) {
            nombre = correo.empty() ? nombre_defecto : correo;
        }
        perfil["nombre"] = nombre;
        perfil["correo"] = correo;
    }

    const auto uso = rpc("/users/get_space_usage", "null", LIMITE_PERFIL);
    if (uso.exito() && uso.estado == 200) {
        const Json j = interpretar_json<Json>(uso.cuerpo);
        if (j.is_object()) {
            const Json usados = j.value("used", Json(0));
            // A usage that entero_acotado cannot turn into a number is shown as 0.
            perfil["uso_bytes"] = entero_acotado(usados).value_or(0);
            const Json asignacion = j.value("allocation", Json::object());
            const std::string tipo = json_util::texto_opcional(asignacion, ".tag").value_or("");
            // For other kinds of allocation the limit stays as the default profile set it. A known
            // tag also proves that the allocation is an object, so value() can be called on it
            // below.
            if (tipo == "individual" || tipo == "team") {
                const Json asignados = asignacion.value("allocated", Json(0));
                perfil["limite_bytes"] = entero_acotado(asignados).value_or(0);
            }
        }
    }
    return perfil;
}

// --- Listings ------------------------------------------------------------------------------

bool ProveedorDropbox::entradas_carpeta(const std::string& id_padre, int limite,
                                        const Pagina& entregar) {
    limpiar_fallo_proveedor();
    // A null response means the request itself was answered but its content could not be used;
    // otherwise the text comes from the response.
    auto fallar = [](const http::Respuesta* respuesta) {
        anotar_fallo_proveedor(TipoFallo::operacion, respuesta ? describir_fallo(*respuesta)
                                                               : "Dropbox dio un listado ilegible");
        return false;
    };
    if (!esta_autenticado()) {
        anotar_fallo_proveedor(TipoFallo::operacion, "Dropbox no está conectado");
        return false;
    }
    // These arguments go only with the first request. The continuation sends nothing but the
    // cursor, which stands for them on Dropbox's side, so the page size holds for the whole
    // listing.
    const Json argumentos = {{"path", ruta_de_id(id_padre)},
                             {"recursive", false},
                             {"include_media_info", false},
                             {"include_deleted", false},
                             {"include_has_explicit_shared_members", false},
                             {"include_mounted_folders", true},
                             {"limit", limite}};
    auto cuerpo = cuerpo_json(argumentos);
    if (!cuerpo) {
        return fallar(nullptr);
    }
    http::Respuesta respuesta = rpc("/files/list_folder", *cuerpo, LIMITE_LISTADO);
    std::string cursor_anterior;
    // Each turn checks one answer, delivers its entries and fetches the next. Pages already
    // delivered are not taken back when a later one fails, so after a false result the receiver
    // holds only part of the folder.
    for (;;) {
        if (!respuesta.exito() || respuesta.estado != 200) {
            return fallar(&respuesta);
        }
        auto leida = leer_pagina_json(respuesta.cuerpo, "entries");
        Json& pagina = leida.documento;
        if (!leida.leida() || !pagina.contains("entries") || !pagina["entries"].is_array()) {
            anotar_fallo_proveedor(TipoFallo::operacion,
                                   describir_pagina_rechazada("Dropbox", leida.estado));
            return false;
        }
        Lista entradas;
        // The entries are moved out of the document; after this only its has_more and cursor
        // fields are read.
        for (auto& entrada : pagina["entries"]) {
            if (entrada.is_object()) {
                entradas.push_back(std::move(entrada));
            }
        }
        // The receiver owns the page and can end the listing by returning false. That is its own
        // decision, so no failure is recorded for it here.
        if (!entregar(std::move(entradas))) {
            return false;
        }
        // A folder holds more than one answer: the rest comes page by page through the cursor.
        // Reading only the first page would hide existing folders from the full scan.
        const auto mas = pagina.find("has_more");
        if (mas != pagina.end() && !mas->is_boolean()) {
            return fallar(nullptr); // whether more follows is unknown: the listing is not whole
        }
        // A missing has_more counts as the last page.
        if (mas == pagina.end() || !mas->get<bool>()) {
            return true;
        }
        const std::string cursor = json_util::texto_opcional(pagina, "cursor").value_or("");
        if (cursor.empty() || cursor == cursor_anterior) {
            return fallar(nullptr); // a server that cannot move on would keep us here for ever
        }
        cursor_anterior = cursor;
        respuesta =
            rpc("/files/list_folder/continue", Json{{"cursor", cursor}}.dump(), LIMITE_LISTADO);
    }
}

// Returns a cursor for the folder's state at this moment, without its entries. A caller that pairs
// it with a full scan must take it before the scan: changes made meanwhile then show up in the
// feed, while a cursor taken afterwards would skip them.
std::optional<std::string> ProveedorDropbox::posicion_cambios(const std::string& id_raiz) {
    if (!esta_autenticado()) {
        return std::nullopt;
    }
    // The cursor remembers these arguments. Being recursive, it covers the whole tree below the
    // folder, which is why cambios_desde needs no root of its own.
    const Json argumentos = {{"path", ruta_de_id(id_raiz)},
                             {"recursive", true},
                             {"include_deleted", false},
                             {"include_mounted_folders", true}};
    auto cuerpo = cuerpo_json(argumentos);
    if (!cuerpo) {
        return std::nullopt;
    }
    http::Respuesta respuesta =
        rpc("/files/list_folder/get_latest_cursor", *cuerpo, LIMITE_LISTADO);
    if (!respuesta.exito() || respuesta.estado != 200) {
        return std::nullopt;
    }
    auto cursor = json_util::texto_opcional(interpretar_json<Json>(respuesta.cuerpo), "cursor");
    if (!cursor || cursor->empty()) {
        return std::nullopt;
    }
    return cursor;
}

// Gives all the changes or none: the list is emptied on every failure and the new position is set
// only on success. After a failure the caller can therefore try again from the position it already
// has.
ResultadoCambios ProveedorDropbox::cambios_desde(const std::string& /*id_raiz*/,
                                                 const std::string& posicion) {
    using Estado = ResultadoCambios::Estado;
    ResultadoCambios r;
    r.estado = Estado::fallo;
    if (!esta_autenticado()) {
        return r;
    }
    std::string cursor = posicion;
    // The bound ends the reading when the server keeps announcing more pages; running out of it is
    // a failure, not a shortened success.
    for (int paginas = 0; paginas < 100000; ++paginas) {
        auto cuerpo = cuerpo_json(Json{{"cursor", cursor}});
        if (!cuerpo) {
            return r;
        }
        http::Respuesta respuesta = rpc("/files/list_folder/continue", *cuerpo, LIMITE_LISTADO);
        // Tested before the general status check, which would otherwise report it as a plain
        // failure and leave the caller retrying a cursor that cannot recover.
        if (respuesta.estado == 409) {
            // `reset`: the cursor is no longer valid and the folder must be listed again. Any
            // other 409 (the folder itself is gone) also leaves the stored state useless.
            r.cambios.clear();
            r.estado = Estado::reiniciado;
            return r;
        }
        if (!respuesta.exito() || respuesta.estado != 200) {
            r.cambios.clear();
            return r;
        }
        const auto leida = leer_pagina_json(respuesta.cuerpo, "entries");
        const Json& pagina = leida.documento;
        if (!leida.leida() || !pagina.contains("entries") || !pagina["entries"].is_array()) {
            r.cambios.clear();
            return r;
        }
        for (const auto& entrada : pagina["entries"]) {
            CambioRemoto c;
            c.ruta = json_util::texto_opcional(entrada, "path_lower").value_or("");
            // An entry without a usable path is skipped on its own; the rest of the page still
            // counts.
            if (c.ruta.empty() || !ruta_de_id_segura(c.ruta)) {
                continue;
            }
            c.id = c.ruta;
            const std::string etiqueta = json_util::texto_opcional(entrada, ".tag").value_or("");
            // An entry has a single tag, so "deleted" takes the place of "folder". A removed
            // folder arrives with eliminado true and carpeta false, and carpeta says nothing about
            // what a deleted item was.
            c.eliminado = etiqueta == "deleted";
            c.carpeta = etiqueta == "folder";
            r.cambios.push_back(std::move(c));
        }
        // Needed on the last page as well, since this cursor becomes the position for the next
        // call; without it the changes could not be followed any further.
        const std::string siguiente = json_util::texto_opcional(pagina, "cursor").value_or("");
        if (siguiente.empty()) {
            r.cambios.clear();
            return r;
        }
        cursor = siguiente;
        const auto mas = pagina.find("has_more");
        if (mas != pagina.end() && !mas->is_boolean()) {
            r.cambios.clear();
            return r;
        }
        if (mas == pagina.end() || !mas->get<bool>()) {
            // The cursor of the last page read, so the next call starts right after the changes
            // returned here.
            r.posicion = cursor;
            r.estado = Estado::correcto;
            return r;
        }
    }
    r.cambios.clear();
    return r;
}

bool ProveedorDropbox::listar_por_paginas(const std::string& id_padre,
                                          const std::string& filtro_texto, bool solo_carpetas,
                                          const Pagina& pagina) {
    // The filter is applied here and not by Dropbox, so a page can reach the receiver with fewer
    // entries than asked for, or with none, while more pages still follow.
    return entradas_carpeta(
        id_padre, solo_carpetas ? LIMITE_LISTADO_CARPETAS : LIMITE_LISTADO_COMPLETO,
        [&](Lista&& entradas) {
            Lista lista;
            for (const auto& entrada : entradas) {
                const std::string nombre = json_util::texto_opcional(entrada, "name").value_or("");
                // Comes before the text filter, so an entry that is left out is reported even when
                // the filter would have hidden it.
                if (!entrada_listada_valida(entrada, id_padre)) {
                    guardia::avisar_nombre_omitido(
                        "Dropbox", nombre + " (" + json_util::texto(entrada, "path_lower") + ")");
                    continue;
                }
                if (!filtro_texto.empty() && !contiene_sin_mayusculas(nombre, filtro_texto)) {
                    continue;
                }
                const bool carpeta =
                    json_util::texto_opcional(entrada, ".tag").value_or("") == "folder";
                if (solo_carpetas) {
                    if (carpeta) {
                        lista.push_back(entrada_carpeta(identidad(entrada), nombre));
                    }
                    continue;
                }
                Json item;
                item["id"] = identidad(entrada);
                item["name"] = nombre;
                item["mimeType"] = carpeta ? std::string(TIPO_CARPETA) : std::string("file");
                // The contains test must come first: the entry is const, and reading a missing key
                // of a const object with [] is not allowed.
                item["size"] =
                    !carpeta && entrada.contains("size") ? entrada["size"] : Json(nullptr);
                item["modifiedTime"] =
                    json_util::texto_opcional(entrada, "server_modified").value_or("");
                item["webViewLink"] = enlace_web(entrada);
                if (auto hash = json_util::texto_opcional(entrada, "content_hash")) {
                    item["hash"] = std::move(*hash); // lets a full run see replaced content
                }
                lista.push_back(std::move(item));
            }
            // The receiver's answer goes back through entradas_carpeta, where false stops further
            // requests.
            return pagina(std::move(lista));
        });
}

// An empty list can mean an empty folder or a failed page; the failure record left by
// entradas_carpeta tells the two apart.
ProveedorNube::Lista ProveedorDropbox::listado_completo(const std::string& id_padre,
                                                        const std::string& filtro_texto,
                                                        bool solo_carpetas) {
    return reunir_paginas(*this, id_padre, filtro_texto, solo_carpetas);
}

ProveedorNube::Lista ProveedorDropbox::listar_carpetas(const std::string& id_padre,
                                                       const std::string& filtro_texto) {
    return listado_completo(id_padre, filtro_texto, true);
}

ProveedorNube::Lista ProveedorDropbox::listar_archivos_y_carpetas(const std::string& id_padre,
                                                                  const std::string& filtro_texto) {
    return listado_completo(id_padre, filtro_texto, false);
}

// --- Changes -------------------------------------------------------------------------------

Json ProveedorDropbox::crear_carpeta(const std::string& nombre, const std::string& id_padre) {
    limpiar_fallo_proveedor();
    if (!esta_autenticado()) {
        anotar_fallo_proveedor(TipoFallo::operacion, "Dropbox no está conectado");
        return Json::object();
    }
    const auto ruta = unir_ruta_segura(id_padre, nombre);
    if (!ruta) {
        anotar_fallo_proveedor(TipoFallo::operacion, "la ruta remota no es válida");
        return Json::object();
    }
    // With autorename on, Dropbox would answer a name conflict by creating a second folder under a
    // changed name. Off, the conflict comes back as an error and nothing is made.
    auto cuerpo = cuerpo_json({{"path", *ruta}, {"autorename", false}});
    if (!cuerpo) {
        anotar_fallo_proveedor(TipoFallo::operacion, ERROR_ARGUMENTOS_DROPBOX);
        return Json::object();
    }
    const auto respuesta = rpc("/files/create_folder_v2", *cuerpo, LIMITE_CARPETA);
    // Anything else, the conflict of an existing folder included, creates nothing.
    if (!respuesta.exito() || respuesta.estado != 200) {
        anotar_fallo_proveedor(TipoFallo::operacion, describir_fallo(respuesta));
        return Json::object();
    }
    const Json j = interpretar_json<Json>(respuesta.cuerpo);
    // The new folder's data sits under "metadata"; an answer of another shape gives an empty
    // object, and so an empty id that is caught below.
    const Json metadatos = j.is_object() ? j.value("metadata", Json::object()) : Json::object();
    std::string id = identidad(metadatos);
    if (id.empty()) {
        return Json::object();
    }
    // The name comes from Dropbox's answer when it has one, since that is the name as stored; the
    // requested name is only the fallback.
    return registro_carpeta_creada(std::move(id),
                                   json_util::texto_opcional(metadatos, "name").value_or(nombre));
}

bool ProveedorDropbox::eliminar_elemento(const std::string& id_remoto) {
    limpiar_fallo_proveedor();
    // The top itself is never a thing to delete, nor a path with a dot segment in it.
    const auto ruta = ruta_de_id_segura(id_remoto);
    // None means a path that cannot be used, and an empty path means the top; they are separate
    // cases and both stop here before a request is sent.
    if (!esta_autenticado() || !ruta || ruta->empty()) {
        return false;
    }
    auto cuerpo = cuerpo_json({{"path", *ruta}});
    if (!cuerpo) {
        return false;
    }
    const auto respuesta = rpc("/files/delete_v2", *cuerpo, LIMITE_BORRADO);
    // False does not prove that the item is still there: the answer can be lost after Dropbox has
    // carried out the deletion.
    if (!respuesta.transporte_ok() || respuesta.estado != 200) {
        anotar_fallo_proveedor(TipoFallo::operacion, describir_fallo(respuesta));
        return false;
    }
    return true;
}

} // namespace tarvelin
