// Dropbox's error answers: 409 with the route's error union as JSON
// ({"error_summary": "path/conflict/folder/..", "error": {".tag": "path", ...}}), 400 as plain
// text naming the API function, 401 with the token's error, 429 with a reason and retry_after.
#pragma once

#include <stdexcept>
#include <string>

#include <httplib.h>

#include "../servidor.h"
#include "../util.h"

namespace tarvelin::nube_local::dropbox {

// Thrown inside handlers; the route wrapper turns it into the answer.
struct ErrorDropbox : std::runtime_error {
    ErrorDropbox(int estado, Json error, std::string texto)
        : std::runtime_error(texto), estado(estado), error(std::move(error)) {}

    int estado;
    Json error; // the union value for JSON answers; null for plain-text answers
};

// 409 with this error union value; the summary is its chain of tags ("path/not_found/..").
ErrorDropbox error_ruta(Json error);
// 400 in plain text: Error in call to API function "<funcion>": <mensaje>
ErrorDropbox error_peticion(const std::string& funcion, const std::string& mensaje);
// 401 with {".tag": <etiqueta>} ("invalid_access_token", "expired_access_token").
ErrorDropbox error_token(const std::string& etiqueta);

// "path/conflict/folder/.." for {".tag": "path", "path": {".tag": "conflict", ...}}; a member
// without a tag of its own is followed through its "reason" (upload errors).
std::string resumen_error(const Json& error);

void escribir_error(httplib::Response& res, const ErrorDropbox& e);
// For injected faults and unknown API functions: the shape Dropbox uses for that status.
FormatoError formato_dropbox();

// Lower-case UTF-8: ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic capitals, which is
// what paths need to compare without regard to case.
std::string minusculas_utf8(std::string_view texto);
// The key under which Dropbox finds a path: its full case folding, so that "Readme.txt",
// "README.TXT" and "Straße"/"STRASSE" each name one item.
std::string clave_utf8(std::string_view texto);

// True when every byte is printable ASCII (the Dropbox-API-Arg header must be).
bool es_ascii(std::string_view texto);

} // namespace tarvelin::nube_local::dropbox
