// Control routes of the Microsoft half: seed and inspect the drive, shape the account and the
// listing pages, expire tokens and sessions, add OAuth clients, refuse the next sign-ins.
#include <stdexcept>

#include "../rutas_control.h"
#include "almacen_graph.h"
#include "errores_graph.h"
#include "graph.h"
#include "identidad.h"
#include "rutas_graph.h"
#include "subidas_graph.h"

namespace tarvelin::nube_local::graph {

namespace {

// The folder named `nombre` under `padre`, created when missing.
std::string carpeta_hija(AlmacenGraph& almacen, const std::string& padre,
                         const std::string& nombre) {
    // The returned id serves as the parent for the next name in a path, so sembrar can walk
    // downwards one folder at a time.
    return almacen.crear_carpeta(padre, nombre, Conflicto::reemplazar).elemento.id;
}

// One item: {ruta: "/a/b/c.txt" (missing folders are created), carpeta: true | contenido
// (base64) | tamano (bytes 'a' + i % 26)}. An existing file of that path is replaced.
Json sembrar(AlmacenGraph& almacen, const Json& j, const std::string& base) {
    // The tests run left to right: `j` is const, and operator[] on a const Json needs the key to
    // exist, so contains must come before the type check.
    if (!j.is_object() || !j.contains("ruta") || !j["ruta"].is_string()) {
        throw std::invalid_argument("each item must be a JSON object with a \"ruta\"");
    }
    std::vector<std::string> nombres;
    const auto ruta = j["ruta"].get<std::string>();
    std::size_t i = 0;
    // Splits on '/' and drops empty pieces, so leading, doubled and trailing slashes don't matter:
    // "/a//b/" gives "a" and "b".
    while (i < ruta.size()) {
        auto fin = ruta.find('/', i);
        auto trozo = ruta.substr(i, fin == std::string::npos ? fin : fin - i);
        if (!trozo.empty()) {
            nombres.push_back(trozo);
        }
        i = fin == std::string::npos ? ruta.size() : fin + 1;
    }
    // "" and "/" end here. The code below relies on at least one name, since it calls
    // nombres.back().
    if (nombres.empty()) {
        throw std::invalid_argument("ruta names no item");
    }
    try {
        std::string padre = almacen.id_raiz();
        // Stops before the last name, which is the item itself: for "/a/b/c.txt" it makes "a",
        // then "b" inside it, and leaves `padre` as the id of "b".
        for (std::size_t k = 0; k + 1 < nombres.size(); ++k) {
            padre = carpeta_hija(almacen, padre, nombres[k]);
        }
        // `carpeta: true` wins over `contenido` and `tamano`, which are then not read. The folder
        // is fetched again by id because carpeta_hija returns nothing else.
        if (j.value("carpeta", false)) {
            return almacen.recurso(almacen.obtener(carpeta_hija(almacen, padre, nombres.back())),
                                   base);
        }
        ContenidoEnCurso contenido(almacen.nuevo_temporal());
        std::string bytes;
        // `contenido` is looked at before `tamano` when both are given. With neither, `bytes`
        // stays empty and the file is created with no content.
        if (j.contains("contenido")) {
            auto decodificado = desde_base64(j["contenido"].get<std::string>());
            if (!decodificado) {
                throw std::invalid_argument("contenido is not base64");
            }
            bytes = std::move(*decodificado);
        } else if (j.contains("tamano")) {
            // A recognisable pattern: byte i is 'a' + i % 26.
            auto total = j["tamano"].get<std::uint64_t>();
            // The whole content is built in memory before it is written, so `tamano` is bounded by
            // the memory at hand. A size of 28 gives "a" to "z" followed by "ab".
            bytes.resize(total);
            for (std::uint64_t k = 0; k < total; ++k) {
                bytes[k] = static_cast<char>('a' + k % 26);
            }
        }
        // This runtime_error isn't an ErrorGraph, so it passes the catch below unchanged and isn't
        // reported as an invalid argument.
        if (!contenido.agregar(bytes)) {
            contenido.descartar();
            throw std::runtime_error("cannot write the content");
        }
        return almacen.recurso(
            almacen
                .poner_contenido(padre, nombres.back(), contenido.terminar(), Conflicto::reemplazar)
                .elemento,
            base);
    } catch (const ErrorGraph& e) {
        // Store errors become the same exception type as the checks above. Only the message
        // survives; the Graph status and code are dropped, as these routes answer in the control
        // format.
        throw std::invalid_argument(e.what());
    }
}

} // namespace

// Called once from the constructor, after the four parts exist. The handlers keep `this` and reach
// the parts through it, so the service must outlive the serving of these routes.
void ServicioGraph::registrar_control(Servidor& servidor) {
    auto ruta = [&](const char* metodo, const char* patron,
                    std::function<void(Peticion&, httplib::Response&)> h) {
        // Registering through this helper gives each route here the control wrapper and the
        // control error format, rather than the Graph error shape of the drive routes.
        servidor.ruta(metodo, patron, manejador_control(std::move(h)), formato_control);
    };
    ruta("GET", "/_control/graph/elementos", [this](Peticion&, httplib::Response& res) {
        responder_control(res, almacen_->volcado());
    });
    ruta("POST", "/_control/graph/elemento", [this](Peticion& p, httplib::Response& res) {
        auto j = leer_json_control(p);
        // An array is seeded in order and answered with an array of resources in the same order; a
        // single object is answered with one resource. If an item throws, the loop ends and the
        // items before it stay in the drive.
        if (j.is_array()) {
            Json r = Json::array();
            for (const auto& e : j) {
                r.push_back(sembrar(*almacen_, e, p.url_base()));
            }
            responder_control(res, r);
        } else {
            responder_control(res, sembrar(*almacen_, j, p.url_base()));
        }
    });
    ruta("POST", "/_control/graph/cuenta", [this](Peticion& p, httplib::Response& res) {
        // The account is changed first, so the answer shows /me and /me/drive as they read
        // afterwards.
        almacen_->configurar_cuenta(leer_json_control(p));
        responder_control(res, {{"me", almacen_->me()}, {"drive", almacen_->drive()}});
    });
    // Forgets the change log: stored delta links get 410 resyncRequired from now on.
    ruta("POST", "/_control/graph/olvidar_cambios", [this](Peticion&, httplib::Response& res) {
        almacen_->olvidar_cambios();
        responder_control(res, {{"ok", true}});
    });
    ruta("POST", "/_control/graph/paginas", [this](Peticion& p, httplib::Response& res) {
        // Without "maximo" this passes 0, the same value the emulator's reset uses to restore the
        // page setting.
        rutas_->configurar_paginas(leer_json_control(p).value("maximo", 0));
        responder_control(res, {{"ok", true}});
    });
    ruta("POST", "/_control/graph/revocar", [this](Peticion&, httplib::Response& res) {
        identidad_->revocar_renovaciones();
        responder_control(res, {{"ok", true}});
    });
    ruta("POST", "/_control/graph/expirar_tokens", [this](Peticion&, httplib::Response& res) {
        identidad_->expirar_tokens();
        responder_control(res, {{"ok", true}});
    });
    ruta("POST", "/_control/graph/expirar_sesiones", [this](Peticion&, httplib::Response& res) {
        subidas_->expirar_sesiones();
        responder_control(res, {{"ok", true}});
    });
    ruta("POST", "/_control/graph/autorizacion", [this](Peticion& p, httplib::Response& res) {
        // A body without "denegar" counts as false, so refusing sign-ins takes an explicit true.
        identidad_->denegar(leer_json_control(p).value("denegar", false));
        responder_control(res, {{"ok", true}});
    });
    ruta("POST", "/_control/graph/cliente", [this](Peticion& p, httplib::Response& res) {
        auto j = leer_json_control(p);
        // `at` throws when "id" is missing, and an empty id is refused below, so no client is
        // registered under an empty name.
        const auto id = j.at("id").get<std::string>();
        if (id.empty()) {
            throw std::invalid_argument("id must not be empty");
        }
        // Leaving out "secreto" registers the client with an empty secret, the way the constructor
        // sets up the built-in public client.
        identidad_->registrar_cliente(id, j.value("secreto", ""));
        responder_control(res, {{"ok", true}});
    });
}

} // namespace tarvelin::nube_local::graph
