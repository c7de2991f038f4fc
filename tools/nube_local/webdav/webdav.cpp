/*
 * Answers WebDAV requests out of the in-memory tree and offers control routes to steer it. The raw
 * server hands each request to atender, which applies a planned delay or failure, checks
 * credentials and path prefix, and passes the path below the user's root to despachar; the methods
 * then turn store results into status codes, headers and XML. Afterwards atender drains the body
 * and logs the request, refused ones included. Requests run on one thread per connection, while
 * control routes and resets change the same store and sync switch.
 */
#include "webdav.h"

#include <ctime>
#include <set>
#include <thread>

#include "../resumenes.h"
#include "../rutas_control.h"
#include "almacen_webdav.h"
#include "http_crudo.h"

namespace tarvelin::nube_local::webdav {

namespace {

constexpr const char* kTipoXml = "application/xml; charset=utf-8";
// A sync token is this prefix plus a decimal revision number; report cuts the prefix off again, so
// writer and reader must share it.
constexpr const char* kPrefijoToken = "http://nube-local/sync/";
constexpr std::uint64_t kCuota = 100ull << 30;
constexpr const char* kInstancia = "ocnubelocal";

std::string escapar_xml(std::string_view texto) {
    std::string r;
    r.reserve(texto.size());
    for (char c : texto) {
        switch (c) {
        case '&':
            r += "&amp;";
            break;
        case '<':
            r += "&lt;";
            break;
        case '>':
            r += "&gt;";
            break;
        case '"':
            r += "&quot;";
            break;
        default:
            r += c;
        }
    }
    return r;
}

// Percent-encodes every byte outside the unreserved set of a path segment; "/" stays.
std::string codificar_ruta(std::string_view ruta) {
    static const char* hex = "0123456789ABCDEF";
    std::string r;
    // Taken as unsigned so that UTF-8 bytes are valid for isalnum and for the table index: 0xC3
    // has the halves 12 and 3 and becomes "%C3".
    for (unsigned char c : ruta) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            r += static_cast<char>(c);
        } else {
            r += '%';
            r += hex[c >> 4];
            r += hex[c & 15];
        }
    }
    return r;
}

// Percent-decoding of a path ('+' is a plus sign in a path).
std::string decodificar_ruta(std::string_view s) {
    std::string r;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A '%' not followed by two hex digits is kept as it stands: "a%20b" becomes "a b", while
        // "50%" stays. The range test also keeps both digits inside the view.
        if (s[i] == '%' && i + 2 < s.size() &&
            std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            r += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            r += s[i];
        }
    }
    return r;
}

// Brings a path to the store's form: "/a/b/" becomes "a/b", and slashes alone become "", the root.
// Slashes in the middle stay.
std::string sin_barras(std::string texto) {
    while (!texto.empty() && texto.back() == '/') {
        texto.pop_back();
    }
    while (!texto.empty() && texto.front() == '/') {
        texto.erase(0, 1);
    }
    return texto;
}

