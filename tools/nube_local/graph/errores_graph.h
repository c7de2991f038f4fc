// Microsoft Graph's JSON error shape, shared by the Graph routes, the upload URLs and the faults
// injected on them: {"error": {"code", "message", "innerError": {"date", "request-id",
// "client-request-id"}}}.
#pragma once

#include <stdexcept>
#include <string>

#include <httplib.h>

#include "../servidor.h"

namespace tarvelin::nube_local::graph {

// Thrown inside Graph handlers; the route wrapper turns it into the error answer.
struct ErrorGraph : std::runtime_error {
    ErrorGraph(int estado, std::string codigo, const std::string& mensaje,
               std::string codigo_interno = "")
        : std::runtime_error(mensaje), estado(estado), codigo(std::move(codigo)),
          codigo_interno(std::move(codigo_interno)) {}

    int estado;
    std::string codigo;
    std::string codigo_interno; // innerError.code, when Graph gives one
};

ErrorGraph elemento_no_encontrado();
ErrorGraph peticion_invalida(const std::string& mensaje);

void escribir_error(httplib::Response& res, const ErrorGraph& e);
// For faults: the code Graph uses for that status (429 activityLimitReached with the inner code
// throttledRequest, 503 serviceNotAvailable, ...).
void escribir_error_estado(httplib::Response& res, int estado, const std::string& mensaje);
FormatoError formato_graph();

// The identity platform's token-endpoint error shape: {"error", "error_description",
// "error_codes", "timestamp", "trace_id", "correlation_id"}.
void escribir_error_token(httplib::Response& res, int estado, const std::string& error,
                          const std::string& descripcion, int codigo_aadsts);
FormatoError formato_identidad();

} // namespace tarvelin::nube_local::graph
