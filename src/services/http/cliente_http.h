// Blocking HTTP client over libcurl for the worker threads.
//
// One `ClienteHttp` per thread: it keeps its connections alive between requests (connection
// reuse matters more than anything else for many small uploads). Transport failures come back
// as values (`Respuesta::error`), never as exceptions. No error text or log line ever contains an
// Authorization header, a token, a password or a client secret.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvelin::http {

using Cabeceras = std::vector<std::pair<std::string, std::string>>;

// Upload-speed limit shared by several transfers at once (all the pool threads of one run): a
// token bucket whose burst is a tenth of a second of the rate (at least 16 KiB), so the sum of
// all transfers stays at the limit. Thread-safe; the limit may change while transfers run. A
// limit of 0 means no limit.
class LimitadorVelocidad {
public:
    explicit LimitadorVelocidad(std::int64_t bytes_por_segundo = 0);
    ~LimitadorVelocidad();
    LimitadorVelocidad(const LimitadorVelocidad&) = delete;
    LimitadorVelocidad& operator=(const LimitadorVelocidad&) = delete;

    void establecer_limite(std::int64_t bytes_por_segundo);
    std::int64_t limite() const;
    // Blocks the caller until `bytes` more may be sent under the shared budget.
    void consumir(std::int64_t bytes);

private:
    struct Estado;
    std::unique_ptr<Estado> estado_;
};

// Listings and JSON answers are far below this.
inline constexpr std::int64_t CUERPO_MAXIMO_PREDETERMINADO = std::int64_t{64} << 20;

struct Peticion {
    std::string metodo = "GET"; // any method: GET, POST, PUT, PATCH, DELETE, PROPFIND, MKCOL...
    std::string url;
    Cabeceras cabeceras; // a name or value holding CR or LF makes the request fail unsent
    std::string cuerpo;  // JSON, form or raw body, sent as given

    // Body streamed from a file instead of `cuerpo`: `longitud` bytes from `desplazamiento`
    // (-1 = to the end of the file). The file is never read whole into memory.
    std::optional<std::filesystem::path> archivo_cuerpo;
    std::int64_t desplazamiento = 0;
    std::int64_t longitud = -1;

    // When set, a 2xx answer's body is streamed into this file instead of `Respuesta::cuerpo`
    // (any other answer's body still goes to `cuerpo`). The bytes go first to the path plus
    // ".part", which is renamed over the target only once the whole body arrived; on any failure
    // the ".part" file is removed and an existing target is left untouched. The target's folder
    // must exist.
    std::optional<std::filesystem::path> archivo_destino;
    // Largest answer body kept in `Respuesta::cuerpo`; a longer one ends the request with an
    // error, so a hostile or broken server cannot fill the memory. Bodies streamed to
    // `archivo_destino` have no limit.
    std::int64_t cuerpo_maximo = CUERPO_MAXIMO_PREDETERMINADO;

    // Whole request, connection included (the connection alone gives up after at most 10 s).
    // Zero or less: no limit.
    std::chrono::milliseconds tiempo_limite{60000};
    std::optional<std::pair<std::string, std::string>> basica; // Basic auth user, password
    // Request bodies only. When null, the calling thread's limiter (limitador_hilo.h), if any.
    std::shared_ptr<LimitadorVelocidad> limitador;
    // Called with bytes sent so far; returning false aborts the transfer.
    std::function<bool(std::int64_t enviados)> progreso_subida;
    // Called with body bytes received so far and the announced total (0 when not announced);
    // returning false aborts the transfer.
    std::function<bool(std::int64_t recibidos, std::int64_t total)> progreso_descarga;

    // Only https, also for every redirect: a plain http address or a redirect to one fails.
    bool solo_https = false;
    // Extra certificate authorities (PEM file) trusted besides the system's for this request.
    std::optional<std::filesystem::path> archivo_ca;
};

struct Respuesta {
    long estado = 0;     // HTTP status; 0 when the transport failed
    Cabeceras cabeceras; // names in lower case, in arrival order (final response only)
    std::string cuerpo;
    // Readable transport error (no URL query, header or credential in it); empty on a completed
    // exchange. When set, the other fields are empty.
    std::string error;

    bool transporte_ok() const { return error.empty(); }
    bool exito() const { return error.empty() && estado >= 200 && estado < 300; }
    // First header of that name (case-insensitive).
    std::optional<std::string> cabecera(std::string_view nombre) const;
};

// GET and HEAD follow redirects (at most 10, http and https only; credentials are not sent on to
// another host); other methods get the 3xx answer back, so Drive's 308 reaches the caller. POST,
// PUT and PATCH always carry a body (possibly empty, with "Content-Length: 0"); other methods
// carry one only when `cuerpo` or `archivo_cuerpo` holds one. No Content-Type is added: callers
// set their own. Only http and https URLs are accepted.
class ClienteHttp {
public:
    ClienteHttp();
    ~ClienteHttp();
    ClienteHttp(const ClienteHttp&) = delete;
    ClienteHttp& operator=(const ClienteHttp&) = delete;

    Respuesta ejecutar(const Peticion& peticion);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Percent-encodes everything but the RFC 3986 unreserved characters.
std::string codificar_componente(std::string_view texto);
// Inverse of the above; "+" stays "+". Invalid escapes are kept as they are.
std::string decodificar_componente(std::string_view texto);
// application/x-www-form-urlencoded body or query string, in the given order.
std::string codificar_formulario(const std::vector<std::pair<std::string, std::string>>& campos);

// The calling thread's client, made on first use and kept for the thread's life, so every
// provider's requests from one thread share its kept-alive connections.
ClienteHttp& cliente_del_hilo();

// libcurl's process-wide set-up and tear-down, by the program itself on its main thread: `main`
// holds one for its whole life, from before any thread uses HTTP until every such thread has
// ended. Its end also frees the calling thread's own client (`cliente_del_hilo`), which would
// otherwise outlive the tear-down; a client still alive on a thread nobody waited for leaves the
// tear-down to the process's end. Code without a holder (tests) still works: the first client
// then sets libcurl up, and the process's end takes it down.
class InicioHttpGlobal {
public:
    InicioHttpGlobal();
    ~InicioHttpGlobal();
    InicioHttpGlobal(const InicioHttpGlobal&) = delete;
    InicioHttpGlobal& operator=(const InicioHttpGlobal&) = delete;
};

} // namespace tarvelin::http
