// The Microsoft identity platform's OAuth endpoints for the "common" tenant: an authorisation
// page that approves at once and redirects to the loopback receiver with the code and the state,
// and a token endpoint that checks what the real one checks (client, client secret for
// confidential clients and none for public ones, code, redirect URI, PKCE verifier, refresh
// token). Refresh tokens rotate: each renewal issues a new one and the old one stops working.
// Also answers, for the Graph routes, whether a bearer token is usable.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "../oauth_comun.h"
#include "../servidor.h"

namespace tarvelin::nube_local::graph {

enum class EstadoAcceso { valido, ausente, invalido, sin_alcance };

class IdentidadMs {
public:
    using Reloj = oauth::Reloj;

    // `clientes`: client id → secret, an empty secret marking a public client. `archivo`: where
    // tokens persist, or empty for memory only.
    IdentidadMs(std::map<std::string, std::string> clientes, std::chrono::seconds ttl,
                std::filesystem::path archivo);

    void registrar(Servidor& servidor);
    EstadoAcceso comprobar(const std::string& authorization) const;

    void expirar_tokens() { registro_.expirar_tokens(); }
    // Every refresh token stops working (the user revoked the app): renewals get invalid_grant.
    void revocar_renovaciones() { registro_.revocar_renovaciones(); }
    // The next authorisations redirect with error=access_denied, as if the user said no.
    void denegar(bool si) { registro_.denegar(si); }
    // Adds or replaces a client (an empty secret: public client) until the next reset.
    void registrar_cliente(const std::string& id, const std::string& secreto);
    // Forgets codes, tokens and added clients.
    void reiniciar();
    void guardar_si_cambio() { registro_.guardar_si_cambio(); }

private:
    void autorizar(Peticion& p, httplib::Response& res);
    void token(Peticion& p, httplib::Response& res);
    // Answers the client check; false when it failed and `res` holds the error.
    bool autenticar_cliente(const std::map<std::string, std::string>& formulario,
                            httplib::Response& res);
    // Issues an access token (and a refresh token when the scope allows one) and answers with
    // them.
    void emitir(httplib::Response& res, const oauth::Concesion& concesion);

    const std::map<std::string, std::string> clientes_iniciales_;

    mutable std::mutex mutex_clientes_; // guards clientes_
    std::map<std::string, std::string> clientes_;
    oauth::RegistroTokens registro_;
};

} // namespace tarvelin::nube_local::graph
