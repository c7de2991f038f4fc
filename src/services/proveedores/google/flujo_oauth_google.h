// Google's OAuth flow for installed applications: the client configuration (client-secrets
// layout), the authorisation address with state and PKCE, and the exchange of the browser's
// redirect for credentials.
#pragma once

#include "services/oauth/resultado.h"
#include "services/proveedores/google/credenciales_google.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvelin::http {
class ClienteHttp;
}

namespace tarvelin::oauth {

using ParametrosUrl = std::vector<std::pair<std::string, std::string>>;

// One client of Google's client-secrets file ("installed" or "web" object).
struct ConfiguracionClienteOAuth {
    std::string client_id;
    std::string client_secret;
    std::string project_id;
    std::string auth_uri;
    std::string token_uri;
    std::vector<std::string> redirect_uris;

    // Parses a client-secrets JSON text. auth_uri and token_uri fall back to Google's
    // endpoints; a set TARVELIN_URL_GOOGLE_AUTH / TARVELIN_URL_GOOGLE_TOKEN wins over both.
    // The error text names what is wrong, never the secret.
    static Resultado<ConfiguracionClienteOAuth> desde_json(std::string_view texto);
    static Resultado<ConfiguracionClienteOAuth> desde_archivo(const std::filesystem::path& ruta);

    // The client-secrets layout: {"installed": {...}}.
    std::string a_json() const;
};

// The built-in client of this build (GOOGLE_CLIENT_ID/SECRET build settings, or the
// TARVELIN_GOOGLE_CLIENT_ID/SECRET environment variables when set) with Google's
// endpoints or their run-time overrides; built at each call, since the overrides are read then.
// Its client id is empty when the build has none: the sign-in then fails with
// ERROR_SIN_CONFIGURACION_GOOGLE.
ConfiguracionClienteOAuth CONFIGURACION_OAUTH_PREDETERMINADA();

// Run-time stand-ins for the build's Google client (used when set and not empty).
inline constexpr const char* VARIABLE_GOOGLE_CLIENT_ID = "TARVELIN_GOOGLE_CLIENT_ID";
inline constexpr const char* VARIABLE_GOOGLE_CLIENT_SECRET = "TARVELIN_GOOGLE_CLIENT_SECRET";

inline constexpr const char* ERROR_SIN_CONFIGURACION_GOOGLE =
    "No hay configuración de cliente OAuth de Google: esta compilación no trae id de cliente "
    "(ajuste TARVELIN_GOOGLE_CLIENT_ID) y no hay un archivo credentials.json en la carpeta de "
    "datos.";

class FlujoOAuthInstalado {
public:
    FlujoOAuthInstalado(ConfiguracionClienteOAuth configuracion, std::vector<std::string> alcances);

    const ConfiguracionClienteOAuth& configuracion() const { return configuracion_; }
    const std::vector<std::string>& alcances() const { return alcances_; }

    void establecer_redirect_uri(std::string uri) { redirect_uri_ = std::move(uri); }
    const std::string& redirect_uri() const { return redirect_uri_; }

    // A new authorisation address: auth_uri with response_type=code, client_id, redirect_uri,
    // scope, a fresh random state and a fresh PKCE challenge (S256), then `extra` (the receivers
    // pass prompt=select_account and access_type=offline). Each call starts a new attempt and
    // forgets the previous state and verifier.
    std::string url_autorizacion(const ParametrosUrl& extra = {});
    // The state of the last url_autorizacion(); empty before the first.
    const std::string& estado() const { return estado_; }

    // Takes the browser's redirect URI: refuses an "error" answer, a missing or foreign state and
    // a missing code; otherwise exchanges the code (with the PKCE verifier and the same redirect
    // URI) at the token endpoint and returns the credentials.
    Resultado<CredencialesGoogle> intercambiar_respuesta(const std::string& uri_respuesta,
                                                         http::ClienteHttp& cliente);
    Resultado<CredencialesGoogle> intercambiar_respuesta(const std::string& uri_respuesta);

private:
    ConfiguracionClienteOAuth configuracion_;
    std::vector<std::string> alcances_;
    std::string redirect_uri_;
    std::string estado_;
    std::string verificador_;
};

} // namespace tarvelin::oauth
