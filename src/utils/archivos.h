// Small file helpers shared by every part that reads or rewrites files of the data folder.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarvelin {

// True when the file exists and cannot be opened for reading and appending (another program
// holds it without write sharing, or it is read-only). Writes nothing.
bool archivo_esta_bloqueado(const std::filesystem::path& ruta);

// Whole content of a file; no result when it is missing or unreadable.
std::optional<std::string> leer_archivo(const std::filesystem::path& ruta);

// Who may read a file the program writes.
enum class PermisosArchivo {
    normales,        // the process's defaults
    solo_propietario // credentials: the owner only, from the moment the file exists
};

// Writes `contenido` to the target name plus ".tmp" beside it, then renames it over the target.
// On failure the temporary file is removed, the target is left as it was, and false returned.
bool escribir_archivo_atomico(const std::filesystem::path& destino, std::string_view contenido,
                              PermisosArchivo permisos = PermisosArchivo::normales);

// Receives one piece of a file being written; false once writing failed.
using EscritorPartes = std::function<bool(std::string_view)>;

// `escribir_archivo_atomico` for a content made piece by piece, so that it is never whole in
// memory: `producir` hands every piece to the writer it is given and returns false when it
// could not make them all. The target changes only when every piece was written.
bool escribir_archivo_atomico_por_partes(const std::filesystem::path& destino,
                                         const std::function<bool(const EscritorPartes&)>& producir,
                                         PermisosArchivo permisos = PermisosArchivo::normales);

// Why a file cannot be uploaded, found without reading it and without blocking (a FIFO is never
// opened): "ya no existe", "no es un archivo normal", "permiso denegado" or the system's text.
// None when it can be opened for reading. These are local faults that no retry mends.
std::optional<std::string> motivo_archivo_no_legible(const std::filesystem::path& ruta);

// Modification time as the engine and the cache compare it (seconds + nanoseconds * 1e-9);
// no result when the path cannot be read.
std::optional<double> tiempo_modificacion(const std::filesystem::path& ruta);

// The data folder's file of that name. When only the older product's data folder holds one, it
// is copied over first (never over an existing file); failures leave the path as it is.
std::filesystem::path ruta_en_datos_adoptada(std::string_view nombre_archivo);

} // namespace tarvelin
