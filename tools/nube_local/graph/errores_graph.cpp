/*
 * Writes the JSON error answers of the Microsoft half, in two shapes: Graph's nested "error"
 * object and the token endpoint's flat one. An ErrorGraph goes straight to escribir_error, while a
 * bare status goes through escribir_error_estado, which picks the matching Graph code and then
 * uses the same writer. formato_graph and formato_identidad hand these writers out as callbacks
 * taking a response, a status and a message. Nothing is kept between calls; the ids and the time
 * are made afresh for each answer.
 */
#include "errores_graph.h"

#include <cctype>
#include <cstdio>

namespace tarvelin::nube_local::graph {

namespace {

// A GUID-shaped random text, as Graph writes its request ids.
std::string guid() {
    // Random characters that aren't hex digits are mapped onto one by their code modulo 16: 'g'
    // (103) becomes '7' and 'z' (122) becomes 'a'. The groups of 8, 4, 4, 4 and 12 below use up
    // all 32 characters.
    std::string t = minusculas(texto_aleatorio(32));
    for (auto& c : t) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            c = "0123456789abcdef"[static_cast<unsigned char>(c) % 16];
        }
    }
    return t.substr(0, 8) + "-" + t.substr(8, 4) + "-" + t.substr(12, 4) + "-" + t.substr(16, 4) +
           "-" + t.substr(20, 12);
}

// Cuts at the point, which also drops a zone letter behind the fraction: "12:34:05.678Z" becomes
// "12:34:05". A time without a point is returned as it is.
std::string hora_sin_fraccion() {
    auto t = hora_rfc3339_ahora();
    auto punto = t.find('.');
    return punto == std::string::npos ? t : t.substr(0, punto);
}

} // namespace

ErrorGraph elemento_no_encontrado() {
    return ErrorGraph(404, "itemNotFound", "The resource could not be found.");
}

ErrorGraph peticion_invalida(const std::string& mensaje) {
    return ErrorGraph(400, "invalidRequest", mensaje);
}

// Both ids are random; client-request-id doesn't echo the caller's header, as the request isn't
// available here.
void escribir_error(httplib::Response& res, const ErrorGraph& e) {
    Json interno = Json::object();
    if (!e.codigo_interno.empty()) {
        interno["code"] = e.codigo_interno;
    }
    interno["date"] = hora_sin_fraccion();
    interno["request-id"] = guid();
    interno["client-request-id"] = guid();
    Json cuerpo = {
        {"error", {{"code", e.codigo}, {"message", e.what()}, {"innerError", std::move(interno)}}}};
    res.status = e.estado;
    // HTTP requires a 401 to carry a WWW-Authenticate challenge.
    if (e.estado == 401) {
        res.set_header("WWW-Authenticate",
                       "Bearer realm=\"\", authorization_uri=\"https://login.microsoftonline.com/"
                       "common/oauth2/authorize\", client_id=\"00000003-0000-0000-c000-"
                       "000000000000\"");
    }
    // dump throws on text that isn't valid UTF-8, so messages passed in must be.
    res.set_content(cuerpo.dump(), "application/json");
}

void escribir_error_estado(httplib::Response& res, int estado, const std::string& mensaje) {
    switch (estado) {
    case 400:
        escribir_error(res, ErrorGraph(400, "invalidRequest", mensaje));
        return;
    case 401:
        // `mensaje` is ignored for 401, 404 and 429, which have fixed texts; the other statuses
        // pass it on.
        escribir_error(res, ErrorGraph(401, "InvalidAuthenticationToken",
                                       "Access token has expired or is not yet valid."));
        return;
    case 403:
        escribir_error(res, ErrorGraph(403, "accessDenied", mensaje));
        return;
    case 404:
        escribir_error(res, elemento_no_encontrado());
        return;
    case 409:
        escribir_error(res, ErrorGraph(409, "nameAlreadyExists", mensaje));
        return;
    case 416:
        escribir_error(res, ErrorGraph(416, "invalidRange", mensaje));
        return;
    case 429:
        escribir_error(res, ErrorGraph(429, "activityLimitReached",
                                       "The request has been throttled", "throttledRequest"));
        return;
    case 501:
        escribir_error(res, ErrorGraph(501, "notSupported", mensaje));
        return;
    case 503:
        escribir_error(res, ErrorGraph(503, "serviceNotAvailable", mensaje));
        return;
    case 507:
        escribir_error(res, ErrorGraph(507, "quotaLimitReached", mensaje));
        return;
    default:
        // Other statuses are kept and only the code is chosen by class: 500 gives
        // generalException, 418 gives invalidRequest.
        escribir_error(
            res,
            ErrorGraph(estado, estado >= 500 ? "generalException" : "invalidRequest", mensaje));
    }
}

FormatoError formato_graph() {
    return &escribir_error_estado;
}

void escribir_error_token(httplib::Response& res, int estado, const std::string& error,
                          const std::string& descripcion, int codigo_aadsts) {
    // 32 bytes hold the prefix for any int: the longest number has 11 characters, making 19 with
    // the text around it. The same number is repeated in error_codes, so 900144 shows up in both
    // places.
    char prefijo[32];
    std::snprintf(prefijo, sizeof prefijo, "AADSTS%d: ", codigo_aadsts);
    res.status = estado;
    // OAuth wants token endpoint answers kept out of caches, so errors are marked too.
    res.set_header("Cache-Control", "no-store, no-cache");
    res.set_header("Pragma", "no-cache");
    res.set_content(Json{{"error", error},
                         {"error_description", prefijo + descripcion},
                         {"error_codes", Json::array({codigo_aadsts})},
                         {"timestamp", hora_sin_fraccion() + "Z"},
                         {"trace_id", guid()},
                         {"correlation_id", guid()}}
                        .dump(),
                    "application/json; charset=utf-8");
}

// The status picks both the OAuth error and the number: 503 gives temporarily_unavailable with
// 50001, 401 gives invalid_client with 900144, and 400 gives invalid_request with 900144.
FormatoError formato_identidad() {
    return [](httplib::Response& res, int estado, const std::string& mensaje) {
        escribir_error_token(res, estado,
                             estado >= 500   ? "temporarily_unavailable"
                             : estado == 401 ? "invalid_client"
                                             : "invalid_request",
                             mensaje, estado >= 500 ? 50001 : 900144);
    };
}

} // namespace tarvelin::nube_local::graph
