/*
 * Turns Drive failures into HTTP answers with Google's JSON error body. Handlers can throw an
 * ErrorDrive, built directly or through the two factories here, and escribir_error serialises it.
 * Code that has only a status number goes through escribir_error_estado, which picks a reason and
 * domain and then uses the same writer, so both paths give the same body shape.
 */
#include "errores.h"

namespace tarvelin::nube_local::google {

namespace {

// Statuses without a case fall back by range: 500 gives INTERNAL, while 412 gives
// FAILED_PRECONDITION.
std::string estado_rpc(int estado) {
    switch (estado) {
    case 400:
        return "INVALID_ARGUMENT";
    case 401:
        return "UNAUTHENTICATED";
    case 403:
        return "PERMISSION_DENIED";
    case 404:
        return "NOT_FOUND";
    case 409:
        return "ABORTED";
    case 429:
        return "RESOURCE_EXHAUSTED";
    case 501:
        return "NOT_IMPLEMENTED";
    case 503:
        return "UNAVAILABLE";
    case 504:
        return "DEADLINE_EXCEEDED";
    default:
        return estado >= 500 ? "INTERNAL" : "FAILED_PRECONDITION";
    }
}

} // namespace

ErrorDrive no_encontrado(const std::string& id) {
    return ErrorDrive(404, "notFound", "File not found: " + id + ".", "fileId");
}

ErrorDrive valor_invalido(const std::string& parametro, const std::string& mensaje) {
    return ErrorDrive(400, "invalid", mensaje.empty() ? "Invalid Value" : mensaje, parametro);
}

void escribir_error(httplib::Response& res, const ErrorDrive& e) {
    Json detalle = {{"domain", e.dominio}, {"reason", e.razon}, {"message", e.what()}};
    // The location type defaults to "parameter" even for errors without a location, so both fields
    // depend on the location being set.
    if (!e.ubicacion.empty()) {
        detalle["locationType"] = e.tipo_ubicacion;
        detalle["location"] = e.ubicacion;
    }
    Json cuerpo = {{"error",
                    {{"code", e.estado},
                     {"message", e.what()},
                     {"errors", Json::array({detalle})},
                     {"status", estado_rpc(e.estado)}}}};
    res.status = e.estado;
    // HTTP requires a 401 answer to carry a challenge, so it is added here for both thrown and
    // status-based errors.
    if (e.estado == 401) {
        res.set_header("WWW-Authenticate",
                       "Bearer realm=\"https://accounts.google.com/\", error=\"invalid_token\"");
    }
    res.set_content(cuerpo.dump(2), "application/json; charset=UTF-8");
}

void escribir_error_estado(httplib::Response& res, int estado, const std::string& mensaje) {
    switch (estado) {
    case 401:
        escribir_error(res, ErrorDrive(401, "authError", mensaje, "Authorization", "header"));
        return;
    case 403:
        // The two empty strings are the location and its type; they are spelled out only to reach
        // the domain argument after them.
        escribir_error(res,
                       ErrorDrive(403, "userRateLimitExceeded", mensaje, "", "", "usageLimits"));
        return;
    case 404:
        escribir_error(res, ErrorDrive(404, "notFound", mensaje));
        return;
    case 429:
        escribir_error(res, ErrorDrive(429, "rateLimitExceeded", mensaje, "", "", "usageLimits"));
        return;
    default:
        escribir_error(res,
                       ErrorDrive(estado, estado >= 500 ? "backendError" : "badRequest", mensaje));
    }
}

FormatoError formato_drive() {
    return &escribir_error_estado;
}

} // namespace tarvelin::nube_local::google
