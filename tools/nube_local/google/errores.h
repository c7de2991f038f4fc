// Google's JSON error shape, shared by the Drive routes and by faults injected on them.
#pragma once

#include <stdexcept>
#include <string>

#include <httplib.h>

#include "../servidor.h"

namespace tarvelin::nube_local::google {

// Thrown inside Drive handlers; the route wrapper turns it into the error answer.
struct ErrorDrive : std::runtime_error {
    ErrorDrive(int estado, std::string razon, const std::string& mensaje,
               std::string ubicacion = "", std::string tipo_ubicacion = "parameter",
               std::string dominio = "global")
        : std::runtime_error(mensaje), estado(estado), razon(std::move(razon)),
          ubicacion(std::move(ubicacion)), tipo_ubicacion(std::move(tipo_ubicacion)),
          dominio(std::move(dominio)) {}

    int estado;
    std::string razon;
    std::string ubicacion;
    std::string tipo_ubicacion;
    std::string dominio;
};

ErrorDrive no_encontrado(const std::string& id);
ErrorDrive valor_invalido(const std::string& parametro, const std::string& mensaje = "");

void escribir_error(httplib::Response& res, const ErrorDrive& e);
// For faults and unknown paths: the reason and domain Drive uses for that status.
void escribir_error_estado(httplib::Response& res, int estado, const std::string& mensaje);
FormatoError formato_drive();

} // namespace tarvelin::nube_local::google
