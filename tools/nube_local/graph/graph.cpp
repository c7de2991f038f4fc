/*
 * Builds the four parts of the Microsoft half and registers their routes on the server. The store
 * and the identity part come first because the Graph routes and the uploads are constructed with
 * references to both.
 */
#include "graph.h"

#include "almacen_graph.h"
#include "identidad.h"
#include "rutas_graph.h"
#include "subidas_graph.h"

namespace tarvelin::nube_local::graph {

ServicioGraph::ServicioGraph(const OpcionesGraph& opciones, Servidor& servidor, Control& control)
    : almacen_(std::make_unique<AlmacenGraph>(opciones.carpeta, opciones.persistente)),
      identidad_(std::make_unique<IdentidadMs>(
          std::map<std::string, std::string>{{kClienteConfidencial, kSecretoConfidencial},
                                             {kClientePublico, ""}},
          opciones.vida_token,
          opciones.persistente ? opciones.carpeta / "identidad.json" : std::filesystem::path{})),
      rutas_(std::make_unique<RutasGraph>(*almacen_, *identidad_)),
      subidas_(std::make_unique<SubidasGraph>(*almacen_, *identidad_)) {
    identidad_->registrar(servidor);
    subidas_->registrar(servidor);
    rutas_->registrar(servidor);
    registrar_control(servidor);
    // The callback keeps `this`, so the service must still exist whenever a reset runs.
    control.al_reiniciar([this] {
        subidas_->expirar_sesiones();
        identidad_->reiniciar();
        almacen_->reiniciar();
        rutas_->configurar_paginas(0);
    });
}

// Defined here, where the four types are complete, as unique_ptr needs to delete them.
ServicioGraph::~ServicioGraph() = default;

void ServicioGraph::guardar_si_cambio() {
    almacen_->guardar_si_cambio();
    identidad_->guardar_si_cambio();
}

} // namespace tarvelin::nube_local::graph
