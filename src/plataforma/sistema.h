// Small operating-system facts the rest of the program needs: where per-user data lives, where
// the executable is, and a file's size and modification time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace tarvelin::plataforma {

// Base folder under which the data folder and the older product folders live.
// Windows: %LOCALAPPDATA%, else the home folder. Linux: $LOCALAPPDATA when set, else
// $XDG_DATA_HOME, else ~/.local/share.
std::filesystem::path directorio_base_datos();

// Full path of the running executable; empty when it cannot be found.
std::filesystem::path ruta_ejecutable();

struct EstadoArchivo {
    std::int64_t tamano = 0;
    // Seconds since the epoch as seconds + nanoseconds * 1e-9. Computed only here so that the
    // cache and the engine compare the same double bit for bit.
    double mtime = 0.0;
    bool es_directorio = false;
};

// Follows symbolic links. No result when the path does not exist or cannot be read.
std::optional<EstadoArchivo> estado_archivo(const std::filesystem::path& ruta);

} // namespace tarvelin::plataforma
