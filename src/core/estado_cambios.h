// Where each synchronised folder's change feed stands, kept between runs beside the caches in
// `sync_changes.json`: the feed position, how many runs have used it since the last full listing,
// and the remote listings of the last run, which stand in for a listing the feed says did not
// change. A missing or unreadable file means no feed state: the next run lists everything.
#pragma once

#include "core/registros.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace tarvelin {

inline constexpr const char* ARCHIVO_ESTADO_CAMBIOS = "sync_changes.json";

struct EstadoFeed {
    std::string proveedor; // provider id of the folder when the state was taken
    std::string raiz;      // remote folder id the folder was synchronised into
    std::string posicion;  // where the next feed query starts
    int ejecuciones = 0;   // runs that used the feed since the last full listing
    // Listing key (see WorkerThread) -> the listing's entries as last read, kept as the compact
    // text of a JSON array: a parsed tree would cost several times the text for every item of
    // a large remote folder tree, on every run.
    std::unordered_map<std::string, std::string> listados;
};

// The stored text of a listing (a JSON array).
std::string texto_de_lista(const Json& lista);

class EstadoCambios {
public:
    explicit EstadoCambios(std::filesystem::path ruta);

    // A copy of the state of the folder at `raiz_local` (normalised path), if any. The file is
    // read on the first call, so a program that never uses a feed never reads it.
    std::optional<EstadoFeed> obtener(const std::string& raiz_local);
    void establecer(const std::string& raiz_local, EstadoFeed estado);
    // Drops the state of exactly that folder.
    void quitar(const std::string& raiz_local);
    // Drops the state of `carpeta` and of every folder below it. Gives how many went.
    std::size_t olvidar(const std::string& carpeta);
    void vaciar();

    // Writes the file when something changed since it was read or written. True when nothing
    // needed writing or the write succeeded.
    bool guardar_si_hay_cambios();

private:
    void cargar_si_falta();

    std::filesystem::path ruta_;
    std::mutex mutex_;
    bool cargado_ = false;
    bool cambiado_ = false;
    std::unordered_map<std::string, EstadoFeed> estados_;
};

} // namespace tarvelin
