// Reading WebDAV PROPFIND answers (207 Multi-Status, RFC 4918) and writing PROPFIND bodies.
// Elements are matched by namespace URI and local name, never by prefix: servers use "d:",
// "D:", "lp1:" or a default namespace for the same thing.
#pragma once

#include "utils/pagina_listado.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelin::webdav {

// One DAV:response of a listing, as the server wrote it.
struct ElementoMultistatus {
    std::string href;                   // text of the direct DAV:href child, still encoded
    bool es_coleccion = false;          // a DAV:collection anywhere inside
    std::string nombre_visible;         // first non-empty DAV:displayname; "" when none
    std::optional<std::int64_t> tamano; // DAV:getcontentlength when it holds a whole number
    std::string modificado;             // DAV:getlastmodified text; "" when none
    std::string etag;                   // DAV:getetag as sent (quotes kept); "" when none
};

// Bounds of a listing answer, the same for both readers so that they agree: more responses
// than a listing page of any cloud may hold (utils/pagina_listado.h), or elements nested deeper
// than any multistatus is, and the answer is refused while it is read, in bounded memory.
inline constexpr std::size_t MAXIMO_ELEMENTOS_MULTISTATUS = MAXIMO_ENTRADAS_PAGINA;
inline constexpr int PROFUNDIDAD_MAXIMA_MULTISTATUS = 256;
// The general XML reader takes a whole tag in before it reports it: one tag of millions of
// namespace declarations or attributes would cost hundreds of MiB before any bound is seen. A
// tag, comment or processing instruction of a listing is a few hundred bytes.
inline constexpr std::size_t MAXIMO_LARGO_ETIQUETA = 65536;

// True when some '<' is followed by more than MAXIMO_LARGO_ETIQUETA bytes before the next '>'
// (a '>' inside an attribute value only shortens the run, so no shorter tag is caught).
bool etiqueta_excesiva(std::string_view xml);

// The DAV:response elements in document order, those without an href left out. None when the
// answer is not well-formed XML: a cut-off listing must not pass for a complete one. None as
// well beyond the bounds above.
std::optional<std::vector<ElementoMultistatus>> leer_multistatus(std::string_view xml);
// The same through the general XML reader alone; `leer_multistatus` gives it what the quick
// reader does not take.
std::optional<std::vector<ElementoMultistatus>> leer_multistatus_general(std::string_view xml);

// Quota and name of a Depth 0 answer. Every element of the document is visited in order by
// local name (any namespace); values read before a malformed part are kept.
struct DatosCuota {
    std::optional<std::int64_t> usados;      // last "quota-used-bytes" made of digits alone
    std::optional<std::int64_t> disponibles; // last "quota-available-bytes" made of digits alone
    std::string nombre_visible;              // last non-empty "displayname"
};
DatosCuota leer_cuota(std::string_view xml);

// The value of a text made of decimal digits alone (surrounding blanks allowed). None for
// anything else, negative values included (servers use them for "unknown" or "unlimited"), and
// for values too large for 64 bits.
std::optional<std::int64_t> entero_sin_signo(std::string_view texto);

// A PROPFIND body (UTF-8, XML declaration) asking for the given DAV: properties in that order.
std::string cuerpo_propfind(const std::vector<std::string_view>& propiedades);

// The bodies the provider sends.
const std::string& cuerpo_propfind_perfil();
const std::string& cuerpo_propfind_listado();

} // namespace tarvelin::webdav
