/*
 * Answers the Drive v3 routes for files, changes and account data over the item store. registrar
 * wraps each handler in proteger, which checks the token first and turns a thrown ErrorDrive into
 * the error response, so handlers simply throw. A handler reads its parameters, calls the store,
 * builds the full JSON and lets Campos cut it down to the requested fields. The listings keep no
 * state between requests: the page token carries the position. The page cap and the empty first
 * page, set by configurar_paginas, are shared by later requests.
 */
#include "drive.h"

#include <cstdio>
#include <memory>

#include "campos.h"
#include "errores.h"
#include "listado.h"

namespace tarvelin::nube_local::google {

namespace {

// Used when no `fields` is given, and also for the items nested in the default selections of the
// two listings.
const char* const kCamposPredeterminados = "kind,id,name,mimeType";

Campos campos_archivo(const std::string& fields) {
    auto c = Campos::analizar(fields.empty() ? kCamposPredeterminados : fields);
    // analizar checks only the syntax of the selection; a well-formed one that names an unknown
    // field is refused here.
    c.validar(kCamposArchivo);
    return c;
}

void responder(httplib::Response& res, const Json& cuerpo) {
    res.status = 200;
    res.set_content(cuerpo.dump(2), "application/json; charset=UTF-8");
}

} // namespace

// Wraps a handler with the token check and the error answer. A null oauth skips the check but
// keeps the error handling. The pointer is stored in the returned handler, so the object must live
// as long as that handler. Exceptions other than ErrorDrive pass through.
Manejador proteger(const OAuthGoogle* oauth, std::function<void(Peticion&, httplib::Response&)> h) {
    return [oauth, h = std::move(h)](Peticion& p, httplib::Response& res) {
        try {
            // The check comes before h, so a refused request never reaches the handler or changes
            // the store.
            if (oauth) {
                switch (oauth->comprobar(p.cabecera("Authorization"))) {
                case EstadoToken::valido:
                    break;
                case EstadoToken::ausente:
                    throw ErrorDrive(401, "required",
                                     "Request is missing required authentication credential. "
                                     "Expected OAuth 2 access token, login cookie or other valid "
                                     "authentication credential.",
                                     "Authorization", "header");
                case EstadoToken::invalido:
                    throw ErrorDrive(401, "authError",
                                     "Request had invalid authentication credentials. Expected "
                                     "OAuth 2 access token, login cookie or other valid "
                                     "authentication credential.",
                                     "Authorization", "header");
                case EstadoToken::sin_alcance:
                    throw ErrorDrive(403, "insufficientPermissions",
                                     "Request had insufficient authentication scopes.");
                }
            }
            h(p, res);
        } catch (const ErrorDrive& e) {
            // Starts from a fresh response so that no header, status or body set before the throw
            // is mixed into the error.
            res = httplib::Response{};
            escribir_error(res, e);
        }
    };
}

Json leer_json_cuerpo(Peticion& p) {
    // The limit is 4 << 20 = 4194304 bytes.
    auto texto = p.cuerpo.leer_todo(4u << 20);
    if (!texto) {
        throw ErrorDrive(400, "badRequest", "The request body is too large or incomplete.");
    }
    // An empty body counts as an object without keys, so a request with no metadata is accepted.
    if (recortar(*texto).empty()) {
        return Json::object();
    }
    // With exceptions switched off, a syntax error yields a discarded value. That is not an object
    // either, so the test below refuses broken JSON and valid non-objects such as [1] alike.
    auto j = Json::parse(*texto, nullptr, false);
    if (!j.is_object()) {
        throw ErrorDrive(400, "parseError", "Parse Error");
    }
    return j;
}

void responder_archivo(const std::string& fields, httplib::Response& res, const ArchivoDrive& a) {
    responder(res, campos_archivo(fields).aplicar(recurso(a)));
}

void RutasDrive::registrar(Servidor& servidor) {
    // Takes a pointer to a member so that each route gets the same token check and error format.
    // The id group in the patterns, one path segment, reaches the handlers as grupos[1].
    auto ruta = [&](const char* metodo, const char* patron,
                    void (RutasDrive::*m)(Peticion&, httplib::Response&)) {
        servidor.ruta(
            metodo, patron,
            proteger(&oauth_, [this, m](Peticion& p, httplib::Response& r) { (this->*m)(p, r); }),
            formato_drive());
    };
    ruta("GET", "/drive/v3/about", &RutasDrive::about);
    ruta("GET", "/drive/v3/files", &RutasDrive::listar);
    ruta("POST", "/drive/v3/files", &RutasDrive::crear);
    ruta("GET", "/drive/v3/files/([^/]+)", &RutasDrive::obtener);
    ruta("PATCH", "/drive/v3/files/([^/]+)", &RutasDrive::actualizar);
    ruta("DELETE", "/drive/v3/files/([^/]+)", &RutasDrive::eliminar);
    ruta("GET", "/drive/v3/changes/startPageToken", &RutasDrive::posicion_cambios);
    ruta("GET", "/drive/v3/changes", &RutasDrive::listar_cambios);
}

void RutasDrive::configurar_paginas(int maximo, bool primera_vacia) {
    maximo_pagina_ = maximo;
    primera_vacia_ = primera_vacia;
}

void RutasDrive::about(Peticion& p, httplib::Response& res) {
    if (!p.tiene_parametro("fields")) {
        throw ErrorDrive(400, "required", "The 'fields' parameter is required for this operation.",
                         "fields");
    }
    auto campos = Campos::analizar(p.parametro("fields"));
    // Checks top-level names only.
    campos.validar(kCamposAbout);
    responder(res, campos.aplicar(almacen_.about()));
}

void RutasDrive::listar(Peticion& p, httplib::Response& res) {
    auto consulta = Consulta::analizar(p.parametro("q"), almacen_.id_raiz());
    auto orden = leer_orden(p.parametro("orderBy"));
    // The default page size, used when pageSize is absent. A given value must lie in 1 to 1000, so
    // 0 and 1001 are refused and not clamped.
    std::size_t tamano = 100;
    if (p.tiene_parametro("pageSize")) {
        auto n = leer_entero(p.parametro("pageSize"));
        if (!n || *n < 1 || *n > 1000) {
            throw valor_invalido("pageSize", "Invalid value '" + p.parametro("pageSize") +
                                                 "'. Values must be within the range: [1, 1000]");
        }
        tamano = *n;
    }
    auto campos = Campos::analizar(p.tiene_parametro("fields")
                                       ? p.parametro("fields")
                                       : "kind,incompleteSearch,nextPageToken,files(" +
                                             std::string(kCamposPredeterminados) + ")");
    campos.validar(kCamposLista);
    // kCamposLista covers the names of the listing itself; those inside files(...) belong to the
    // item and need their own check.
    if (const auto* archivos = campos.hijo("files")) {
        archivos->validar(kCamposArchivo);
    }
    bool hay_drive = true;
    if (p.tiene_parametro("spaces")) {
        // Once spaces is given, the drive must be named in it. With appDataFolder alone the flag
        // stays false, the store is not searched and the listing is empty.
        hay_drive = false;
        for (const auto& espacio : partir_comas(p.parametro("spaces"))) {
            if (espacio == "drive") {
                hay_drive = true;
            } else if (espacio != "appDataFolder") {
                throw valor_invalido("spaces");
            }
        }
    }
    auto posicion = p.tiene_parametro("pageToken") ? leer_token_pagina(p.parametro("pageToken"))
                                                   : PosicionPagina{};

    // Nothing lives in the application data folder here.
    std::vector<ArchivoDrive> hallados;
    if (hay_drive) {
        hallados = almacen_.buscar(consulta);
    }
    // The token holds only an offset and a flag, so each page repeats the search and the sort. The
    // offset is meaningful only while the query, the order and the items stay the same.
    ordenar(hallados, orden);

    // Read once into a local so that the test and the cap use the same value. The cap can only
    // lower the size: with a maximum of 2, pageSize 500 becomes 2 and pageSize 1 stays 1.
    if (int maximo = maximo_pagina_; maximo > 0) {
        tamano = std::min<std::size_t>(tamano, static_cast<std::size_t>(maximo));
    }
    Json lista = {{"kind", "drive#fileList"}};
    Json archivos = Json::array();
    // Serves an empty page that still has a next token, to exercise clients that stop at the first
    // empty page. The token keeps offset 0 but sets the flag, so the next request takes the other
    // branch. An empty result is excluded, as there would be nothing to continue to.
    if (primera_vacia_ && !posicion.vacia_servida && posicion.desplazamiento == 0 &&
        !hallados.empty()) {
        lista["nextPageToken"] = token_pagina({0, true});
    } else {
        // Both ends are clamped to the result, so an offset past the end gives an empty last page.
        // With 250 items and a size of 100 the pages are 0-100, 100-200 and 200-250; the last has
        // no token because hasta equals the size.
        auto desde = std::min(posicion.desplazamiento, hallados.size());
        auto hasta = std::min(desde + tamano, hallados.size());
        for (auto i = desde; i < hasta; ++i) {
            archivos.push_back(recurso(hallados[i]));
        }
        if (hasta < hallados.size()) {
            lista["nextPageToken"] = token_pagina({hasta, posicion.vacia_servida});
        }
    }
    lista["incompleteSearch"] = false;
    lista["files"] = std::move(archivos);
    responder(res, campos.aplicar(lista));
}

// changes.getStartPageToken: where a later changes.list starts.
void RutasDrive::posicion_cambios(Peticion& p, httplib::Response& res) {
    // The position is sent as decimal text, the form listar_cambios reads back from pageToken.
    Json cuerpo = {{"kind", "drive#startPageToken"},
                   {"startPageToken", std::to_string(almacen_.posicion_cambios())}};
    auto campos = Campos::analizar(p.tiene_parametro("fields") ? p.parametro("fields")
                                                               : "kind,startPageToken");
    campos.validar({"kind", "startPageToken"});
    responder(res, campos.aplicar(cuerpo));
}

// changes.list: the changes since `pageToken`, each with the item as it is now; the last page
// carries `newStartPageToken`, the others `nextPageToken`.
void RutasDrive::listar_cambios(Peticion& p, httplib::Response& res) {
    if (!p.tiene_parametro("pageToken")) {
        throw ErrorDrive(400, "required", "Required parameter: pageToken", "pageToken");
    }
    auto desde = leer_entero(p.parametro("pageToken"));
    if (!desde) {
        throw valor_invalido("pageToken", "Invalid Value");
    }
    std::size_t tamano = 100;
    if (p.tiene_parametro("pageSize")) {
        auto n = leer_entero(p.parametro("pageSize"));
        if (!n || *n < 1 || *n > 1000) {
            throw valor_invalido("pageSize", "Invalid value '" + p.parametro("pageSize") +
                                                 "'. Values must be within the range: [1, 1000]");
        }
        tamano = *n;
    }
    if (int maximo = maximo_pagina_; maximo > 0) {
        tamano = std::min<std::size_t>(tamano, static_cast<std::size_t>(maximo));
    }
    auto campos = Campos::analizar(
        p.tiene_parametro("fields")
            ? p.parametro("fields")
            : "kind,nextPageToken,newStartPageToken,changes(kind,changeType,time,removed,fileId,"
              "file(" +
                  std::string(kCamposPredeterminados) + "))");
    campos.validar({"kind", "nextPageToken", "newStartPageToken", "changes"});
    if (const auto* cambios = campos.hijo("changes")) {
        // Each nesting level is checked against its own set of names: the listing, then a change,
        // then the item in it.
        cambios->validar({"kind", "changeType", "time", "removed", "fileId", "file"});
        if (const auto* archivo = cambios->hijo("file")) {
            archivo->validar(kCamposArchivo);
        }
    }
    // Only the exact text false hides removals; an absent parameter or another value includes
    // them.
    const bool incluir_eliminados = p.parametro("includeRemoved") != "false";
    auto pagina = almacen_.cambios_desde(*desde, tamano);
    Json lista = {{"kind", "drive#changeList"}};
    Json cambios = Json::array();
    for (const auto& [cambio, archivo] : pagina.cambios) {
        // The store cut the page before this filter runs, so a page can hold fewer changes than
        // asked for, or none, and still have a successor. The position comes from pagina.siguiente
        // and so also moves past the hidden ones.
        if (!archivo && !incluir_eliminados) {
            continue;
        }
        Json c = {{"kind", "drive#change"},
                  {"changeType", "file"},
                  {"time", cambio.hora},
                  {"removed", !archivo.has_value()},
                  {"fileId", cambio.id}};
        if (archivo) {
            c["file"] = recurso(*archivo);
        }
        cambios.push_back(std::move(c));
    }
    // The same number goes out under one of two names, and the name tells the client whether to
    // continue now or keep the position for a later poll.
    if (pagina.fin) {
        lista["newStartPageToken"] = std::to_string(pagina.siguiente);
    } else {
        lista["nextPageToken"] = std::to_string(pagina.siguiente);
    }
    lista["changes"] = std::move(cambios);
    responder(res, campos.aplicar(lista));
}

void RutasDrive::obtener(Peticion& p, httplib::Response& res) {
    auto a = almacen_.obtener(p.grupos[1].str());
    // Any alt other than media gets the metadata, cut to `fields`; from here on the answer is the
    // content.
    if (p.parametro("alt") != "media") {
        responder_archivo(p.parametro("fields"), res, a);
        return;
    }
    if (a.es_carpeta()) {
        throw ErrorDrive(403, "fileNotDownloadable",
                         "Only files with binary content can be downloaded.", "alt");
    }
    // The provider below runs after this method has returned, so it shares ownership and the file
    // is closed when its last copy goes. The deleter tests for null because shared_ptr calls it
    // even for a null pointer.
    std::shared_ptr<std::FILE> archivo(std::fopen(almacen_.ruta_contenido(a.id).c_str(), "rb"),
                                       [](std::FILE* f) {
                                           if (f) {
                                               std::fclose(f);
                                           }
                                       });
    if (!archivo) {
        // An item of size 0 may have no file on disk and is answered with an empty body; for a
        // larger size a missing file is an error.
        if (a.tamano == 0) {
            res.status = 200;
            res.set_content("", a.tipo_mime.c_str());
            return;
        }
        throw ErrorDrive(500, "backendError", "The content of this file is missing.");
    }
    res.status = 200;
    res.set_content_provider(
        a.tamano, a.tipo_mime.c_str(),
        [archivo](std::size_t desplazamiento, std::size_t largo, httplib::DataSink& sumidero) {
            // The server asks again with a higher offset until the whole size is sent, so one call
            // may deliver less than largo. A file of 150000 bytes goes out as 65536, 65536 and
            // 18928.
            std::vector<char> bufer(std::min<std::size_t>(largo, 1 << 16));
            if (fseeko(archivo.get(), static_cast<off_t>(desplazamiento), SEEK_SET) != 0) {
                return false;
            }
            auto leidos = std::fread(bufer.data(), 1, bufer.size(), archivo.get());
            // Reading nothing, as when the file is shorter than the recorded size, returns false
            // and ends the transfer, which would otherwise never advance.
            return leidos > 0 && sumidero.write(bufer.data(), leidos);
        });
}

void RutasDrive::crear(Peticion& p, httplib::Response& res) {
    auto metadatos = leer_json_cuerpo(p);
    // The nullopt means that no content comes with the metadata on this route.
    responder_archivo(p.parametro("fields"), res, almacen_.crear(metadatos, "", std::nullopt));
}

void RutasDrive::actualizar(Peticion& p, httplib::Response& res) {
    auto metadatos = leer_json_cuerpo(p);
    // The parent changes come from the query string, apart from the metadata in the body. No
    // content is passed here either.
    auto a = almacen_.actualizar(p.grupos[1].str(), metadatos, p.parametro("addParents"),
                                 p.parametro("removeParents"), "", std::nullopt);
    responder_archivo(p.parametro("fields"), res, a);
}

void RutasDrive::eliminar(Peticion& p, httplib::Response& res) {
    almacen_.eliminar(p.grupos[1].str());
    // 204 goes out without a body, so `fields` plays no part here.
    res.status = 204;
}

} // namespace tarvelin::nube_local::google
