// A cloud for the picker and explorer tests: the in-memory store, files listed with the fields
// the explorer shows, and listings that can be held until the test lets them go (a slow server).
#pragma once

#include "fixtures/nube_memoria.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tarvelin::prueba {

class ProveedorListado : public ProveedorMemoria {
public:
    using ProveedorMemoria::ProveedorMemoria;

    ReglasNombres reglas_nombres() const override { return reglas; }
    ReglasNombres reglas; // what this cloud refuses in a name (Google Drive's: nothing)

    Lista listar_carpetas(const std::string& id_padre = "root",
                          const std::string& filtro = {}) override {
        esperar(id_padre);
        return ProveedorMemoria::listar_carpetas(id_padre, filtro);
    }
    Lista listar_archivos_y_carpetas(const std::string& id_padre = "root",
                                     const std::string& = {}) override {
        esperar(id_padre);
        Lista r;
        for (auto& item : almacen.hijos(id_padre)) {
            Json e = item.carpeta
                         ? entrada_carpeta(item.id, item.nombre)
                         : Json{{"id", item.id},
                                {"name", item.nombre},
                                {"mimeType", mimes.count(item.id) ? mimes[item.id] : std::string()},
                                {"size", std::to_string(item.tamano)}};
            e["modifiedTime"] = "2024-05-01T10:00:00.000Z";
            e["webViewLink"] = enlaces.count(item.id)
                                   ? enlaces[item.id]
                                   : "https://drive.google.com/file/d/" + item.id;
            r.push_back(std::move(e));
        }
        return r;
    }

    // From now on every listing (or only those of `padre`) waits until `soltar` (at most 20 s).
    void retener(const std::string& padre = {}) {
        std::lock_guard g(m_);
        retenido_ = true;
        padre_retenido_ = padre;
    }
    void soltar() {
        {
            std::lock_guard g(m_);
            retenido_ = false;
        }
        cv_.notify_all();
    }
    std::atomic<int> en_espera{0};
    std::map<std::string, std::string> mimes;   // by item id
    std::map<std::string, std::string> enlaces; // by item id

private:
    void esperar(const std::string& padre) {
        std::unique_lock b(m_);
        if (!retenido_ || (!padre_retenido_.empty() && padre != padre_retenido_)) {
            return;
        }
        ++en_espera;
        cv_.wait_for(b, std::chrono::seconds(20), [this] { return !retenido_; });
        --en_espera;
    }
    std::mutex m_;
    std::condition_variable cv_;
    bool retenido_ = false;
    std::string padre_retenido_;
};

} // namespace tarvelin::prueba
