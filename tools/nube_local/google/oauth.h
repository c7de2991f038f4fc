// Google's OAuth endpoints for installed applications: an authorisation page that approves at
// once and redirects to the loopback receiver, and a token endpoint that checks what Google checks
// (client, code, redirect URI, PKCE verifier, refresh token). Also answers, for the Drive routes,
// whether a bearer token is usable.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <string>

#include "../oauth_comun.h"
#include "../servidor.h"

namespace tarvelin::nube_local::google {

enum class EstadoToken { valido, ausente, invalido, sin_alcance };

class OAuthGoogle {
public:
    using Reloj = oauth::Reloj;

    // `clientes`: client id → secret. `archivo`: where tokens persist, or empty for memory only.
    OAuthGoogle(std::map<std::string, std::string> clientes, std::chrono::seconds ttl,
                std::filesystem::path archivo);

    void registrar(Servidor& servidor);
    EstadoToken comprobar(const std::string& authorization) const;

    void expirar_tokens() { registro_.expirar_tokens(); }
    // Every refresh token stops working (the user revoked the app): renewals get invalid_grant.
    void revocar_renovaciones() { registro_.revocar_renovaciones(); }
    // The next authorisations redirect with error=access_denied, as if the user said no.
    void denegar(bool si) { registro_.denegar(si); }
    void reiniciar() { registro_.reiniciar(); }
    void guardar_si_cambio() { registro_.guardar_si_cambio(); }

private:
    void autorizar(Peticion& p, httplib::Response& res);
    void token(Peticion& p, httplib::Response& res);
    std::string emitir_acceso(const oauth::Concesion& concesion);

    const std::map<std::string, std::string> clientes_;
    oauth::RegistroTokens registro_;
};

} // namespace tarvelin::nube_local::google
