// Shared by the fuzz targets: the input as text, and a scratch file for readers that take a path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <unistd.h>

namespace tarvelin::fuzz {

inline std::string_view texto(const std::uint8_t* datos, std::size_t tamano) {
    return {reinterpret_cast<const char*>(datos), tamano};
}

// A file of this process, rewritten for every input. In memory when the system offers a memory
// file system: the readers' saves flush to disk, which would cost far more than the reading.
inline std::filesystem::path archivo_temporal(std::string_view nombre, std::string_view contenido) {
    // Removed when the process ends.
    struct Carpeta {
        std::filesystem::path ruta;
        Carpeta() {
            std::error_code ec;
            const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                                   ? std::filesystem::path("/dev/shm")
                                                   : std::filesystem::temp_directory_path();
            ruta = base / ("tarvelin-fuzz-" + std::to_string(::getpid()));
            std::filesystem::create_directories(ruta);
        }
        ~Carpeta() {
            std::error_code ec;
            std::filesystem::remove_all(ruta, ec);
        }
    };
    static const Carpeta carpeta;
    const auto ruta = carpeta.ruta / std::string(nombre);
    std::ofstream salida(ruta, std::ios::binary | std::ios::trunc);
    salida.write(contenido.data(), static_cast<std::streamsize>(contenido.size()));
    return ruta;
}

} // namespace tarvelin::fuzz
