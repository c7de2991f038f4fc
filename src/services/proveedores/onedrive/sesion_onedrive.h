// OneDrive's side of the shared OAuth session (services/oauth/sesion_oauth.h): the token file
// "onedrive_token.json", the application registered with the identity platform, and the rules
// of Microsoft's token endpoint. Microsoft rotates refresh tokens, so every renewal may bring a
// new one, which the session writes to the file at once.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "services/http/reintentos_http.h"
#include "services/oauth/sesion_oauth.h"

namespace tarvelin::onedrive {

inline constexpr const char* NOMBRE_ARCHIVO_TOKEN = "onedrive_token.json";
// The access token is renewed this long before it expires.
inline constexpr std::chrono::seconds MARGEN_RENOVACION{120};
// The lifetime assumed when the token endpoint states none.
inline constexpr std::chrono::seconds VIDA_TOKEN_PREDETERMINADA{3600};
inline constexpr std::chrono::seconds LIMITE_RENOVACION{10};
inline constexpr std::chrono::seconds LIMITE_CANJE{15};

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

// The session rules for `cliente`: an access token of unknown expiry counts as expired, renewals
// carry the sign-in's redirect URI, and token requests follow Graph's retry rules under the
// policy `politica` gives at the time of the request.
oauth::ReglasSesion reglas_onedrive(const ClienteMs& cliente,
                                    std::function<http::PoliticaReintentos()> politica);

// Why a token request failed, readable and without secrets: the OAuth "error" and
// "error_description" when the service sent them, else the status or the network failure.
std::string describir_fallo_token(const http::Respuesta& respuesta);

} // namespace tarvelin::onedrive
