// The /_control/ routes every test uses whatever the cloud: faults, delays, the request log,
// reset and shutdown. No authentication: the server listens on the loopback interface only.
#pragma once

#include <functional>

#include "control.h"
#include "servidor.h"

namespace tarvelin::nube_local {

// Control answers are JSON; a malformed control request gets 400 {"error": "..."}.
void formato_control(httplib::Response& res, int estado, const std::string& mensaje);
// Wraps a control handler so that any exception becomes a 400 with its message.
Manejador manejador_control(std::function<void(Peticion&, httplib::Response&)> h);
// The body as a JSON value (object or array); throws std::invalid_argument otherwise.
Json leer_json_control(Peticion& p);
void responder_control(httplib::Response& res, const Json& cuerpo);

void registrar_rutas_control(Servidor& servidor, Control& control);

} // namespace tarvelin::nube_local
