// Control routes of the Google half: seed and inspect Drive, expire tokens and sessions, shape
// the account and the listing pages.
#include <stdexcept>

#include "../rutas_control.h"
#include "../temporal.h"
#include "almacen.h"
#include "drive.h"
#include "errores.h"
#include "google.h"
#include "oauth.h"
#include "subidas.h"

namespace tarvelin::nube_local::google {

namespace {

// The folder named `nombre` under `padre`, created when missing.
std::string carpeta_hija(AlmacenDrive& almacen, const std::string& padre,
                         const std::string& nombre) {
    // The query is a lone parent term, so padre_requerido can name this folder and the store need
    // not look elsewhere. The name is compared in the loop and so needs no quoting for `q`.
    Consulta q = Consulta::analizar("'" + padre + "' in parents", padre);
    for (const auto& a : almacen.buscar(q)) {
        // A folder with papelera_explicita set is passed over, so seeding a path through it
        // creates a new folder of the same name beside it. Among equal names the first one found
        // is used.
        if (a.es_carpeta() && a.nombre == nombre && !a.papelera_explicita) {
            return a.id;
        }
    }
    return almacen
        .crear({{"name", nombre}, {"mimeType", kTipoCarpeta}, {"parents", {padre}}}, "",
               std::nullopt)
        .id;
}

// One item: {name, parents | padre | ruta, mimeType, contenido (base64) | tamano, trashed,
// modifiedTime, createdTime}. "ruta" ("/a/b/c.txt") creates the missing folders on the way.
Json sembrar(AlmacenDrive& almacen, const Json& j) {
    if (!j.is_object()) {
        throw std::invalid_argument("each item must be a JSON object");
    }
    Json metadatos = Json::object();
    // Only keys that are present are copied, which leaves the choice of defaults to the store.
    for (const char* clave : {"name", "mimeType", "trashed", "modifiedTime", "createdTime"}) {
        if (j.contains(clave)) {
            metadatos[clave] = j[clave];
        }
    }
    // "parents" wins over "padre" when both are given; "padre" holds a single id and is wrapped in
    // an array.
    if (j.contains("parents")) {
        metadatos["parents"] = j["parents"];
    } else if (j.contains("padre")) {
        metadatos["parents"] = Json::array({j["padre"]});
    }
    // Handled after the other keys because it overwrites both name and parents.
    if (j.contains("ruta")) {
        auto partes = j["ruta"].get<std::string>();
        std::string padre = almacen.id_raiz();
        std::size_t i = 0;
        std::vector<std::string> nombres;
        while (i < partes.size()) {
            auto fin = partes.find('/', i);
            auto trozo = partes.substr(i, fin == std::string::npos ? fin : fin - i);
            // Empty pieces are dropped, so leading, doubled and trailing slashes do no harm:
            // "/a//b/c.txt" gives a, b and c.txt.
            if (!trozo.empty()) {
                nombres.push_back(trozo);
            }
            i = fin == std::string::npos ? partes.size() : fin + 1;
        }
        if (nombres.empty()) {
            throw std::invalid_argument("ruta names no item");
        }
        // Stops before the last name, which is the item itself. For a, b, c.txt it finds or
        // creates a under the root and b under a, and c.txt then gets b as its parent.
        for (std::size_t k = 0; k + 1 < nombres.size(); ++k) {
            padre = carpeta_hija(almacen, padre, nombres[k]);
        }
        metadatos["name"] = nombres.back();
        metadatos["parents"] = Json::array({padre});
    }
    std::optional<ContenidoNuevo> contenido;
    // Declared outside the block below so that it is still alive when crear receives the path of
    // its file.
    std::optional<EscrituraTemporal> escritura;
    // Folders get no content at all. A file with neither "contenido" nor "tamano" still gets one,
    // closed without a single write.
    if (metadatos.value("mimeType", "") != kTipoCarpeta) {
        escritura.emplace(almacen.nuevo_temporal());
        if (j.contains("contenido")) {
            auto bytes = desde_base64(j["contenido"].get<std::string>());
            if (!bytes) {
                throw std::invalid_argument("contenido is not base64");
            }
            escritura->escribir(bytes->data(), bytes->size());
        } else if (j.contains("tamano")) {
            // A recognisable pattern: byte i is 'a' + i % 26.
            std::string bloque(1 << 16, ' ');
            auto total = j["tamano"].get<std::uint64_t>();
            for (std::uint64_t hecho = 0; hecho < total;) {
                auto n = std::min<std::uint64_t>(bloque.size(), total - hecho);
                for (std::uint64_t k = 0; k < n; ++k) {
                    // The letter depends on the position in the whole file, not in the block, so
                    // the pattern runs on across the 65536-byte blocks: the second one starts with
                    // q, since 65536 % 26 is 16.
                    bloque[k] = static_cast<char>('a' + (hecho + k) % 26);
                }
                escritura->escribir(bloque.data(), n);
                hecho += n;
            }
        }
        // The path, size and MD5 are taken only after the writer has closed without error.
        if (!escritura->cerrar()) {
            throw std::runtime_error("cannot write the content");
        }
        contenido = ContenidoNuevo{escritura->ruta(), escritura->tamano(), escritura->md5().hex()};
    }
    try {
        return recurso(almacen.crear(metadatos, "", contenido));
    } catch (const ErrorDrive& e) {
        // Rethrown as the type the other checks on an item use, so a bad item looks the same to
        // the caller whether it was refused here or by the store.
        throw std::invalid_argument(e.what());
    }
}

} // namespace

// The handlers capture this, so the service must outlive the server's use of these routes.
void ServicioGoogle::registrar_control(Servidor& servidor) {
    auto ruta = [&](const char* metodo, const char* patron,
                    std::function<void(Peticion&, httplib::Response&)> h) {
        servidor.ruta(metodo, patron, manejador_control(std::move(h)), formato_control);
    };
    ruta("GET", "/_control/google/archivos", [this](Peticion&, httplib::Response& res) {
        responder_control(res, almacen_->volcado());
    });
    ruta("POST", "/_control/google/archivo", [this](Peticion& p, httplib::Response& res) {
        auto j = leer_json_control(p);
        if (j.is_array()) {
            Json r = Json::array();
            // Items are created in array order, so a later one can build on folders made by an
            // earlier one. If one throws, the loop ends and those already created are not taken
            // back.
            for (const auto& e : j) {
                r.push_back(sembrar(*almacen_, e));
            }
            responder_control(res, r);
        } else {
            responder_control(res, sembrar(*almacen_, j));
        }
    });
    ruta("POST", "/_control/google/revocar", [this](Peticion&, httplib::Response& res) {
        oauth_->revocar_renovaciones();
        responder_control(res, {{"ok", true}});
    });
    ruta("POST", "/_control/google/expirar_tokens", [this](Peticion&, httplib::Response& res) {
        oauth_->expirar_tokens();
        responder_control(res, {{"ok", true}});
    });
    ruta("POST", "/_control/google/expirar_sesiones", [this](Peticion&, httplib::Response& res) {
        subidas_->expirar_sesiones();
        responder_control(res, {{"ok", true}});
    });
    ruta("POST", "/_control/google/cuenta", [this](Peticion& p, httplib::Response& res) {
        almacen_->configurar_cuenta(leer_json_control(p));
        // Answers with the account as it stands after the change, so the caller can check the
        // result.
        responder_control(res, almacen_->about());
    });
    ruta("POST", "/_control/google/autorizacion", [this](Peticion& p, httplib::Response& res) {
        // An object without "denegar" switches the denial off again.
        oauth_->denegar(leer_json_control(p).value("denegar", false));
        responder_control(res, {{"ok", true}});
    });
    // Forgets the change log: every stored feed position is refused from now on.
    ruta("POST", "/_control/google/olvidar_cambios", [this](Peticion&, httplib::Response& res) {
        almacen_->olvidar_cambios();
        responder_control(res, {{"ok", true}});
    });
    ruta("POST", "/_control/google/paginas", [this](Peticion& p, httplib::Response& res) {
        auto j = leer_json_control(p);
        // Both settings are replaced on each call, so a key left out goes back to its default; a
        // maximum of 0 means no cap in the listings.
        rutas_->configurar_paginas(j.value("maximo", 0), j.value("primera_vacia", false));
        responder_control(res, {{"ok", true}});
    });
}

} // namespace tarvelin::nube_local::google
