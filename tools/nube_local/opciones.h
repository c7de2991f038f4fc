// Command line of nube-local.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>

namespace tarvelin::nube_local {

struct Opciones {
    int puerto = 0;                      // 0: a free port
    std::string direccion = "127.0.0.1"; // the cloud APIs' address (WebDAV stays on loopback)
    std::string archivo_puerto;          // receives the port once listening
    std::string estado;                  // state folder; empty: memory and a temporary folder
    std::chrono::seconds vida_token{3600};
    std::map<std::string, std::string> clientes_google; // id → secret
    std::optional<long> pid_padre;                      // stop when this process is gone
    std::optional<std::string> usuario_webdav, contrasena_webdav;
    bool sync_collection_webdav = true;
};

// Throws std::invalid_argument with a message for the user.
Opciones leer_opciones(int argc, char** argv);
extern const char* const kAyuda;

} // namespace tarvelin::nube_local
