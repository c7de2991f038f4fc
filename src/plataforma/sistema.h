// Small operating-system facts the rest of the program needs: where per-user data lives, where
// the executable is, and a file's size and modification time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarvelin::plataforma {

// Base folder under which the data folder and the older product folders live.
// Windows: %LOCALAPPDATA%, else the home folder. Linux: $LOCALAPPDATA when set, else
// $XDG_DATA_HOME, else ~/.local/share.
std::filesystem::path directorio_base_datos();

// The system's name as console lines show it: "Windows" or "Linux".
std::string nombre_sistema();

// The user's home folder (Linux $HOME, Windows %USERPROFILE%); empty when unknown.
std::filesystem::path carpeta_personal();

// Full path of the running executable; empty when it cannot be found.
std::filesystem::path ruta_ejecutable();

struct EstadoArchivo {
    std::int64_t tamano = 0;
    // Seconds since the epoch as seconds + nanoseconds * 1e-9. Computed only here so that the
    // cache and the engine compare the same double bit for bit.
    double mtime = 0.0;
    bool es_directorio = false;
    // Neither a folder nor a regular file: a FIFO, a socket or a device, which must never be
    // opened for reading (a FIFO blocks until someone writes to it).
    bool es_especial = false;
    // When the file's metadata or content last changed as the system records it (Linux
    // st_ctime, Windows ChangeTime), in the same form as `mtime`; none when not available. A
    // tool that restores the modification time after rewriting a file cannot restore this one.
    std::optional<double> ctime;
};

// Follows symbolic links. No result when the path does not exist or cannot be read.
std::optional<EstadoArchivo> estado_archivo(const std::filesystem::path& ruta);

// A file written piece by piece, for a text too large to build whole in memory. It is created
// or truncated, with the access `escribir_archivo` (below) gives it, when the object is made;
// `terminar` makes the bytes reach the disk and closes it. Dropped without `terminar`, the file is
// closed with whatever was written.
class ArchivoPorPartes {
public:
    ArchivoPorPartes(const std::filesystem::path& ruta, bool solo_propietario);
    ~ArchivoPorPartes();
    ArchivoPorPartes(const ArchivoPorPartes&) = delete;
    ArchivoPorPartes& operator=(const ArchivoPorPartes&) = delete;

    // Appends `parte`. False once anything failed, opening included; later calls then write
    // nothing.
    bool escribir(std::string_view parte);
    // Flushes to the disk and closes. True when every step since opening succeeded.
    bool terminar();

private:
    std::intptr_t manejador_ = -1; // Linux file descriptor, Windows HANDLE; -1 when closed
    bool ok_ = false;
};

// Creates or truncates `ruta` and writes `contenido`. With `solo_propietario` the file is made
// readable and writable by its owner only from the moment it exists (credential files), also
// when it existed before with wider access; otherwise the process's defaults apply. On Windows
// files of the per-user data folder already inherit owner-only access, so the flag changes
// nothing there. The bytes reach the disk before it returns (a power cut after a rename must
// not leave an empty file). False on any failure, a full disk included.
inline bool escribir_archivo(const std::filesystem::path& ruta, std::string_view contenido,
                             bool solo_propietario) {
    ArchivoPorPartes archivo(ruta, solo_propietario);
    archivo.escribir(contenido);
    return archivo.terminar();
}

// A whole file mapped read-only into memory, to read a large file once without copying it into
// the process. The file must not shrink while it is mapped: meant for files that are only ever
// replaced by a rename.
class ArchivoMapeado {
public:
    explicit ArchivoMapeado(const std::filesystem::path& ruta);
    ~ArchivoMapeado();
    ArchivoMapeado(const ArchivoMapeado&) = delete;
    ArchivoMapeado& operator=(const ArchivoMapeado&) = delete;

    // False when the file could not be opened or mapped (an empty file maps as empty text).
    bool valido() const { return valido_; }
    std::string_view texto() const { return {datos_, tamano_}; }

private:
    const char* datos_ = nullptr;
    std::size_t tamano_ = 0;
    bool valido_ = false;
};

// Replaces `destino` by `origen` and makes the change itself durable (the folder's entry reaches
// the disk). False when the rename fails; a failed flush of the folder is not reported, the
// rename having happened.
bool reemplazar_archivo(const std::filesystem::path& origen, const std::filesystem::path& destino);

// Creates the folder (and missing parents) with access for its owner only. True when it exists
// afterwards.
bool crear_carpeta_privada(const std::filesystem::path& ruta);

// Removes every access of other users and the group from an existing file or folder. True only
// when something was actually removed (the caller says so); false when it was already private,
// does not exist, or on Windows, where the per-user folders are private by their own rules.
bool restringir_a_propietario(const std::filesystem::path& ruta);

} // namespace tarvelin::plataforma
