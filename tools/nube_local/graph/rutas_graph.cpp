/*
 * Maps Graph's drive routes onto almacen_ and turns the results into JSON. registrar wraps each
 * handler in proteger, which checks the bearer token where one is needed and converts a thrown
 * ErrorGraph into the error response, so handlers throw instead of writing errors. Item handlers
 * find their target from the route's captured groups through elemento_de or base_a_id. Uploads
 * pass through a ContenidoEnCurso, which writes a temporary file and hashes it in the same pass
 * before the store takes it over. Downloads go in two steps: contenido redirects to an address
 * that descargar serves without a token.
 */
#include "rutas_graph.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>

#include "errores_graph.h"

namespace tarvelin::nube_local::graph {

namespace {

// 250 MB, as the current Graph reference states (older pages said 4 MB); larger files need an
// upload session.
constexpr std::uint64_t kLimiteSimple = 250000000;
// The page size when no $top is given; delta starts from it regardless of $top.
constexpr std::size_t kPaginaPredeterminada = 200;
// A larger $top is lowered to this, not refused.
constexpr std::size_t kPaginaMaxima = 1000;
// The same name serves as a query parameter and, in crear, as a property of the JSON body.
const char* const kConflicto = "@microsoft.graph.conflictBehavior";
// The base of every item route: the drive's root or an item by id; a ":/path:" may follow.
const std::string kBase = "/v1\\.0/me/drive/(root|items/[^/:]+)";

// The names $select accepts, compared case-sensitively. A name outside this set is a 400; one in
// the set that an item happens to lack is simply left out by aplicar_select. A property added to
// the resources needs an entry here before it can be selected.
const std::set<std::string>& propiedades_elemento() {
    static const std::set<std::string> p = {"id",
                                            "name",
                                            "size",
                                            "createdDateTime",
                                            "lastModifiedDateTime",
                                            "eTag",
                                            "cTag",
                                            "webUrl",
                                            "parentReference",
                                            "fileSystemInfo",
                                            "folder",
                                            "file",
                                            "root",
                                            "@microsoft.graph.downloadUrl",
                                            "createdBy",
                                            "lastModifiedBy",
                                            "description",
                                            "deleted",
                                            "shared",
                                            "specialFolder"};
    return p;
}

// $select as a list of property names; empty: everything.
std::vector<std::string> leer_select(const std::string& texto) {
    // Names are trimmed, so "id, name" is accepted. The first unknown one rejects the whole
    // request.
    std::vector<std::string> campos;
    for (auto& c : partir_comas(texto)) {
        auto nombre = recortar(c);
        if (!propiedades_elemento().count(nombre)) {
            throw ErrorGraph(400, "invalidRequest",
                             "Could not find a property named '" + nombre +
                                 "' on type 'microsoft.graph.driveItem'.");
        }
        campos.push_back(nombre);
    }
    return campos;
}

// With {"id", "folder"}, a file that has no folder property comes back as just its id.
Json aplicar_select(const Json& recurso, const std::vector<std::string>& campos) {
    if (campos.empty()) {
        return recurso;
    }
    Json r = Json::object();
    for (const auto& c : campos) {
        if (recurso.contains(c)) {
            r[c] = recurso[c];
        }
    }
    return r;
}

enum class Filtro { ninguno, carpetas, archivos };

// Graph answers only "folder ne null" and "file ne null" on the drive routes we emulate.
Filtro leer_filtro(const std::string& texto) {
    // Runs of spaces shrink to one and case is dropped before comparing: "Folder   ne NULL"
    // becomes "folder ne null". The error message quotes the text as it was sent.
    std::string normal;
    for (char c : recortar(texto)) {
        if (c != ' ' || (!normal.empty() && normal.back() != ' ')) {
            normal.push_back(c);
        }
    }
    normal = minusculas(normal);
    if (normal.empty()) {
        return Filtro::ninguno;
    }
    if (normal == "folder ne null") {
        return Filtro::carpetas;
    }
    if (normal == "file ne null") {
        return Filtro::archivos;
    }
    throw ErrorGraph(400, "invalidRequest", "Invalid filter clause: '" + texto + "'.");
}

// The page token is just an offset into the list: 200 becomes "desplazamiento=200" in base64url.
// No state is kept between pages; each request builds its list again.
std::string ficha_salto(std::size_t desplazamiento) {
    return base64url("desplazamiento=" + std::to_string(desplazamiento));
}

// Reverses ficha_salto. The prefix check rejects text that decodes properly but was not written by
// it.
std::size_t leer_ficha_salto(const std::string& ficha) {
    auto texto = desde_base64(ficha);
    const std::string prefijo = "desplazamiento=";
    if (!texto || texto->rfind(prefijo, 0) != 0) {
        throw ErrorGraph(400, "invalidRequest", "Invalid $skiptoken.");
    }
    auto n = leer_entero(texto->substr(prefijo.size()));
    if (!n) {
        throw ErrorGraph(400, "invalidRequest", "Invalid $skiptoken.");
    }
    return static_cast<std::size_t>(*n);
}

// The request's own address with $skiptoken replaced, as Graph writes its next-page links.
std::string enlace_siguiente(const Peticion& p, std::size_t desplazamiento) {
    // For "/v1.0/me/drive/root/children?$top=2&$skiptoken=x" and offset 4, the result is the base
    // address, the same path, "?$top=2&" and then "%24skiptoken=" with the token for 4. The
    // remaining parameters are copied still encoded, so filters, selections and delta tokens carry
    // over to the next page.
    const std::string& destino = p.http.target;
    const auto interrogacion = destino.find('?');
    // Without a query, interrogacion is npos and substr takes the whole target.
    std::string url = p.url_base() + destino.substr(0, interrogacion) + "?";
    if (interrogacion != std::string::npos) {
        std::string consulta = destino.substr(interrogacion + 1);
        std::size_t i = 0;
        // The last piece has no '&' after it, so fin becomes the size and i ends one past it,
        // which stops the loop. Empty pieces, as from "a=1&&b=2", are skipped.
        while (i <= consulta.size()) {
            auto fin = consulta.find('&', i);
            if (fin == std::string::npos) {
                fin = consulta.size();
            }
            auto par = consulta.substr(i, fin - i);
            // The key is decoded before comparing, so the old token is dropped whether it was
            // written "$skiptoken" or "%24skiptoken". A pair without '=' is all key.
            auto clave = decodificar_url(par.substr(0, par.find('=')));
            if (!par.empty() && clave != "$skiptoken") {
                url += par + "&";
            }
            i = fin + 1;
        }
    }
    return url + "%24skiptoken=" + ficha_salto(desplazamiento);
}

// The last segment of "a/b/c" and what comes before it.
std::pair<std::string, std::string> partir_ultimo(const std::string& ruta) {
    // "a/b/c" gives {"a/b", "c"}; "c" alone gives an empty first part.
    auto barra = ruta.rfind('/');
    if (barra == std::string::npos) {
        return {"", ruta};
    }
    return {ruta.substr(0, barra), ruta.substr(barra + 1)};
}

} // namespace

// Appends the request body to the content gathered so far, writing and hashing each piece as it
// arrives. excedido tells a body over maximo apart from one that failed for another reason, since
// both return false.
bool ContenidoEnCurso::recibir(Peticion& p, std::uint64_t maximo, bool& excedido) {
    excedido = false;
    // A body that breaks off leaves nothing behind: the hashes and the file go back to where
    // they were, so the same bytes can be sent again.
    const auto antes = *this;
    EscrituraTemporal escritura(ruta_, Md5{}, tamano_);
    std::uint64_t recibidos = 0;
    bool ok = p.cuerpo.leer([&](const char* datos, std::size_t n) {
        recibidos += n;
        // Checked before the piece is hashed or written, so no byte past the limit is stored. A
        // body of exactly maximo bytes is accepted.
        if (recibidos > maximo) {
            excedido = true;
            return false;
        }
        quick_xor_.actualizar(datos, n);
        sha1_.actualizar(datos, n);
        sha256_.actualizar(datos, n);
        return escritura.escribir(datos, n);
    });
    // Called on both outcomes because the file is still needed: a failure cuts it back to its
    // earlier length, and a success leaves it for more bytes or for terminar.
    escritura.conservar();
    // cerrar stands first so that it runs even when reading failed; with the operands swapped, &&
    // would skip it. A failed close also counts as a failed upload.
    ok = escritura.cerrar() && ok;
    if (!ok) {
        *this = antes;
        std::error_code ec;
        // tamano_ is the size from before this call here. If 100 bytes were stored and the body
        // broke off after 40 more, the file is cut back to 100.
        std::filesystem::resize_file(ruta_, tamano_, ec);
        return false;
    }
    tamano_ = escritura.tamano();
    return true;
}

// The same append for bytes already in memory. The hashes and the size move forward only once the
// write and the close have succeeded, so no copy of the old state is needed.
bool ContenidoEnCurso::agregar(std::string_view bytes) {
    EscrituraTemporal escritura(ruta_, Md5{}, tamano_);
    escritura.conservar();
    const bool ok = escritura.escribir(bytes.data(), bytes.size()) && escritura.cerrar();
    if (ok) {
        quick_xor_.actualizar(bytes);
        sha1_.actualizar(bytes);
        sha256_.actualizar(bytes);
        tamano_ = escritura.tamano();
    }
    return ok;
}

// Hands over the path, the size and the three hashes without touching the file. The SHA-256 hex is
// put in upper case to match what Sha1::hex gives.
ContenidoGraph ContenidoEnCurso::terminar() const {
    auto resumen = sha256_.resumen();
    std::string sha256 = a_hex(resumen.data(), resumen.size());
    // The parameter is unsigned char because toupper is undefined for negative values other than
    // EOF.
    std::transform(sha256.begin(), sha256.end(), sha256.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return {ruta_, tamano_, quick_xor_.base64(), sha1_.hex(), sha256};
}

// The error_code overload keeps a failed removal from throwing, which matters in recibir_simple,
// where this runs while another exception is being handled.
void ContenidoEnCurso::descartar() {
    std::error_code ec;
    std::filesystem::remove(ruta_, ec);
}

// A null identidad means the route needs no token. The pointer is kept in the returned handler, so
// the object must outlive it. Exceptions other than ErrorGraph pass through untouched.
Manejador proteger(const IdentidadMs* identidad,
                   std::function<void(Peticion&, httplib::Response&)> h) {
    return [identidad, h = std::move(h)](Peticion& p, httplib::Response& res) {
        try {
            if (identidad) {
                // The check sits inside the try, so its refusals are written the same way as the
                // handler's own errors: 401 for a missing or unusable token, 403 for one without
                // the needed scope.
                switch (identidad->comprobar(p.cabecera("Authorization"))) {
                case EstadoAcceso::valido:
                    break;
                case EstadoAcceso::ausente:
                    throw ErrorGraph(401, "InvalidAuthenticationToken", "Access token is empty.");
                case EstadoAcceso::invalido:
                    throw ErrorGraph(401, "InvalidAuthenticationToken",
                                     "Access token has expired or is not yet valid.");
                case EstadoAcceso::sin_alcance:
                    throw ErrorGraph(403, "accessDenied",
                                     "Either scp or roles claim need to be present in the token.");
                }
            }
            h(p, res);
        } catch (const ErrorGraph& e) {
            // Starts from a fresh response so that a status, header or body set before the throw
            // does not end up in the error.
            res = httplib::Response{};
            escribir_error(res, e);
        }
    };
}

// Accepts up to 4 MiB (4 << 20 = 4194304 bytes). A blank body counts as an empty object, leaving
// the handler to say which property is missing.
Json leer_json_cuerpo(Peticion& p) {
    auto texto = p.cuerpo.leer_todo(4u << 20);
    if (!texto) {
        throw ErrorGraph(400, "invalidRequest", "The request body is too large or incomplete.");
    }
    if (recortar(*texto).empty()) {
        return Json::object();
    }
    // With exceptions turned off, a parse failure yields a discarded value, which is not an
    // object; one test therefore rejects both broken JSON and valid JSON such as an array.
    auto j = Json::parse(*texto, nullptr, false);
    if (!j.is_object()) {
        throw ErrorGraph(400, "BadRequest", "Unable to read JSON request payload.");
    }
    return j;
}

void responder(httplib::Response& res, int estado, const Json& cuerpo) {
    res.status = estado;
    res.set_content(cuerpo.dump(), "application/json;odata.metadata=minimal");
}

// Expects the text captured by the route patterns: "items/ABC" gives "ABC", and "root" stays as it
// is.
std::string RutasGraph::base_a_id(const std::string& base) {
    return base == "root" ? std::string("root") : base.substr(std::string("items/").size());
}

// Group 2 is the path after ":/". The size test covers patterns without that group, such as
// DELETE, and matched covers requests that left the optional path out.
ElementoGraph RutasGraph::elemento_de(const Peticion& p) const {
    const auto id = base_a_id(p.grupos[1].str());
    if (p.grupos.size() > 2 && p.grupos[2].matched) {
        return almacen_.por_ruta(id, p.grupos[2].str());
    }
    return almacen_.obtener(id);
}

// Paths are captured as [^:]+, so a path cannot run past its closing colon: in
// "root:/a/b:/children" group 2 is "a/b" and the suffix selects the route. The handlers capture
// this, so the object must outlive the server's routes.
void RutasGraph::registrar(Servidor& servidor) {
    auto ruta = [&](const char* metodo, const std::string& patron,
                    void (RutasGraph::*m)(Peticion&, httplib::Response&), bool con_token = true) {
        servidor.ruta(metodo, patron,
                      proteger(con_token ? &identidad_ : nullptr,
                               [this, m](Peticion& p, httplib::Response& r) { (this->*m)(p, r); }),
                      formato_graph());
    };
    ruta("GET", "/v1\\.0/me", &RutasGraph::me);
    ruta("GET", "/v1\\.0/me/drive", &RutasGraph::drive);
    ruta("GET", kBase + "(?::/([^:]+):?)?", &RutasGraph::elemento);
    ruta("GET", kBase + "(?::/([^:]+):)?/children", &RutasGraph::listar);
    ruta("GET", "/v1\\.0/me/drive/root/delta", &RutasGraph::delta);
    ruta("POST", kBase + "(?::/([^:]+):)?/children", &RutasGraph::crear);
    ruta("GET", kBase + "(?::/([^:]+):)?/content", &RutasGraph::contenido);
    // Uploading by path needs the path, and the next route takes item ids alone; neither pattern
    // fits a PUT on root/content.
    ruta("PUT", kBase + ":/([^:]+):/content", &RutasGraph::subir);
    ruta("PUT", "/v1\\.0/me/drive/(items/[^/:]+)/content", &RutasGraph::reemplazar);
    ruta("DELETE", kBase, &RutasGraph::eliminar);
    // A pre-authenticated address, as the @microsoft.graph.downloadUrl of a file.
    ruta("GET", "/graph-descargas/([^/]+)", &RutasGraph::descargar, false);
}

void RutasGraph::me(Peticion&, httplib::Response& res) {
    responder(res, 200, almacen_.me());
}

void RutasGraph::drive(Peticion&, httplib::Response& res) {
    responder(res, 200, almacen_.drive());
}

// $select is read first, so an unknown property is reported even if the item does not exist.
void RutasGraph::elemento(Peticion& p, httplib::Response& res) {
    auto campos = leer_select(p.parametro("$select"));
    responder(res, 200, aplicar_select(almacen_.recurso(elemento_de(p), p.url_base()), campos));
}

// Parameters are validated before the folder is looked up; then the children are filtered, cut to
// a page and trimmed to $select. With 5 matching children, $top=2 and a token for offset 2, the
// page holds the children at 2 and 3 and the next link carries offset 4.
void RutasGraph::listar(Peticion& p, httplib::Response& res) {
    const auto campos = leer_select(p.parametro("$select"));
    const auto filtro = leer_filtro(p.parametro("$filter"));
    std::size_t tamano = kPaginaPredeterminada;
    // $top=5000 becomes 1000, while 0 or text that is not a number is a 400.
    if (p.tiene_parametro("$top")) {
        auto n = leer_entero(p.parametro("$top"));
        if (!n || *n < 1) {
            throw ErrorGraph(400, "invalidRequest", "Invalid $top value.");
        }
        tamano = std::min<std::size_t>(static_cast<std::size_t>(*n), kPaginaMaxima);
    }
    // An extra ceiling that can only lower the page size; zero or less turns it off. It is read
    // once, so the test and the minimum use the same number.
    if (int maximo = maximo_pagina_; maximo > 0) {
        tamano = std::min<std::size_t>(tamano, static_cast<std::size_t>(maximo));
    }
    const std::size_t desde =
        p.tiene_parametro("$skiptoken") ? leer_ficha_salto(p.parametro("$skiptoken")) : 0;

    const auto carpeta = elemento_de(p);
    std::vector<ElementoGraph> hijos;
    for (auto& h : almacen_.hijos(carpeta.id)) {
        // For carpetas the left side is true and folders match; for archivos it is false and items
        // that are not folders match. Filtering comes before paging, so offsets count the filtered
        // children.
        if (filtro == Filtro::ninguno || (filtro == Filtro::carpetas) == h.carpeta) {
            hijos.push_back(std::move(h));
        }
    }
    Json valores = Json::array();
    // An offset past the end gives an empty page and no next link, not an error.
    const std::size_t hasta = std::min(hijos.size(), desde + tamano);
    for (std::size_t i = desde; i < hasta; ++i) {
        valores.push_back(aplicar_select(almacen_.recurso(hijos[i], p.url_base()), campos));
    }
    Json cuerpo = {{"@odata.context", "https://graph.microsoft.com/v1.0/$metadata#users('me')/"
                                      "drive/items('" +
                                          carpeta.id + "')/children"}};
    if (hasta < hijos.size()) {
        cuerpo["@odata.nextLink"] = enlace_siguiente(p, hasta);
    }
    cuerpo["value"] = std::move(valores);
    responder(res, 200, cuerpo);
}

// delta of the whole drive. Without `token`: every item, then a deltaLink; `token=latest`: no
// items, only a deltaLink for the present; a token from a deltaLink: the items changed since,
// deleted ones with the `deleted` facet. A token the log no longer covers gets 410
// resyncRequired. Pages follow @odata.nextLink; the last one carries @odata.deltaLink.
void RutasGraph::delta(Peticion& p, httplib::Response& res) {
    const std::string base = p.url_base() + "/v1.0/me/drive/root/delta";
    const std::string ficha = p.parametro("token");
    std::vector<Json> valores;
    std::uint64_t posicion = 0;
    if (ficha == "latest") {
        // With "latest" the list stays empty, so the paging below goes straight to the deltaLink.
        posicion = almacen_.posicion_cambios();
    } else if (ficha.empty()) {
        // The position is read before the items. A change that lands between the two calls is then
        // reported again by the next delta; in the opposite order it would be missed.
        posicion = almacen_.posicion_cambios();
        for (const auto& e : almacen_.todos()) {
            valores.push_back(almacen_.recurso(e, p.url_base()));
        }
    } else {
        auto desde = leer_entero(ficha);
        // A token that is not a number is treated like one the log no longer covers: both end in
        // 410, which tells the client to start over.
        auto cambios = desde ? almacen_.cambios_desde(*desde) : std::nullopt;
        if (!cambios) {
            throw ErrorGraph(410, "resyncRequired",
                             "Resync required. Replace any local items with the server's version "
                             "(including deletes) if you're sure that the service was up to date "
                             "with your local changes when you last sync'd.");
        }
        posicion = cambios->second;
        // Each change is paired with the item as it is now. Without a present item, the entry is
        // built from the change record, which still holds the id, name, parent and kind.
        for (const auto& [c, ahora] : cambios->first) {
            if (ahora) {
                valores.push_back(almacen_.recurso(*ahora, p.url_base()));
                continue;
            }
            Json j = {{"id", c.id},
                      {"name", c.nombre},
                      {"deleted", {{"state", "deleted"}}},
                      {"parentReference", {{"driveId", almacen_.id_drive()}, {"id", c.padre}}}};
            // An empty facet is enough to tell the client whether a folder or a file was deleted.
            j[c.carpeta ? "folder" : "file"] = Json::object();
            valores.push_back(std::move(j));
        }
    }
    std::size_t tamano = kPaginaPredeterminada;
    if (int maximo = maximo_pagina_; maximo > 0) {
        tamano = std::min<std::size_t>(tamano, static_cast<std::size_t>(maximo));
    }
    const std::size_t desde =
        p.tiene_parametro("$skiptoken") ? leer_ficha_salto(p.parametro("$skiptoken")) : 0;
    const std::size_t hasta = std::min(valores.size(), desde + tamano);
    Json pagina = Json::array();
    for (std::size_t i = desde; i < hasta; ++i) {
        // Moving is fine because the list belongs to this request and each entry is used once.
        pagina.push_back(std::move(valores[i]));
    }
    Json cuerpo = {
        {"@odata.context", "https://graph.microsoft.com/v1.0/$metadata#Collection(driveItem)"}};
    // A page carries exactly one of the two links. The deltaLink holds the position taken above,
    // so the next call picks up from there.
    if (hasta < valores.size()) {
        cuerpo["@odata.nextLink"] = enlace_siguiente(p, hasta);
    } else {
        cuerpo["@odata.deltaLink"] = base + "?token=" + std::to_string(posicion);
    }
    cuerpo["value"] = std::move(pagina);
    responder(res, 200, cuerpo);
}

// The parent is resolved before the body is read, so a problem with the parent is reported ahead
// of one in the JSON.
void RutasGraph::crear(Peticion& p, httplib::Response& res) {
    const auto carpeta = elemento_de(p);
    auto j = leer_json_cuerpo(p);
    if (!j.contains("name") || !j["name"].is_string()) {
        throw ErrorGraph(400, "invalidRequest", "The name of the new item is missing.");
    }
    if (!j.contains("folder") || !j["folder"].is_object()) {
        throw ErrorGraph(400, "invalidRequest",
                         "A new item needs a folder facet; files are created with content.");
    }
    // The conflict behaviour in the body wins over the one in the query. With neither, a name
    // already taken is handled as Conflicto::fallar, whereas subir defaults to replacing.
    std::string conflicto = p.parametro(kConflicto);
    if (j.contains(kConflicto) && j[kConflicto].is_string()) {
        conflicto = j[kConflicto].get<std::string>();
    }
    auto r = almacen_.crear_carpeta(carpeta.id, j["name"].get<std::string>(),
                                    leer_conflicto(conflicto, Conflicto::fallar));
    // 201 when a folder was made, 200 when the store reports that nothing new was created.
    responder(res, r.creado ? 201 : 200, almacen_.recurso(r.elemento, p.url_base()));
}

// Sends no bytes itself. The redirect leads to the route registered without a token, so the client
// can follow it without an Authorization header.
void RutasGraph::contenido(Peticion& p, httplib::Response& res) {
    const auto e = elemento_de(p);
    if (e.carpeta) {
        throw ErrorGraph(400, "invalidRequest", "A folder has no content to download.");
    }
    res.status = 302;
    res.set_header("Location", p.url_base() + "/graph-descargas/" + codificar_url(e.id));
}

namespace {

// Receives a simple upload's body for `padre`/`nombre` and stores it.
ResultadoEscritura recibir_simple(AlmacenGraph& almacen, Peticion& p, const std::string& padre,
                                  const std::string& nombre, Conflicto conflicto) {
    // Runs before the body is read, so an upload refused for its parent, name or conflict does not
    // have to be received first.
    almacen.validar_subida(padre, nombre, conflicto);
    // An early refusal based on the announced size. Without a readable Content-Length this is
    // skipped and recibir enforces the same limit while counting. Exactly 250000000 bytes pass
    // both.
    if (auto largo = leer_entero(p.cabecera("Content-Length")); largo && *largo > kLimiteSimple) {
        throw ErrorGraph(413, "invalidRequest",
                         "The request body is larger than the 250 MB a simple upload takes; use an "
                         "upload session.");
    }
    ContenidoEnCurso contenido(almacen.nuevo_temporal());
    bool excedido = false;
    const bool ok = contenido.recibir(p, kLimiteSimple, excedido);
    if (!ok) {
        // recibir cuts a failed file back but does not delete it, so the temporary file is removed
        // here.
        contenido.descartar();
        if (excedido) {
            throw ErrorGraph(
                413, "invalidRequest",
                "The request body is larger than the 250 MB a simple upload takes; use "
                "an upload session.");
        }
        throw ErrorGraph(400, "invalidRequest", "The request body could not be read completely.");
    }
    // If the store throws, the temporary file would be left behind, so it is deleted and the
    // exception continues on to proteger.
    try {
        return almacen.poner_contenido(padre, nombre, contenido.terminar(), conflicto);
    } catch (...) {
        contenido.descartar();
        throw;
    }
}

} // namespace

void RutasGraph::subir(Peticion& p, httplib::Response& res) {
    // "a/b/c.txt" becomes folder "a/b" and name "c.txt". For "c.txt" alone the folder part is
    // empty and is resolved from the base item.
    const auto [carpeta, nombre] = partir_ultimo(p.grupos[2].str());
    const auto padre = almacen_.por_ruta(base_a_id(p.grupos[1].str()), carpeta);
    auto r = recibir_simple(almacen_, p, padre.id, nombre,
                            leer_conflicto(p.parametro(kConflicto), Conflicto::reemplazar));
    responder(res, r.creado ? 201 : 200, almacen_.recurso(r.elemento, p.url_base()));
}

// Replacing by id is turned into a write to the item's own parent and name. The conflict parameter
// is not consulted, and the answer is always 200 because the item already existed.
void RutasGraph::reemplazar(Peticion& p, httplib::Response& res) {
    const auto e = almacen_.obtener(base_a_id(p.grupos[1].str()));
    if (e.carpeta) {
        throw ErrorGraph(400, "invalidRequest", "A folder cannot take content.");
    }
    auto r = recibir_simple(almacen_, p, e.padre, e.nombre, Conflicto::reemplazar);
    responder(res, 200, almacen_.recurso(r.elemento, p.url_base()));
}

// The item is looked up first, so an unknown id fails before the delete is attempted. 204 means
// success without a body.
void RutasGraph::eliminar(Peticion& p, httplib::Response& res) {
    almacen_.eliminar(elemento_de(p).id);
    res.status = 204;
}

// A folder's id is answered as not found, because this address exists for files alone.
void RutasGraph::descargar(Peticion& p, httplib::Response& res) {
    const auto e = almacen_.obtener(p.grupos[1].str());
    if (e.carpeta) {
        throw elemento_no_encontrado();
    }
    // Shared ownership keeps the file open after this function returns: the content provider holds
    // a copy, and the file is closed when the last copy goes.
    std::shared_ptr<std::FILE> archivo(std::fopen(almacen_.ruta_contenido(e.id).c_str(), "rb"),
                                       [](std::FILE* f) {
                                           // shared_ptr calls its deleter even for a null pointer,
                                           // so a failed fopen arrives here and must not reach
                                           // fclose.
                                           if (f) {
                                               std::fclose(f);
                                           }
                                       });
    res.status = 200;
    // An empty file is answered directly, whether or not its content could be opened. A file with
    // a recorded size that cannot be opened is a 500.
    if (!archivo || e.tamano == 0) {
        if (e.tamano != 0) {
            throw ErrorGraph(500, "generalException", "The content of this file is missing.");
        }
        res.set_content("", e.tipo.c_str());
        return;
    }
    // The server calls this repeatedly, each time with the next offset and the length still to
    // send. With full reads, a 150000-byte file goes out as 65536, 65536 and 18928 bytes, so
    // memory use stays at one buffer.
    res.set_content_provider(
        e.tamano, e.tipo.c_str(),
        [archivo](std::size_t desplazamiento, std::size_t largo, httplib::DataSink& sumidero) {
            std::vector<char> bufer(std::min<std::size_t>(largo, 1 << 16));
            // Seeks on every call because the offset comes from the server and need not start at
            // 0, as with a Range request.
            if (fseeko(archivo.get(), static_cast<off_t>(desplazamiento), SEEK_SET) != 0) {
                return false;
            }
            auto leidos = std::fread(bufer.data(), 1, bufer.size(), archivo.get());
            // A read of zero bytes, as when the stored file is shorter than the recorded size,
            // returns false and ends the transfer instead of calling again forever.
            return leidos > 0 && sumidero.write(bufer.data(), leidos);
        });
}

} // namespace tarvelin::nube_local::graph
