// A small HTTP/1.1 server of its own for the WebDAV half of the emulator: cpp-httplib refuses
// the methods WebDAV is made of (PROPFIND, MKCOL, REPORT, MOVE), so those requests are read here.
// It takes what clients of the emulator send: a request line and headers, a body given by
// Content-Length or chunked, kept-alive connections; every answer carries a Content-Length.
// One thread per connection; it listens on 127.0.0.1 only.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tarvelin::nube_local::webdav {

class ConexionCruda;

// The request body, read at most once; what the handler leaves unread is drained afterwards.
class CuerpoCrudo {
public:
    explicit CuerpoCrudo(ConexionCruda& conexion, std::optional<std::uint64_t> largo, bool trozos)
        : conexion_(conexion), largo_(largo), trozos_(trozos) {}
    // Streams the body to `receptor`; false when the connection broke or `receptor` refused.
    bool leer(const std::function<bool(const char*, std::size_t)>& receptor);
    std::optional<std::string> leer_todo(std::size_t maximo = 16u << 20);
    // Reads what is left; false when the connection cannot carry another request.
    bool descartar();
    std::uint64_t bytes() const { return bytes_; }

private:
    ConexionCruda& conexion_;
    std::optional<std::uint64_t> largo_;
    bool trozos_ = false;
    bool consumido_ = false;
    bool roto_ = false;
    std::uint64_t bytes_ = 0;
};

struct PeticionCruda {
    std::string metodo;
    std::string destino;                          // path and query as received
    std::string ruta;                             // the path, still percent-encoded
    std::map<std::string, std::string> cabeceras; // names in lower case
    std::string cabecera(const std::string& nombre_minusculas) const;
};

struct RespuestaCruda {
    int estado = 200;
    std::vector<std::pair<std::string, std::string>> cabeceras;
    std::string cuerpo;
    std::optional<std::filesystem::path> archivo; // sent instead of `cuerpo` when set
    void poner(std::string nombre, std::string valor) {
        cabeceras.emplace_back(std::move(nombre), std::move(valor));
    }
};

using ManejadorCrudo = std::function<void(const PeticionCruda&, CuerpoCrudo&, RespuestaCruda&)>;

class ServidorCrudo {
public:
    explicit ServidorCrudo(ManejadorCrudo manejador);
    ~ServidorCrudo();
    ServidorCrudo(const ServidorCrudo&) = delete;
    ServidorCrudo& operator=(const ServidorCrudo&) = delete;

    // Binds 127.0.0.1 on a free port and starts accepting on a thread; the port or -1.
    int iniciar();
    int puerto() const { return puerto_; }
    void detener();

private:
    void aceptar();
    void atender(int socket);

    ManejadorCrudo manejador_;
    int escucha_ = -1;
    int puerto_ = -1;
    std::atomic<bool> parar_{false};
    std::mutex mutex_;
    std::set<int> conexiones_;
};

const char* texto_estado(int estado);

} // namespace tarvelin::nube_local::webdav
