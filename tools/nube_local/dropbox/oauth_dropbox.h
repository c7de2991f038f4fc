// Dropbox's OAuth 2 endpoints for a public app with PKCE: an authorisation page that approves at
// once and redirects to the loopback receiver with the code and the state, and a token endpoint
// that checks what Dropbox checks (app key, single-use code, redirect URI, PKCE verifier, refresh
// token). Tokens are kept by their SHA-256 only. Also answers, for the API routes, whether a
// bearer token is usable.
#pragma once

#include <chrono>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>

#include "../servidor.h"

namespace tarvelin::nube_local::dropbox {

enum class EstadoToken { valido, ausente, mal_formado, invalido, expirado };

class OAuthDropbox {
public:
    using Reloj = std::chrono::system_clock;

    // `archivo`: where tokens persist, or empty for memory only.
    OAuthDropbox(std::set<std::string> apps, std::chrono::seconds ttl,
                 std::filesystem::path archivo);

    void registrar(Servidor& servidor);
    EstadoToken comprobar(const std::string& authorization) const;

    void agregar_app(const std::string& app);
    void expirar_tokens();
    // Every refresh token stops working (the user revoked the app): renewals get invalid_grant.
    void revocar_renovaciones();
    void establecer_vida(std::chrono::seconds ttl);
    // The next authorisations redirect with error=access_denied, as if the user said no.
    void denegar(bool si);
    void reiniciar();
    void guardar_si_cambio();

private:
    struct Codigo {
        std::string app;
        std::string redirect_uri;
        std::string reto;
        std::string metodo_reto;
        bool sin_conexion = false; // token_access_type=offline: a refresh token is issued
        Reloj::time_point expira;
    };
    struct Acceso {
        std::string app;
        Reloj::time_point expira;
    };

    void autorizar(Peticion& p, httplib::Response& res);
    void token(Peticion& p, httplib::Response& res);
    // Issues an access token; the caller holds mutex_.
    std::string emitir_acceso(const std::string& app);
    void cargar();

    const std::filesystem::path archivo_;

    mutable std::mutex mutex_; // guards every member below
    std::set<std::string> apps_;
    std::chrono::seconds ttl_;
    std::unordered_map<std::string, Codigo> codigos_;
    std::unordered_map<std::string, Acceso> accesos_;
    std::unordered_map<std::string, std::string> renovaciones_; // hash → app
    bool denegar_ = false;
    bool cambiado_ = false;
};

} // namespace tarvelin::nube_local::dropbox
