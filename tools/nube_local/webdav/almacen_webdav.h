// The file tree of the emulated WebDAV server, in memory, with the content of each file in its
// own file on disk. Paths are relative to the user's root without leading or trailing "/" (""
// is the root itself).
//
// Two kinds of change bookkeeping, as servers of the ownCloud family keep them:
//   - every item has an ETag, and a collection's ETag changes whenever anything below it changes
//     (an entry added, replaced, removed or moved anywhere in its subtree);
//   - a revision number counts every change; each item remembers the revision that last changed
//     it, and removed paths leave a tombstone with theirs, so the items changed since a
//     revision can be told (sync-collection). Only the item itself takes the revision, not the
//     collections above it: their content listing is what changed, not they.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "../util.h"

namespace tarvelin::nube_local::webdav {

struct NodoWebDAV {
    bool coleccion = false;
    std::string etag;            // quoted, as sent in headers and getetag
    std::uint64_t tamano = 0;    // files
    std::int64_t modificado = 0; // seconds since the epoch
    std::uint64_t id = 0;        // the file id (oc:fileid)
    std::uint64_t revision = 0;  // the revision that last changed this item itself
    std::set<std::string> hijos; // names, collections only
};

struct CambioWebDAV {
    std::string ruta;
    std::optional<NodoWebDAV> nodo; // none: removed
};

class AlmacenWebDAV {
public:
    explicit AlmacenWebDAV(std::filesystem::path carpeta);

    std::optional<NodoWebDAV> obtener(const std::string& ruta) const;
    // The direct members of a collection, by name.
    std::vector<std::pair<std::string, NodoWebDAV>> hijos(const std::string& ruta) const;
    // Bytes of every file.
    std::uint64_t usados() const;
    // The content file of a file item.
    std::filesystem::path contenido(const NodoWebDAV& nodo) const;

    // HTTP status of each operation: 201/204 done, 404 missing, 405 exists or wrong kind,
    // 409 the parent collection is missing, 412 the target exists and may not be overwritten.
    int crear_coleccion(const std::string& ruta);
    // Moves the received file `temporal` into place as the content of `ruta`.
    int poner(const std::string& ruta, const std::filesystem::path& temporal, std::uint64_t tamano,
              std::string* etag);
    int eliminar(const std::string& ruta);
    int mover(const std::string& origen, const std::string& destino, bool sobrescribir);

    // A new file to receive an upload into.
    std::filesystem::path temporal_nuevo();

    std::uint64_t revision() const;
    // The lowest revision a client may still ask from; older ones are refused.
    std::uint64_t revision_minima() const;
    // Makes every revision handed out so far unusable (a server that expired its sync tokens).
    void olvidar_revisiones();
    // Items below the collection `ruta` (direct members only unless `infinito`) changed after
    // `desde`, in path order; none when `desde` is 0 means every item there.
    std::vector<CambioWebDAV> cambios(const std::string& ruta, std::uint64_t desde,
                                      bool infinito) const;

    // Every item, for the control routes.
    Json elementos() const;
    void reiniciar();

private:
    NodoWebDAV& tocar(const std::string& ruta, NodoWebDAV& nodo);
    void etags_arriba(const std::string& ruta);
    void quitar_subarbol(const std::string& ruta);
    std::map<std::string, NodoWebDAV>::iterator primero_debajo(const std::string& ruta);
    std::string etag_nuevo();

    const std::filesystem::path carpeta_;
    mutable std::mutex mutex_;
    std::map<std::string, NodoWebDAV> nodos_;
    std::map<std::string, std::uint64_t> borrados_; // removed path -> its revision
    std::uint64_t revision_ = 1;
    std::uint64_t revision_minima_ = 1;
    std::uint64_t siguiente_id_ = 1;
    std::uint64_t siguiente_etag_ = 1;
    std::uint64_t siguiente_temporal_ = 1;
    std::uint64_t usados_ = 0;
};

std::string padre_de(const std::string& ruta);
std::string nombre_de(const std::string& ruta);

} // namespace tarvelin::nube_local::webdav
