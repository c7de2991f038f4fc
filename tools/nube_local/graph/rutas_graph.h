// Microsoft Graph v1.0 routes for the signed-in user's drive: /me, /me/drive, items by id or by
// path, children listings with paging, folder creation, simple uploads, content downloads and
// deletion. Upload sessions live in subidas_graph.h.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "../servidor.h"
#include "almacen_graph.h"
#include "hashes_graph.h"
#include "identidad.h"

#include "../resumenes.h"
#include "../temporal.h"

namespace tarvelin::nube_local::graph {

// Runs `h` after checking the bearer token (when `identidad` is given) and answers an
// ErrorGraph it throws in Graph's error shape.
Manejador proteger(const IdentidadMs* identidad,
                   std::function<void(Peticion&, httplib::Response&)> h);
// The JSON object in the body; {} for an empty body. Throws ErrorGraph when it is not one.
Json leer_json_cuerpo(Peticion& p);
void responder(httplib::Response& res, int estado, const Json& cuerpo);

// Content being received: written to a temporary file with OneDrive's three hashes computed on
// the way. A session appends fragment after fragment to the same file.
class ContenidoEnCurso {
public:
    explicit ContenidoEnCurso(std::filesystem::path ruta) : ruta_(std::move(ruta)) {}

    // Appends what the request body holds; the file is kept between calls. False when the body
    // broke off or the disk refused; `maximo` bytes at most (more: false, `excedido`).
    bool recibir(Peticion& p, std::uint64_t maximo, bool& excedido);
    // Appends bytes from elsewhere (seeded content). False when the disk refused.
    bool agregar(std::string_view bytes);
    ContenidoGraph terminar() const;
    std::uint64_t tamano() const { return tamano_; }
    const std::filesystem::path& ruta() const { return ruta_; }
    void descartar();

private:
    std::filesystem::path ruta_;
    std::uint64_t tamano_ = 0;
    QuickXorHash quick_xor_;
    Sha1 sha1_;
    Sha256 sha256_;
};

class RutasGraph {
public:
    RutasGraph(AlmacenGraph& almacen, const IdentidadMs& identidad)
        : almacen_(almacen), identidad_(identidad) {}

    void registrar(Servidor& servidor);
    // Longest page of a children listing (0: Graph's 200, or $top).
    void configurar_paginas(int maximo) { maximo_pagina_ = maximo; }

    // The folder addressed by a route's base ("root" or "items/<id>") and optional path.
    static std::string base_a_id(const std::string& base);
    ElementoGraph elemento_de(const Peticion& p) const;

private:
    void me(Peticion& p, httplib::Response& res);
    void drive(Peticion& p, httplib::Response& res);
    void elemento(Peticion& p, httplib::Response& res);
    void listar(Peticion& p, httplib::Response& res);
    void delta(Peticion& p, httplib::Response& res);
    void crear(Peticion& p, httplib::Response& res);
    void contenido(Peticion& p, httplib::Response& res);
    void subir(Peticion& p, httplib::Response& res);
    void reemplazar(Peticion& p, httplib::Response& res);
    void eliminar(Peticion& p, httplib::Response& res);
    void descargar(Peticion& p, httplib::Response& res);

    AlmacenGraph& almacen_;
    const IdentidadMs& identidad_;
    std::atomic<int> maximo_pagina_{0};
};

} // namespace tarvelin::nube_local::graph
