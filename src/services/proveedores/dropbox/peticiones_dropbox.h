// What every Dropbox request of the provider shares: the endpoints with their run-time overrides,
// the calling thread's HTTP client, JSON bodies that cannot fail, and the watch that ends a
// stalled transfer.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "services/http/cliente_http.h"
#include "services/proveedores/registros_nube.h"

namespace tarvelin::dropbox {

// Bases without a trailing "/"; the API and content paths ("/files/upload") follow them.
std::string url_api_dropbox();
std::string url_contenido_dropbox();
std::string url_token_dropbox(); // the OAuth base followed by "/token"
std::string url_autorizacion_dropbox();

// Each thread keeps its own client, and with it its kept-alive connections.
http::ClienteHttp& cliente_dropbox_del_hilo();

// Compact JSON text; none when a text in it is not valid UTF-8.
std::optional<std::string> cuerpo_json(const Json& valor);

// Ends a transfer once no byte has moved for a while: a total limit would make large files on
// slow links impossible.
class VigilanteInactividad {
public:
    explicit VigilanteInactividad(std::chrono::seconds limite) : limite_(limite) {}

    void reiniciar();
    // Called with the bytes moved so far; false once they have stood still for too long.
    bool seguir(std::int64_t bytes);
    bool agotado() const { return agotado_; }
    std::string descripcion() const;

private:
    const std::chrono::seconds limite_;
    std::int64_t ultimo_ = 0;
    std::chrono::steady_clock::time_point desde_ = std::chrono::steady_clock::now();
    bool agotado_ = false;
};

} // namespace tarvelin::dropbox
