/*
 * Answers the authorisation page and the token endpoint of an OAuth 2 code flow, and tells the API
 * routes whether an Authorization header holds a usable token. autorizar checks a request and
 * stores a code together with the redirect address, the PKCE challenge and the offline flag; token
 * later takes that code, compares it with what the app sends and issues tokens. Codes, tokens,
 * their lifetime and the denial switch live in registro_, while the known app keys are kept here
 * under mutex_apps_.
 */
#include "oauth_dropbox.h"

#include "../resumenes.h"
#include "../util.h"

namespace tarvelin::nube_local::dropbox {

namespace fs = std::filesystem;

namespace {

// Reported as "scope" when a code is exchanged, whatever the app asked for. The two literals join
// into one string, so the space that ends the first keeps two scope names apart.
constexpr const char* kAlcances = "account_info.read files.content.read files.content.write "
                                  "files.metadata.read files.metadata.write";

void responder_json(httplib::Response& res, int estado, const Json& cuerpo) {
    res.status = estado;
    res.set_header("Cache-Control", "no-cache");
    res.set_content(cuerpo.dump(), "application/json");
}

// The status is fixed, so invalid_client also goes out as 400 rather than 401.
void error_oauth(httplib::Response& res, const std::string& error, const std::string& descripcion) {
    responder_json(res, 400, {{"error", error}, {"error_description", descripcion}});
}

// Error format given to both routes: a 503 becomes temporarily_unavailable, a 429 becomes
// invalid_request.
void formato_oauth(httplib::Response& res, int estado, const std::string& mensaje) {
    responder_json(res, estado,
                   {{"error", estado >= 500 ? "temporarily_unavailable" : "invalid_request"},
                    {"error_description", mensaje}});
}

// Dropbox shows its own page for requests it cannot send back to the app.
void pagina_error(httplib::Response& res, const std::string& detalle) {
    // detalle goes into the markup as it is, so callers pass literal text and nothing taken from
    // the request.
    res.status = 400;
    res.set_content("<!doctype html><title>Dropbox - 400</title><h1>Error (400)</h1><p>" + detalle +
                        "</p>",
                    "text/html; charset=utf-8");
}

} // namespace

OAuthDropbox::OAuthDropbox(std::set<std::string> apps, std::chrono::seconds ttl, fs::path archivo)
    : apps_(std::move(apps)), registro_(ttl, std::move(archivo), "Dropbox") {}

// An empty key is refused before the lookup, so a request without client_id fails whatever the set
// holds. The lock is needed because agregar_app may insert while a handler reads.
bool OAuthDropbox::app_conocida(const std::string& app) const {
    std::lock_guard bloqueo(mutex_apps_);
    return !app.empty() && apps_.count(app) > 0;
}

// The handlers capture this, so the object must outlive the routes registered here.
void OAuthDropbox::registrar(Servidor& servidor) {
    servidor.ruta(
        "GET", "/oauth2/authorize", [this](Peticion& p, httplib::Response& r) { autorizar(p, r); },
        formato_oauth);
    servidor.ruta(
        "POST", "/oauth2/token", [this](Peticion& p, httplib::Response& r) { token(p, r); },
        formato_oauth);
}

void OAuthDropbox::autorizar(Peticion& p, httplib::Response& res) {
    const auto app = p.parametro("client_id");
    const auto redirect_uri = p.parametro("redirect_uri");
    // The app, the response type and the redirect address are checked before anything else, and
    // their failures stay on a local page. Later failures are sent to the app through the
    // redirect, which is only possible once the address has been accepted.
    if (!app_conocida(app)) {
        pagina_error(res, "Invalid client_id: this app does not exist.");
        return;
    }
    if (p.parametro("response_type") != "code") {
        pagina_error(res, "Invalid response_type: only \"code\" is supported here.");
        return;
    }
    if (!oauth::redireccion_local(redirect_uri, true, true)) {
        // Never redirect to an address we cannot vouch for.
        pagina_error(res, "Invalid redirect_uri. It must exactly match one of the redirect URIs "
                          "registered for this app (a loopback address with a port).");
        return;
    }
    auto redirigir = [&](std::vector<std::pair<std::string, std::string>> valores) {
        oauth::redirigir(res, p, redirect_uri, std::move(valores), false);
    };

    const auto reto = p.parametro("code_challenge");
    auto metodo = p.parametro("code_challenge_method");
    // A request without a challenge still gets a code here; token refuses it at the exchange. A
    // challenge without a method counts as "plain", the default of the PKCE standard.
    if (!reto.empty()) {
        if (metodo.empty()) {
            metodo = "plain";
        }
        if ((metodo != "S256" && metodo != "plain") || !oauth::texto_pkce_valido(reto)) {
            redirigir({{"error", "invalid_request"},
                       {"error_description", "Invalid code_challenge or code_challenge_method."}});
            return;
        }
    }
    const auto tipo_acceso = p.parametro("token_access_type");
    if (!tipo_acceso.empty() && tipo_acceso != "offline" && tipo_acceso != "online" &&
        tipo_acceso != "legacy") {
        redirigir({{"error", "invalid_request"},
                   {"error_description", "Invalid token_access_type: " + tipo_acceso}});
        return;
    }

    // Tested after the parameters, so a malformed request gets its own error even while
    // authorisations are being denied.
    if (registro_.denegado()) {
        redirigir({{"error", "access_denied"},
                   {"error_description", "The user chose not to give your app access to "
                                         "their Dropbox account."}});
        return;
    }
    // Everything the exchange must match is bound to the code now. Whether a refresh token follows
    // is settled here too: "online", "legacy" or no value at all gives none.
    const std::string codigo = registro_.guardar_codigo(
        "nl-codigo-" + texto_aleatorio(43),
        {app, redirect_uri, "", reto, metodo, tipo_acceso == "offline", {}});
    redirigir({{"code", codigo}});
}

void OAuthDropbox::token(Peticion& p, httplib::Response& res) {
    // Bodies are read up to 1 MiB (1 << 20 bytes).
    const auto cuerpo = p.cuerpo.leer_todo(1u << 20);
    if (!cuerpo) {
        error_oauth(res, "invalid_request", "Unreadable request body.");
        return;
    }
    auto f = leer_formulario(*cuerpo);
    // Dropbox's own client libraries send the parameters in the query string with an empty
    // body; the service takes them from either place.
    for (const auto& [clave, valor] : p.http.params) {
        // The body wins over the query, but an empty value counts as not sent: client_id= in the
        // body with client_id=abc in the query gives abc.
        if (f[clave].empty()) {
            f[clave] = valor;
        }
    }
    // The app key may also come as HTTP Basic user name (a confidential app with its secret).
    const auto auth = p.cabecera("Authorization");
    // Read after the merge, so a secret in the query string counts as well.
    bool con_secreto = !f["client_secret"].empty();
    // The scheme is compared without regard to case. "clave:secreto" gives the app key "clave",
    // and text without a colon is taken whole. Undecodable base64 leaves an empty key, which
    // app_conocida refuses. The header replaces a client_id sent as a parameter.
    if (minusculas(auth.substr(0, 6)) == "basic ") {
        auto claro = desde_base64(recortar(auth.substr(6))).value_or("");
        auto dos_puntos = claro.find(':');
        f["client_id"] = claro.substr(0, dos_puntos);
        con_secreto = true;
    }
    const auto app = f["client_id"];
    if (!app_conocida(app) || con_secreto) {
        // The apps here are public clients: they have no secret to send.
        error_oauth(res, "invalid_client", "Invalid client_id or client_secret");
        return;
    }

    const auto tipo = f["grant_type"];
    const auto ttl = registro_.vida();
    // Called only when a success answer is built, so a refused request leaves no access token
    // behind.
    auto emitir_acceso = [&] {
        return registro_.emitir_acceso("sl.nube-local-" + texto_aleatorio(120), {app, ""});
    };
    if (tipo == "authorization_code") {
        // The code is taken before it is compared with the request and is not put back, so a wrong
        // redirect address or verifier means a new authorisation.
        const auto tomado = registro_.tomar_codigo(f["code"]);
        if (!tomado) {
            error_oauth(res, "invalid_grant", "code doesn't exist or has expired");
            return;
        }
        const oauth::Codigo& c = *tomado;
        // A code of another app gets the same answer as an unknown one, so the reply does not tell
        // them apart.
        if (c.cliente != app || c.expira < Reloj::now()) {
            error_oauth(res, "invalid_grant", "code doesn't exist or has expired");
            return;
        }
        // Compared as plain strings: a trailing slash on one side only is a mismatch.
        if (f["redirect_uri"] != c.redirect_uri) {
            error_oauth(res, "invalid_grant", "redirect_uri mismatch");
            return;
        }
        if (c.reto.empty()) {
            error_oauth(res, "invalid_client", "No auth function available for given request");
            return;
        }
        const auto& verificador = f["code_verifier"];
        // A verifier of the wrong form is invalid_request; one that is well formed but does not
        // fit the stored challenge is invalid_grant below.
        if (!oauth::texto_pkce_valido(verificador)) {
            error_oauth(res, "invalid_request", "invalid code verifier");
            return;
        }
        if (!oauth::cumple_pkce(verificador, c.reto, c.metodo_reto)) {
            error_oauth(res, "invalid_grant", "invalid code verifier");
            return;
        }
        Json respuesta = {{"access_token", emitir_acceso()},
                          {"token_type", "bearer"},
                          {"expires_in", ttl.count()},
                          {"scope", kAlcances},
                          {"uid", "1234567890"},
                          {"account_id", "dbid:AADnubelocal0000000000000000000000000"}};
        if (c.renovable) {
            respuesta["refresh_token"] =
                registro_.emitir_renovacion("nl-renovacion-" + texto_aleatorio(60), {app, ""});
        }
        responder_json(res, 200, respuesta);
        return;
    }
    if (tipo == "refresh_token") {
        // A refresh token works only for the app it was issued to.
        const auto concesion = registro_.renovacion(f["refresh_token"]);
        if (!concesion || concesion->cliente != app) {
            error_oauth(res, "invalid_grant", "refresh token is invalid or revoked");
            return;
        }
        // Dropbox keeps the refresh token: none is sent back.
        responder_json(res, 200,
                       {{"access_token", emitir_acceso()},
                        {"token_type", "bearer"},
                        {"expires_in", ttl.count()}});
        return;
    }
    error_oauth(res, "unsupported_grant_type", "grant_type is not supported: " + tipo);
}

// Translates the registry's states for RutasDropbox::autorizar. Unknown and expired tokens stay
// apart because they lead to different tags, invalid_access_token and expired_access_token.
EstadoToken OAuthDropbox::comprobar(const std::string& authorization) const {
    switch (registro_.comprobar(authorization)) {
    case oauth::EstadoAcceso::ausente:
        return EstadoToken::ausente;
    case oauth::EstadoAcceso::mal_formado:
        return EstadoToken::mal_formado;
    case oauth::EstadoAcceso::desconocido:
        return EstadoToken::invalido;
    case oauth::EstadoAcceso::expirado:
        return EstadoToken::expirado;
    case oauth::EstadoAcceso::valido:
        break;
    }
    return EstadoToken::valido;
}

// Takes effect from the next request; adding a key twice changes nothing.
void OAuthDropbox::agregar_app(const std::string& app) {
    std::lock_guard bloqueo(mutex_apps_);
    apps_.insert(app);
}

} // namespace tarvelin::nube_local::dropbox
