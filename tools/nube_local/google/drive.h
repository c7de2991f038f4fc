// Drive v3 metadata routes (about, files.list/get/create/update/delete) and the helpers the
// upload routes share with them.
#pragma once

#include <atomic>
#include <functional>

#include "../servidor.h"
#include "almacen.h"
#include "oauth.h"

namespace tarvelin::nube_local::google {

// Runs `h` after checking the bearer token (when `oauth` is given) and answers an ErrorDrive it
// throws in Google's error shape.
Manejador proteger(const OAuthGoogle* oauth, std::function<void(Peticion&, httplib::Response&)> h);
// The JSON object in the body; {} for an empty body. Throws ErrorDrive when it is not one.
Json leer_json_cuerpo(Peticion& p);
// The File resource reduced to the request's `fields` (Drive's default set without it).
void responder_archivo(const std::string& fields, httplib::Response& res, const ArchivoDrive& a);

class RutasDrive {
public:
    RutasDrive(AlmacenDrive& almacen, const OAuthGoogle& oauth)
        : almacen_(almacen), oauth_(oauth) {}

    void registrar(Servidor& servidor);
    // Test knobs for clients that must cope with short pages and an empty page before the end.
    void configurar_paginas(int maximo, bool primera_vacia);

private:
    void about(Peticion& p, httplib::Response& res);
    void listar(Peticion& p, httplib::Response& res);
    void obtener(Peticion& p, httplib::Response& res);
    void crear(Peticion& p, httplib::Response& res);
    void actualizar(Peticion& p, httplib::Response& res);
    void eliminar(Peticion& p, httplib::Response& res);
    void posicion_cambios(Peticion& p, httplib::Response& res);
    void listar_cambios(Peticion& p, httplib::Response& res);

    AlmacenDrive& almacen_;
    const OAuthGoogle& oauth_;
    std::atomic<int> maximo_pagina_{0}; // 0: whatever pageSize asks
    std::atomic<bool> primera_vacia_{false};
};

} // namespace tarvelin::nube_local::google
