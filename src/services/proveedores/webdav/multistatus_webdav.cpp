/*
 * Turns WebDAV XML answers into plain structs and builds the request bodies that ask for them. A
 * listing goes to the quick reader first and is parsed here with a pull parser only when that one
 * returns none; quota answers use the pull parser directly. Both parsing loops rely on text reads
 * leaving the parser on the end tag of the element just read. Oversized tags are looked for before
 * the parser gets any bytes. A listing is all or nothing, while a quota answer keeps whatever was
 * read before an error.
 */
#include "services/proveedores/webdav/multistatus_webdav.h"

#include "services/proveedores/webdav/multistatus_rapido.h"

#include <charconv>

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

#include "services/proveedores/webdav/lector_xml.h"

namespace tarvelin::webdav {

namespace {

const QString NS_DAV = QStringLiteral("DAV:");

// The result is a view into the argument, so callers copy it into a std::string before the
// statement that made the text ends.
std::string_view recortar(std::string_view texto) {
    constexpr std::string_view blancos = " \t\r\n";
    const auto inicio = texto.find_first_not_of(blancos);
    if (inicio == std::string_view::npos) {
        return {};
    }
    const auto fin = texto.find_last_not_of(blancos);
    return texto.substr(inicio, fin - inicio + 1);
}

// Text of the current element (nested elements skipped); leaves the reader on its end tag.
std::string texto_elemento(QXmlStreamReader& lector) {
    return lector.readElementText(QXmlStreamReader::SkipChildElements).toStdString();
}

} // namespace

std::optional<std::int64_t> entero_sin_signo(std::string_view texto) {
    texto = recortar(texto);
    // from_chars would accept a leading minus, so the first character must be a digit: "-3" gives
    // none, " 42 " gives 42.
    if (texto.empty() || texto.front() < '0' || texto.front() > '9') {
        return std::nullopt;
    }
    std::int64_t valor = 0;
    const auto [fin, error] = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
    // Parsing stops at the first non-digit, so "12 KB" ends short of the text's end and is
    // refused; an overflow sets the error.
    if (error != std::errc() || fin != texto.data() + texto.size()) {
        return std::nullopt;
    }
    return valor;
}

bool etiqueta_excesiva(std::string_view xml) {
    for (std::size_t inicio = xml.find('<'); inicio != std::string_view::npos;) {
        const std::size_t fin = xml.find('>', inicio);
        // An unclosed '<' is measured up to the end of the text, so a cut-off giant tag is caught
        // too.
        const std::size_t largo = (fin == std::string_view::npos ? xml.size() : fin) - inicio;
        if (largo > MAXIMO_LARGO_ETIQUETA) {
            return true;
        }
        if (fin == std::string_view::npos) {
            return false;
        }
        inicio = xml.find('<', fin);
    }
    return false;
}

std::optional<std::vector<ElementoMultistatus>> leer_multistatus(std::string_view xml) {
    // An empty list is still a value: a listing with no responses is not parsed a second time.
    if (auto elementos = leer_multistatus_rapido(xml)) {
        return elementos;
    }
    return leer_multistatus_general(xml);
}

std::optional<std::vector<ElementoMultistatus>> leer_multistatus_general(std::string_view xml) {
    if (etiqueta_excesiva(xml)) {
        return std::nullopt;
    }
    LectorXml fuente(xml);
    QXmlStreamReader& lector = *fuente;
    std::vector<ElementoMultistatus> elementos;
    std::optional<ElementoMultistatus> actual;
    bool tiene_href = false;
    // Depth counts the open elements of any namespace. With multistatus at 1 and response at 2,
    // only an href at 3 is the response's own; one nested deeper inside a property is passed over.
    int profundidad = 0;
    int profundidad_respuesta = 0;

    while (!lector.atEnd()) {
        const auto token = lector.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (++profundidad > PROFUNDIDAD_MAXIMA_MULTISTATUS) {
                return std::nullopt;
            }
            if (lector.namespaceUri() != NS_DAV) {
                continue;
            }
            const auto nombre = lector.name();
            if (!actual) {
                if (nombre == u"response") {
                    actual.emplace();
                    tiene_href = false;
                    profundidad_respuesta = profundidad;
                }
                continue;
            }
            if (nombre == u"collection") {
                actual->es_coleccion = true;
                // The end tag is still unread here, so the loop lowers the depth when it meets it.
                continue;
            }
            // The elements read below leave the reader on their end tag.
            if (nombre == u"href" && profundidad == profundidad_respuesta + 1 && !tiene_href) {
                actual->href = std::string(recortar(texto_elemento(lector)));
                // Set even for an empty href: the first direct one decides, and an empty one drops
                // the response at its end tag.
                tiene_href = true;
            } else if (nombre == u"displayname") {
                const std::string texto = texto_elemento(lector);
                // Blanks only decide whether the name counts as empty; the stored name keeps them.
                if (actual->nombre_visible.empty() && !recortar(texto).empty()) {
                    actual->nombre_visible = texto;
                }
            } else if (nombre == u"getcontentlength") {
                if (auto valor = entero_sin_signo(texto_elemento(lector))) {
                    actual->tamano = valor;
                }
            } else if (nombre == u"getlastmodified") {
                const std::string texto(recortar(texto_elemento(lector)));
                // The text is read before this test so that a repeated element is consumed as
                // well, as the depth correction below requires.
                if (actual->modificado.empty()) {
                    actual->modificado = texto;
                }
            } else if (nombre == u"getetag") {
                const std::string texto(recortar(texto_elemento(lector)));
                if (actual->etag.empty()) {
                    actual->etag = texto;
                }
            } else {
                continue;
            }
            // The text read consumed the end tag, so the loop will not see it and the depth is
            // lowered here.
            --profundidad;
        } else if (token == QXmlStreamReader::EndElement) {
            // The depth still includes the element being closed, so equality means this end tag is
            // the response's own.
            if (actual && profundidad == profundidad_respuesta) {
                if (!actual->href.empty()) {
                    elementos.push_back(std::move(*actual));
                    if (elementos.size() > MAXIMO_ELEMENTOS_MULTISTATUS) {
                        return std::nullopt;
                    }
                }
                actual.reset();
            }
            --profundidad;
        }
    }
    // Input that ends early also stops the loop, as a parser error, and the elements gathered so
    // far are discarded.
    if (lector.hasError()) {
        return std::nullopt;
    }
    return elementos;
}