std::string fecha_http(std::int64_t segundos) {
    const std::time_t t = static_cast<std::time_t>(segundos);
    std::tm tm{};
    // gmtime_r fills a local struct, whereas gmtime's shared buffer could be overwritten by
    // another connection's thread. Second 0 gives "Thu, 01 Jan 1970 00:00:00 GMT".
    gmtime_r(&t, &tm);
    char texto[64];
    std::strftime(texto, sizeof texto, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return texto;
}

// The local names of the elements of a small XML body, in order ("d:getetag" -> "getetag").
std::vector<std::string> nombres_elementos(std::string_view xml) {
    std::vector<std::string> nombres;
    for (std::size_t i = xml.find('<'); i != std::string_view::npos; i = xml.find('<', i + 1)) {
        if (i + 1 >= xml.size() || xml[i + 1] == '/' || xml[i + 1] == '?' || xml[i + 1] == '!') {
            continue;
        }
        const auto fin = xml.find_first_of(" \t\r\n/>", i + 1);
        if (fin == std::string_view::npos) {
            break;
        }
        std::string nombre(xml.substr(i + 1, fin - i - 1));
        if (const auto dos = nombre.find(':'); dos != std::string::npos) {
            nombre.erase(0, dos + 1);
        }
        nombres.push_back(std::move(nombre));
    }
    return nombres;
}

// The text of the first element of that local name; none when it is missing.
std::optional<std::string> texto_de(std::string_view xml, const std::string& local) {
    for (std::size_t i = xml.find('<'); i != std::string_view::npos; i = xml.find('<', i + 1)) {
        const auto fin = xml.find_first_of(" \t\r\n/>", i + 1);
        if (fin == std::string_view::npos) {
            break;
        }
        std::string_view nombre = xml.substr(i + 1, fin - i - 1);
        if (const auto dos = nombre.find(':'); dos != std::string_view::npos) {
            nombre.remove_prefix(dos + 1);
        }
        if (nombre != local || xml[i + 1] == '/') {
            continue;
        }
        const auto cierre_tag = xml.find('>', i);
        if (cierre_tag == std::string_view::npos) {
            return std::nullopt;
        }
        // An empty element gives "", unlike a missing one, which gives none; report treats both as
        // no token.
        if (xml[cierre_tag - 1] == '/') {
            return std::string{};
        }
        const auto siguiente = xml.find('<', cierre_tag);
        return recortar(xml.substr(cierre_tag + 1, siguiente - cierre_tag - 1));
    }
    return std::nullopt;
}

struct Propiedad {
    const char* nombre;
    bool oc;       // namespace http://owncloud.org/ns
    bool en_todas; // part of <allprop/>
};

// Built once on first use and then only read, so connection threads can share it. Its order is the
// order of an allprop answer, which leaves out the last two rows. Lookup goes by name alone, so a
// name must not appear twice.
const std::vector<Propiedad>& propiedades_conocidas() {
    static const std::vector<Propiedad> lista = {
        {"resourcetype", false, true},
        {"getcontentlength", false, true},
        {"getcontenttype", false, true},
        {"getlastmodified", false, true},
        {"getetag", false, true},
        {"displayname", false, true},
        {"quota-used-bytes", false, true},
        {"quota-available-bytes", false, true},
        {"id", true, true},
        {"fileid", true, true},
        {"supported-report-set", false, false},
        {"sync-token", false, false},
    };
    return lista;
}

// The properties a PROPFIND body asks for; none for an empty body or allprop.
std::vector<std::string> pedidas(std::string_view cuerpo) {
    const auto nombres = nombres_elementos(cuerpo);
    std::vector<std::string> r;
    bool en_prop = false;
    for (const auto& n : nombres) {
        if (n == "allprop") {
            // allprop overrides names collected before it and ends the search, so anything listed
            // after it is ignored.
            r.clear();
            break;
        }
        if (n == "prop") {
            en_prop = true;
            continue;
        }
        if (en_prop) {
            r.push_back(n);
        }
    }
    return r; // empty: all of them
}

} // namespace

ServicioWebDAV::ServicioWebDAV(const OpcionesWebDAV& opciones, Servidor& servidor, Control& control)
    : opciones_(opciones), control_(control),
      almacen_(std::make_unique<AlmacenWebDAV>(opciones.carpeta)),
      sync_collection_(opciones.sync_collection) {
    // The handler reaches the store through this, so the store is created first, in the
    // initialisers; no request can arrive before iniciar.
    servidor_ = std::make_unique<ServidorCrudo>(
        [this](const PeticionCruda& p, CuerpoCrudo& c, RespuestaCruda& r) { atender(p, c, r); });
    registrar_control(servidor);
    // The startup setting is copied into the callback because opciones is a reference that may be
    // gone by the time of a reset. A reset thus also undoes a switch made through the control
    // route.
    control.al_reiniciar([this, sync = opciones.sync_collection] {
        almacen_->reiniciar();
        sync_collection_ = sync;
    });
}

ServicioWebDAV::~ServicioWebDAV() = default;

int ServicioWebDAV::iniciar() {
    return servidor_->iniciar();
}

int ServicioWebDAV::puerto() const {
    return servidor_->puerto();
}

std::string ServicioWebDAV::prefijo() const {
    // The user name is percent-encoded and the trailing slash is part of the prefix: callers
    // append an encoded path straight to it, and atender and despachar decode it before comparing.
    return "/remote.php/dav/files/" + codificar_ruta(opciones_.usuario) + "/";
}

