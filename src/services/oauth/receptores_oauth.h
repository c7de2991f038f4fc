// Loopback receivers of the browser sign-ins: each binds a local port (127.0.0.1 only), opens the
// authorisation page in the browser, waits for the redirect, answers it with the confirmation
// page, closes the tab and hands back the code (OneDrive, Dropbox) or the finished credentials
// (Google). They block the calling sign-in thread and need no event loop. Every receiver releases
// its port before returning, on every path.
//
// Failures come back as `Resultado` values with the Spanish text, not as exceptions, so the
// provider above decides what to report. Waits are parameters so tests can use short ones, and
// a `std::stop_token` ends a wait early (it then counts as a wait that ran out).
//
// State check: the fixed-port receivers accept a redirect only when its query carries the
// `state` the sign-in sent. A redirect with a missing or foreign state (another page, another
// program, an old tab) is answered with the page and otherwise ignored; the wait goes on.
#pragma once

#include "services/oauth/resultado.h"
#include "services/proveedores/google/credenciales_google.h"
#include "services/proveedores/google/flujo_oauth_google.h"

#include <chrono>
#include <cstdint>
#include <stop_token>
#include <string>

namespace tarvelin::oauth {

inline constexpr std::chrono::milliseconds ESPERA_NAVEGADOR = std::chrono::seconds(180);
// Registered with the providers as http://localhost:<port>/; they cannot change alone.
inline constexpr std::uint16_t PUERTO_ONEDRIVE = 53682;
inline constexpr std::uint16_t PUERTO_DROPBOX = 53683;

inline constexpr const char* TEXTO_TIEMPO_AGOTADO_DROPBOX =
    "Tiempo de espera agotado esperando la autorización en el navegador web.";
inline constexpr const char* TEXTO_TIEMPO_AGOTADO_GOOGLE =
    "Tiempo de espera agotado esperando la autorización de Google en el navegador web.";

// "http://" + host + ":" + port + "/": the redirect address a receiver on that port answers.
std::string uri_redireccion(const std::string& host, std::uint16_t puerto);

// Sends Ctrl+W to the foreground window when it shows the confirmation page (Windows only; a
// no-op elsewhere). Errors are ignored.
void cerrar_pestana_navegador_windows();

// OneDrive: the authorisation code; no value and no error when the wait ran out; an error text
// when the port cannot be bound or the redirect carries "error" (its error_description, else
// "Error en autenticación").
Resultado<std::string> ejecutar_servidor_oauth_onedrive(
    const std::string& url_autorizacion, const std::string& estado_esperado,
    const std::string& host = "localhost", std::uint16_t puerto = PUERTO_ONEDRIVE,
    std::chrono::milliseconds espera = ESPERA_NAVEGADOR, std::stop_token parada = {});

// Dropbox: the authorisation code, or an error text: the bind failure, the redirect's
// error_description (else "Error en autenticación de Dropbox"), or TEXTO_TIEMPO_AGOTADO_DROPBOX
// when no code came in time.
Resultado<std::string> ejecutar_servidor_oauth_dropbox(
    const std::string& url_autorizacion, const std::string& estado_esperado,
    const std::string& host = "localhost", std::uint16_t puerto = PUERTO_DROPBOX,
    std::chrono::milliseconds espera = ESPERA_NAVEGADOR, std::stop_token parada = {});

// Google: binds the port (0: a free one chosen by the system), sets the flow's redirect URI to
// it, opens the authorisation address (prompt=select_account, access_type=offline), serves ONE
// request and exchanges it for credentials. Fails with ERROR_SIN_CONFIGURACION_GOOGLE when the
// flow has no client id, with TEXTO_TIEMPO_AGOTADO_GOOGLE when no request came, and with the
// flow's error when that request was not the right redirect (a browser's icon request, a foreign
// state).
Resultado<CredencialesGoogle> ejecutar_flujo_oauth_local_con_html(
    FlujoOAuthInstalado& flujo, const std::string& host = "localhost", std::uint16_t puerto = 0,
    std::chrono::milliseconds espera = ESPERA_NAVEGADOR, std::stop_token parada = {});

// Google's second chance when the one-request receiver above fails: the same, but it keeps
// serving requests until the one carrying this attempt's state arrives (or the wait runs out).
Resultado<CredencialesGoogle> ejecutar_flujo_oauth_servidor_local(
    FlujoOAuthInstalado& flujo, const std::string& host = "localhost", std::uint16_t puerto = 0,
    std::chrono::milliseconds espera = ESPERA_NAVEGADOR, std::stop_token parada = {});

} // namespace tarvelin::oauth
