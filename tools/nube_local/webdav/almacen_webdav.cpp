/*
 * Keeps a WebDAV tree in memory, keyed by paths without a leading slash and with "" as the root,
 * while file contents live on disk under each node's numeric id. Changes to nodes go through
 * `tocar()`, which hands out a new revision and etag, and removals leave a mark in `borrados_`;
 * `cambios()` combines both to answer what changed since a revision. Mutating operations return
 * HTTP status codes. Public operations that use the tree take `mutex_`, and the private helpers
 * expect it to be held already.
 */
#include "almacen_webdav.h"

#include <chrono>

namespace tarvelin::nube_local::webdav {

namespace fs = std::filesystem;

namespace {

std::int64_t ahora() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Strictly below: a path is not below itself. The check for '/' keeps "ab/x" from counting as an
// item of "a".
bool debajo(const std::string& ruta, const std::string& coleccion) {
    if (coleccion.empty()) {
        return !ruta.empty();
    }
    return ruta.size() > coleccion.size() && ruta.compare(0, coleccion.size(), coleccion) == 0 &&
           ruta[coleccion.size()] == '/';
}

} // namespace

// "a/b/c" gives "a/b", while "a" gives "", the root. The root is its own parent, so loops going
// upwards must stop at the empty path.
std::string padre_de(const std::string& ruta) {
    const auto barra = ruta.rfind('/');
    return barra == std::string::npos ? std::string{} : ruta.substr(0, barra);
}

std::string nombre_de(const std::string& ruta) {
    const auto barra = ruta.rfind('/');
    return barra == std::string::npos ? ruta : ruta.substr(barra + 1);
}

AlmacenWebDAV::AlmacenWebDAV(fs::path carpeta) : carpeta_(std::move(carpeta)) {
    fs::create_directories(carpeta_);
    reiniciar();
}

void AlmacenWebDAV::reiniciar() {
    std::lock_guard bloqueo(mutex_);
    for (const auto& [ruta, nodo] : nodos_) {
        if (!nodo.coleccion) {
            std::error_code ec;
            fs::remove(carpeta_ / std::to_string(nodo.id), ec);
        }
    }
    nodos_.clear();
    borrados_.clear();
    usados_ = 0;
    // Revisions keep rising across a reset instead of restarting, so a number handed out earlier
    // is never reused for the new tree and falls below `revision_minima_`.
    revision_ += 1;
    revision_minima_ = revision_;
    NodoWebDAV raiz;
    raiz.coleccion = true;
    tocar("", raiz);
    nodos_[""] = raiz;
}

// The quotes are part of the etag. The counter separates changes made within the same second: at
// second 1700000000 with counter 10 the result is "6553f1000000000a".
std::string AlmacenWebDAV::etag_nuevo() {
    char texto[32];
    std::snprintf(texto, sizeof texto, "\"%llx%08llx\"", static_cast<unsigned long long>(ahora()),
                  static_cast<unsigned long long>(siguiente_etag_++));
    return texto;
}

// Marks `nodo` as changed but does not store it in `nodos_`; that is left to the caller. An id of
// 0 means none assigned yet, and an existing id is kept because it names the content file. A path
// that exists again must also lose its deletion mark.
NodoWebDAV& AlmacenWebDAV::tocar(const std::string& ruta, NodoWebDAV& nodo) {
    if (nodo.id == 0) {
        nodo.id = siguiente_id_++;
    }
    nodo.revision = ++revision_;
    nodo.etag = etag_nuevo();
    nodo.modificado = ahora();
    borrados_.erase(ruta);
    return nodo;
}

// Renews the etag of each ancestor up to the root, but not of `ruta` itself: for "a/b" these are
// "a" and "". Their revisions stay as they are, so `cambios()` does not list a collection merely
// because something inside it changed.
void AlmacenWebDAV::etags_arriba(const std::string& ruta) {
    std::string actual = ruta;
    while (!actual.empty()) {
        actual = padre_de(actual);
        auto it = nodos_.find(actual);
        if (it != nodos_.end()) {
            it->second.etag = etag_nuevo();
            it->second.modificado = ahora();
        }
    }
}

std::optional<NodoWebDAV> AlmacenWebDAV::obtener(const std::string& ruta) const {
    std::lock_guard bloqueo(mutex_);
    auto it = nodos_.find(ruta);
    if (it == nodos_.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::vector<std::pair<std::string, NodoWebDAV>>
AlmacenWebDAV::hijos(const std::string& ruta) const {
    std::lock_guard bloqueo(mutex_);
    std::vector<std::pair<std::string, NodoWebDAV>> r;
    auto it = nodos_.find(ruta);
    if (it == nodos_.end()) {
        return r;
    }
    for (const auto& nombre : it->second.hijos) {
        const std::string hija = ruta.empty() ? nombre : ruta + "/" + nombre;
        auto h = nodos_.find(hija);
        if (h != nodos_.end()) {
            r.emplace_back(nombre, h->second);
        }
    }
    return r;
}

std::uint64_t AlmacenWebDAV::usados() const {
    std::lock_guard bloqueo(mutex_);
    return usados_;
}

fs::path AlmacenWebDAV::contenido(const NodoWebDAV& nodo) const {
    return carpeta_ / std::to_string(nodo.id);
}

// The prefix keeps these names apart from the numeric content files, and sharing the folder lets
// `poner()` rename the upload into place without copying.
fs::path AlmacenWebDAV::temporal_nuevo() {
    std::lock_guard bloqueo(mutex_);
    return carpeta_ / ("subida-" + std::to_string(siguiente_temporal_++));
}

// Returns 405 if the path exists, 409 if the parent is missing or is a file, and 201 once created.
// Missing ancestors are not created.
int AlmacenWebDAV::crear_coleccion(const std::string& ruta) {
    std::lock_guard bloqueo(mutex_);
    if (nodos_.count(ruta)) {
        return 405;
    }
    auto padre = nodos_.find(padre_de(ruta));
    if (padre == nodos_.end() || !padre->second.coleccion) {
        return 409;
    }
    padre->second.hijos.insert(nombre_de(ruta));
    NodoWebDAV nodo;
    nodo.coleccion = true;
    tocar(ruta, nodo);
    nodos_[ruta] = std::move(nodo);
    etags_arriba(ruta);
    return 201;
}

// Takes over an upload already written to `temporal`. The result is 201 for a new file, 204 for a
// replaced one, 409 without a parent collection and 405 when the path is a collection.
int AlmacenWebDAV::poner(const std::string& ruta, const fs::path& temporal, std::uint64_t tamano,
                         std::string* etag) {
    std::lock_guard bloqueo(mutex_);
    auto padre = nodos_.find(padre_de(ruta));
    if (ruta.empty() || padre == nodos_.end() || !padre->second.coleccion) {
        return 409;
    }
    auto it = nodos_.find(ruta);
    if (it != nodos_.end() && it->second.coleccion) {
        return 405;
    }
    const bool nuevo = it == nodos_.end();
    // Inserting into a `std::map` keeps other iterators valid, so `padre` can still be used below.
    NodoWebDAV& nodo = nuevo ? nodos_[ruta] : it->second;
    // Must precede the rename, because a new node gets here the id that names its content file. A
    // replaced file keeps its id, so the rename overwrites the old content.
    tocar(ruta, nodo);
    std::error_code ec;
    fs::rename(temporal, carpeta_ / std::to_string(nodo.id), ec);
    if (ec) {
        return 500;
    }
    // Takes out the old size before adding the new one: with 100 bytes used, replacing 30 by 50
    // leaves 120. `nodo.tamano` must therefore be updated afterwards.
    usados_ = usados_ - nodo.tamano + tamano;
    nodo.tamano = tamano;
    padre->second.hijos.insert(nombre_de(ruta));
    etags_arriba(ruta);
    if (etag) {
        *etag = nodo.etag;
    }
    return nuevo ? 201 : 204;
}

// The items below `ruta` sit together in the map from `ruta + "/"` on ("a-b" sorts between "a"
// and "a/x").
std::map<std::string, NodoWebDAV>::iterator AlmacenWebDAV::primero_debajo(const std::string& ruta) {
    return ruta.empty() ? nodos_.upper_bound(ruta) : nodos_.lower_bound(ruta + "/");
}

// Removes the nodes, their content files and the entry in the parent. Refreshing the ancestors'
// etags is left to the caller.
void AlmacenWebDAV::quitar_subarbol(const std::string& ruta) {
    auto quitar = [&](std::map<std::string, NodoWebDAV>::iterator it) {
        if (!it->second.coleccion) {
            usados_ -= it->second.tamano;
            std::error_code ec;
            fs::remove(carpeta_ / std::to_string(it->second.id), ec);
        }
        return nodos_.erase(it);
    };
    for (auto it = primero_debajo(ruta); it != nodos_.end() && debajo(it->first, ruta);) {
        it = quitar(it);
    }
    if (auto it = nodos_.find(ruta); it != nodos_.end()) {
        quitar(it);
    }
    if (auto padre = nodos_.find(padre_de(ruta)); padre != nodos_.end()) {
        padre->second.hijos.erase(nombre_de(ruta));
    }
    // Only the top path gets a mark, so deleting a collection is later reported as one removal and
    // not one per item.
    borrados_[ruta] = ++revision_;
}

int AlmacenWebDAV::eliminar(const std::string& ruta) {
    std::lock_guard bloqueo(mutex_);
    if (ruta.empty()) {
        return 403;
    }
    if (!nodos_.count(ruta)) {
        return 404;
    }
    quitar_subarbol(ruta);
    etags_arriba(ruta);
    return 204;
}

// The checks run in a fixed order: 403 for the root, the same path or a destination inside the
// source, 404 for a missing source, 409 for a missing parent collection, and 412 when the
// destination exists and may not be overwritten.
int AlmacenWebDAV::mover(const std::string& origen, const std::string& destino, bool sobrescribir) {
    std::lock_guard bloqueo(mutex_);
    if (origen.empty() || destino.empty() || destino == origen || debajo(destino, origen)) {
        return 403;
    }
    if (!nodos_.count(origen)) {
        return 404;
    }
    auto padre = nodos_.find(padre_de(destino));
    if (padre == nodos_.end() || !padre->second.coleccion) {
        return 409;
    }
    const bool existia = nodos_.count(destino) > 0;
    if (existia && !sobrescribir) {
        return 412;
    }
    if (existia) {
        quitar_subarbol(destino);
    }
    // The moved items keep their ids and content; their paths are new, so each is a change.
    std::vector<std::pair<std::string, NodoWebDAV>> movidos;
    movidos.emplace_back(destino, nodos_.at(origen));
    for (auto it = primero_debajo(origen); it != nodos_.end() && debajo(it->first, origen);) {
        // Replaces only the leading `origen`: moving "a" to "c/b" turns "a/x" into "c/b/x".
        movidos.emplace_back(destino + it->first.substr(origen.size()), it->second);
        it = nodos_.erase(it);
    }
    nodos_.erase(origen);
    if (auto p = nodos_.find(padre_de(origen)); p != nodos_.end()) {
        p->second.hijos.erase(nombre_de(origen));
    }
    borrados_[origen] = ++revision_;
    etags_arriba(origen);
    for (auto& [ruta, nodo] : movidos) {
        // `tocar()` sets the time to now, but a move does not alter the content, so the earlier
        // modification time is put back.
        const auto modificado = nodo.modificado;
        tocar(ruta, nodo);
        nodo.modificado = modificado;
        nodos_[ruta] = std::move(nodo);
    }
    // The parent was checked above and cannot have moved, since a destination below `origen` is
    // refused.
    nodos_.at(padre_de(destino)).hijos.insert(nombre_de(destino));
    etags_arriba(destino);
    return existia ? 204 : 201;
}

std::uint64_t AlmacenWebDAV::revision() const {
    std::lock_guard bloqueo(mutex_);
    return revision_;
}

std::uint64_t AlmacenWebDAV::revision_minima() const {
    std::lock_guard bloqueo(mutex_);
    return revision_minima_;
}

// Raises the minimum above every revision returned so far, so callers comparing against
// `revision_minima()` can tell that an earlier one has expired. The tree itself stays untouched.
void AlmacenWebDAV::olvidar_revisiones() {
    std::lock_guard bloqueo(mutex_);
    revision_minima_ = ++revision_;
}

// Lists items below `ruta` with a revision greater than `desde`, so one at exactly `desde` counts
// as already known. Without `infinito` only direct children are considered.
std::vector<CambioWebDAV> AlmacenWebDAV::cambios(const std::string& ruta, std::uint64_t desde,
                                                 bool infinito) const {
    std::lock_guard bloqueo(mutex_);
    auto en_alcance = [&](const std::string& r) {
        return debajo(r, ruta) && (infinito || padre_de(r) == ruta);
    };
    // Keyed by path, so changes and removals come out merged in path order.
    std::map<std::string, CambioWebDAV> r;
    // `primero_debajo()` is not const, hence the cast; the nodes are only read here.
    auto& nodos = const_cast<AlmacenWebDAV*>(this)->nodos_;
    for (auto it = const_cast<AlmacenWebDAV*>(this)->primero_debajo(ruta);
         it != nodos.end() && debajo(it->first, ruta); ++it) {
        if (en_alcance(it->first) && it->second.revision > desde) {
            r[it->first] = CambioWebDAV{it->first, it->second};
        }
    }
    // Starting from 0 means a full listing, where the caller has no earlier state from which
    // anything could be missing.
    if (desde > 0) {
        for (const auto& [borrado, revision] : borrados_) {
            if (revision > desde && en_alcance(borrado) && !nodos_.count(borrado)) {
                r[borrado] = CambioWebDAV{borrado, std::nullopt};
            }
        }
    }
    std::vector<CambioWebDAV> lista;
    lista.reserve(r.size());
    for (auto& [_, c] : r) {
        lista.push_back(std::move(c));
    }
    return lista;
}

Json AlmacenWebDAV::elementos() const {
    std::lock_guard bloqueo(mutex_);
    Json lista = Json::array();
    for (const auto& [ruta, nodo] : nodos_) {
        // The root is always present, so it is left out and an empty store gives an empty array.
        if (ruta.empty()) {
            continue;
        }
        lista.push_back({{"ruta", "/" + ruta},
                         {"coleccion", nodo.coleccion},
                         {"tamano", nodo.tamano},
                         {"etag", nodo.etag},
                         {"id", nodo.id}});
    }
    return lista;
}

} // namespace tarvelin::nube_local::webdav
