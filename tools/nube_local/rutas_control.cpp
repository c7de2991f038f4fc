/*
 * Registers the HTTP routes under /_control through which a client steers the emulator: planting
 * faults and delays, reading or clearing the request log, resetting and shutting down. Handlers
 * read a JSON body where they need one, pass the result to `Control` and answer with JSON. They
 * report bad input by throwing, and a common wrapper turns the exception into a 400.
 */
#include "rutas_control.h"

#include <stdexcept>

namespace tarvelin::nube_local {

void formato_control(httplib::Response& res, int estado, const std::string& mensaje) {
    res.status = estado;
    res.set_content(Json{{"error", mensaje}}.dump(), "application/json");
}

Manejador manejador_control(std::function<void(Peticion&, httplib::Response&)> h) {
    return [h = std::move(h)](Peticion& p, httplib::Response& res) {
        try {
            h(p, res);
        } catch (const std::exception& e) {
            // Starts from a blank response so that headers or content set before the exception do
            // not mix with the error.
            res = httplib::Response{};
            formato_control(res, 400, e.what());
        }
    };
}

Json leer_json_control(Peticion& p) {
    // The body may be up to 256 MiB (256 shifted left by 20 bits).
    auto texto = p.cuerpo.leer_todo(256u << 20);
    if (!texto) {
        throw std::invalid_argument("unreadable body");
    }
    if (recortar(*texto).empty()) {
        // A blank body counts as an empty object, so a missing field is then reported by the
        // handler that requires it.
        return Json::object();
    }
    // With exceptions turned off, malformed text yields a discarded value, which is neither object
    // nor array and so fails the next check.
    auto j = Json::parse(*texto, nullptr, false);
    if (!j.is_object() && !j.is_array()) {
        throw std::invalid_argument("the body must be a JSON object");
    }
    return j;
}

void responder_control(httplib::Response& res, const Json& cuerpo) {
    res.status = 200;
    res.set_content(cuerpo.dump(2), "application/json");
}

// The handlers keep a reference to `control`, so it must outlive the routes registered in
// `servidor`.
void registrar_rutas_control(Servidor& servidor, Control& control) {
    auto ruta = [&](const char* metodo, const char* patron,
                    std::function<void(Peticion&, httplib::Response&)> h) {
        servidor.ruta(metodo, patron, manejador_control(std::move(h)), formato_control);
    };

    ruta("GET", "/_control/salud", [](Peticion&, httplib::Response& res) {
        responder_control(res, {{"ok", true}});
    });

    ruta("POST", "/_control/fallos", [&control](Peticion& p, httplib::Response& res) {
        auto j = leer_json_control(p);
        Fallo f;
        // `ruta` is required: `at` throws without it and the client gets a 400. A body with just
        // that field plants one 503 for whatever method "*" stands for in `Coincidencia`.
        f.donde = Coincidencia::crear(j.value("metodo", "*"), j.at("ruta").get<std::string>());
        f.estado = j.value("estado", 503);
        f.veces = j.value("veces", 1);
        // Checked before `agregar_fallo`, so a refused request leaves no fault behind.
        if (f.estado < 100 || f.estado > 599 || f.veces < 1) {
            throw std::invalid_argument("estado must be 100-599 and veces at least 1");
        }
        if (j.contains("retry_after") && !j["retry_after"].is_null()) {
            f.retry_after = j["retry_after"].get<int>();
        }
        // An explicit null counts as absent. A string is used as it is, without quotes, while any
        // other JSON value is serialised to text.
        if (j.contains("cuerpo") && !j["cuerpo"].is_null()) {
            f.cuerpo =
                j["cuerpo"].is_string() ? j["cuerpo"].get<std::string>() : j["cuerpo"].dump();
        }
        f.perder_respuesta = j.value("perder_respuesta", false);
        control.agregar_fallo(std::move(f));
        responder_control(res, {{"ok", true}});
    });

    ruta("DELETE", "/_control/fallos", [&control](Peticion&, httplib::Response& res) {
        control.borrar_fallos();
        responder_control(res, {{"ok", true}});
    });

    ruta("POST", "/_control/retraso", [&control](Peticion& p, httplib::Response& res) {
        auto j = leer_json_control(p);
        Retraso r;
        r.donde = Coincidencia::crear(j.value("metodo", "*"), j.at("ruta").get<std::string>());
        r.ms = j.at("ms").get<int>();
        // Unlike a fault, which defaults to 1, a delay without `veces` is handed over with -1.
        r.veces = j.value("veces", -1);
        control.agregar_retraso(std::move(r));
        responder_control(res, {{"ok", true}});
    });

    ruta("GET", "/_control/peticiones", [&control](Peticion&, httplib::Response& res) {
        responder_control(res, control.peticiones());
    });
    ruta("DELETE", "/_control/peticiones", [&control](Peticion&, httplib::Response& res) {
        control.borrar_peticiones();
        responder_control(res, {{"ok", true}});
    });

    ruta("POST", "/_control/reiniciar", [&control](Peticion&, httplib::Response& res) {
        control.reiniciar();
        responder_control(res, {{"ok", true}});
    });

    ruta("POST", "/_control/apagar", [&control](Peticion&, httplib::Response& res) {
        res.set_header("Connection", "close");
        responder_control(res, {{"ok", true}});
        // Requested last, once the answer is filled in. The "Connection: close" header tells the
        // client not to reuse this connection.
        control.pedir_apagado();
    });
}

} // namespace tarvelin::nube_local
