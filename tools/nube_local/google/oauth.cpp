/*
 * Runs Google's OAuth authorization-code flow and judges the bearer tokens it hands out. The
 * authorization handler checks the request and redirects back with a code, whose client, redirect
 * address, scope and PKCE challenge are kept in registro_. The token handler authenticates the
 * client against clientes_, then exchanges that code, or a refresh token, for an access token.
 * Drive calls are later checked against the same registry, with the scope granted at the start
 * deciding whether the token is enough.
 */
#include "oauth.h"

#include <sstream>

#include "../resumenes.h"
#include "../util.h"

namespace tarvelin::nube_local::google {

namespace fs = std::filesystem;

namespace {

const std::string kAlcanceDrive = "https://www.googleapis.com/auth/drive";

void responder_json(httplib::Response& res, int estado, const Json& cuerpo) {
    res.status = estado;
    // Token answers carry credentials, so neither browsers nor proxies may keep a copy.
    res.set_header("Cache-Control", "no-cache, no-store, max-age=0, must-revalidate");
    res.set_header("Pragma", "no-cache");
    res.set_content(cuerpo.dump(2), "application/json; charset=utf-8");
}

void error_token(httplib::Response& res, int estado, const std::string& error,
                 const std::string& descripcion) {
    responder_json(res, estado, {{"error", error}, {"error_description", descripcion}});
}

// Gives errors that have only a status the OAuth shape instead of Drive's: 503 becomes
// temporarily_unavailable, 429 becomes invalid_request.
void formato_oauth(httplib::Response& res, int estado, const std::string& mensaje) {
    error_token(res, estado,
                estado >= 500   ? "temporarily_unavailable"
                : estado == 401 ? "invalid_client"
                                : "invalid_request",
                mensaje);
}

void pagina_error(httplib::Response& res, const std::string& error, const std::string& detalle) {
    res.status = 400;
    res.set_content("<!doctype html><title>Error 400: " + error +
                        "</title><h1>Error 400: " + error + "</h1><p>" + detalle + "</p>",
                    "text/html; charset=utf-8");
}

bool tiene_alcance_drive(const std::string& alcances) {
    std::istringstream ss(alcances);
    std::string a;
    while (ss >> a) {
        if (a.rfind(kAlcanceDrive, 0) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

OAuthGoogle::OAuthGoogle(std::map<std::string, std::string> clientes, std::chrono::seconds ttl,
                         fs::path archivo)
    : clientes_(std::move(clientes)), registro_(ttl, std::move(archivo), "Google") {}

void OAuthGoogle::registrar(Servidor& servidor) {
    // The handlers capture this, so the object must outlive the routes registered on the server.
    auto autorizar = [this](Peticion& p, httplib::Response& r) { this->autorizar(p, r); };
    auto token = [this](Peticion& p, httplib::Response& r) { this->token(p, r); };
    servidor.ruta("GET", "/o/oauth2/auth", autorizar, formato_oauth);
    servidor.ruta("GET", "/o/oauth2/v2/auth", autorizar, formato_oauth);
    servidor.ruta("POST", "/token", token, formato_oauth);
    servidor.ruta("POST", "/o/oauth2/token", token, formato_oauth);
}

// The order of checks decides how an error travels. Until the client id is present and the
// redirect address accepted, failures are shown as an HTML page; after that they go back to the
// client as redirect parameters, including the one for an unknown client.
void OAuthGoogle::autorizar(Peticion& p, httplib::Response& res) {
    const auto redirect_uri = p.parametro("redirect_uri");
    const auto cliente = p.parametro("client_id");
    if (cliente.empty()) {
        pagina_error(res, "invalid_request", "Missing required parameter: client_id");
        return;
    }
    if (!oauth::redireccion_local(redirect_uri, true, true)) {
        // Never redirect to an address we cannot vouch for.
        pagina_error(res, "redirect_uri_mismatch",
                     "The redirect URI must be a loopback address with a port.");
        return;
    }
    // Google puts the state first.
    auto redirigir = [&](std::vector<std::pair<std::string, std::string>> valores) {
        oauth::redirigir(res, p, redirect_uri, std::move(valores), true);
    };
    auto con_error = [&](const std::string& error, const std::string& descripcion) {
        redirigir({{"error", error}, {"error_description", descripcion}});
    };

    if (clientes_.count(cliente) == 0) {
        con_error("invalid_client", "The OAuth client was not found.");
        return;
    }
    if (p.parametro("response_type") != "code") {
        con_error("unsupported_response_type", "Only response_type=code is supported.");
        return;
    }
    const auto alcance = recortar(p.parametro("scope"));
    if (alcance.empty()) {
        con_error("invalid_request", "Missing required parameter: scope");
        return;
    }
    const auto reto = p.parametro("code_challenge");
    auto metodo = p.parametro("code_challenge_method");
    if (!reto.empty()) {
        // PKCE defines a missing method as "plain"; storing it explicitly lets the token step pass
        // the method on without a special case.
        if (metodo.empty()) {
            metodo = "plain";
        }
        if ((metodo != "S256" && metodo != "plain") || !oauth::texto_pkce_valido(reto)) {
            con_error("invalid_request", "Invalid code_challenge or code_challenge_method.");
            return;
        }
    } else if (!metodo.empty()) {
        con_error("invalid_request", "code_challenge_method without code_challenge.");
        return;
    }

    // Simulated denial comes last, so a malformed request still gets its own error while denial is
    // switched on.
    if (registro_.denegado()) {
        con_error("access_denied", "The user denied access.");
        return;
    }
    // What is stored here is what the token step compares later. Without a challenge, reto and
    // metodo are both empty and no verifier is asked for.
    const std::string codigo = registro_.guardar_codigo(
        "4/0" + texto_aleatorio(70), {cliente, redirect_uri, alcance, reto, metodo, true, {}});
    redirigir({{"code", codigo}, {"scope", alcance}});
}

std::string OAuthGoogle::emitir_acceso(const oauth::Concesion& concesion) {
    return registro_.emitir_acceso("ya29.local-" + texto_aleatorio(80), concesion);
}

void OAuthGoogle::token(Peticion& p, httplib::Response& res) {
    // The body is limited to 1 MiB (1u << 20 = 1048576 bytes); a failed read is answered with a
    // 400.
    auto cuerpo = p.cuerpo.leer_todo(1u << 20);
    if (!cuerpo) {
        error_token(res, 400, "invalid_request", "Unreadable request body.");
        return;
    }
    std::map<std::string, std::string> f;
    if (p.cabecera("Content-Type").find("application/json") != std::string::npos) {
        // With exceptions turned off, bad JSON gives a discarded value that is not an object. The
        // fields then stay empty and the request fails in the checks below instead of throwing.
        auto j = Json::parse(*cuerpo, nullptr, false);
        if (j.is_object()) {
            for (const auto& [k, v] : j.items()) {
                if (v.is_string()) {
                    f[k] = v.get<std::string>();
                }
            }
        }
    } else {
        f = leer_formulario(*cuerpo);
    }

    // Client authentication: in the body, or HTTP Basic.
    std::string cliente = f["client_id"];
    std::string secreto = f["client_secret"];
    auto auth = p.cabecera("Authorization");
    // A shorter header just yields a shorter prefix that cannot match, so the substr(6) below is
    // reached only when those six characters exist.
    if (minusculas(auth.substr(0, 6)) == "basic ") {
        auto claro = desde_base64(recortar(auth.substr(6))).value_or("");
        auto dos_puntos = claro.find(':');
        // The split is at the first colon, so a secret may contain more of them. Both halves are
        // URL-decoded because OAuth form-encodes them before Basic encoding. Credentials found
        // here replace those in the body; a header that cannot be decoded or has no colon leaves
        // the body's in place.
        if (dos_puntos != std::string::npos) {
            cliente = decodificar_url(claro.substr(0, dos_puntos));
            secreto = decodificar_url(claro.substr(dos_puntos + 1));
        }
    }
    if (cliente.empty()) {
        error_token(res, 400, "invalid_request", "Could not determine client ID from request.");
        return;
    }
    auto registrado = clientes_.find(cliente);
    if (registrado == clientes_.end()) {
        error_token(res, 401, "invalid_client", "The OAuth client was not found.");
        return;
    }
    if (registrado->second != secreto) {
        error_token(res, 401, "invalid_client", "Unauthorized");
        return;
    }

    const auto tipo = f["grant_type"];
    const auto ttl = registro_.vida();
    if (tipo == "authorization_code") {
        if (f["code"].empty()) {
            error_token(res, 400, "invalid_request", "Missing required parameter: code");
            return;
        }
        const auto tomado = registro_.tomar_codigo(f["code"]);
        if (!tomado) {
            error_token(res, 400, "invalid_grant", "Malformed auth code.");
            return;
        }
        const oauth::Codigo& c = *tomado;
        // A code issued to another client and an expired one get the same answer.
        if (c.cliente != cliente || c.expira < Reloj::now()) {
            error_token(res, 400, "invalid_grant", "Bad Request");
            return;
        }
        if (f["redirect_uri"].empty()) {
            error_token(res, 400, "invalid_request", "Missing parameter: redirect_uri");
            return;
        }
        // The address must repeat the one from the authorization request character for character:
        // a different port or a trailing slash is a mismatch.
        if (f["redirect_uri"] != c.redirect_uri) {
            error_token(res, 400, "redirect_uri_mismatch", "Bad Request");
            return;
        }
        // The verifier is required only when the code was issued with a challenge; otherwise any
        // code_verifier sent is ignored.
        if (!c.reto.empty()) {
            const auto& verificador = f["code_verifier"];
            if (verificador.empty()) {
                error_token(res, 400, "invalid_grant", "Missing code verifier.");
                return;
            }
            if (!oauth::cumple_pkce(verificador, c.reto, c.metodo_reto)) {
                error_token(res, 400, "invalid_grant", "Invalid code verifier.");
                return;
            }
        }
        // Both tokens are issued from the same grant. Its client is compared again at each
        // refresh, and its scope is what later access tokens inherit.
        const oauth::Concesion concesion{cliente, c.alcance};
        const std::string renovacion =
            registro_.emitir_renovacion("1//local-" + texto_aleatorio(90), concesion);
        responder_json(res, 200,
                       {{"access_token", emitir_acceso(concesion)},
                        {"expires_in", ttl.count()},
                        {"refresh_token", renovacion},
                        {"scope", c.alcance},
                        {"token_type", "Bearer"}});
        return;
    }
    if (tipo == "refresh_token") {
        if (f["refresh_token"].empty()) {
            error_token(res, 400, "invalid_request", "Missing required parameter: refresh_token");
            return;
        }
        const auto concesion = registro_.renovacion(f["refresh_token"]);
        // A refresh token belonging to another client is answered exactly like an unknown one.
        if (!concesion || concesion->cliente != cliente) {
            error_token(res, 400, "invalid_grant", "Token has been expired or revoked.");
            return;
        }
        // Google keeps the refresh token: none is sent back.
        responder_json(res, 200,
                       {{"access_token", emitir_acceso(*concesion)},
                        {"expires_in", ttl.count()},
                        {"scope", concesion->alcance},
                        {"token_type", "Bearer"}});
        return;
    }
    // A missing grant_type also ends here, with nothing after the colon in the message.
    error_token(res, 400, "unsupported_grant_type", "Invalid grant_type: " + tipo);
}

// Separates a token that is good but lacks a Drive scope from one that is not accepted at all, so
// callers can answer the two differently. The grant is read only in the valid case, and states
// without a case of their own count as invalid.
EstadoToken OAuthGoogle::comprobar(const std::string& authorization) const {
    oauth::Concesion concesion;
    switch (registro_.comprobar(authorization, &concesion)) {
    case oauth::EstadoAcceso::ausente:
        return EstadoToken::ausente;
    case oauth::EstadoAcceso::valido:
        return tiene_alcance_drive(concesion.alcance) ? EstadoToken::valido
                                                      : EstadoToken::sin_alcance;
    default:
        return EstadoToken::invalido;
    }
}

} // namespace tarvelin::nube_local::google
