/*
 * Reads the answers a WebDAV change feed depends on and builds the two request bodies that ask for
 * them. One private pass, leer_documento, flattens a multistatus into records per response and
 * propstat; the two public readers then pick from those records, one taking the first response as
 * the collection's state, the other turning each response with an href into a member. Statuses are
 * stored during the pass and judged only afterwards, because a propstat's status may follow its
 * properties. The check of an error body streams through a reader of its own and keeps no records.
 */
#include "services/proveedores/webdav/cambios_webdav.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

#include "services/proveedores/webdav/lector_xml.h"
#include "services/proveedores/webdav/multistatus_webdav.h"
#include "utils/marcado.h"

namespace tarvelin::webdav {

namespace {

const QString NS_DAV = QStringLiteral("DAV:");
const QString NS_OC = QStringLiteral("http://owncloud.org/ns");

std::string recortado(const QString& texto) {
    return texto.trimmed().toStdString();
}

// "HTTP/1.1 200 OK" -> 200; 0 when unreadable.
int codigo_estado(const std::string& linea) {
    // Three characters after the first blank are converted. A line that ends at that blank leaves
    // an empty text, on which stoi throws, so it also gives 0.
    const auto espacio = linea.find(' ');
    if (espacio == std::string::npos) {
        return 0;
    }
    try {
        return std::stoi(linea.substr(espacio + 1, 3));
    } catch (...) {
        return 0;
    }
}

// One DAV:response as read: its href, the status of the response itself, and, per propstat,
// its status with what it held.
struct Respuesta {
    std::string href;
    // Stays 0 when the response has no status of its own, as when it answers through propstats; 0
    // matches neither the 200 nor the 404 tests of the callers.
    int estado = 0;
    struct Propstat {
        int estado = 0;
        bool coleccion = false;
        bool sync_collection = false;
        std::string etag, token;
        bool oc = false;
    };
    std::vector<Propstat> propstats;
};

struct Documento {
    std::vector<Respuesta> respuestas;
    std::string sync_token; // DAV:sync-token directly under DAV:multistatus
};

// Walks the tokens with a stack of open elements, so that a name counts only in its place:
// DAV:sync-token under the root is the report's new token, while under prop it is a property.
std::optional<Documento> leer_documento(std::string_view xml) {
    if (etiqueta_excesiva(xml)) {
        return std::nullopt;
    }
    LectorXml fuente(xml);
    QXmlStreamReader& lector = *fuente;
    Documento doc;
    // Holds only elements whose end tag is still to be read by the loop; those consumed by
    // readElementText never enter it.
    std::vector<std::pair<QString, QString>> pila; // namespace, local name
    std::size_t propstats = 0;
    auto es = [](const std::pair<QString, QString>& e, const QString& ns, const char16_t* n) {
        return e.first == ns && e.second == n;
    };
    while (!lector.atEnd()) {
        const auto token = lector.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const auto ns = lector.namespaceUri().toString();
            const auto nombre = lector.name().toString();
            const std::size_t n = pila.size();
            if (n == 1 && ns == NS_DAV && nombre == u"response") {
                doc.respuestas.emplace_back();
            } else if (n == 2 && es(pila[1], NS_DAV, u"response") && ns == NS_DAV &&
                       nombre == u"propstat") {
                doc.respuestas.back().propstats.emplace_back();
                ++propstats;
            }
            // The listing bounds of multistatus_webdav.h, on this reader's records.
            if (n >= static_cast<std::size_t>(PROFUNDIDAD_MAXIMA_MULTISTATUS) ||
                doc.respuestas.size() > MAXIMO_ELEMENTOS_MULTISTATUS ||
                propstats > MAXIMO_ELEMENTOS_MULTISTATUS) {
                // n counts the ancestors, so n equal to the maximum means this element would lie
                // one level too deep. Checking at each start tag stops the reading as soon as a
                // bound is passed.
                return std::nullopt;
            }
            // pila[0] is the root, so a direct child of root, response, propstat, prop has n == 4.
            // A match at pila[1] or pila[2] also guarantees that the back() calls below find a
            // record, since the start of that element added one.
            const bool en_respuesta = n >= 2 && es(pila[1], NS_DAV, u"response");
            const bool en_prop = n >= 4 && en_respuesta && es(pila[2], NS_DAV, u"propstat") &&
                                 es(pila[3], NS_DAV, u"prop");
            if (n == 1 && ns == NS_DAV && nombre == u"sync-token") {
                // readElementText also consumes the end tag, hence the continue: a push here would
                // never be matched by a pop and would shift every later depth. A child element
                // inside the text raises a reader error, which refuses the document.
                doc.sync_token = recortado(lector.readElementText());
                continue;
            }
            if (en_respuesta && n == 2 && ns == NS_DAV && nombre == u"href") {
                doc.respuestas.back().href = recortado(lector.readElementText());
                continue;
            }
            if (en_respuesta && n == 2 && ns == NS_DAV && nombre == u"status") {
                doc.respuestas.back().estado = codigo_estado(recortado(lector.readElementText()));
                continue;
            }
            if (en_respuesta && n == 3 && es(pila[2], NS_DAV, u"propstat") && ns == NS_DAV &&
                nombre == u"status") {
                doc.respuestas.back().propstats.back().estado =
                    codigo_estado(recortado(lector.readElementText()));
                continue;
            }
            if (en_prop) {
                auto& ps = doc.respuestas.back().propstats.back();
                // Both flags are accepted at any depth below prop, because they sit inside other
                // properties: collection under resourcetype has n == 5. They are not consumed, so
                // they go on to the push and are popped by their own end tag.
                if (ns == NS_DAV && nombre == u"collection") {
                    ps.coleccion = true;
                } else if (ns == NS_DAV && nombre == u"sync-collection") {
                    ps.sync_collection = true;
                } else if (n == 4 && ns == NS_DAV && nombre == u"getetag") {
                    ps.etag = recortado(lector.readElementText());
                    continue;
                } else if (n == 4 && ns == NS_DAV && nombre == u"sync-token") {
                    ps.token = recortado(lector.readElementText());
                    continue;
                } else if (n == 4 && ns == NS_OC && (nombre == u"id" || nombre == u"fileid")) {
                    const bool con_valor = !recortado(lector.readElementText()).empty();
                    ps.oc = ps.oc || con_valor;
                    continue;
                }
            }
            pila.emplace_back(ns, nombre);
        } else if (token == QXmlStreamReader::EndElement) {
            if (!pila.empty()) {
                pila.pop_back();
            }
        }
    }
    // The loop also ends on an error, a cut-off document included, so what was gathered until then
    // is dropped instead of passing for a complete answer.
    if (lector.hasError()) {
        return std::nullopt;
    }
    return doc;
}

} // namespace

