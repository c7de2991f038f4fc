// What the engine last saw and sent for each local file, and which remote folder id belongs to
// each local folder, kept between runs in `sync_cache.json` and `sync_folders.json`.
//
// Keys are normalised absolute local paths as the engine builds them; two spellings of one path
// are two keys. Every operation takes the re-entrant lock `_bloqueo` for its whole duration,
// and callers receive copies, so an entry is only ever changed through `actualizar_archivo`.
// The files are read on a thread of their own, started by the constructor: a cache of a million
// entries takes a second or two to read, which the program's start and a run's walk of the
// local tree overlap. Every operation waits for that read first.
#pragma once

#include "core/diario_cache.h"
#include "core/estado_cambios.h"
#include "core/mapa_archivos_cache.h"
#include "core/mapa_ordenado.h"
#include "utils/archivos.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace tarvelin {

class GestorCache {
public:
    GestorCache(std::filesystem::path ruta_cache, std::filesystem::path ruta_carpetas);
    ~GestorCache();
    GestorCache(const GestorCache&) = delete;
    GestorCache& operator=(const GestorCache&) = delete;

    std::optional<EntradaCache> obtener_archivo(const std::string& ruta) const;
    void actualizar_archivo(const std::string& ruta, EntradaCache entrada);
    std::optional<EntradaCache> eliminar_archivo(const std::string& ruta);
    // True when an entry exists with exactly this time and size; copies nothing, for the scan's
    // hot path over every unchanged file.
    bool coincide_archivo(const std::string& ruta, double mtime, std::int64_t size) const;

    enum class Coincidencia {
        distinta,     // no entry, or another time or size
        igual,        // same time and size, and the change time agrees or is not known
        cambio_ctime, // same time and size, but the change time moved: the content may differ
        sin_ctime     // same time and size; the entry has no change time yet
    };
    // `coincide_archivo` plus the change time; still copies nothing.
    Coincidencia comparar_archivo(const std::string& ruta, double mtime, std::int64_t size,
                                  std::optional<double> ctime) const;

    std::optional<std::string> obtener_id_carpeta(const std::string& ruta) const;
    void actualizar_carpeta(const std::string& ruta, std::string id_remoto);
    std::optional<std::string> eliminar_carpeta(const std::string& ruta);
    // Forgets a synced folder: every file entry and folder-map entry of `carpeta` itself or
    // below it, and its change-feed state (its destination changed, so nothing recorded for the
    // old one holds). Returns how many entries went.
    std::size_t olvidar_carpeta(const std::string& carpeta);

    // Writes the folder map, then the file cache, each atomically, and removes the journal once
    // both are written. True when both were written; a failure leaves the previous files (and
    // the journal) intact.
    bool guardar_todo();
    // Every change since the last save is also appended to the journal beside the file cache
    // (`sync_cache.json.diario`, see diario_cache.h), a batch at a time, and replayed when the
    // cache is loaded: a killed process loses at most the last batch. This writes the batch
    // when it waited long enough, and folds the journal into the cache files once it has grown
    // larger than the file cache itself (the fold then costs no more than the journal did).
    // Called regularly while a run goes on.
    void atender_diario();
    // Writes the journal's pending batch now.
    void escribir_diario();
    std::filesystem::path ruta_diario() const;
    // Saves like `guardar_todo` only when a map changed since it was loaded or last saved (or
    // the files on disk were unreadable): an unchanged cache of 100,000 entries is not rewritten
    // after every run. True when nothing needed saving or the save succeeded.
    bool guardar_si_hay_cambios();
    // Empties both maps, then saves.
    void limpiar_memoria();
    // The settings tab's purge: empties the file cache in memory (the folder map stays) and
    // deletes `sync_cache.json`. Gives the error text on failure.
    std::optional<std::string> purgar_cache_archivos();

    // The change-feed state of the synchronised folders, kept in `sync_changes.json` beside the
    // folder map and saved with the caches. It has its own lock.
    EstadoCambios& estado_cambios() { return cambios_; }

    std::size_t cantidad_archivos() const;
    std::size_t cantidad_carpetas() const;

private:
    // Waits for the files' read (rethrowing what it threw, once), then takes `_bloqueo`.
    std::unique_lock<std::recursive_mutex> bloquear() const;
    void esperar_carga() const;
    void _cargar_json();
    static bool _guardar_json_atomico(const std::filesystem::path& ruta, const std::string& json);
    // One journal line replayed into the maps.
    void aplicar_linea_diario(char tipo, std::string_view json);
    // Writes the file cache's text to `escribir` in pieces of about a megabyte: the whole text
    // of a large cache would be the biggest allocation of a run. False when a piece failed.
    bool serializar_archivos(const EscritorPartes& escribir) const;
    std::string serializar_carpetas() const;

    std::filesystem::path ruta_cache_;
    std::filesystem::path ruta_carpetas_;
    mutable std::recursive_mutex _bloqueo;
    MapaArchivosCache cache_archivos;         // guarded by _bloqueo
    MapaOrdenado<std::string> cache_carpetas; // guarded by _bloqueo
    bool hay_cambios_ = false;                // guarded by _bloqueo
    DiarioCache diario_;                      // guarded by _bloqueo
    std::uintmax_t bytes_cache_guardada_ = 0; // guarded by _bloqueo
    EstadoCambios cambios_;
    mutable std::thread carga_; // the files' read; joined by the first operation
    mutable std::once_flag carga_esperada_;
    mutable std::exception_ptr error_carga_;
};

} // namespace tarvelin
