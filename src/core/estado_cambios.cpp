/*
 * Holds the feed state of each local folder in a map that is filled from a JSON file on first use.
 * Changes touch only the map and set `cambiado_`; the disk is updated by `guardar_si_hay_cambios`,
 * so a change not followed by that call is lost with the object. The public methods take `mutex_`
 * around the shared state, and the loading step relies on its caller holding it.
 */
#include "core/estado_cambios.h"

#include "utils/archivos.h"
#include "utils/json_seguro.h"

namespace tarvelin {

namespace {

// A plain prefix test is not enough: with `carpeta` "/a/b", the path "/a/b/c" is inside because
// '/' follows the prefix, while "/a/bc" is not because 'c' does.
bool esta_dentro(const std::string& ruta, const std::string& carpeta) {
    if (ruta.size() < carpeta.size() || ruta.compare(0, carpeta.size(), carpeta) != 0) {
        return false;
    }
    if (ruta.size() == carpeta.size()) {
        return true;
    }
    const char siguiente = ruta[carpeta.size()];
    return siguiente == '/' || siguiente == '\\';
}

// Consumes `j`: each listing is turned back into text and its tree released before the next one,
// which keeps the peak memory low. A listing that is not an array is skipped and the others stay.
std::optional<EstadoFeed> leer_estado(Json& j) {
    if (!j.is_object()) {
        return std::nullopt;
    }
    EstadoFeed e;
    e.proveedor = json_util::texto(j, "proveedor");
    e.raiz = json_util::texto(j, "raiz");
    e.posicion = json_util::texto(j, "posicion");
    if (auto it = j.find("ejecuciones"); it != j.end() && it->is_number_integer()) {
        e.ejecuciones = it->get<int>();
    }
    if (auto it = j.find("listados"); it != j.end() && it->is_object()) {
        for (auto& [clave, lista] : it->items()) {
            if (lista.is_array()) {
                e.listados.emplace(clave, texto_de_lista(lista));
                lista = nullptr; // the tree of this listing goes at once
            }
        }
    }
    // A state without provider, remote folder or position cannot continue a feed, so the whole
    // entry is dropped, listings included.
    if (e.proveedor.empty() || e.raiz.empty() || e.posicion.empty()) {
        return std::nullopt;
    }
    return e;
}

} // namespace

std::string texto_de_lista(const Json& lista) {
    // Invalid UTF-8 in a name read from a server must not make the whole file unwritable.
    return lista.dump(-1, ' ', false, Json::error_handler_t::replace);
}

EstadoCambios::EstadoCambios(std::filesystem::path ruta) : ruta_(std::move(ruta)) {}

// Must be called with `mutex_` held; it does not lock by itself.
void EstadoCambios::cargar_si_falta() {
    if (cargado_) {
        return;
    }
    // Set before reading, so a missing or unusable file counts as an empty state and is not read
    // again on each call.
    cargado_ = true;
    auto contenido = leer_archivo(ruta_);
    if (!contenido) {
        return;
    }
    Json raiz = interpretar_json<Json>(*contenido);
    if (!raiz.is_object()) {
        return;
    }
    for (auto& [carpeta, valor] : raiz.items()) {
        if (auto e = leer_estado(valor)) {
            estados_.emplace(carpeta, std::move(*e));
        }
    }
}

std::optional<EstadoFeed> EstadoCambios::obtener(const std::string& raiz_local) {
    std::lock_guard guardia(mutex_);
    cargar_si_falta();
    if (auto it = estados_.find(raiz_local); it != estados_.end()) {
        return it->second;
    }
    return std::nullopt;
}

// Loading first matters: otherwise the next save would write this folder alone and lose the others
// in the file.
void EstadoCambios::establecer(const std::string& raiz_local, EstadoFeed estado) {
    std::lock_guard guardia(mutex_);
    cargar_si_falta();
    estados_[raiz_local] = std::move(estado);
    cambiado_ = true;
}

void EstadoCambios::quitar(const std::string& raiz_local) {
    std::lock_guard guardia(mutex_);
    cargar_si_falta();
    if (estados_.erase(raiz_local) > 0) {
        cambiado_ = true;
    }
}

std::size_t EstadoCambios::olvidar(const std::string& carpeta) {
    // An empty prefix would match each path that starts with a separator and so forget unrelated
    // folders.
    if (carpeta.empty()) {
        return 0;
    }
    std::lock_guard guardia(mutex_);
    cargar_si_falta();
    const std::size_t quitados =
        std::erase_if(estados_, [&](const auto& par) { return esta_dentro(par.first, carpeta); });
    cambiado_ = cambiado_ || quitados > 0;
    return quitados;
}

// Marks the file as loaded without reading it, so that a later call does not bring the old states
// back.
void EstadoCambios::vaciar() {
    std::lock_guard guardia(mutex_);
    cargado_ = true;
    cambiado_ = cambiado_ || !estados_.empty();
    estados_.clear();
    std::error_code ec;
    // The map may be empty only because the file was never read. A file on disk therefore counts
    // as a change, and the next save replaces it with "{}".
    if (std::filesystem::exists(ruta_, ec)) {
        cambiado_ = true;
    }
}

bool EstadoCambios::guardar_si_hay_cambios() {
    std::lock_guard guardia(mutex_);
    if (!cambiado_) {
        return true;
    }
    // Written by hand around the stored texts of the listings, which are already JSON: a tree of
    // the whole state would hold every listing a second time.
    auto cadena = [](std::string& salida, const std::string& texto) {
        salida += Json(texto).dump(-1, ' ', false, Json::error_handler_t::replace);
    };
    // Starts with the two outer braces. The fixed text of a folder, its quotes, separator and
    // counter take at most 95 bytes, under the 100 added; a listing needs 6 of its 8. Escaped
    // characters can exceed the estimate, and the string then simply grows.
    std::size_t estimado = 2;
    for (const auto& [carpeta, e] : estados_) {
        estimado += carpeta.size() + e.proveedor.size() + e.raiz.size() + e.posicion.size() + 100;
        for (const auto& [clave, lista] : e.listados) {
            estimado += clave.size() + lista.size() + 8;
        }
    }
    std::string texto;
    texto.reserve(estimado);
    texto += '{';
    bool primero = true;
    for (const auto& [carpeta, e] : estados_) {
        texto += primero ? "" : ", ";
        primero = false;
        cadena(texto, carpeta);
        texto += ": {\"proveedor\": ";
        cadena(texto, e.proveedor);
        texto += ", \"raiz\": ";
        cadena(texto, e.raiz);
        texto += ", \"posicion\": ";
        cadena(texto, e.posicion);
        texto += ", \"ejecuciones\": " + std::to_string(e.ejecuciones) + ", \"listados\": {";
        bool primera = true;
        for (const auto& [clave, lista] : e.listados) {
            texto += primera ? "" : ", ";
            primera = false;
            cadena(texto, clave);
            texto += ": ";
            // Inserted unquoted, so the stored text must already be valid JSON, as
            // `texto_de_lista` makes it; a broken one would spoil the whole file.
            texto += lista;
        }
        texto += "}}";
    }
    texto += '}';
    const bool ok = escribir_archivo_atomico(ruta_, texto);
    // A failed write leaves the change pending, so the next call tries again.
    cambiado_ = !ok;
    return ok;
}

} // namespace tarvelin
