// A provider answered from memory with an index by parent, so a benchmark measures the engine
// and the local file system, not the fake cloud.
#pragma once

#include "services/proveedores/proveedor_nube.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

namespace tarvelin::bench {

// Folders exist only as entries in hijos_, keyed by parent id: crear_carpeta appends to the
// parent's list and the listing calls return a copy of it. Uploads leave no entry there, so a
// later listing does not show them.
class ProveedorIndexado : public ProveedorNube {
public:
    std::string id_proveedor() const override { return "webdav"; }
    std::string nombre_visual() const override { return "WebDAV / Nextcloud"; }
    bool autenticar(const Progreso& = {}) override { return true; }
    bool esta_autenticado() override { return true; }
    Json obtener_perfil_usuario(bool = false) override { return perfil_por_defecto("bench"); }
    Lista listar_carpetas(const std::string& id_padre = "root", const std::string& = {}) override {
        std::lock_guard g(m_);
        ++listados;
        // An unknown parent gives an empty list, and find adds no entry for it, as operator[]
        // would.
        auto it = hijos_.find(id_padre);
        return it == hijos_.end() ? Lista{} : it->second;
    }
    Lista listar_archivos_y_carpetas(const std::string& id_padre = "root",
                                     const std::string& f = {}) override {
        // m_ is taken inside listar_carpetas. A std::mutex is not recursive, so it must not be
        // locked here as well.
        return listar_carpetas(id_padre, f);
    }
    Json crear_carpeta(const std::string& nombre, const std::string& id_padre = "root") override {
        std::lock_guard g(m_);
        ++creadas;
        // Ids are paths below the root: "a" created in "root" gets the id "a", and "b" created in
        // "a" gets "a/b".
        std::string id = id_padre == "root" ? nombre : id_padre + "/" + nombre;
        hijos_[id_padre].push_back(entrada_carpeta(id, nombre));
        return registro_carpeta_creada(id, nombre);
    }
    Json subir_archivo(const std::filesystem::path&, const std::string& nombre,
                       const std::string& id_padre, const std::optional<std::string>& = {},
                       std::int64_t = 0) override {
        // Needs no lock: the counter is atomic and hijos_ is not touched. The local file is not
        // read.
        ++subidas;
        return resultado_subida_exitosa(id_padre + "/" + nombre, nombre, "hash-de-prueba");
    }
    bool descargar_archivo(const std::string&, const std::filesystem::path&) override {
        return false;
    }
    bool eliminar_elemento(const std::string&) override { return false; }
    bool cerrar_sesion() override { return true; }

    std::atomic<long> listados{0};
    std::atomic<long> creadas{0};
    std::atomic<long> subidas{0};

private:
    std::mutex m_;
    std::unordered_map<std::string, Lista> hijos_;
};

} // namespace tarvelin::bench