DatosCuota leer_cuota(std::string_view xml) {
    DatosCuota datos;
    if (etiqueta_excesiva(xml)) {
        return datos;
    }
    LectorXml fuente(xml);
    QXmlStreamReader& lector = *fuente;
    while (!lector.atEnd() && lector.readNext() != QXmlStreamReader::Invalid) {
        if (!lector.isStartElement()) {
            continue;
        }
        const auto nombre = lector.name();
        if (nombre == u"quota-used-bytes") {
            // A value that is not a plain number leaves the earlier one in place. With "-3" as the
            // only available figure the field stays empty, and the profile gets no limit.
            if (auto valor = entero_sin_signo(texto_elemento(lector))) {
                datos.usados = valor;
            }
        } else if (nombre == u"quota-available-bytes") {
            if (auto valor = entero_sin_signo(texto_elemento(lector))) {
                datos.disponibles = valor;
            }
        } else if (nombre == u"displayname") {
            std::string texto(recortar(texto_elemento(lector)));
            if (!texto.empty()) {
                datos.nombre_visible = std::move(texto);
            }
        }
    }
    return datos;
}

// Names are inserted without escaping, so each must already be a valid XML local name.
std::string cuerpo_propfind(const std::vector<std::string_view>& propiedades) {
    std::string cuerpo = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                         "<d:propfind xmlns:d=\"DAV:\"><d:prop>";
    for (const auto propiedad : propiedades) {
        cuerpo += "<d:";
        cuerpo += propiedad;
        cuerpo += "/>";
    }
    cuerpo += "</d:prop></d:propfind>";
    return cuerpo;
}

// Built on the first call and kept for the program's life, so the returned reference stays valid.
const std::string& cuerpo_propfind_perfil() {
    static const std::string cuerpo =
        cuerpo_propfind({"quota-available-bytes", "quota-used-bytes", "displayname"});
    return cuerpo;
}

// Asks for what the listing reader extracts; resourcetype is the property that carries the
// collection mark. The href needs no request, being part of each response.
const std::string& cuerpo_propfind_listado() {
    static const std::string cuerpo = cuerpo_propfind(
        {"resourcetype", "displayname", "getcontentlength", "getlastmodified", "getetag"});
    return cuerpo;
}

} // namespace tarvelin::webdav
