// What every Dropbox request of the provider shares: the endpoints with their run-time overrides,
// the retry rules and JSON bodies that cannot fail.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "services/http/cliente_http.h"
#include "services/http/reintentos_http.h"
#include "services/proveedores/registros_nube.h"

namespace tarvelin::dropbox {

// Bases without a trailing "/"; the API and content paths ("/files/upload") follow them.
std::string url_api_dropbox();
std::string url_contenido_dropbox();
std::string url_token_dropbox(); // the OAuth base followed by "/token"
std::string url_autorizacion_dropbox();

// The policy with Dropbox's retryable statuses when it names none: 429 and any 5xx (honouring
// Retry-After), as Dropbox asks; network failures as the policy says.
http::PoliticaReintentos politica_dropbox(http::PoliticaReintentos politica);

// Compact JSON text; none when a text in it is not valid UTF-8.
std::optional<std::string> cuerpo_json(const Json& valor);

inline constexpr const char* ERROR_ARGUMENTOS_DROPBOX =
    "El nombre o la ruta no es texto UTF-8 válido; Dropbox no puede recibirlo";

// Why a request failed, for the thread's failure record: the network error, or the status
// with Dropbox's error summary when it sent one.
std::string describir_fallo(const http::Respuesta& respuesta);

} // namespace tarvelin::dropbox
