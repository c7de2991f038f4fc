/*
 * Resolves the Graph and login addresses, tells whether a URL shares an origin with a base, and
 * sends requests under retry rules fitted to how safely each may be repeated. The caller's policy
 * is copied and adjusted for each request, so it is never changed itself.
 */
#include "services/proveedores/onedrive/peticiones_onedrive.h"

#include "services/oauth/endpoints.h"

namespace tarvelin::onedrive {

namespace {

std::string sin_barra_final(std::string url) {
    // The paths appended later begin with "/", so a slash left here would be doubled.
    while (!url.empty() && url.back() == '/') {
        url.pop_back();
    }
    return url;
}

// "scheme://host[:port]" in lower case; empty when `url` has no authority.
std::string origen(std::string_view url) {
    const auto esquema = url.find("://");
    if (esquema == std::string_view::npos) {
        return {};
    }
    const auto fin = url.find_first_of("/?#", esquema + 3);
    std::string texto(url.substr(0, fin));
    for (auto& c : texto) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return texto;
}

bool es_5xx_reintentable(long estado) {
    return estado == 500 || estado == 502 || estado == 504;
}

} // namespace

std::string url_graph() {
    return sin_barra_final(url_servicio(VARIABLE_URL_GRAPH, URL_GRAPH_PREDETERMINADA));
}

std::string url_login() {
    return sin_barra_final(url_servicio(VARIABLE_URL_MS_LOGIN, URL_MS_LOGIN_PREDETERMINADA)) +
           RUTA_OAUTH_COMUN;
}

std::string url_autorizacion_ms() {
    return url_login() + "/authorize";
}

std::string url_token_ms() {
    return url_login() + "/token";
}

bool mismo_origen(std::string_view url, std::string_view base) {
    const auto a = origen(url);
    // Two addresses without "://" both give an empty origin, and without the first test they would
    // count as equal.
    return !a.empty() && a == origen(base);
}

http::Respuesta enviar(const http::Peticion& peticion, Repeticion repeticion,
                       const http::PoliticaReintentos& politica) {
    http::PoliticaReintentos reglas = politica;
    const bool idempotente = repeticion == Repeticion::idempotente;
    // This can only switch transport retries off: a policy that already refuses them keeps
    // refusing, even for an idempotent request.
    reglas.reintentar_errores_transporte = reglas.reintentar_errores_transporte && idempotente;
    // For a request that may safely go twice, Graph's other passing server failures are worth
    // the same patience as 429 and 503.
    if (idempotente && !reglas.estado_reintentable) {
        reglas.estado_reintentable = [](long estado) {
            return http::es_estado_reintentable_http(estado) || es_5xx_reintentable(estado);
        };
    }
    return http::ejecutar_con_reintentos(
        [&] { return http::cliente_del_hilo().ejecutar(peticion); }, reglas);
}

std::chrono::milliseconds limite_para(std::chrono::seconds base, std::int64_t bytes) {
    // Bytes divided by 16 are taken as milliseconds, so a 3276800-byte piece adds 204800 ms, about
    // 205 s, to `base`.
    return std::chrono::duration_cast<std::chrono::milliseconds>(base) +
           std::chrono::milliseconds(bytes > 0 ? bytes / 16 : 0);
}

} // namespace tarvelin::onedrive
