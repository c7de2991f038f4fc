// The HTTP side of the emulator: one httplib server whose handlers all funnel into one dispatcher,
// so logging, injected faults and delays, and body draining apply to every route the same way.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <httplib.h>

#include "util.h"

namespace tarvelin::nube_local {

class Control;

// The request body, read at most once. Whatever a handler leaves unread is drained afterwards,
// so an early error answer never leaves body bytes on a kept-alive connection.
class Cuerpo {
public:
    Cuerpo(const httplib::Request& req, const httplib::ContentReader* lector)
        : req_(req), lector_(lector) {}

    // Streams the body to `receptor`; false when the connection broke or `receptor` refused.
    bool leer(const std::function<bool(const char*, std::size_t)>& receptor);
    // The whole body for small JSON or form bodies; no result when it exceeds `maximo` bytes.
    std::optional<std::string> leer_todo(std::size_t maximo = 16u << 20);
    void descartar();

    bool consumido() const { return consumido_; }
    bool roto() const { return roto_; }
    std::uint64_t bytes() const { return bytes_; }

private:
    const httplib::Request& req_;
    const httplib::ContentReader* lector_;
    bool consumido_ = false;
    bool roto_ = false;
    std::uint64_t bytes_ = 0;
};

struct Peticion {
    const httplib::Request& http;
    std::smatch grupos; // capture groups of the route pattern
    Cuerpo& cuerpo;
    int puerto; // the port we listen on, for when the client sent no Host

    std::string parametro(const std::string& clave) const;
    bool tiene_parametro(const std::string& clave) const { return http.has_param(clave.c_str()); }
    std::string cabecera(const std::string& clave) const;
    // "http://host:port" as the client addressed us, for URLs we hand back (upload sessions).
    std::string url_base() const;
};

using Manejador = std::function<void(Peticion&, httplib::Response&)>;
// Writes an error answer in the wire shape of the service the route belongs to.
using FormatoError =
    std::function<void(httplib::Response&, int estado, const std::string& mensaje)>;

class Servidor {
public:
    explicit Servidor(Control& control);
    ~Servidor();

    // Routes are tried in registration order; `patron` must match the whole path.
    void ruta(const std::string& metodo, const std::string& patron, Manejador manejador,
              FormatoError formato);
    // Error shape for unknown paths and for faults injected on them.
    void formato_predeterminado(FormatoError formato) { formato_ = std::move(formato); }

    // Binds 127.0.0.1 (port 0: a free one); returns the port or -1.
    int enlazar(const std::string& direccion, int puerto);
    int puerto() const { return puerto_; }
    // Serves until detener(); blocks the calling thread.
    bool escuchar();
    void detener();

private:
    struct Ruta {
        std::string metodo;
        std::regex patron;
        Manejador manejador;
        FormatoError formato;
    };

    void despachar(const httplib::Request& req, httplib::Response& res,
                   const httplib::ContentReader* lector);

    Control& control_;
    std::vector<Ruta> rutas_;
    FormatoError formato_;
    std::unique_ptr<httplib::Server> http_;
    int puerto_ = -1;
};

} // namespace tarvelin::nube_local
