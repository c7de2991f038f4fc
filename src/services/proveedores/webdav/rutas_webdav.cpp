/*
 * Translates between the plain, decoded relative paths that identify items and the percent-encoded
 * URLs and hrefs that travel in requests and answers. On the way out a parent id and a name are
 * joined into a relative path, which is encoded only when it is put behind the server URL. On the
 * way back an href loses its scheme and host and is decoded, whole or segment by segment. The
 * remaining helpers inspect the host part of a server URL. The functions keep no state, so threads
 * can call them freely.
 */
#include "services/proveedores/webdav/rutas_webdav.h"

#include <algorithm>

#include "services/http/cliente_http.h"

namespace tarvelin::webdav {

namespace {

// Position just after "scheme://", or npos when the text is not an absolute URL.
std::size_t fin_de_esquema(std::string_view texto) {
    const auto separador = texto.find("://");
    if (separador == std::string_view::npos || separador == 0) {
        return std::string_view::npos;
    }
    for (std::size_t i = 0; i < separador; ++i) {
        const char c = texto[i];
        const bool valido = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                            (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
        if (!valido) {
            return std::string_view::npos;
        }
    }
    return separador + 3;
}

} // namespace

std::string sin_barras_finales(std::string_view texto) {
    while (!texto.empty() && texto.back() == '/') {
        texto.remove_suffix(1);
    }
    return std::string(texto);
}

std::string sin_barras_iniciales(std::string_view texto) {
    while (!texto.empty() && texto.front() == '/') {
        texto.remove_prefix(1);
    }
    return std::string(texto);
}

std::string ruta_relativa_padre(std::string_view id_padre) {
    if (id_padre == "root") {
        return {};
    }
    return sin_barras_finales(sin_barras_iniciales(id_padre));
}

std::string unir_ruta(std::string_view padre, std::string_view nombre) {
    std::string ruta(padre);
    ruta += '/';
    ruta += nombre;
    // With an empty parent the joined text is "/name"; dropping the leading slash keeps top-level
    // paths relative.
    return sin_barras_iniciales(ruta);
}

// Expects decoded text: an already encoded "%20" would have its percent sign encoded again.
// Slashes are copied as separators, so "a b/c" becomes "a%20b/c".
std::string codificar_ruta(std::string_view relativa) {
    std::string salida;
    salida.reserve(relativa.size() * 3);
    std::size_t inicio = 0;
    while (true) {
        const auto barra = relativa.find('/', inicio);
        // For the last segment `barra` is npos and the huge count is clamped by substr to the rest
        // of the text.
        salida += http::codificar_componente(relativa.substr(inicio, barra - inicio));
        if (barra == std::string_view::npos) {
            break;
        }
        salida += '/';
        inicio = barra + 1;
    }
    return salida;
}

std::string url_elemento(std::string_view url_servidor, std::string_view relativa) {
    std::string url(url_servidor);
    url += '/';
    url += codificar_ruta(relativa);
    return url;
}

std::string url_coleccion(std::string_view url_servidor, std::string_view relativa) {
    // Stripping first gives exactly one final slash, also for an empty path, where the element URL
    // already ends in one.
    return sin_barras_finales(url_elemento(url_servidor, relativa)) + "/";
}

std::string ruta_decodificada(std::string_view href_o_url) {
    if (const auto inicio = fin_de_esquema(href_o_url); inicio != std::string_view::npos) {
        const auto barra = href_o_url.find('/', inicio);
        href_o_url =
            barra == std::string_view::npos ? std::string_view("/") : href_o_url.substr(barra);
    }
    // After decoding, an encoded "%2F" looks like a separator; `segmentos_href` keeps the two
    // apart.
    return http::decodificar_componente(href_o_url);
}

std::vector<std::string> segmentos_href(std::string_view href_o_url) {
    if (const auto inicio = fin_de_esquema(href_o_url); inicio != std::string_view::npos) {
        const auto barra = href_o_url.find('/', inicio);
        href_o_url =
            barra == std::string_view::npos ? std::string_view() : href_o_url.substr(barra);
    }
    std::vector<std::string> segmentos;
    std::size_t inicio = 0;
    while (inicio <= href_o_url.size()) {
        auto barra = href_o_url.find('/', inicio);
        if (barra == std::string_view::npos) {
            barra = href_o_url.size();
        }
        if (barra > inicio) {
            // Splitting comes before decoding, so "a%2Fb" remains one segment. Empty segments from
            // doubled or outer slashes are dropped.
            segmentos.push_back(
                http::decodificar_componente(href_o_url.substr(inicio, barra - inicio)));
        }
        inicio = barra + 1;
    }
    return segmentos;
}

std::string ultimo_segmento(std::string_view ruta) {
    const std::string limpia = sin_barras_finales(ruta);
    const auto barra = limpia.rfind('/');
    return barra == std::string::npos ? limpia : limpia.substr(barra + 1);
}

bool url_con_credenciales(std::string_view url) {
    const auto inicio = fin_de_esquema(url);
    std::string_view resto = inicio == std::string_view::npos ? url : url.substr(inicio);
    // Cutting at the path, query or fragment first keeps an "@" in a file name from counting as
    // credentials.
    resto = resto.substr(0, resto.find_first_of("/?#"));
    return resto.find('@') != std::string_view::npos;
}

bool url_http_remota(std::string_view url) {
    std::string esquema(url.substr(0, std::min(url.size(), std::size_t{7})));
    for (char& c : esquema) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    if (esquema != "http://") {
        return false;
    }
    std::string anfitrion = anfitrion_de_url(url);
    if (!anfitrion.empty() && anfitrion.front() == '[') {
        // Bracketed IPv6 hosts are settled before the port is cut at the first colon, which would
        // split the address itself.
        return anfitrion.rfind("[::1]", 0) != 0;
    }
    anfitrion = anfitrion.substr(0, anfitrion.find(':'));
    for (char& c : anfitrion) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    if (anfitrion == "localhost") {
        return false;
    }
    // 127.0.0.0/8, written as four decimal parts.
    if (anfitrion.rfind("127.", 0) == 0 &&
        std::count(anfitrion.begin(), anfitrion.end(), '.') == 3 &&
        anfitrion.find_first_not_of("0123456789.") == std::string::npos) {
        // The digits-and-dots test matters: "127.0.0.example" has the prefix and three dots but is
        // a name, so it counts as remote.
        return false;
    }
    return true;
}

std::string anfitrion_de_url(std::string_view url) {
    const auto inicio = fin_de_esquema(url);
    std::string_view resto = inicio == std::string_view::npos ? url : url.substr(inicio);
    resto = resto.substr(0, resto.find_first_of("/?#"));
    if (const auto arroba = resto.rfind('@'); arroba != std::string_view::npos) {
        resto.remove_prefix(arroba + 1);
    }
    return std::string(resto);
}

} // namespace tarvelin::webdav
