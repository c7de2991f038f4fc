// The OneDrive sign-in state: the tokens, their sealed file ("onedrive_token.json"), the code
// exchange that ends a browser sign-in and the renewal of the access token.
//
// Token file: a UTF-8 JSON object, indentation 2, with "access_token" and "refresh_token" (text
// or null) and "expires_at" (seconds since the Unix epoch; 0 when unknown), sealed by the
// protected storage.
//
// Renewal is serialised: one request to the token endpoint at a time per session, and callers
// that queued behind it take its outcome instead of sending their own. That matters because the
// identity platform rotates refresh tokens: each renewal answers with a new one and the old one
// may stop working, so a second renewal with a stale token could lose the session, and the file
// must always hold the newest token (it is rewritten at once after every renewal).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "services/http/reintentos_http.h"

namespace tarvelin::onedrive {

inline constexpr const char* NOMBRE_ARCHIVO_TOKEN = "onedrive_token.json";
// The access token is renewed this long before it expires.
inline constexpr std::chrono::seconds MARGEN_RENOVACION{120};
// The lifetime assumed when the token endpoint states none.
inline constexpr std::chrono::seconds VIDA_TOKEN_PREDETERMINADA{3600};
inline constexpr std::chrono::seconds LIMITE_RENOVACION{10};
inline constexpr std::chrono::seconds LIMITE_CANJE{15};

struct TokensOneDrive {
    std::string access_token;  // empty: none
    std::string refresh_token; // empty: none
    double expires_at = 0.0;   // seconds since the Unix epoch; 0.0: unknown

    bool operator==(const TokensOneDrive&) const = default;
};

// None when the text is not a JSON object with values of the right types (a blob sealed for
// another user, a damaged file). A missing "expires_at" is 0.0.
std::optional<TokensOneDrive> leer_tokens(std::string_view texto);
std::string escribir_tokens(const TokensOneDrive& tokens);

// The application registered with the identity platform. An empty secret marks a public client,
// which must not send one.
struct ClienteMs {
    std::string client_id;
    std::string client_secret;

    // The build settings MS_CLIENT_ID and MS_CLIENT_SECRET, or, when TARVELIN_MS_CLIENT_ID is
    // set and not empty, that id with TARVELIN_MS_CLIENT_SECRET (none when unset).
    static ClienteMs de_compilacion();
};

inline constexpr const char* VARIABLE_MS_CLIENT_ID = "TARVELIN_MS_CLIENT_ID";
inline constexpr const char* VARIABLE_MS_CLIENT_SECRET = "TARVELIN_MS_CLIENT_SECRET";

// Seconds since the Unix epoch, with fractions.
double segundos_desde_epoch();

class SesionOneDrive {
public:
    SesionOneDrive(std::filesystem::path ruta_token, ClienteMs cliente);

    const std::filesystem::path& ruta_token() const { return ruta_token_; }
    const ClienteMs& cliente() const { return cliente_; }

    // Reads the token file (a missing or unreadable file leaves no tokens).
    void cargar();
    // Writes the tokens in memory to the file; errors are ignored.
    void guardar();
    TokensOneDrive tokens() const;

    // An access token exists and either it has not expired or a refresh token can renew it,
    // and the service has not refused the session (see `rechazada`).
    bool autenticada() const;
    // The service refused the grant or the renewed token: the account needs a new sign-in. The
    // file is kept; loading it again, a sign-in or a sign-out clears the mark.
    bool rechazada() const;
    // Whether a refresh token is stored, so a refused access token can be renewed.
    bool puede_renovar() const;
    void marcar_rechazada();
    // A refresh token exists and the expiry minus the margin has been reached.
    bool renovacion_debida() const;
    // Renews the access token when due (see above). A failed renewal changes nothing, except
    // that an invalid_grant answer marks the session as refused.
    void refrescar_si_expirado(const http::PoliticaReintentos& politica);
    // Renews after Graph refused `token_rechazado` with 401, unless another caller has renewed
    // since (then its token is used).
    void renovar_tras_rechazo(const std::string& token_rechazado,
                              const http::PoliticaReintentos& politica);
    std::string token_acceso() const;

    // Exchanges a browser sign-in's code (with the PKCE verifier and the same redirect URI) for
    // tokens and saves them. Empty on success, else a readable Spanish text without secrets.
    std::string canjear_codigo(const std::string& codigo, const std::string& redirect_uri,
                               const std::string& verificador,
                               const http::PoliticaReintentos& politica);

    // Forgets the tokens and deletes the file. A renewal still on its way is not applied.
    void olvidar();

private:
    // One token request; applies the answer unless the session changed since `epoca`. A renewal
    // keeps the refresh token when the answer brings none; a new session (`sesion_nueva`) does
    // not keep the old one.
    std::string canjear(std::vector<std::pair<std::string, std::string>> campos,
                        std::chrono::seconds limite, const http::PoliticaReintentos& politica,
                        std::uint64_t epoca, bool sesion_nueva);
    bool renovacion_debida_sin_bloqueo() const;
    // The one renewal path: due by time, or because `rechazado` was refused.
    void renovar(const std::optional<std::string>& rechazado,
                 const http::PoliticaReintentos& politica);
    void guardar_sin_bloqueo() const;

    const std::filesystem::path ruta_token_;
    const ClienteMs cliente_;
    std::string redirect_uri_; // the one of the last sign-in, sent again with each renewal

    mutable std::mutex mutex_; // guards tokens_, redirect_uri_, epoca_, renovaciones_, rechazada_
    TokensOneDrive tokens_;
    bool rechazada_ = false;
    std::uint64_t epoca_ = 0;        // bumped when a sign-in or sign-out replaces the session
    std::uint64_t renovaciones_ = 0; // bumped after every renewal attempt
    std::mutex mutex_renovacion_;    // held for a whole renewal: one at a time
};

} // namespace tarvelin::onedrive
