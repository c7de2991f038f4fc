// What every OneDrive request of the provider shares: the endpoints with their run-time
// overrides, and the retry rules.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "services/http/cliente_http.h"
#include "services/http/reintentos_http.h"

namespace tarvelin::onedrive {

inline constexpr const char* VARIABLE_URL_GRAPH = "TARVELIN_URL_GRAPH";
inline constexpr const char* VARIABLE_URL_MS_LOGIN = "TARVELIN_URL_MS_LOGIN";
inline constexpr const char* URL_GRAPH_PREDETERMINADA = "https://graph.microsoft.com/v1.0";
inline constexpr const char* URL_MS_LOGIN_PREDETERMINADA = "https://login.microsoftonline.com";
// The identity platform's OAuth 2.0 v2.0 endpoints of the "common" tenant, below the login host.
inline constexpr const char* RUTA_OAUTH_COMUN = "/common/oauth2/v2.0";

// The Graph v1.0 base without a trailing "/"; Graph paths ("/me/drive") follow it.
std::string url_graph();
// The login host followed by RUTA_OAUTH_COMUN, without a trailing "/".
std::string url_login();
std::string url_autorizacion_ms(); // url_login() + "/authorize"
std::string url_token_ms();        // url_login() + "/token"

// True when `url` lies on the same scheme, host and port as `base`: only such addresses get the
// access token (a next-page link pointing elsewhere must not receive it).
bool mismo_origen(std::string_view url, std::string_view base);

// How a request may be repeated.
enum class Repeticion {
    // GET, DELETE, whole-content PUT, a session fragment: sending it twice does no harm, so it
    // is retried after 429, 500, 502, 503, 504 and after network failures.
    idempotente,
    // POST: retried only when the server refused it without acting (429, 503); a network
    // failure may hide a request that did reach the server.
    solo_rechazos,
};

// Sends `peticion` on the calling thread's client under `politica` (up to five attempts, the
// 1, 2, 4, 8 s back-off or a longer Retry-After), and returns the last answer.
http::Respuesta enviar(const http::Peticion& peticion, Repeticion repeticion,
                       const http::PoliticaReintentos& politica);

// A content transfer's time limit: `base` plus one second per 16 KiB, so a slow or throttled
// link is not cut off in the middle of a piece.
std::chrono::milliseconds limite_para(std::chrono::seconds base, std::int64_t bytes);

} // namespace tarvelin::onedrive
