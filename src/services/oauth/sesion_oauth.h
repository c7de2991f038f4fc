// The sign-in state of a cloud reached through an authorisation code with a refresh token
// (Dropbox, OneDrive): the tokens, their sealed file (tokens_oauth.h), the code exchange that ends
// a browser sign-in and the renewal of the access token. Each cloud states its differences in
// `ReglasSesion`; the rest is the same for both.
//
// Renewal is serialised: one request to the token endpoint at a time per session, and callers
// that queued behind it take its outcome instead of sending their own. Microsoft rotates refresh
// tokens (each renewal answers with a new one and the old one may stop working), so a second
// renewal with a stale token could lose the session, and the file must always hold the newest
// token: it is rewritten at once, under the lock, after every renewal. Dropbox keeps its refresh
// token and sends none back; should one come, it replaces ours the same way.
//
// A sign-in or a sign-out starts a new epoch: a renewal answer that arrives after it belongs to a
// session that is over and is dropped.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "services/http/cliente_http.h"
#include "services/oauth/tokens_oauth.h"

namespace tarvelin::oauth {

struct ReglasSesion {
    // The token endpoint, read at each request (it has a run-time override).
    std::function<std::string()> url_token;
    std::string client_id;
    std::string client_secret; // empty: a public client, which must not send one
    // The access token is renewed this long before it expires.
    std::chrono::seconds margen_renovacion{120};
    // The lifetime assumed when the token endpoint states none.
    std::chrono::seconds vida_predeterminada{3600};
    std::chrono::seconds limite_renovacion{10};
    std::chrono::seconds limite_canje{15};
    // Whether an access token of unknown expiry (0) stays good until refused (Dropbox) or counts
    // as expired, so the first call renews it (Microsoft).
    bool sin_expiracion_vigente = false;
    // Microsoft wants the sign-in's redirect URI again with each renewal: the one given here
    // until a sign-in replaces it. None: renewals carry no redirect URI.
    std::optional<std::string> redirect_uri_renovacion;
    // Sends one token request on the calling thread's client under the cloud's retry rules.
    // `renovacion`: a refresh token stays valid after use, so the request may safely go twice;
    // a code is good for one exchange only.
    std::function<http::Respuesta(const http::Peticion&, bool renovacion)> enviar;
};

// How a code exchange ended; `respuesta` is the token endpoint's answer.
struct ResultadoCanje {
    enum class Estado {
        correcto,
        fallo,           // no answer, or an answer other than 200
        sin_token,       // 200 without an access token
        sesion_cambiada, // a sign-out or another sign-in came first
    };
    Estado estado = Estado::fallo;
    http::Respuesta respuesta;

    bool ok() const { return estado == Estado::correcto; }
};

// What became of a request whose access token the service refused (401).
enum class TrasRechazo {
    renovado,    // a renewal (this caller's or another's) brought a new token: try once more
    sin_renovar, // the renewal did not go through (network, busy server): the session stands
    rechazada,   // the service refused the session: marked as needing a new sign-in
};

class SesionOAuth {
public:
    SesionOAuth(std::filesystem::path ruta_token, ReglasSesion reglas);

    const std::filesystem::path& ruta_token() const { return ruta_token_; }
    const ReglasSesion& reglas() const { return reglas_; }

    // Reads the token file; a missing or unreadable file changes nothing.
    void cargar();
    // Writes the tokens in memory to the file; a failed save keeps them for this session.
    void guardar();
    TokensOAuth tokens() const;
    std::string token_acceso() const;

    // An access token exists and either it has not expired or a refresh token can renew it,
    // and the service has not refused the session (see `rechazada`).
    bool autenticada() const;
    // The service refused the grant or the renewed token: the account needs a new sign-in. The
    // file is kept for the user to replace by signing in again; loading it again, a sign-in or a
    // sign-out clears the mark.
    bool rechazada() const;
    void marcar_rechazada();
    // A refresh token exists and the expiry minus the margin has been reached.
    bool renovacion_debida() const;

    // Renews the access token when due. A failed renewal changes nothing, except that an
    // invalid_grant answer marks the session as refused.
    void renovar_si_debida();
    // After the service refused `token_rechazado`: one renewal shared with every caller that met
    // the same refusal (none when another caller has renewed since), and what to do next.
    TrasRechazo renovar_tras_rechazo(const std::string& token_rechazado);

    // Exchanges a browser sign-in's code (with the PKCE verifier and the same redirect URI) for
    // new tokens, which replace the old ones and are saved.
    ResultadoCanje canjear_codigo(const std::string& codigo, const std::string& redirect_uri,
                                  const std::string& verificador);

    // Forgets the tokens and deletes the file. A renewal still on its way is not applied.
    void olvidar();

private:
    using Campos = std::vector<std::pair<std::string, std::string>>;

    bool autenticada_sin_bloqueo() const;
    bool renovacion_debida_sin_bloqueo() const;
    // The one renewal path: due by time, or because `rechazado` was refused.
    void renovar(const std::optional<std::string>& rechazado);
    // One token request; applies the answer unless the session changed since `epoca`. A renewal
    // keeps the refresh token when the answer brings none; a new session does not keep the old.
    ResultadoCanje canjear(Campos campos, std::chrono::seconds limite, std::uint64_t epoca,
                           bool sesion_nueva);
    void guardar_sin_bloqueo() const;

    const std::filesystem::path ruta_token_;
    const ReglasSesion reglas_;

    mutable std::mutex mutex_; // guards everything below
    TokensOAuth tokens_;
    std::optional<std::string> redirect_uri_; // the last sign-in's, sent with each renewal
    bool rechazada_ = false;
    std::uint64_t epoca_ = 0;        // bumped when a sign-in or sign-out replaces the session
    std::uint64_t renovaciones_ = 0; // bumped after every token request
    std::mutex mutex_renovacion_;    // held for a whole token request: one at a time
};

} // namespace tarvelin::oauth
