// Google OAuth credentials of the installed application: what the token file keeps and the
// questions the Drive service asks of it (scope, validity, expiry, refresh).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelin::http {
class ClienteHttp;
}

namespace tarvelin::oauth {

// The single scope requested: full Drive access.
inline constexpr const char* ALCANCES_GOOGLE = "https://www.googleapis.com/auth/drive";

// An access token is treated as expired this long before its stated expiry, so a request that
// starts with it does not meet the expiry on the way (a chunked upload can take minutes). Five
// minutes is within the range common OAuth client libraries use.
inline constexpr std::chrono::seconds MARGEN_EXPIRACION{300};

struct CredencialesGoogle {
    using Reloj = std::chrono::system_clock;

    std::string token; // access token
    std::string refresh_token;
    std::optional<Reloj::time_point> expiry; // UTC; none when the server gave no lifetime
    std::string token_uri;
    std::string client_id;
    std::string client_secret;
    std::vector<std::string> scopes;

    // The access token cannot be used any more: there is none, or its expiry minus the margin
    // has passed. Without a known expiry a present token is taken as current.
    bool esta_expirada(Reloj::time_point ahora = Reloj::now()) const;
    // An access token is present and not expired.
    bool es_valida(Reloj::time_point ahora = Reloj::now()) const;
    bool tiene_refresh_token() const { return !refresh_token.empty(); }
    // Every scope in `alcances` was granted.
    bool tiene_alcances(const std::vector<std::string>& alcances) const;

    // Renews the access token at `token_uri` with the refresh token, client id and secret. On
    // success updates token, expiry (and scopes or refresh token when the server sends new ones)
    // and returns true; otherwise leaves the object as it was and, when `error` is given, puts a
    // readable Spanish text there (without any token or secret). `concesion_invalida`, when
    // given, tells whether the server answered invalid_grant (the grant is revoked or expired:
    // only a new sign-in helps); every other failure may pass and is worth another try.
    bool refrescar(http::ClienteHttp& cliente, std::string* error = nullptr,
                   bool* concesion_invalida = nullptr);

    // JSON object with the keys token, refresh_token, token_uri, client_id, client_secret,
    // scopes (list) and expiry (ISO 8601 UTC, "2024-01-02T03:04:05Z", or null).
    std::string a_json() const;
    // Reads a_json()'s format; no result when the text is not such a JSON object. A malformed
    // expiry is read as already expired, so the refresh token is not lost with it.
    static std::optional<CredencialesGoogle> desde_json(std::string_view texto);
};

// Applies a token endpoint's JSON answer (access_token, expires_in, refresh_token, scope) to
// `credenciales`. False when the answer has no access token. Shared by the code exchange and the
// refresh.
bool aplicar_respuesta_token(CredencialesGoogle& credenciales, std::string_view cuerpo,
                             CredencialesGoogle::Reloj::time_point ahora);

// Readable text for a failed token-endpoint answer: the OAuth "error" and "error_description"
// when the body has them, else the HTTP status or transport error.
std::string describir_error_token(long estado, std::string_view cuerpo,
                                  std::string_view error_transporte);

} // namespace tarvelin::oauth
