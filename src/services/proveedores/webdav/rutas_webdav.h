// Item paths and URLs of the WebDAV provider. An item's identity is its path below the server
// URL without a leading "/" ("Proyectos/informe.pdf"); "root", "" and "/" name the server root.
// Paths hold plain names; every segment is percent-encoded only when it goes into a URL, and
// hrefs from the server are decoded before they are compared or shown.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvelin::webdav {

std::string sin_barras_finales(std::string_view texto);
std::string sin_barras_iniciales(std::string_view texto);

// The relative path of a parent id: "" for the root forms, otherwise the id without leading
// or trailing "/".
std::string ruta_relativa_padre(std::string_view id_padre);

// `padre` + "/" + `nombre`, without a leading "/".
std::string unir_ruta(std::string_view padre, std::string_view nombre);

// Every segment between "/" characters percent-encoded as a URL path segment (RFC 3986).
std::string codificar_ruta(std::string_view relativa);

// `url_servidor` + "/" + the encoded path. The server URL carries no trailing "/".
std::string url_elemento(std::string_view url_servidor, std::string_view relativa);

// As above, with trailing "/" removed and exactly one appended: collections are addressed
// with it (some servers answer 409 or 301 without it).
std::string url_coleccion(std::string_view url_servidor, std::string_view relativa);

// The percent-decoded path of an href or URL: an absolute URL loses its scheme and authority,
// an absolute path is taken as it is. Query and fragment characters are kept as part of the
// path: servers do not always encode them in names.
std::string ruta_decodificada(std::string_view href_o_url);

// The segments of the path of an href or URL as the server wrote them, each percent-decoded on
// its own: an encoded "/" ("a%2Fb.txt") stays inside its segment instead of splitting it, so the
// caller sees the name the server listed. Empty segments are dropped.
std::vector<std::string> segmentos_href(std::string_view href_o_url);

// The last segment of a decoded path, trailing "/" ignored.
std::string ultimo_segmento(std::string_view ruta);

// The host, with its port, of a URL; any user information before "@" is left out.
std::string anfitrion_de_url(std::string_view url);

// True when the URL carries a user or password before its host ("https://ana:clave@host/"):
// credentials belong in their own fields, and such an address must never be shown or logged.
bool url_con_credenciales(std::string_view url);

// True for a plain http:// URL whose host is not a loopback name or address: Basic
// authentication would send the password readable on the network.
bool url_http_remota(std::string_view url);

} // namespace tarvelin::webdav
