// Reading one folder's entries in a single pass, with each file's size and modification time
// when asked: the engine's walk over 100,000 files costs what the system calls cost, no more.
#pragma once

#include "plataforma/sistema.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tarvelin::plataforma {

struct EntradaDirectorio {
    std::string nombre;         // UTF-8
    bool es_directorio = false; // after following a symbolic link
    bool es_enlace = false;     // the entry itself is a symbolic link
    // Size and time of non-folders when requested; none when they could not be read.
    std::optional<EstadoArchivo> estado;
};

// The entries of a folder (without "." and ".."), in the system's order. No result when the
// folder cannot be opened or read.
std::optional<std::vector<EntradaDirectorio>> listar_directorio(const std::filesystem::path& ruta,
                                                                bool con_estado);

#ifndef _WIN32
namespace detalle {
// One entry of the open folder `fd_carpeta`, given the type the file system reported for it
// (a DT_* value, DT_UNKNOWN when it reports none). Apart so the tests can give any type.
EntradaDirectorio leer_entrada(int fd_carpeta, const char* nombre, unsigned char tipo,
                               bool con_estado);
} // namespace detalle
#endif

} // namespace tarvelin::plataforma
