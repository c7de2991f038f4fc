/*
 * Assembles the Dropbox service from a store, an OAuth part and the API routes, and adds control
 * routes with which a test prepares or disturbs its state. The constructor registers the three
 * groups of routes on the server and hooks a reset into Control. Control handlers read their JSON,
 * call one of the parts and answer with its data or with {"ok": true}. Seeding goes through the
 * same temporary file and guardar_archivo call as a real upload, so seeded files carry a content
 * hash computed the same way.
 */
#include "dropbox.h"

#include <stdexcept>

#include "../resumenes.h"
#include "../rutas_control.h"
#include "almacen_dropbox.h"
#include "oauth_dropbox.h"
#include "rutas_dropbox.h"

namespace tarvelin::nube_local::dropbox {

namespace {

// One seeded item: {ruta, carpeta (bool), contenido (base64) | tamano (bytes 'a' + i % 26)}.
// Missing folders above it are created.
Json sembrar(AlmacenDropbox& almacen, const Json& j) {
    // The type test comes first because indexing a const Json with a missing key is not allowed.
    if (!j.is_object() || !j.contains("ruta") || !j["ruta"].is_string()) {
        throw std::invalid_argument("each item must be an object with \"ruta\"");
    }
    const std::string ruta = j["ruta"].get<std::string>();
    try {
        if (j.value("carpeta", false)) {
            return AlmacenDropbox::metadatos(almacen.crear_carpeta(ruta, false), true);
        }
        EscrituraContenido escritura(almacen.nuevo_temporal());
        // When both fields are given, "contenido" wins. With neither, nothing is written and the
        // result is an empty file.
        if (j.contains("contenido")) {
            auto bytes = desde_base64(j["contenido"].get<std::string>());
            if (!bytes) {
                throw std::invalid_argument("contenido is not base64");
            }
            escritura.escribir(bytes->data(), bytes->size());
        } else if (j.contains("tamano")) {
            std::string bloque(1 << 16, ' ');
            const auto total = j["tamano"].get<std::uint64_t>();
            for (std::uint64_t hecho = 0; hecho < total;) {
                // The last block is shortened to what remains, so the file has exactly `total`
                // bytes.
                const auto n = std::min<std::uint64_t>(bloque.size(), total - hecho);
                for (std::uint64_t k = 0; k < n; ++k) {
                    // The letter depends on the position in the whole file, not in the block, so
                    // the pattern runs on across blocks. Since 65536 % 26 is 16, the second block
                    // starts with 'q'.
                    bloque[k] = static_cast<char>('a' + (hecho + k) % 26);
                }
                escritura.escribir(bloque.data(), n);
                hecho += n;
            }
        }
        if (!escritura.cerrar()) {
            throw std::runtime_error("cannot write the content");
        }
        ModoEscritura modo;
        // Asks to replace what is at the path, so that an item can be seeded again with other
        // content.
        modo.tipo = "overwrite";
        auto archivo = almacen.guardar_archivo(
            ruta, modo, false, {escritura.ruta(), escritura.tamano(), escritura.hash().hex()}, "");
        escritura.conservar();
        return AlmacenDropbox::metadatos(archivo, true);
    } catch (const FalloRuta& f) {
        // Rethrown as the same exception type the other checks here use, with the path added so
        // that the failing item of a list can be told apart.
        throw std::invalid_argument("cannot seed " + ruta + ": " + f.detalle.dump());
    }
}

} // namespace

// Members are built in the order the class declares them, so the store and the OAuth part exist
// before the routes that receive references to them; destruction runs in reverse. OAuth gets a
// file for its state only when `persistente` is set, and an empty path otherwise.
ServicioDropbox::ServicioDropbox(const OpcionesDropbox& opciones, Servidor& servidor,
                                 Control& control)
    : almacen_(std::make_unique<AlmacenDropbox>(opciones.carpeta, opciones.persistente)),
      oauth_(std::make_unique<OAuthDropbox>(
          std::set<std::string>{kAppPredeterminada}, opciones.vida_token,
          opciones.persistente ? opciones.carpeta / "oauth.json" : std::filesystem::path{})),
      rutas_(std::make_unique<RutasDropbox>(*almacen_, *oauth_)) {
    oauth_->registrar(servidor);
    rutas_->registrar(servidor);
    registrar_control(servidor);
    // The token lifetime is copied because `opciones` is a reference that may be gone by the time
    // of a reset. It is set again because the vida_token route may have changed it. The callback
    // holds `this`, so the service must still exist whenever a reset runs.
    control.al_reiniciar([this, vida = opciones.vida_token] {
        rutas_->reiniciar();
        oauth_->reiniciar();
        oauth_->establecer_vida(vida);
        almacen_->reiniciar();
    });
}

// Defined here, where the three part classes are complete; the header only declares them, and
// unique_ptr needs the full type to delete its object.
ServicioDropbox::~ServicioDropbox() = default;

void ServicioDropbox::guardar_si_cambio() {
    almacen_->guardar_si_cambio();
    oauth_->guardar_si_cambio();
}

void ServicioDropbox::registrar_control(Servidor& servidor) {
    // Wraps each handler in manejador_control and gives the route the control error format. It may
    // capture by reference because it is used only during this method, while the handlers run
    // later and therefore capture `this` and a copy of `ok`.
    auto ruta = [&](const char* metodo, const char* patron,
                    std::function<void(Peticion&, httplib::Response&)> h) {
        servidor.ruta(metodo, patron, manejador_control(std::move(h)), formato_control);
    };
    auto ok = [](httplib::Response& res) { responder_control(res, {{"ok", true}}); };

    ruta("GET", "/_control/dropbox/elementos", [this](Peticion&, httplib::Response& res) {
        responder_control(res, almacen_->volcado());
    });
    ruta("POST", "/_control/dropbox/elemento", [this](Peticion& p, httplib::Response& res) {
        const Json j = leer_json_control(p);
        // Accepts one item or an array, and answers in the same shape. Array items are seeded in
        // order; if one fails, those before it are not undone here.
        if (j.is_array()) {
            Json creados = Json::array();
            for (const auto& e : j) {
                creados.push_back(sembrar(*almacen_, e));
            }
            responder_control(res, creados);
        } else {
            responder_control(res, sembrar(*almacen_, j));
        }
    });
    ruta("POST", "/_control/dropbox/olvidar_cambios",
         [this, ok](Peticion&, httplib::Response& res) {
             rutas_->olvidar_cambios();
             ok(res);
         });
    ruta("POST", "/_control/dropbox/paginas", [this, ok](Peticion& p, httplib::Response& res) {
        // Without "maximo" the value passed on is 0.
        rutas_->configurar_paginas(leer_json_control(p).value("maximo", 0));
        ok(res);
    });
    ruta("POST", "/_control/dropbox/revocar", [this, ok](Peticion&, httplib::Response& res) {
        oauth_->revocar_renovaciones();
        ok(res);
    });
    ruta("POST", "/_control/dropbox/expirar_tokens", [this, ok](Peticion&, httplib::Response& res) {
        oauth_->expirar_tokens();
        ok(res);
    });
    ruta("POST", "/_control/dropbox/vida_token", [this, ok](Peticion& p, httplib::Response& res) {
        // at throws when the field is missing, unlike the routes that use value and fall back to a
        // default.
        const int segundos = leer_json_control(p).at("segundos").get<int>();
        if (segundos < 1) {
            throw std::invalid_argument("segundos must be at least 1");
        }
        oauth_->establecer_vida(std::chrono::seconds(segundos));
        ok(res);
    });
    ruta("POST", "/_control/dropbox/expirar_sesiones",
         [this, ok](Peticion&, httplib::Response& res) {
             rutas_->expirar_sesiones();
             ok(res);
         });
    ruta("POST", "/_control/dropbox/cuenta", [this](Peticion& p, httplib::Response& res) {
        almacen_->configurar_cuenta(leer_json_control(p));
        responder_control(res, {{"cuenta", almacen_->cuenta()}, {"uso", almacen_->uso()}});
    });
    ruta("POST", "/_control/dropbox/autorizacion", [this, ok](Peticion& p, httplib::Response& res) {
        // A body without "denegar" counts as false, so an empty object switches denial off again.
        oauth_->denegar(leer_json_control(p).value("denegar", false));
        ok(res);
    });
    ruta("POST", "/_control/dropbox/app", [this, ok](Peticion& p, httplib::Response& res) {
        oauth_->agregar_app(leer_json_control(p).at("app").get<std::string>());
        ok(res);
    });
}

} // namespace tarvelin::nube_local::dropbox
