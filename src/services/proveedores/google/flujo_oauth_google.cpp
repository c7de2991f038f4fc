#include "services/proveedores/google/flujo_oauth_google.h"
#include "utils/json_seguro.h"

#include "services/http/cliente_http.h"
#include "services/oauth/endpoints.h"
#include "services/oauth/pkce.h"
#include "services/oauth/servidor_loopback.h"
#include "utils/archivos.h"
#include "utils/texto_servidor.h"

#include "tarvelin_ajustes.h"
#include "utils/rutas_utf8.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QRandomGenerator>

#include <nlohmann/json.hpp>

namespace tarvelin::oauth {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::size_t LARGO_VERIFICADOR = 64; // RFC 7636 allows 43 to 128
constexpr std::size_t LARGO_ESTADO = 32;
constexpr std::chrono::milliseconds TIEMPO_LIMITE_TOKEN{30000};
constexpr const char* URL_CERTIFICADOS_GOOGLE = "https://www.googleapis.com/oauth2/v1/certs";

// OAuth sends the scopes as one space-separated value: {"a", "b"} becomes "a b", and an empty list
// gives an empty text.
std::string unir_alcances(const std::vector<std::string>& alcances) {
    std::string texto;
    for (const auto& alcance : alcances) {
        if (!texto.empty()) {
            texto += ' ';
        }
        texto += alcance;
    }
    return texto;
}

} // namespace

Resultado<ConfiguracionClienteOAuth> ConfiguracionClienteOAuth::desde_json(std::string_view texto) {
    using R = Resultado<ConfiguracionClienteOAuth>;
    Json d = interpretar_json<Json>(texto);
    if (!d.is_object()) {
        return R::fallo("El archivo de cliente OAuth de Google no es un JSON válido.");
    }
    const Json* cliente = nullptr;
    // The order decides when both objects are present: "installed" wins. A key whose value is not
    // an object is passed over, so {"installed": null, "web": {...}} still yields the "web"
    // client. The search stops at the first object, even if its client_id then turns out to be
    // missing.
    for (const char* clave : {"installed", "web"}) {
        if (auto it = d.find(clave); it != d.end() && it->is_object()) {
            cliente = &*it;
            break;
        }
    }
    if (cliente == nullptr) {
        return R::fallo(
            "El archivo de cliente OAuth de Google no tiene un objeto \"installed\" ni \"web\".");
    }
    ConfiguracionClienteOAuth c;
    c.client_id = json_util::texto(*cliente, "client_id");
    if (c.client_id.empty()) {
        return R::fallo("El archivo de cliente OAuth de Google no indica \"client_id\".");
    }
    c.client_secret = json_util::texto(*cliente, "client_secret");
    c.project_id = json_util::texto(*cliente, "project_id");
    std::string auth = json_util::texto(*cliente, "auth_uri");
    std::string token = json_util::texto(*cliente, "token_uri");
    c.auth_uri =
        url_servicio(VARIABLE_URL_GOOGLE_AUTH, auth.empty() ? URL_GOOGLE_AUTH : auth.c_str());
    c.token_uri =
        url_servicio(VARIABLE_URL_GOOGLE_TOKEN, token.empty() ? URL_GOOGLE_TOKEN : token.c_str());
    // The list is optional: a missing or non-array value leaves it empty, and entries that are not
    // strings are dropped. FlujoOAuthInstalado starts with the first one kept.
    if (auto it = cliente->find("redirect_uris"); it != cliente->end() && it->is_array()) {
        for (const auto& uri : *it) {
            if (uri.is_string()) {
                c.redirect_uris.push_back(uri.get<std::string>());
            }
        }
    }
    return R::exito(std::move(c));
}

Resultado<ConfiguracionClienteOAuth>
ConfiguracionClienteOAuth::desde_archivo(const std::filesystem::path& ruta) {
    std::optional<std::string> contenido = leer_archivo(ruta);
    if (!contenido) {
        return Resultado<ConfiguracionClienteOAuth>::fallo(
            "No se pudo leer el archivo de cliente OAuth de Google " + texto_utf8(ruta) + ".");
    }
    return desde_json(*contenido);
}

// Keys keep the order they are assigned in, because Json is ordered_json. The wrapper is
// "installed" whatever the source, so a client read from a "web" object is written back as
// "installed".
std::string ConfiguracionClienteOAuth::a_json() const {
    Json cliente = Json::object();
    cliente["client_id"] = client_id;
    cliente["project_id"] = project_id;
    cliente["auth_uri"] = auth_uri;
    cliente["token_uri"] = token_uri;
    cliente["auth_provider_x509_cert_url"] = URL_CERTIFICADOS_GOOGLE;
    cliente["client_secret"] = client_secret;
    cliente["redirect_uris"] = redirect_uris;
    Json d = Json::object();
    d["installed"] = std::move(cliente);
    return d.dump(2);
}

