/*
 * Serves the RPC and content routes of the Dropbox API over a store of files. registrar binds each
 * function to a wrapper made by rpc or contenido, which checks the token, parses the arguments,
 * calls the member function and turns a thrown ErrorDropbox or FalloRuta into the answer. Listings
 * carry state between calls in cursores_: listar fills a cursor, pagina serves a page and stores
 * the rest under a new id, and continuar takes it out again, moving on to changes once the entries
 * run out. mutex_ guards that table and the page cap.
 */
#include "rutas_dropbox.h"

#include <algorithm>

#include "argumentos_dropbox.h"
#include "errores_dropbox.h"

namespace tarvelin::nube_local::dropbox {

namespace {

// Used when the call gives no limit; it equals the highest limit listar accepts.
constexpr std::uint64_t kLimiteListadoPredeterminado = 2000;

void responder(httplib::Response& res, const Json& cuerpo) {
    res.status = 200;
    res.set_content(cuerpo.dump(), "application/json");
}

// The semicolon in the prefix test matters: "application/json; charset=utf-8" passes,
// "application/jsonp" does not. The text/plain form must match in full.
bool tipo_json(const std::string& tipo) {
    const auto t = minusculas(recortar(tipo));
    return t == "application/json" || t.rfind("application/json;", 0) == 0 ||
           t == "text/plain; charset=dropbox-cors-hack";
}

// The body of an RPC call as its arguments, checked as Dropbox checks it.
Json leer_argumentos_rpc(Peticion& p, const std::string& funcion, bool sin_argumentos) {
    const std::string tipo = p.cabecera("Content-Type");
    auto cuerpo = p.cuerpo.leer_todo(1u << 20);
    if (!cuerpo) {
        throw error_peticion(funcion, "request body: too large or incomplete");
    }
    // A function without arguments may be called with neither body nor type. Once a type is sent,
    // the body has to be the JSON value null, and an empty one fails as undecodable.
    if (sin_argumentos && cuerpo->empty() && tipo.empty()) {
        return nullptr;
    }
    if (!tipo_json(tipo)) {
        throw error_peticion(funcion,
                             "Bad HTTP \"Content-Type\" header: \"" + tipo +
                                 "\".  Expecting one of \"application/json\", \"application/json; "
                                 "charset=utf-8\", \"text/plain; charset=dropbox-cors-hack\".");
    }
    // With exceptions turned off, bad JSON comes back as a discarded value, which becomes a 400
    // here instead of a parser exception that the wrapper does not catch.
    const Json j = Json::parse(*cuerpo, nullptr, false);
    if (j.is_discarded()) {
        throw error_peticion(funcion, "request body: could not decode input as JSON");
    }
    if (sin_argumentos) {
        if (!j.is_null()) {
            throw error_peticion(funcion, "request body: expected null, got value");
        }
        return j;
    }
    if (!j.is_object()) {
        throw error_peticion(funcion, "request body: expected object, got value");
    }
    return j;
}

// A detail of {".tag": "not_found"} becomes {".tag": "path", "path": {".tag": "not_found"}},
// summarised as "path/not_found/..".
Json envolver_ruta(const FalloRuta& f) {
    return {{".tag", "path"}, {"path", f.detalle}};
}

} // namespace

// Both are kept as references and must outlive this object.
RutasDropbox::RutasDropbox(AlmacenDropbox& almacen, OAuthDropbox& oauth)
    : almacen_(almacen), oauth_(oauth) {}

// Returns only for a valid token. An absent or malformed header is a 400 in plain text, an unknown
// or expired token a 401. It reports by throwing, so it must run inside the try block of a
// wrapper.
void RutasDropbox::autorizar(const std::string& funcion, const Peticion& p) const {
    switch (oauth_.comprobar(p.cabecera("Authorization"))) {
    case EstadoToken::valido:
        return;
    case EstadoToken::ausente:
        throw error_peticion(funcion, "Must provide HTTP header \"Authorization\" or URL parameter "
                                      "\"authorization\".");
    case EstadoToken::mal_formado:
        throw error_peticion(funcion, "Invalid authorization value in HTTP header "
                                      "\"Authorization\". Expecting \"Bearer "
                                      "<oauth2-access-token>\".");
    case EstadoToken::invalido:
        throw error_token("invalid_access_token");
    case EstadoToken::expirado:
        throw error_token("expired_access_token");
    }
}

// The returned handler runs long after this call, so it holds its own copies of the name and the
// member pointer, and needs this object to stay alive.
Manejador RutasDropbox::rpc(std::string funcion, Rpc h, bool sin_argumentos) {
    return [this, funcion = std::move(funcion), h, sin_argumentos](Peticion& p,
                                                                   httplib::Response& res) {
        try {
            // The token comes first: a call with a bad token and a broken body is answered for the
            // token.
            autorizar(funcion, p);
            const Json argumentos = leer_argumentos_rpc(p, funcion, sin_argumentos);
            (this->*h)(argumentos, res);
        } catch (const ErrorDropbox& e) {
            // A fresh response drops any headers or content the handler had set before it threw.
            res = httplib::Response{};
            escribir_error(res, e);
        } catch (const FalloRuta& f) {
            res = httplib::Response{};
            escribir_error(res, error_ruta(envolver_ruta(f)));
        }
    };
}

Manejador RutasDropbox::contenido(std::string funcion, Contenido h) {
    return [this, funcion = std::move(funcion), h](Peticion& p, httplib::Response& res) {
        try {
            autorizar(funcion, p);
            // The body of these calls is left unread for the handler, so the arguments come from
            // the header or, failing that, from the "arg" parameter. The ASCII rule applies to the
            // header alone.
            std::string argumento = p.cabecera("Dropbox-API-Arg");
            if (argumento.empty()) {
                argumento = p.parametro("arg");
            } else if (!es_ascii(argumento)) {
                // HTTP header values are not UTF-8; Dropbox wants others as \u escapes.
                throw error_peticion(funcion, "HTTP header \"Dropbox-API-Arg\": could not decode "
                                              "input as JSON (non-ASCII characters must be "
                                              "written as \\uXXXX escapes)");
            }
            if (argumento.empty()) {
                throw error_peticion(funcion, "Must provide HTTP header \"Dropbox-API-Arg\" or "
                                              "URL parameter \"arg\".");
            }
            // A failed parse yields a discarded value, which is not an object either, so one test
            // refuses broken JSON as well as valid values such as null or [1].
            const Json argumentos = Json::parse(argumento, nullptr, false);
            if (!argumentos.is_object()) {
                throw error_peticion(funcion,
                                     "HTTP header \"Dropbox-API-Arg\": could not decode input "
                                     "as JSON");
            }
            (this->*h)(p, argumentos, res);
        } catch (const ErrorDropbox& e) {
            res = httplib::Response{};
            escribir_error(res, e);
        } catch (const FalloRuta& f) {
            res = httplib::Response{};
            escribir_error(res, error_ruta(envolver_ruta(f)));
        }
    };
}

void RutasDropbox::registrar(Servidor& servidor) {
    const FormatoError formato = formato_dropbox();
    // The flag is true for functions that take no arguments, whose body must be null or absent.
    auto ruta_rpc = [&](const char* funcion, Rpc h, bool sin_argumentos = false) {
        servidor.ruta("POST", std::string("/2/") + funcion, rpc(funcion, h, sin_argumentos),
                      formato);
    };
    ruta_rpc("users/get_current_account", &RutasDropbox::cuenta_actual, true);
    ruta_rpc("users/get_space_usage", &RutasDropbox::uso_espacio, true);
    ruta_rpc("files/list_folder", &RutasDropbox::listar);
    ruta_rpc("files/list_folder/continue", &RutasDropbox::continuar);
    ruta_rpc("files/list_folder/get_latest_cursor", &RutasDropbox::ultimo_cursor);
    ruta_rpc("files/create_folder_v2", &RutasDropbox::crear_carpeta);
    ruta_rpc("files/delete_v2", &RutasDropbox::eliminar);
    ruta_rpc("files/get_metadata", &RutasDropbox::metadatos);

    auto ruta_contenido = [&](const char* metodo, const char* funcion, Contenido h) {
        servidor.ruta(metodo, std::string("/2/") + funcion, contenido(funcion, h), formato);
    };
    ruta_contenido("POST", "files/upload", &RutasDropbox::subir);
    ruta_contenido("POST", "files/upload_session/start", &RutasDropbox::iniciar_sesion);
    ruta_contenido("POST", "files/upload_session/append_v2", &RutasDropbox::anexar);
    ruta_contenido("POST", "files/upload_session/finish", &RutasDropbox::terminar_sesion);
    ruta_contenido("POST", "files/download", &RutasDropbox::descargar);
    ruta_contenido("GET", "files/download", &RutasDropbox::descargar);

    // Anything else under /2/ is a function Dropbox does not have.
    servidor.ruta(
        "POST", "/2/(.*)",
        [](Peticion& p, httplib::Response& res) {
            // The pattern also matches the functions above, so it is registered after them. For
            // /2/files/otra the captured group is "files/otra". No token is checked here.
            res.status = 404;
            res.set_content("Unknown API function: \"" + p.grupos[1].str() + "\"",
                            "text/plain; charset=utf-8");
        },
        formato);
}

// A negative value counts as 0, no cap. The cap is applied when listar builds a cursor, so
// listings already under way keep their page size.
void RutasDropbox::configurar_paginas(int maximo) {
    std::lock_guard bloqueo(mutex_);
    maximo_pagina_ = std::max(0, maximo);
}

void RutasDropbox::olvidar_cambios() {
    {
        // The inner block releases mutex_ before the store is called, so the lock is not held
        // while the store does its own work.
        std::lock_guard bloqueo(mutex_);
        cursores_.clear();
    }
    almacen_.olvidar_cambios();
}

void RutasDropbox::reiniciar() {
    // Done before locking: the sessions are guarded by the same mutex_, which is not recursive, so
    // locking it again from this thread would deadlock.
    expirar_sesiones();
    std::lock_guard bloqueo(mutex_);
    cursores_.clear();
    maximo_pagina_ = 0;
}

// --- Users -----------------------------------------------------------------------------------

void RutasDropbox::cuenta_actual(const Json&, httplib::Response& res) {
    responder(res, almacen_.cuenta());
}

void RutasDropbox::uso_espacio(const Json&, httplib::Response& res) {
    responder(res, almacen_.uso());
}

// --- Listings --------------------------------------------------------------------------------

Json RutasDropbox::pagina(Cursor cursor) {
    // Takes ownership of the cursor and moves entries from its front. With 5 pending and a page
    // size of 2, successive calls give 2, 2 and 1 entries, and has_more is true, true and false.
    Json entradas = Json::array();
    while (entradas.size() < cursor.pagina && !cursor.pendientes.empty()) {
        entradas.push_back(std::move(cursor.pendientes.front()));
        cursor.pendientes.pop_front();
    }
    // Read before the cursor is moved into the table. The cursor is stored even when nothing is
    // pending, because its id is then used to ask for changes.
    const bool mas = !cursor.pendientes.empty();
    const std::string id = "AAG" + texto_aleatorio(60);
    {
        std::lock_guard bloqueo(mutex_);
        // Old cursors are let go now and then so that the table stays small.
        if (cursores_.size() > 10000) {
            // Clients holding one of the dropped cursors get "reset" and have to list again. The
            // new cursor is stored after the clearing, so the id in this answer stays usable.
            cursores_.clear();
        }
        cursores_[id] = std::move(cursor);
    }
    return {{"entries", std::move(entradas)}, {"cursor", id}, {"has_more", mas}};
}

void RutasDropbox::listar(const Json& argumentos, httplib::Response& res) {
    const std::string funcion = "files/list_folder";
    const std::string ruta = ruta_arg(argumentos, "path", funcion, true);
    const bool recursivo = logico_arg(argumentos, "recursive", funcion, false);
    const auto limite = entero_opcional(argumentos, "limit", funcion);
    // Both ends are allowed: 1 and 2000 pass, 0 and 2001 are refused.
    if (limite && (*limite < 1 || *limite > 2000)) {
        throw error_peticion(funcion, "request body: limit: " + std::to_string(*limite) +
                                          " is not within the range [1, 2000]");
    }
    Cursor cursor;
    cursor.ruta = ruta;
    cursor.recursivo = recursivo;
    // Must be read before the listing. A change that lands between the two is then reported again
    // by the cursor; in the other order it could be missing from both.
    cursor.posicion = almacen_.posicion_cambios();
    // Entries are rendered now, so later pages come from this moment's listing even if the folder
    // changes meanwhile.
    for (const auto& e : almacen_.listar(ruta, recursivo)) {
        cursor.pendientes.push_back(AlmacenDropbox::metadatos(e, true));
    }
    cursor.pagina = limite.value_or(kLimiteListadoPredeterminado);
    {
        std::lock_guard bloqueo(mutex_);
        // A limit of 500 with a cap of 100 gives pages of 100. The lock ends with this block
        // because pagina takes mutex_ itself.
        if (maximo_pagina_ > 0) {
            cursor.pagina = std::min<std::size_t>(cursor.pagina, maximo_pagina_);
        }
    }
    responder(res, pagina(std::move(cursor)));
}

void RutasDropbox::continuar(const Json& argumentos, httplib::Response& res) {
    const std::string id = texto_arg(argumentos, "cursor", "files/list_folder/continue");
    Cursor cursor;
    {
        std::lock_guard bloqueo(mutex_);
        auto it = cursores_.find(id);
        if (it == cursores_.end()) {
            throw error_ruta({{".tag", "reset"}});
        }
        // Taken out and erased under one lock, so a cursor serves a single call: a second request
        // with the same id gets "reset" and must use the id from the last answer.
        cursor = std::move(it->second);
        cursores_.erase(it);
    }
    if (cursor.pendientes.empty()) {
        // Every page was served: what changed since the listing.
        auto cambios = almacen_.cambios_desde(cursor.ruta, cursor.recursivo, cursor.posicion);
        if (!cambios) {
            throw error_ruta({{".tag", "reset"}});
        }
        // Changes are queued like listing entries and paged in the same way. The position moves
        // forward at once, so the call after the last page asks only for what came later. Without
        // changes the answer is an empty page with a fresh cursor.
        cursor.pendientes.assign(cambios->first.begin(), cambios->first.end());
        cursor.posicion = cambios->second;
        if (cursor.pagina == 0) {
            cursor.pagina = kLimiteListadoPredeterminado;
        }
    }
    responder(res, pagina(std::move(cursor)));
}

// A cursor at the present, as if the folder had just been listed in full.
void RutasDropbox::ultimo_cursor(const Json& argumentos, httplib::Response& res) {
    const std::string funcion = "files/list_folder/get_latest_cursor";
    Cursor cursor;
    cursor.ruta = ruta_arg(argumentos, "path", funcion, true);
    cursor.recursivo = logico_arg(argumentos, "recursive", funcion, false);
    // Read before the folder is checked, for the same reason as in listar. No entries are queued,
    // so the first continue call goes straight to the changes.
    cursor.posicion = almacen_.posicion_cambios();
    if (!cursor.ruta.empty()) {
        almacen_.listar(cursor.ruta, false); // a missing folder fails as list_folder does
    }
    cursor.pagina = kLimiteListadoPredeterminado;
    const std::string id = "AAG" + texto_aleatorio(60);
    {
        std::lock_guard bloqueo(mutex_);
        cursores_[id] = std::move(cursor);
    }
    responder(res, {{"cursor", id}});
}

// --- Changes ---------------------------------------------------------------------------------

void RutasDropbox::crear_carpeta(const Json& argumentos, httplib::Response& res) {
    const std::string funcion = "files/create_folder_v2";
    const std::string ruta = ruta_arg(argumentos, "path", funcion, false);
    const bool autorenombrar = logico_arg(argumentos, "autorename", funcion, false);
    const auto carpeta = almacen_.crear_carpeta(ruta, autorenombrar);
    // Built from the folder the store returned, not from the requested path, so the answer shows
    // the name really used when autorename picks another.
    responder(res, {{"metadata", AlmacenDropbox::metadatos(carpeta, false)}});
}

void RutasDropbox::eliminar(const Json& argumentos, httplib::Response& res) {
    const std::string ruta = ruta_arg(argumentos, "path", "files/delete_v2", false);
    // Caught here because the wrapper would label the failure "path", while this function has two
    // tags of its own.
    try {
        const auto eliminado = almacen_.eliminar(ruta);
        responder(res, {{"metadata", AlmacenDropbox::metadatos(eliminado, true)}});
    } catch (const FalloRuta& f) {
        // The tag is also the key of the detail: a lookup failure gives {".tag": "path_lookup",
        // "path_lookup": {...}}. The new error then passes through the wrapper as an ErrorDropbox.
        const std::string etiqueta = f.escritura ? "path_write" : "path_lookup";
        throw error_ruta({{".tag", etiqueta}, {etiqueta, f.detalle}});
    }
}

void RutasDropbox::metadatos(const Json& argumentos, httplib::Response& res) {
    const std::string ruta = ruta_arg(argumentos, "path", "files/get_metadata", false);
    // A FalloRuta from the store is not caught here, so the wrapper answers it under "path".
    responder(res, AlmacenDropbox::metadatos(almacen_.obtener(ruta), true));
}

} // namespace tarvelin::nube_local::dropbox
