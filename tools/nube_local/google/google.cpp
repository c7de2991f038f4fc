/*
 * Assembles the Google half of the emulator and ties it to the server and the control object. One
 * store and one OAuth object are shared by the metadata and upload routes, and a reset clears them
 * in place, so the references stay valid.
 */
#include "google.h"

#include "../rutas_control.h"
#include "../temporal.h"
#include "almacen.h"
#include "drive.h"
#include "oauth.h"
#include "subidas.h"

namespace tarvelin::nube_local::google {

// Members are built in declaration order, so the store and OAuth exist before the routes that keep
// references to them, and are destroyed after them.
ServicioGoogle::ServicioGoogle(const OpcionesGoogle& opciones, Servidor& servidor, Control& control)
    : almacen_(std::make_unique<AlmacenDrive>(opciones.carpeta, opciones.persistente)),
      oauth_(std::make_unique<OAuthGoogle>(opciones.clientes, opciones.vida_token,
                                           opciones.persistente ? opciones.carpeta / "oauth.json"
                                                                : std::filesystem::path{})),
      rutas_(std::make_unique<RutasDrive>(*almacen_, *oauth_)),
      subidas_(std::make_unique<SubidasDrive>(*almacen_, *oauth_)) {
    oauth_->registrar(servidor);
    rutas_->registrar(servidor);
    subidas_->registrar(servidor);
    registrar_control(servidor);
    control.al_reiniciar([this] {
        subidas_->expirar_sesiones();
        oauth_->reiniciar();
        almacen_->reiniciar();
        rutas_->configurar_paginas(0, false);
    });
}

// Defined here because unique_ptr needs the complete member types, which the header only
// forward-declares.
ServicioGoogle::~ServicioGoogle() = default;

void ServicioGoogle::guardar_si_cambio() {
    almacen_->guardar_si_cambio();
    oauth_->guardar_si_cambio();
}

} // namespace tarvelin::nube_local::google
