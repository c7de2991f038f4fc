/*
 * Runs the authorisation-code flow in two steps and later vouches for the tokens it gave out.
 * autorizar checks the request and ties its client, redirect URI, scope and PKCE challenge to a
 * new code; token compares the second request with what was stored, and emitir builds the answer.
 * comprobar turns an Authorization header into the verdict the Graph routes act on. Codes and
 * tokens live in registro_. The other shared state is clientes_, used under mutex_clientes_, which
 * is never held while registro_ is called.
 */
#include "identidad.h"

#include <optional>
#include <set>
#include <sstream>

#include "../util.h"
#include "errores_graph.h"

namespace tarvelin::nube_local::graph {

namespace fs = std::filesystem;

namespace {

const char* const kRutaBase = "/common/oauth2/v2.0";

// The headers forbid caching because the body, built in emitir, carries tokens.
void responder_json(httplib::Response& res, const Json& cuerpo) {
    res.status = 200;
    res.set_header("Cache-Control", "no-store, no-cache");
    res.set_header("Pragma", "no-cache");
    res.set_content(cuerpo.dump(), "application/json; charset=utf-8");
}

// Used for errors found before the redirect URI is accepted: there is no address to send the error
// to yet, so the browser gets a 400 page instead.
void pagina_error(httplib::Response& res, const std::string& codigo, const std::string& detalle) {
    res.status = 400;
    res.set_content("<!doctype html><title>Sign in to your account</title><h1>" + codigo +
                        "</h1><p>" + detalle + "</p>",
                    "text/html; charset=utf-8");
}

std::set<std::string> alcances_de(const std::string& texto) {
    std::set<std::string> r;
    std::istringstream ss(texto);
    std::string a;
    while (ss >> a) {
        // "https://graph.microsoft.com/Files.ReadWrite" names the same permission.
        const std::string prefijo = "https://graph.microsoft.com/";
        // rfind limited to position 0 is a starts-with test. It runs before the lower-casing, so
        // the prefix itself is matched case-sensitively.
        if (a.rfind(prefijo, 0) == 0) {
            a = a.substr(prefijo.size());
        }
        r.insert(minusculas(a));
    }
    return r;
}

// The granted scope as the token endpoint reports it: the requested permissions without
// offline_access, which is a request for a refresh token rather than a permission.
std::string alcance_concedido(const std::string& pedido) {
    // Unlike alcances_de, this keeps the order and spelling of the request: "Files.ReadWrite
    // offline_access User.Read" gives "Files.ReadWrite User.Read". A scope of offline_access alone
    // gives an empty string.
    std::istringstream ss(pedido);
    std::string a;
    std::string r;
    while (ss >> a) {
        if (minusculas(a) != "offline_access") {
            r += (r.empty() ? "" : " ") + a;
        }
    }
    return r;
}

} // namespace

// Members are initialised in the order the class declares them, so clientes_iniciales_ copies the
// map before clientes_ moves it away. Swapping the two declarations would leave the initial set
// copied from a moved-from map.
IdentidadMs::IdentidadMs(std::map<std::string, std::string> clientes, std::chrono::seconds ttl,
                         fs::path archivo)
    : clientes_iniciales_(clientes), clientes_(std::move(clientes)),
      registro_(ttl, std::move(archivo), "Microsoft") {}

// Both handlers capture this, so the object has to outlive the routes it registers.
void IdentidadMs::registrar(Servidor& servidor) {
    servidor.ruta(
        "GET", std::string(kRutaBase) + "/authorize",
        [this](Peticion& p, httplib::Response& r) { autorizar(p, r); }, formato_identidad());
    servidor.ruta(
        "POST", std::string(kRutaBase) + "/token",
        [this](Peticion& p, httplib::Response& r) { token(p, r); }, formato_identidad());
}

// The order of the checks matters. Client and redirect URI come first and fail with a page; once
// the address is accepted, every later error goes back to the application as a redirect carrying
// error and error_description.
void IdentidadMs::autorizar(Peticion& p, httplib::Response& res) {
    const auto cliente = p.parametro("client_id");
    const auto redirect_uri = p.parametro("redirect_uri");
    {
        // The lock covers the lookup alone, because registrar_cliente and reiniciar may change the
        // map while requests are being served.
        std::lock_guard bloqueo(mutex_clientes_);
        if (cliente.empty() || clientes_.count(cliente) == 0) {
            pagina_error(res, "AADSTS700016",
                         "Application with identifier '" + cliente +
                             "' was not found in the directory.");
            return;
        }
    }
    // The platform allows plain http for loopback addresses alone, and ignores the port when
    // matching them.
    if (!oauth::redireccion_local(redirect_uri, false, false)) {
        // Never redirect to an address we cannot vouch for.
        pagina_error(res, "AADSTS50011",
                     "The redirect URI specified in the request does not match the redirect "
                     "URIs configured for the application.");
        return;
    }
    auto redirigir = [&](std::vector<std::pair<std::string, std::string>> valores) {
        oauth::redirigir(res, p, redirect_uri, std::move(valores), false);
    };
    auto con_error = [&](const std::string& error, const std::string& descripcion) {
        redirigir({{"error", error}, {"error_description", descripcion}});
    };

    if (p.parametro("response_type") != "code") {
        con_error("unsupported_response_type",
                  "AADSTS700054: response_type 'code' is the only one supported here.");
        return;
    }
    const auto modo = p.parametro("response_mode");
    // A missing response_mode counts as "query", the one mode supported.
    if (!modo.empty() && modo != "query") {
        con_error("invalid_request", "AADSTS900144: only response_mode 'query' is supported.");
        return;
    }
    const auto alcance = recortar(p.parametro("scope"));
    if (alcance.empty()) {
        con_error("invalid_request",
                  "AADSTS900144: The request body must contain the following parameter: "
                  "'scope'.");
        return;
    }
    const auto reto = p.parametro("code_challenge");
    auto metodo = p.parametro("code_challenge_method");
    // PKCE is optional: without a challenge nothing is checked here, and token will not ask for a
    // verifier. A challenge without a method means "plain", as the PKCE standard says, and the
    // stored method is then already filled in for token to use.
    if (!reto.empty()) {
        if (metodo.empty()) {
            metodo = "plain";
        }
        if ((metodo != "S256" && metodo != "plain") || !oauth::texto_pkce_valido(reto)) {
            con_error("invalid_request", "AADSTS501491: Invalid size or characters of "
                                         "code_challenge or code_challenge_method.");
            return;
        }
    }

    // Tested after the validation, so a malformed request still gets its own error while denial is
    // switched on.
    if (registro_.denegado()) {
        con_error("access_denied", "AADSTS65004: User declined to consent to access the app.");
        return;
    }
    // Everything the token request must later agree with is stored beside the code: client,
    // redirect URI, scope, challenge and method.
    const std::string codigo = registro_.guardar_codigo(
        "M.C5" + texto_aleatorio(80), {cliente, redirect_uri, alcance, reto, metodo, true, {}});
    redirigir({{"code", codigo}});
}

// On false the error is already in res and the caller must just return. A registered client with
// an empty secret is public and must send none; one with a secret is confidential and must send
// exactly that.
bool IdentidadMs::autenticar_cliente(const std::map<std::string, std::string>& f,
                                     httplib::Response& res) {
    // Reads through find because the map is const; a missing key and an empty value both come back
    // as an empty string.
    auto valor = [&](const char* clave) {
        auto it = f.find(clave);
        return it == f.end() ? std::string() : it->second;
    };
    const auto cliente = valor("client_id");
    if (cliente.empty()) {
        escribir_error_token(res, 400, "invalid_request",
                             "The request body must contain the following parameter: "
                             "'client_id'.",
                             900144);
        return false;
    }
    // The optional tells an unknown client (no value) from a public one (empty string). The secret
    // is copied out so that the comparisons below run without the lock.
    std::optional<std::string> registrado;
    {
        std::lock_guard bloqueo(mutex_clientes_);
        if (auto it = clientes_.find(cliente); it != clientes_.end()) {
            registrado = it->second;
        }
    }
    if (!registrado) {
        escribir_error_token(res, 400, "unauthorized_client",
                             "Application with identifier '" + cliente +
                                 "' was not found in the directory.",
                             700016);
        return false;
    }
    // Presence counts, not the value: a public client that sends an empty client_secret is refused
    // with 401 too.
    const bool trae_secreto = f.count("client_secret") > 0;
    if (registrado->empty()) {
        if (trae_secreto) {
            escribir_error_token(res, 401, "invalid_client",
                                 "Client is public so neither 'client_assertion' nor "
                                 "'client_secret' should be presented.",
                                 700025);
            return false;
        }
        return true;
    }
    if (!trae_secreto) {
        escribir_error_token(res, 401, "invalid_client",
                             "The request body must contain the following parameter: "
                             "'client_assertion' or 'client_secret'.",
                             7000218);
        return false;
    }
    if (valor("client_secret") != *registrado) {
        escribir_error_token(res, 401, "invalid_client", "Invalid client secret provided.",
                             7000215);
        return false;
    }
    return true;
}

// Serves both grant types, so a first exchange and a renewal get answers of the same shape. Both
// lifetimes come from the registry's ttl, in seconds.
void IdentidadMs::emitir(httplib::Response& res, const oauth::Concesion& concesion) {
    const auto ttl = registro_.vida();
    Json cuerpo = {
        {"token_type", "Bearer"},
        {"scope", alcance_concedido(concesion.alcance)},
        {"expires_in", ttl.count()},
        {"ext_expires_in", ttl.count()},
        {"access_token", registro_.emitir_acceso("EwB" + texto_aleatorio(120), concesion)}};
    // The full scope is passed on with the grant, and offline_access is removed just from the
    // reported "scope". A renewal made from that grant therefore meets this test again and gets
    // another refresh token.
    if (alcances_de(concesion.alcance).count("offline_access")) {
        cuerpo["refresh_token"] =
            registro_.emitir_renovacion("M.C5_R" + texto_aleatorio(100), concesion);
    }
    responder_json(res, cuerpo);
}

void IdentidadMs::token(Peticion& p, httplib::Response& res) {
    // Reads at most 1 MiB (1 << 20 = 1048576 bytes); with no text to parse, the request ends in a
    // 400.
    auto texto = p.cuerpo.leer_todo(1u << 20);
    if (!texto) {
        escribir_error_token(res, 400, "invalid_request", "Unreadable request body.", 900144);
        return;
    }
    // The map is not const because operator[] is used below, which adds an empty entry for a
    // missing key and so treats missing and empty fields alike. autenticar_cliente needs the form
    // before such additions, since it tests whether client_secret is present.
    auto f = leer_formulario(*texto);
    if (!autenticar_cliente(f, res)) {
        return;
    }
    const auto cliente = f["client_id"];
    const auto tipo = f["grant_type"];
    if (tipo == "authorization_code") {
        if (f["code"].empty()) {
            escribir_error_token(res, 400, "invalid_request",
                                 "The request body must contain the following parameter: "
                                 "'code'.",
                                 900144);
            return;
        }
        // The first check that fails decides the answer: unknown code, other client, expiry,
        // redirect URI, then PKCE verifier.
        const auto tomado = registro_.tomar_codigo(f["code"]);
        if (!tomado) {
            escribir_error_token(res, 400, "invalid_grant",
                                 "The provided value for the 'code' parameter is not valid.",
                                 9002313);
            return;
        }
        const oauth::Codigo& c = *tomado;
        if (c.cliente != cliente) {
            escribir_error_token(res, 400, "invalid_grant",
                                 "The code was issued to a different client.", 70000);
            return;
        }
        // A code is still accepted at the exact instant it expires; it is refused after that.
        if (c.expira < Reloj::now()) {
            escribir_error_token(res, 400, "invalid_grant", "The code has expired.", 70008);
            return;
        }
        if (f["redirect_uri"] != c.redirect_uri) {
            escribir_error_token(res, 400, "invalid_grant",
                                 "The reply URL specified in the request does not match the "
                                 "reply URL used to obtain the authorization code.",
                                 500112);
            return;
        }
        // An empty stored challenge means the code was requested without PKCE; a code_verifier
        // sent anyway is ignored.
        if (!c.reto.empty()) {
            if (!oauth::cumple_pkce(f["code_verifier"], c.reto, c.metodo_reto)) {
                escribir_error_token(res, 400, "invalid_grant",
                                     "The code_verifier does not match the code_challenge "
                                     "supplied in the authorization request.",
                                     501481);
                return;
            }
        }
        emitir(res, {cliente, c.alcance});
        return;
    }
    if (tipo == "refresh_token") {
        if (f["refresh_token"].empty()) {
            escribir_error_token(res, 400, "invalid_request",
                                 "The request body must contain the following parameter: "
                                 "'refresh_token'.",
                                 900144);
            return;
        }
        // An unknown token and one granted to another client get the same answer. The stored grant
        // is reused as it is: a scope field in the renewal request is not read.
        const auto concesion = registro_.renovacion(f["refresh_token"]);
        if (!concesion || concesion->cliente != cliente) {
            escribir_error_token(res, 400, "invalid_grant",
                                 "The provided value for the input parameter 'refresh_token' "
                                 "or 'assertion' is not valid.",
                                 9002313);
            return;
        }
        // The answer carries a new refresh token, but the one just used stays valid (the
        // service does not revoke on use), so a renewal whose answer was lost can be repeated.
        emitir(res, *concesion);
        return;
    }
    escribir_error_token(res, 400, "unsupported_grant_type",
                         "The provided value for the input parameter 'grant_type' is not valid.",
                         70003);
}

// Works in two stages: the registry judges the token and fills in its grant, then the grant's
// scope is examined here.
EstadoAcceso IdentidadMs::comprobar(const std::string& authorization) const {
    oauth::Concesion concesion;
    switch (registro_.comprobar(authorization, &concesion)) {
    case oauth::EstadoAcceso::ausente:
        return EstadoAcceso::ausente;
    case oauth::EstadoAcceso::valido:
        break;
    // Whatever the registry reports besides absent and valid becomes invalido, which the Graph
    // routes answer with 401.
    default:
        return EstadoAcceso::invalido;
    }
    // Either write permission is enough, in any letter case and with or without the Graph prefix.
    // A valid token granted only "Files.Read" ends as sin_alcance, which proteger turns into 403
    // rather than 401.
    const auto alcances = alcances_de(concesion.alcance);
    return alcances.count("files.readwrite") || alcances.count("files.readwrite.all")
               ? EstadoAcceso::valido
               : EstadoAcceso::sin_alcance;
}

// Changes the working map alone, so reiniciar can undo it from clientes_iniciales_.
void IdentidadMs::registrar_cliente(const std::string& id, const std::string& secreto) {
    std::lock_guard bloqueo(mutex_clientes_);
    clientes_[id] = secreto;
}

// The initial set is const and is copied, not moved, so repeated resets restore the same clients.
// The inner block releases the lock before the registry is reset.
void IdentidadMs::reiniciar() {
    {
        std::lock_guard bloqueo(mutex_clientes_);
        clientes_ = clientes_iniciales_;
    }
    registro_.reiniciar();
}

} // namespace tarvelin::nube_local::graph