std::optional<EstadoColeccion> leer_estado_coleccion(std::string_view xml) {
    auto doc = leer_documento(xml);
    if (!doc || doc->respuestas.empty()) {
        return std::nullopt;
    }
    EstadoColeccion estado;
    // Only the first response counts, and properties under another status are ignored. With
    // several 200 propstats the flags add up, and the last non-empty token or ETag stays.
    for (const auto& ps : doc->respuestas.front().propstats) {
        if (ps.estado != 200) {
            continue;
        }
        estado.sync_collection = estado.sync_collection || ps.sync_collection;
        if (!ps.token.empty()) {
            estado.sync_token = ps.token;
        }
        if (!ps.etag.empty()) {
            estado.etag = ps.etag;
        }
        estado.familia_oc = estado.familia_oc || ps.oc;
    }
    return estado;
}

std::optional<InformeSincronizacion> leer_informe_sincronizacion(std::string_view xml) {
    auto doc = leer_documento(xml);
    if (!doc) {
        return std::nullopt;
    }
    InformeSincronizacion informe;
    informe.sync_token = doc->sync_token;
    for (const auto& r : doc->respuestas) {
        if (r.href.empty()) {
            continue;
        }
        MiembroCambiado m;
        m.href = r.href;
        // Only the status of the response itself marks a deletion. A 404 inside a propstat says
        // that a property is missing, not the member.
        m.eliminado = r.estado == 404;
        for (const auto& ps : r.propstats) {
            m.coleccion = m.coleccion || (ps.estado == 200 && ps.coleccion);
            if (ps.estado == 200 && !ps.etag.empty()) {
                m.etag = ps.etag;
            }
        }
        informe.miembros.push_back(std::move(m));
    }
    return informe;
}

bool token_rechazado(std::string_view xml) {
    if (etiqueta_excesiva(xml)) {
        return false;
    }
    LectorXml fuente(xml);
    QXmlStreamReader& lector = *fuente;
    // Stops at the first match, at whatever depth, so malformed text after it does not matter; an
    // error before it gives false.
    while (!lector.atEnd() && lector.readNext() != QXmlStreamReader::Invalid) {
        if (lector.isStartElement() && lector.namespaceUri() == NS_DAV &&
            lector.name() == u"valid-sync-token") {
            return true;
        }
    }
    return false;
}

const std::string& cuerpo_propfind_estado() {
    // Built once, at the first call, so the returned reference stays valid for later callers. Each
    // property asked for feeds a field of EstadoColeccion, except resourcetype.
    static const std::string cuerpo =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<d:propfind xmlns:d=\"DAV:\" xmlns:oc=\"http://owncloud.org/ns\"><d:prop>"
        "<d:resourcetype/><d:getetag/><d:supported-report-set/><d:sync-token/><oc:id/>"
        "<oc:fileid/>"
        "</d:prop></d:propfind>";
    return cuerpo;
}

std::string cuerpo_sync_collection(std::string_view token, bool infinito) {
    // The token comes from the server and may hold markup characters, so it is escaped before it
    // goes into the element. An empty token leaves the element empty, which asks for an initial
    // synchronisation.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<d:sync-collection xmlns:d=\"DAV:\"><d:sync-token>" +
           escapar_marcado(token) + "</d:sync-token><d:sync-level>" +
           (infinito ? "infinite" : "1") +
           "</d:sync-level><d:prop><d:resourcetype/><d:getetag/></d:prop></d:sync-collection>";
}

} // namespace tarvelin::webdav
