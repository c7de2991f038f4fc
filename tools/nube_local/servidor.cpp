/*
 * Puts one dispatcher in front of all the emulated HTTP routes. Catch-all httplib handlers lead to
 * despachar, which finds the route, applies the delay or fault that Control has ready, runs the
 * handler and logs the request. Cuerpo wraps the body, which can be read once, and keeps count of
 * its bytes; Peticion gives handlers the request, the path groups and that body. Routes are added
 * first, then enlazar, then escuchar, which blocks until detener. Paths under /_control/ skip
 * delays, faults and the log, so a test can always steer the server.
 */
#include "servidor.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "control.h"

namespace tarvelin::nube_local {

namespace {

// httplib keeps a worker on a connection while it stays alive, and an injected delay sleeps on
// that worker too, so this bounds the connections served at once.
constexpr std::size_t kHilos = 24;

// Text for an injected fault that brings no body of its own; the route's error format wraps it.
std::string mensaje_estado(int estado) {
    switch (estado) {
    case 400:
        return "Bad Request";
    case 401:
        return "Request had invalid authentication credentials.";
    case 403:
        return "User rate limit exceeded.";
    case 404:
        return "Not Found";
    case 429:
        return "Rate Limit Exceeded";
    case 500:
        return "Internal Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "The service is currently unavailable.";
    case 504:
        return "Gateway Timeout";
    default:
        return "Error " + std::to_string(estado);
    }
}

Json cabeceras_redactadas(const httplib::Headers& cabeceras) {
    Json j = Json::object();
    for (const auto& [clave, valor] : cabeceras) {
        std::string v = valor;
        // Credentials never reach the log: only the scheme stays visible.
        if (minusculas(clave) == "authorization") {
            // "Bearer abc" is logged as "Bearer ***"; a value without a space becomes just "***",
            // as it has no scheme to show.
            auto espacio = valor.find(' ');
            v = (espacio == std::string::npos ? std::string("***")
                                              : valor.substr(0, espacio) + " ***");
        }
        j[clave] = v;
    }
    return j;
}

} // namespace

// Works once; a second call returns false without calling the receiver. True means the whole body
// arrived and every piece was accepted.
bool Cuerpo::leer(const std::function<bool(const char*, std::size_t)>& receptor) {
    if (consumido_) {
        return false;
    }
    consumido_ = true;
    // Without a reader httplib has already placed the body in req_.body, so it goes out as a
    // single piece, or as none when empty.
    if (!lector_) {
        bytes_ = req_.body.size();
        return req_.body.empty() || receptor(req_.body.data(), req_.body.size());
    }
    bool aceptado = true;
    // Keep reading after the receiver refuses, so the connection stays in step.
    bool completo = (*lector_)([&](const char* datos, std::size_t n) {
        bytes_ += n;
        if (aceptado && !receptor(datos, n)) {
            aceptado = false;
        }
        return true;
    });
    // Only a failed transfer marks the body as broken. A refusal by the receiver doesn't, because
    // the rest was still read.
    if (!completo) {
        roto_ = true;
    }
    return completo && aceptado;
}

// No result means too long, cut short or already read. The size is checked before appending, so
// the text never exceeds maximo: with a limit of 10 and 8 bytes held, a piece of 3 is refused.
std::optional<std::string> Cuerpo::leer_todo(std::size_t maximo) {
    std::string texto;
    bool ok = leer([&](const char* datos, std::size_t n) {
        if (texto.size() + n > maximo) {
            return false;
        }
        texto.append(datos, n);
        return true;
    });
    if (!ok) {
        return std::nullopt;
    }
    return texto;
}

void Cuerpo::descartar() {
    if (!consumido_) {
        leer([](const char*, std::size_t) { return true; });
    }
}

std::string Peticion::parametro(const std::string& clave) const {
    return http.get_param_value(clave.c_str());
}

std::string Peticion::cabecera(const std::string& clave) const {
    return http.get_header_value(clave.c_str());
}

// Uses the Host the client sent, so links built from it lead back by the same name and port the
// client used.
std::string Peticion::url_base() const {
    auto host = http.get_header_value("Host");
    if (host.empty()) {
        host = "127.0.0.1:" + std::to_string(puerto);
    }
    return "http://" + host;
}

Servidor::Servidor(Control& control) : control_(control), http_(new httplib::Server) {
    http_->new_task_queue = [] { return new httplib::ThreadPool(kHilos); };
    // Throttled uploads pause between bursts; a generous read timeout tolerates that.
    http_->set_read_timeout(120, 0);
    http_->set_write_timeout(120, 0);
    // Headers and body leave in separate writes; without TCP_NODELAY the second one waits for
    // the client's delayed ACK (about 40 ms a request on Linux).
    http_->set_tcp_nodelay(true);
    http_->set_keep_alive_max_count(1000);
    http_->set_keep_alive_timeout(5);
    auto sin_cuerpo = [this](const httplib::Request& req, httplib::Response& res) {
        despachar(req, res, nullptr);
    };
    // The reader variant leaves the body on the socket until the handler asks for it, so a large
    // upload needn't sit in memory first.
    auto con_cuerpo = [this](const httplib::Request& req, httplib::Response& res,
                             const httplib::ContentReader& lector) {
        despachar(req, res, &lector);
    };
    // httplib sends HEAD requests to the Get handlers as well; despachar takes care of them.
    http_->Get(".*", sin_cuerpo);
    http_->Delete(".*", sin_cuerpo);
    http_->Options(".*", sin_cuerpo);
    http_->Post(".*", con_cuerpo);
    http_->Put(".*", con_cuerpo);
    http_->Patch(".*", con_cuerpo);
    // The error format for paths that match no route; the others use the one given to ruta. A 404
    // looks like {"error":{"code":404,"message":"Not Found"}}.
    formato_ = [](httplib::Response& res, int estado, const std::string& mensaje) {
        res.status = estado;
        res.set_content(Json{{"error", {{"code", estado}, {"message", mensaje}}}}.dump(),
                        "application/json; charset=UTF-8");
    };
}

Servidor::~Servidor() = default;

// Order matters: the first route whose method and pattern fit wins, so a specific pattern goes
// before a general one. The pattern must match the whole path, without the query.
void Servidor::ruta(const std::string& metodo, const std::string& patron, Manejador manejador,
                    FormatoError formato) {
    rutas_.push_back(Ruta{metodo, std::regex(patron), std::move(manejador), std::move(formato)});
}

// Returns the real port, or a value that isn't positive on failure. It is kept in puerto_ for
// url_base.
int Servidor::enlazar(const std::string& direccion, int puerto) {
    if (puerto == 0) {
        puerto_ = http_->bind_to_any_port(direccion);
    } else {
        puerto_ = http_->bind_to_port(direccion, puerto) ? puerto : -1;
    }
    return puerto_;
}

bool Servidor::escuchar() {
    return http_->listen_after_bind();
}

void Servidor::detener() {
    http_->stop();
}

// Runs on the pool's threads, several at once. Whatever the outcome, the body is drained and the
// request logged before httplib sends the answer.
void Servidor::despachar(const httplib::Request& req, httplib::Response& res,
                         const httplib::ContentReader* lector) {
    // Taken before any delay, so the log holds the time of arrival and not of the answer.
    auto hora = hora_rfc3339_ahora();
    Cuerpo cuerpo(req, lector);
    const bool es_control = req.path.rfind("/_control/", 0) == 0;
    // Only the route search treats HEAD as GET; Control and the log get the method as sent.
    const std::string metodo = req.method == "HEAD" ? "GET" : req.method;

    const Ruta* ruta = nullptr;
    // Holds iterators into req.path, so the groups are usable only while the request lives.
    std::smatch grupos;
    for (const auto& r : rutas_) {
        if (r.metodo == metodo && std::regex_match(req.path, grupos, r.patron)) {
            ruta = &r;
            break;
        }
    }
    const FormatoError& formato = ruta ? ruta->formato : formato_;

    bool atendida = false;
    bool perder_respuesta = false;
    if (!es_control) {
        if (int ms = control_.tomar_retraso_ms(req.method, req.path, req.target); ms > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        }
        auto fallo = control_.tomar_fallo(req.method, req.path, req.target);
        // The handler still runs in this case, so its changes are made and only the answer gets
        // lost. That lets a test see how a client retries something already done.
        if (fallo && fallo->perder_respuesta) {
            perder_respuesta = true;
        } else if (fallo) {
            if (fallo->cuerpo) {
                res.status = fallo->estado;
                bool es_json = Json::accept(*fallo->cuerpo);
                res.set_content(*fallo->cuerpo,
                                es_json ? "application/json; charset=UTF-8" : "text/plain");
            } else {
                formato(res, fallo->estado, mensaje_estado(fallo->estado));
            }
            if (fallo->retry_after) {
                res.set_header("Retry-After", std::to_string(*fallo->retry_after));
            }
            // An injected fault replaces the handler, so nothing in the service changes.
            atendida = true;
        }
    }
    if (!atendida) {
        if (!ruta) {
            formato(res, 404, "Not Found");
        } else {
            Peticion peticion{req, grupos, cuerpo, puerto_};
            try {
                ruta->manejador(peticion, res);
            } catch (const std::exception& e) {
                // Starts from an empty response, so headers or content set before the exception
                // don't mix with the error.
                res = httplib::Response{};
                formato(res, 500, std::string("Internal error: ") + e.what());
            }
        }
    }
    // A fault or an early error may leave the body unread, and on a kept-alive connection those
    // bytes would be taken for the next request.
    cuerpo.descartar();
    // After a cut body nobody knows where the next request would begin, so the connection can't be
    // reused.
    if (cuerpo.roto()) {
        res.set_header("Connection", "close");
    }
    if (perder_respuesta) {
        // Headers go out, then the connection drops before the promised body.
        const std::size_t largo = std::max<std::size_t>(1, res.body.size());
        res.body.clear();
        // Promises at least one byte and delivers none, so even an answer with an empty body
        // reaches the client as cut short.
        res.set_content_provider(
            largo, "application/octet-stream",
            [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
        res.set_header("Connection", "close");
    }
    // Comes last, so the status is final and the byte count includes what was discarded. httplib
    // sends the answer after this returns, so a client that has it will already find the request
    // in the log.
    if (!es_control) {
        control_.anotar(PeticionRegistrada{req.method, req.target,
                                           cabeceras_redactadas(req.headers), cuerpo.bytes(),
                                           std::move(hora), res.status});
    }
}

} // namespace tarvelin::nube_local