ConfiguracionClienteOAuth CONFIGURACION_OAUTH_PREDETERMINADA() {
    ConfiguracionClienteOAuth c;
    // TARVELIN_GOOGLE_CLIENT_ID/SECRET, when set, stand in for the build's client: the demo and
    // the tests use the local emulator's development client without a rebuild.
    c.client_id = url_servicio(VARIABLE_GOOGLE_CLIENT_ID, ajustes_compilacion::GOOGLE_CLIENT_ID);
    c.client_secret =
        url_servicio(VARIABLE_GOOGLE_CLIENT_SECRET, ajustes_compilacion::GOOGLE_CLIENT_SECRET);
    c.auth_uri = url_google_auth();
    c.token_uri = url_google_token();
    // This has no port; whoever listens for the redirect can put its real address in with
    // establecer_redirect_uri() before asking for the authorisation address.
    c.redirect_uris = {"http://localhost"};
    return c;
}

FlujoOAuthInstalado::FlujoOAuthInstalado(ConfiguracionClienteOAuth configuracion,
                                         std::vector<std::string> alcances)
    : configuracion_(std::move(configuracion)), alcances_(std::move(alcances)) {
    if (!configuracion_.redirect_uris.empty()) {
        redirect_uri_ = configuracion_.redirect_uris.front();
    }
}

std::string FlujoOAuthInstalado::url_autorizacion(const ParametrosUrl& extra) {
    // The state goes out in the address and has to come back in the redirect. The verifier stays
    // in this object and only its S256 hash is sent, so the later token request can prove that it
    // comes from whoever began the attempt.
    estado_ = texto_aleatorio_seguro(LARGO_ESTADO);
    verificador_ = texto_aleatorio_seguro(LARGO_VERIFICADOR);
    ParametrosUrl parametros = {
        {"response_type", "code"},
        {"client_id", configuracion_.client_id},
        {"redirect_uri", redirect_uri_},
        {"scope", unir_alcances(alcances_)},
        {"state", estado_},
        {"code_challenge", desafio_pkce_s256(verificador_)},
        {"code_challenge_method", "S256"},
    };
    parametros.insert(parametros.end(), extra.begin(), extra.end());
    const std::string& base = configuracion_.auth_uri;
    // An auth_uri that already carries a query, such as one ending in "auth?a=1", is continued
    // with '&'; a second '?' would become part of the value of a.
    char separador = base.find('?') == std::string::npos ? '?' : '&';
    return base + separador + http::codificar_formulario(parametros);
}

Resultado<CredencialesGoogle>
FlujoOAuthInstalado::intercambiar_respuesta(const std::string& uri_respuesta) {
    http::ClienteHttp cliente;
    return intercambiar_respuesta(uri_respuesta, cliente);
}

Resultado<CredencialesGoogle>
FlujoOAuthInstalado::intercambiar_respuesta(const std::string& uri_respuesta,
                                            http::ClienteHttp& cliente) {
    using R = Resultado<CredencialesGoogle>;
    if (verificador_.empty()) {
        return R::fallo("No hay una autorización de Google en curso que completar.");
    }
    auto parametros = parsear_consulta(uri_respuesta);
    auto valor = [&](const char* nombre) -> std::string {
        auto it = parametros.find(nombre);
        return it == parametros.end() ? std::string() : it->second;
    };
    // Only the browser we sent can know the state: anything else is a forged or stale redirect.
    if (valor("state") != estado_) {
        return R::fallo("La respuesta del navegador no corresponde a este inicio de sesión de "
                        "Google (el parámetro state no coincide).");
    }
    if (std::string error = valor("error"); !error.empty()) {
        return R::fallo("Google no concedió la autorización: " + acotar_texto_servidor(error));
    }
    std::string codigo = valor("code");
    if (codigo.empty()) {
        return R::fallo("La respuesta del navegador no trae el código de autorización de Google.");
    }

    http::Peticion peticion;
    peticion.metodo = "POST";
    peticion.url = configuracion_.token_uri;
    peticion.tiempo_limite = TIEMPO_LIMITE_TOKEN;
    peticion.cabeceras = {{"Content-Type", "application/x-www-form-urlencoded"},
                          {"Accept", "application/json"}};
    ParametrosUrl campos = {
        {"grant_type", "authorization_code"}, {"code", codigo},
        {"redirect_uri", redirect_uri_},      {"client_id", configuracion_.client_id},
        {"code_verifier", verificador_},
    };
    if (!configuracion_.client_secret.empty()) {
        campos.emplace_back("client_secret", configuracion_.client_secret);
    }
    peticion.cuerpo = http::codificar_formulario(campos);
    // A code can be redeemed once; this attempt is over whatever the answer.
    estado_.clear();
    verificador_.clear();

    http::Respuesta respuesta = cliente.ejecutar(peticion);
    if (!respuesta.exito()) {
        return R::fallo(describir_error_token(respuesta.estado, respuesta.cuerpo, respuesta.error));
    }
    CredencialesGoogle credenciales;
    credenciales.token_uri = configuracion_.token_uri;
    credenciales.client_id = configuracion_.client_id;
    credenciales.client_secret = configuracion_.client_secret;
    credenciales.scopes = alcances_; // replaced by the granted ones when the server lists them
    if (!aplicar_respuesta_token(credenciales, respuesta.cuerpo,
                                 CredencialesGoogle::Reloj::now())) {
        return R::fallo("El servidor de tokens de Google dio una respuesta sin token de acceso.");
    }
    return R::exito(std::move(credenciales));
}

} // namespace tarvelin::oauth