void ServicioWebDAV::atender(const PeticionCruda& p, CuerpoCrudo& cuerpo, RespuestaCruda& r) {
    const std::string hora = hora_rfc3339_ahora();
    // Delay and failure are taken before credentials are looked at, so a planned one also hits an
    // unauthorised request.
    if (int ms = control_.tomar_retraso_ms(p.metodo, p.ruta, p.destino); ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    Json cabeceras = Json::object();
    for (const auto& [nombre, valor] : p.cabeceras) {
        // Credentials never reach the log.
        cabeceras[nombre] =
            nombre == "authorization" ? valor.substr(0, valor.find(' ')) + " ***" : valor;
    }
    if (auto fallo = control_.tomar_fallo(p.metodo, p.ruta, p.destino)) {
        r.estado = fallo->estado;
        r.cuerpo = fallo->cuerpo.value_or("");
        if (fallo->retry_after) {
            r.poner("Retry-After", std::to_string(*fallo->retry_after));
        }
    } else {
        const std::string esperada =
            "Basic " + base64(opciones_.usuario + ":" + opciones_.contrasena);
        const std::string ruta = decodificar_ruta(p.ruta);
        // Both paths are compared decoded, so different encodings of the same prefix match. The
        // root is also accepted without its final slash; the path is then one byte shorter than
        // base, and despachar gets "".
        const std::string base = decodificar_ruta(prefijo());
        if (p.cabecera("authorization") != esperada) {
            r.estado = 401;
            r.poner("WWW-Authenticate", "Basic realm=\"nube-local\", charset=\"UTF-8\"");
        } else if (ruta + "/" != base && ruta.rfind(base, 0) != 0) {
            r.estado = 404;
        } else {
            despachar(
                p, ruta.size() < base.size() ? std::string{} : sin_barras(ruta.substr(base.size())),
                cuerpo, r);
        }
    }
    // Drained before logging so that bytes() counts the whole body even when the method did not
    // read it; the server's own drain afterwards then finds nothing to do.
    cuerpo.descartar();
    control_.anotar(PeticionRegistrada{p.metodo, p.destino, std::move(cabeceras), cuerpo.bytes(),
                                       hora, r.estado});
}

void ServicioWebDAV::despachar(const PeticionCruda& p, const std::string& ruta, CuerpoCrudo& cuerpo,
                               RespuestaCruda& r) {
    if (p.metodo == "PROPFIND") {
        propfind(p, ruta, cuerpo, r);
    } else if (p.metodo == "REPORT") {
        report(ruta, cuerpo, r);
    } else if (p.metodo == "PUT") {
        put(ruta, cuerpo, r);
    } else if (p.metodo == "MKCOL") {
        const std::string largo = p.cabecera("content-length");
        // A collection is created without a body, so a non-zero length or any transfer encoding is
        // refused before the store is touched.
        if ((!largo.empty() && largo != "0") || !p.cabecera("transfer-encoding").empty()) {
            r.estado = 415;
            return;
        }
        r.estado = almacen_->crear_coleccion(ruta);
    } else if (p.metodo == "DELETE") {
        r.estado = almacen_->eliminar(ruta);
    } else if (p.metodo == "MOVE") {
        std::string destino = decodificar_ruta(p.cabecera("destination"));
        // The header may be a full URL or just a path; for a URL everything up to the slash after
        // the host is cut off.
        if (const auto esquema = destino.find("://"); esquema != std::string::npos) {
            const auto barra = destino.find('/', esquema + 3);
            destino = barra == std::string::npos ? "/" : destino.substr(barra);
        }
        const std::string base = decodificar_ruta(prefijo());
        if (destino.rfind(base, 0) != 0) {
            r.estado = 502; // another server or another user's files
            return;
        }
        // Overwriting is allowed unless the header says exactly "F", so a missing one means yes.
        r.estado = almacen_->mover(ruta, sin_barras(destino.substr(base.size())),
                                   p.cabecera("overwrite") != "F");
    } else if (p.metodo == "GET" || p.metodo == "HEAD") {
        auto nodo = almacen_->obtener(ruta);
        if (!nodo) {
            r.estado = 404;
        } else if (nodo->coleccion) {
            r.estado = 405;
        } else {
            // Only the path is handed over: the server streams the file after the handler returns,
            // and for HEAD sends the headers alone.
            r.archivo = almacen_->contenido(*nodo);
            r.poner("Content-Type", "application/octet-stream");
            r.poner("ETag", nodo->etag);
            r.poner("OC-Etag", nodo->etag);
            r.poner("Last-Modified", fecha_http(nodo->modificado));
        }
    } else if (p.metodo == "OPTIONS") {
        r.estado = 200;
        r.poner("DAV", "1, 3");
        r.poner("Allow", "OPTIONS, GET, HEAD, DELETE, PROPFIND, PUT, MKCOL, MOVE, REPORT");
    } else {
        r.estado = 405;
    }
}

void ServicioWebDAV::put(const std::string& ruta, CuerpoCrudo& cuerpo, RespuestaCruda& r) {
    // The upload goes to a separate file first, so a broken transfer leaves the existing content
    // of ruta untouched.
    const auto temporal = almacen_->temporal_nuevo();
    std::FILE* archivo = std::fopen(temporal.c_str(), "wb");
    if (!archivo) {
        r.estado = 500;
        return;
    }
    bool escrito = true;
    const bool leido = cuerpo.leer([&](const char* d, std::size_t n) {
        // The callback returns true even after a failed write: the body is read to its end, and
        // leido tells only of the connection. That keeps 400 for a broken upload apart from 500
        // for a disk error.
        escrito = escrito && std::fwrite(d, 1, n, archivo) == n;
        return true;
    });
    // fclose is called first so that it runs even after a failed write; it flushes the buffer, so
    // its result can still reveal a full disk.
    escrito = std::fclose(archivo) == 0 && escrito;
    if (!leido || !escrito) {
        std::error_code ec;
        std::filesystem::remove(temporal, ec);
        r.estado = leido ? 500 : 400;
        return;
    }
    std::string etag;
    // On success the store has moved the temporary file into place; after a refusal, such as a
    // missing parent, it is removed below.
    r.estado = almacen_->poner(ruta, temporal, cuerpo.bytes(), &etag);
    if (r.estado == 201 || r.estado == 204) {
        r.poner("ETag", etag);
        r.poner("OC-Etag", etag);
        if (auto nodo = almacen_->obtener(ruta)) {
            r.poner("OC-FileId", std::to_string(nodo->id));
        }
    } else {
        std::error_code ec;
        std::filesystem::remove(temporal, ec);
    }
}

namespace {

// One DAV:response with the asked properties of an item: those it has in a 200 propstat, the
// others in a 404 one.
std::string respuesta_item(const std::string& href, const NodoWebDAV& nodo,
                           const std::vector<std::string>& nombres, std::uint64_t usados, bool sync,
                           std::uint64_t revision) {
    // Without a list, every plain property the item has, and no 404 propstat.
    const bool todas = nombres.empty();
    std::vector<std::string> lista = nombres;
    if (todas) {
        for (const auto& p : propiedades_conocidas()) {
            if (p.en_todas) {
                lista.emplace_back(p.nombre);
            }
        }
    }
    std::string bien, mal;
    for (const auto& n : lista) {
        const Propiedad* conocida = nullptr;
        for (const auto& p : propiedades_conocidas()) {
            if (n == p.nombre) {
                conocida = &p;
            }
        }
        const std::string etiqueta = (conocida && conocida->oc ? "oc:" : "d:") + n;
        std::string valor;
        // For a name not in the table conocida stays null, so tiene is false and the name goes to
        // the 404 propstat.
        bool tiene = conocida != nullptr;
        if (n == "resourcetype") {
            valor = nodo.coleccion ? "<d:collection/>" : "";
        } else if (n == "getcontentlength" || n == "getcontenttype") {
            // A collection has no length or type, so these are missing for it; the reverse holds
            // for the quota pair below.
            tiene = !nodo.coleccion;
            valor =
                n == "getcontentlength" ? std::to_string(nodo.tamano) : "application/octet-stream";
        } else if (n == "getlastmodified") {
            valor = fecha_http(nodo.modificado);
        } else if (n == "getetag") {
            valor = escapar_xml(nodo.etag);
        } else if (n == "displayname") {
            tiene = false; // as the family does: names come from the href
        } else if (n == "quota-used-bytes" || n == "quota-available-bytes") {
            tiene = nodo.coleccion;
            valor = std::to_string(n == "quota-used-bytes" ? usados : kCuota - usados);
        } else if (n == "id") {
            char texto[64];
            // The number padded to eight digits, followed by the instance name: id 7 gives
            // "00000007ocnubelocal".
            std::snprintf(texto, sizeof texto, "%08llu%s", static_cast<unsigned long long>(nodo.id),
                          kInstancia);
            valor = texto;
        } else if (n == "fileid") {
            valor = std::to_string(nodo.id);
        } else if (n == "supported-report-set") {
            tiene = nodo.coleccion;
            // With sync off a collection still has this property, but empty, so no report is
            // announced; sync-token is then missing altogether.
            valor = sync && nodo.coleccion ? "<d:supported-report><d:report><d:sync-collection/>"
                                             "</d:report></d:supported-report>"
                                           : "";
        } else if (n == "sync-token") {
            tiene = sync && nodo.coleccion;
            valor = kPrefijoToken + std::to_string(revision);
        }
        if (tiene) {
            bien += valor.empty() ? "<" + etiqueta + "/>"
                                  : "<" + etiqueta + ">" + valor + "</" + etiqueta + ">";
        } else if (!todas) {
            mal += "<" + etiqueta + "/>";
        }
    }
    std::string r = "<d:response><d:href>" + escapar_xml(href) + "</d:href>";
    if (!bien.empty()) {
        r += "<d:propstat><d:prop>" + bien +
             "</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat>";
    }
    if (!mal.empty()) {
        r += "<d:propstat><d:prop>" + mal +
             "</d:prop><d:status>HTTP/1.1 404 Not Found</d:status></d:propstat>";
    }
    return r + "</d:response>";
}

const char* kCabeceraMultistatus = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                   "<d:multistatus xmlns:d=\"DAV:\" "
                                   "xmlns:oc=\"http://owncloud.org/ns\">";

} // namespace

void ServicioWebDAV::propfind(const PeticionCruda& p, const std::string& ruta, CuerpoCrudo& cuerpo,
                              RespuestaCruda& r) {
    const std::string profundidad = p.cabecera("depth").empty() ? "infinity" : p.cabecera("depth");
    // A missing Depth counts as infinity, so it is refused like an explicit one.
    if (profundidad != "0" && profundidad != "1") {
        r.estado = 403; // as the family answers: a whole tree in one answer is not offered
        return;
    }
    // None when the body is above 1 MiB or the connection broke; both give 400. An empty body is
    // accepted and asks for all plain properties.
    auto texto = cuerpo.leer_todo(1u << 20);
    if (!texto) {
        r.estado = 400;
        return;
    }
    auto nodo = almacen_->obtener(ruta);
    if (!nodo) {
        r.estado = 404;
        return;
    }
    const auto nombres = pedidas(*texto);
    const std::uint64_t usados = almacen_->usados();
    // Read once so that all items of this answer agree even if a control route flips the switch
    // meanwhile.
    const bool sync = sync_collection_;
    const std::uint64_t revision = almacen_->revision();
    // A collection's href ends in a slash; the root's already does, from the prefix. For the
    // collection "docs" it ends in "docs/", and for its member file "a b" in "docs/a%20b".
    const std::string href =
        prefijo() + codificar_ruta(ruta) + (nodo->coleccion && !ruta.empty() ? "/" : "");
    r.cuerpo = kCabeceraMultistatus;
    r.cuerpo += respuesta_item(href, *nodo, nombres, usados, sync, revision);
    if (profundidad == "1" && nodo->coleccion) {
        for (const auto& [nombre, hijo] : almacen_->hijos(ruta)) {
            r.cuerpo += respuesta_item(href + (ruta.empty() || href.back() == '/' ? "" : "/") +
                                           codificar_ruta(nombre) + (hijo.coleccion ? "/" : ""),
                                       hijo, nombres, usados, sync, revision);
        }
    }
    r.cuerpo += "</d:multistatus>";
    r.estado = 207;
    r.poner("Content-Type", kTipoXml);
}

void ServicioWebDAV::report(const std::string& ruta, CuerpoCrudo& cuerpo, RespuestaCruda& r) {
    auto texto = cuerpo.leer_todo(1u << 20);
    if (!texto) {
        r.estado = 400;
        return;
    }
    const auto nombres_cuerpo = nombres_elementos(*texto);
    // The root element decides the report; any other kind is refused with an error body before the
    // sync switch is looked at.
    if (nombres_cuerpo.empty() || nombres_cuerpo.front() != "sync-collection") {
        r.estado = 403;
        r.poner("Content-Type", kTipoXml);
        r.cuerpo = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<d:error xmlns:d=\"DAV:\">"
                   "<d:supported-report/></d:error>";
        return;
    }
    if (!sync_collection_) {
        r.estado = 501;
        return;
    }
    auto nodo = almacen_->obtener(ruta);
    if (!nodo) {
        r.estado = 404;
        return;
    }
    if (!nodo->coleccion) {
        r.estado = 403;
        return;
    }
    // A missing and an empty token both mean a first sync: desde stays 0 and cambios lists every
    // item in reach.
    const std::string token = texto_de(*texto, "sync-token").value_or("");
    const std::string nivel = texto_de(*texto, "sync-level").value_or("1");
    std::uint64_t desde = 0;
    // Read before the changes are listed. A change that lands in between may be reported both now
    // and next time; read afterwards, the token could cover a change this answer lacks, and the
    // client would miss it.
    const std::uint64_t revision = almacen_->revision();
    if (!token.empty()) {
        auto numero = token.rfind(kPrefijoToken, 0) == 0
                          ? leer_entero(token.substr(std::string(kPrefijoToken).size()))
                          : std::nullopt;
        // Refused are a foreign prefix, a number that does not parse, a revision not yet reached
        // and one below the minimum. With revision 12 and minimum 5, tokens 5 to 12 pass.
        if (!numero || *numero > revision || *numero < almacen_->revision_minima()) {
            r.estado = 403;
            r.poner("Content-Type", kTipoXml);
            r.cuerpo = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<d:error xmlns:d=\"DAV:\">"
                       "<d:valid-sync-token/></d:error>";
            return;
        }
        desde = *numero;
    }
    if (nivel != "1" && nivel != "infinite") {
        r.estado = 400;
        return;
    }
    std::vector<std::string> nombres;
    {
        bool en_prop = false;
        for (const auto& n : nombres_cuerpo) {
            if (n == "prop") {
                en_prop = true;
            } else if (en_prop) {
                // Without a prop element the list stays empty, and respuesta_item then gives each
                // item its plain set.
                nombres.push_back(n);
            }
        }
    }
    const auto cambios = almacen_->cambios(ruta, desde, nivel == "infinite");
    const std::uint64_t usados = almacen_->usados();
    const std::string base = prefijo();
    r.cuerpo = kCabeceraMultistatus;
    for (const auto& c : cambios) {
        const std::string href = base + codificar_ruta(c.ruta);
        if (!c.nodo) {
            // A removed item has no properties left: its response carries the status directly, and
            // the href gets no trailing slash because the change record does not tell a file from
            // a collection.
            r.cuerpo += "<d:response><d:href>" + escapar_xml(href) +
                        "</d:href><d:status>HTTP/1.1 404 Not Found</d:status></d:response>";
            continue;
        }
        r.cuerpo += respuesta_item(href + (c.nodo->coleccion ? "/" : ""), *c.nodo, nombres, usados,
                                   true, revision);
    }
    r.cuerpo += "<d:sync-token>" + std::string(kPrefijoToken) + std::to_string(revision) +
                "</d:sync-token></d:multistatus>";
    r.estado = 207;
    r.poner("Content-Type", kTipoXml);
}

void ServicioWebDAV::registrar_control(Servidor& servidor) {
    auto ruta = [&](const char* metodo, const char* patron,
                    std::function<void(Peticion&, httplib::Response&)> h) {
        servidor.ruta(metodo, patron, manejador_control(std::move(h)), formato_control);
    };
    ruta("GET", "/_control/webdav", [this](Peticion&, httplib::Response& res) {
        // The port is asked for on each call because the routes are registered in the constructor,
        // before iniciar has bound one. The reported address drops the prefix's final slash.
        const std::string url = "http://127.0.0.1:" + std::to_string(puerto()) + prefijo();
        responder_control(res, {{"puerto", puerto()},
                                {"url", url.substr(0, url.size() - 1)},
                                {"usuario", opciones_.usuario},
                                {"contrasena", opciones_.contrasena},
                                {"sync_collection", sync_collection_.load()}});
    });
    ruta("POST", "/_control/webdav/sync", [this](Peticion& p, httplib::Response& res) {
        const Json j = leer_json_control(p);
        // at and get throw when "activo" is missing or not a boolean, leaving the switch as it
        // was. Requests already past their read of it finish with the old value.
        sync_collection_ = j.at("activo").get<bool>();
        responder_control(res, {{"ok", true}});
    });
    ruta("POST", "/_control/webdav/olvidar_tokens", [this](Peticion&, httplib::Response& res) {
        almacen_->olvidar_revisiones();
        responder_control(res, {{"ok", true}});
    });
    ruta("GET", "/_control/webdav/elementos", [this](Peticion&, httplib::Response& res) {
        responder_control(res, {{"elementos", almacen_->elementos()}});
    });
}

} // namespace tarvelin::nube_local::webdav
