#include "plataforma/red.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace tarvelin::plataforma {

namespace {

// The port of an "ADDRESS:PORT" field of /proc/net/tcp (both hexadecimal).
bool puerto_de(const std::string& campo, unsigned& puerto) {
    const auto dos_puntos = campo.rfind(':');
    if (dos_puntos == std::string::npos) {
        return false;
    }
    try {
        std::size_t usados = 0;
        const unsigned long valor = std::stoul(campo.substr(dos_puntos + 1), &usados, 16);
        if (usados != campo.size() - dos_puntos - 1 || valor > 0xffff) {
            return false;
        }
        puerto = static_cast<unsigned>(valor);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The owner of the client's end: the line whose local port is the client's and whose remote
// port is ours. -1 when no such line.
long long propietario_en(const char* tabla, unsigned puerto_servidor, unsigned puerto_cliente) {
    std::ifstream archivo(tabla);
    std::string linea;
    std::getline(archivo, linea); // column titles
    while (std::getline(archivo, linea)) {
        std::istringstream campos(linea);
        std::string numero, local, remoto, estado, colas, temporizador, reintentos;
        long long uid = -1;
        if (!(campos >> numero >> local >> remoto >> estado >> colas >> temporizador >>
              reintentos >> uid)) {
            continue;
        }
        unsigned puerto_local = 0;
        unsigned puerto_remoto = 0;
        if (puerto_de(local, puerto_local) && puerto_de(remoto, puerto_remoto) &&
            puerto_local == puerto_cliente && puerto_remoto == puerto_servidor) {
            return uid;
        }
    }
    return -1;
}

} // namespace

bool conexion_local_propia(std::uint16_t puerto_servidor, std::uint16_t puerto_cliente) {
    long long uid = propietario_en("/proc/net/tcp", puerto_servidor, puerto_cliente);
    if (uid < 0) {
        uid = propietario_en("/proc/net/tcp6", puerto_servidor, puerto_cliente);
    }
    return uid >= 0 && static_cast<unsigned long long>(uid) == ::geteuid();
}

} // namespace tarvelin::plataforma
