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

#include "../oauth_comun.h"
#include "../servidor.h"

namespace tarvelin::nube_local::dropbox {

enum class EstadoToken { valido, ausente, mal_formado, invalido, expirado };

class OAuthDropbox {
public:
    using Reloj = oauth::Reloj;

    // `archivo`: where tokens persist, or empty for memory only.
    OAuthDropbox(std::set<std::string> apps, std::chrono::seconds ttl,
                 std::filesystem::path archivo);

    void registrar(Servidor& servidor);
    EstadoToken comprobar(const std::string& authorization) const;

    void agregar_app(const std::string& app);
    void expirar_tokens() { registro_.expirar_tokens(); }
    // Every refresh token stops working (the user revoked the app): renewals get invalid_grant.
    void revocar_renovaciones() { registro_.revocar_renovaciones(); }
    void establecer_vida(std::chrono::seconds ttl) { registro_.establecer_vida(ttl); }
    // The next authorisations redirect with error=access_denied, as if the user said no.
    void denegar(bool si) { registro_.denegar(si); }
    void reiniciar() { registro_.reiniciar(); }
    void guardar_si_cambio() { registro_.guardar_si_cambio(); }

private:
    void autorizar(Peticion& p, httplib::Response& res);
    void token(Peticion& p, httplib::Response& res);
    bool app_conocida(const std::string& app) const;

    mutable std::mutex mutex_apps_; // guards apps_
    std::set<std::string> apps_;
    oauth::RegistroTokens registro_;
};

} // namespace tarvelin::nube_local::dropbox
