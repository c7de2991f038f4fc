// Google's OAuth endpoints for installed applications: an authorisation page that approves at
// once and redirects to the loopback receiver, and a token endpoint that checks what Google checks
// (client, code, redirect URI, PKCE verifier, refresh token). Also answers, for the Drive routes,
// whether a bearer token is usable.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "../servidor.h"

namespace tarvelin::nube_local::google {

enum class EstadoToken { valido, ausente, invalido, sin_alcance };

class OAuthGoogle {
public:
    using Reloj = std::chrono::system_clock;

    // `clientes`: client id → secret. `archivo`: where tokens persist, or empty for memory only.
    OAuthGoogle(std::map<std::string, std::string> clientes, std::chrono::seconds ttl,
                std::filesystem::path archivo);

    void registrar(Servidor& servidor);
    EstadoToken comprobar(const std::string& authorization) const;

    void expirar_tokens();
    // Every refresh token stops working (the user revoked the app): renewals get invalid_grant.
    void revocar_renovaciones();
    // The next authorisations redirect with error=access_denied, as if the user said no.
    void denegar(bool si);
    void reiniciar();
    void guardar_si_cambio();

private:
    struct Codigo {
        std::string cliente;
        std::string redirect_uri;
        std::string alcance;
        std::string reto;
        std::string metodo_reto;
        Reloj::time_point expira;
    };
    struct Acceso {
        std::string cliente;
        std::string alcance;
        Reloj::time_point expira;
    };
    struct Renovacion {
        std::string cliente;
        std::string alcance;
    };

    void autorizar(Peticion& p, httplib::Response& res);
    void token(Peticion& p, httplib::Response& res);
    // Issues an access token; the caller holds mutex_.
    std::string emitir_acceso(const std::string& cliente, const std::string& alcance);
    void cargar();

    const std::map<std::string, std::string> clientes_;
    const std::chrono::seconds ttl_;
    const std::filesystem::path archivo_;

    mutable std::mutex mutex_; // guards every member below
    std::unordered_map<std::string, Codigo> codigos_;
    std::unordered_map<std::string, Acceso> accesos_;
    std::unordered_map<std::string, Renovacion> renovaciones_;
    bool denegar_ = false;
    bool cambiado_ = false;
};

} // namespace tarvelin::nube_local::google
