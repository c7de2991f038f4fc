// Upload sessions: createUploadSession hands back an upload URL on this host that needs no
// Authorization (the URL is the credential); the content then arrives in fragments with
// Content-Range, every fragment but the last a multiple of 320 KiB, in order. Intermediate
// fragments get 202 with nextExpectedRanges, the last one 201 (new file) or 200 (replaced) with
// the item. An Authorization header sent to the upload URL is ignored, as Graph may reject it;
// the request log shows whether a client sent one.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "../servidor.h"
#include "almacen_graph.h"
#include "identidad.h"
#include "rutas_graph.h"

namespace tarvelin::nube_local::graph {

class SubidasGraph {
public:
    SubidasGraph(AlmacenGraph& almacen, const IdentidadMs& identidad)
        : almacen_(almacen), identidad_(identidad) {}

    void registrar(Servidor& servidor);
    // Forgets every open session (and removes what they had received).
    void expirar_sesiones();

private:
    struct Sesion {
        std::mutex mutex; // one fragment at a time
        std::string padre;
        std::string nombre;
        Conflicto conflicto = Conflicto::fallar;
        std::optional<std::uint64_t> total;
        std::unique_ptr<ContenidoEnCurso> contenido;
        std::chrono::system_clock::time_point expira;
        bool terminada = false;
    };

    void crear(Peticion& p, httplib::Response& res);
    void fragmento(Peticion& p, httplib::Response& res);
    void estado(Peticion& p, httplib::Response& res);
    void cancelar(Peticion& p, httplib::Response& res);
    std::shared_ptr<Sesion> buscar(const std::string& id);
    void quitar(const std::string& id);

    AlmacenGraph& almacen_;
    const IdentidadMs& identidad_;
    std::mutex mutex_; // guards sesiones_
    std::unordered_map<std::string, std::shared_ptr<Sesion>> sesiones_;
};

} // namespace tarvelin::nube_local::graph
