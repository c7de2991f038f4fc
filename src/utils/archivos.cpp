/*
 * Probes, reads and replaces files on disk; failures come back as false, no result or a short
 * reason. Both writers take the same path: the content goes to the destination's name plus ".tmp",
 * and only a complete temporary file is renamed over the destination, while a failed one is
 * removed. Two writes to one destination share that temporary name, so they must not overlap. The
 * remaining functions look at one path and report its state, except the last, which may copy an
 * older data file into place.
 */
#include "utils/archivos.h"

#include "plataforma/sistema.h"
#include "utils/rutas_utf8.h"

#include <fstream>

namespace tarvelin {

bool archivo_esta_bloqueado(const std::filesystem::path& ruta) {
    std::error_code ec;
    if (!std::filesystem::exists(ruta, ec)) {
        return false;
    }
    // Append mode would create a missing file, which is why existence is tested first. It also
    // opens without truncating, so the probe leaves the content as it was.
    std::fstream prueba(ruta, std::ios::in | std::ios::out | std::ios::app | std::ios::binary);
    return !prueba.is_open();
}

std::optional<std::string> leer_archivo(const std::filesystem::path& ruta) {
    std::error_code ec;
    if (std::filesystem::is_directory(ruta, ec)) {
        return std::nullopt;
    }
    // libstdc++ reports some read errors by throwing from the stream buffer.
    try {
        std::ifstream entrada(ruta, std::ios::binary);
        if (!entrada) {
            return std::nullopt;
        }
        std::string contenido;
        // Read straight into a string of the file's size: growing it block by block would copy
        // a large file (a cache of 100,000 entries is 19 MB) several times over.
        const auto tamano = std::filesystem::file_size(ruta, ec);
        if (!ec && tamano > 0) {
            contenido.resize(static_cast<std::size_t>(tamano));
            entrada.read(contenido.data(), static_cast<std::streamsize>(tamano));
            contenido.resize(static_cast<std::size_t>(entrada.gcount()));
            if (entrada.bad()) {
                return std::nullopt;
            }
            // A file that shrank since its size was taken ends the read early and sets the end and
            // fail bits. Clearing them lets the loop below read on, which also picks up bytes
            // added meanwhile; badbit is kept.
            entrada.clear(entrada.rdstate() & std::ios::badbit);
        }
        char bloque[65536];
        // The last block is normally short and makes read fail, yet gcount tells how many bytes
        // arrived. With 70000 bytes left, two passes append 65536 and 4464, and the third gets 0
        // and stops.
        while (entrada.read(bloque, sizeof bloque) || entrada.gcount() > 0) {
            contenido.append(bloque, static_cast<std::size_t>(entrada.gcount()));
        }
        if (entrada.bad()) {
            return std::nullopt;
        }
        return contenido;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool escribir_archivo_atomico(const std::filesystem::path& destino, std::string_view contenido,
                              PermisosArchivo permisos) {
    std::filesystem::path temporal = destino;
    temporal += ".tmp";
    std::error_code ec;
    if (!plataforma::escribir_archivo(temporal, contenido,
                                      permisos == PermisosArchivo::solo_propietario)) {
        std::filesystem::remove(temporal, ec);
        return false;
    }
    if (!plataforma::reemplazar_archivo(temporal, destino)) {
        std::error_code ignorado;
        std::filesystem::remove(temporal, ignorado);
        return false;
    }
    return true;
}

bool escribir_archivo_atomico_por_partes(const std::filesystem::path& destino,
                                         const std::function<bool(const EscritorPartes&)>& producir,
                                         PermisosArchivo permisos) {
    std::filesystem::path temporal = destino;
    temporal += ".tmp";
    bool ok = false;
    {
        plataforma::ArchivoPorPartes archivo(temporal,
                                             permisos == PermisosArchivo::solo_propietario);
        const EscritorPartes escribir = [&archivo](std::string_view parte) {
            return archivo.escribir(parte);
        };
        const bool completo = producir(escribir);
        // terminar stands first so that it runs even when producir gave up; with the operands
        // swapped, && would skip it. The block then ends the life of `archivo` before its file is
        // renamed or removed.
        ok = archivo.terminar() && completo;
    }
    if (!ok || !plataforma::reemplazar_archivo(temporal, destino)) {
        std::error_code ignorado;
        std::filesystem::remove(temporal, ignorado);
        return false;
    }
    return true;
}

std::optional<std::string> motivo_archivo_no_legible(const std::filesystem::path& ruta) {
    std::error_code ec;
    const auto estado = std::filesystem::status(ruta, ec);
    if (ec == std::errc::no_such_file_or_directory || (!ec && !std::filesystem::exists(estado))) {
        return std::string("ya no existe");
    }
    if (ec == std::errc::permission_denied) {
        return std::string("permiso denegado");
    }
    if (ec) {
        return ec.message();
    }
    if (!std::filesystem::is_regular_file(estado)) {
        return std::string("no es un archivo normal");
    }
    std::ifstream prueba(ruta, std::ios::binary);
    if (!prueba.is_open()) {
        return std::string("permiso denegado");
    }
    return std::nullopt;
}

std::optional<double> tiempo_modificacion(const std::filesystem::path& ruta) {
    auto estado = plataforma::estado_archivo(ruta);
    if (!estado) {
        return std::nullopt;
    }
    return estado->mtime;
}

std::filesystem::path ruta_en_datos_adoptada(std::string_view nombre_archivo) {
    namespace fs = std::filesystem;
    const fs::path base = plataforma::directorio_base_datos();
    fs::path ruta = base / "Tarvelin Enterprise" / ruta_utf8(nombre_archivo);
    const fs::path legado = base / "Sorvane Enterprise" / ruta_utf8(nombre_archivo);
    std::error_code ec;
    // The older file counts only while the new one does not exist; later changes to it are not
    // picked up. skip_existing covers a file that appears between this test and the copy.
    if (!fs::exists(ruta, ec) && fs::exists(legado, ec)) {
        fs::create_directories(ruta.parent_path(), ec);
        fs::copy_file(legado, ruta, fs::copy_options::skip_existing, ec);
    }
    return ruta;
}

} // namespace tarvelin
