#include "oauth_dropbox.h"

#include <fstream>
#include <iostream>

#include "../resumenes.h"
#include "../util.h"

namespace tarvelin::nube_local::dropbox {

namespace fs = std::filesystem;

namespace {

constexpr auto kVidaCodigo = std::chrono::minutes(10);
constexpr const char* kAlcances = "account_info.read files.content.read files.content.write "
                                  "files.metadata.read files.metadata.write";

std::string huella(const std::string& token) {
    Sha256 s;
    s.actualizar(token);
    auto r = s.resumen();
    return a_hex(r.data(), r.size());
}

void responder_json(httplib::Response& res, int estado, const Json& cuerpo) {
    res.status = estado;
    res.set_header("Cache-Control", "no-cache");
    res.set_content(cuerpo.dump(), "application/json");
}

void error_oauth(httplib::Response& res, const std::string& error, const std::string& descripcion) {
    responder_json(res, 400, {{"error", error}, {"error_description", descripcion}});
}

void formato_oauth(httplib::Response& res, int estado, const std::string& mensaje) {
    responder_json(res, estado,
                   {{"error", estado >= 500 ? "temporarily_unavailable" : "invalid_request"},
                    {"error_description", mensaje}});
}

// Dropbox shows its own page for requests it cannot send back to the app.
void pagina_error(httplib::Response& res, const std::string& detalle) {
    res.status = 400;
    res.set_content("<!doctype html><title>Dropbox - 400</title><h1>Error (400)</h1><p>" + detalle +
                        "</p>",
                    "text/html; charset=utf-8");
}

// Loopback redirects only: http, host 127.0.0.1, [::1] or localhost, an explicit port.
bool redireccion_local(const std::string& uri) {
    if (uri.rfind("http://", 0) != 0) {
        return false;
    }
    const auto resto = uri.substr(7);
    const auto fin = resto.find_first_of("/?#");
    if (fin != std::string::npos && resto[fin] == '#') {
        return false;
    }
    const auto autoridad = resto.substr(0, fin);
    const auto dos_puntos = autoridad.rfind(':');
    if (dos_puntos == std::string::npos) {
        return false;
    }
    const auto host = autoridad.substr(0, dos_puntos);
    const auto puerto = leer_entero(autoridad.substr(dos_puntos + 1));
    return (host == "127.0.0.1" || host == "[::1]" || host == "localhost") && puerto &&
           *puerto >= 1 && *puerto <= 65535;
}

// RFC 7636: 43 to 128 characters of [A-Za-z0-9-._~].
bool verificador_valido(const std::string& texto) {
    if (texto.size() < 43 || texto.size() > 128) {
        return false;
    }
    for (unsigned char c : texto) {
        if (!std::isalnum(c) && c != '-' && c != '.' && c != '_' && c != '~') {
            return false;
        }
    }
    return true;
}

long long a_ms(OAuthDropbox::Reloj::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

} // namespace

OAuthDropbox::OAuthDropbox(std::set<std::string> apps, std::chrono::seconds ttl, fs::path archivo)
    : archivo_(std::move(archivo)), apps_(std::move(apps)), ttl_(ttl) {
    if (!archivo_.empty()) {
        cargar();
    }
}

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
    {
        std::lock_guard bloqueo(mutex_);
        if (apps_.count(app) == 0) {
            pagina_error(res, "Invalid client_id: this app does not exist.");
            return;
        }
    }
    if (p.parametro("response_type") != "code") {
        pagina_error(res, "Invalid response_type: only \"code\" is supported here.");
        return;
    }
    if (!redireccion_local(redirect_uri)) {
        // Never redirect to an address we cannot vouch for.
        pagina_error(res, "Invalid redirect_uri. It must exactly match one of the redirect URIs "
                          "registered for this app (a loopback address with a port).");
        return;
    }
    auto redirigir = [&](std::vector<std::pair<std::string, std::string>> valores) {
        std::string destino =
            redirect_uri + (redirect_uri.find('?') == std::string::npos ? "?" : "&");
        if (p.tiene_parametro("state")) {
            valores.emplace_back("state", p.parametro("state"));
        }
        for (std::size_t i = 0; i < valores.size(); ++i) {
            destino += (i ? "&" : "") + valores[i].first + "=" + codificar_url(valores[i].second);
        }
        res.set_redirect(destino, 302);
    };

    const auto reto = p.parametro("code_challenge");
    auto metodo = p.parametro("code_challenge_method");
    if (!reto.empty()) {
        if (metodo.empty()) {
            metodo = "plain";
        }
        if ((metodo != "S256" && metodo != "plain") || !verificador_valido(reto)) {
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

    const std::string codigo = "nl-codigo-" + texto_aleatorio(43);
    {
        std::lock_guard bloqueo(mutex_);
        if (denegar_) {
            redirigir({{"error", "access_denied"},
                       {"error_description", "The user chose not to give your app access to "
                                             "their Dropbox account."}});
            return;
        }
        codigos_[huella(codigo)] = Codigo{
            app, redirect_uri, reto, metodo, tipo_acceso == "offline", Reloj::now() + kVidaCodigo};
    }
    redirigir({{"code", codigo}});
}

std::string OAuthDropbox::emitir_acceso(const std::string& app) {
    const auto ahora = Reloj::now();
    // Drop long-expired tokens now and then so the table stays small.
    if (accesos_.size() > 10000) {
        for (auto it = accesos_.begin(); it != accesos_.end();) {
            it = it->second.expira + std::chrono::hours(1) < ahora ? accesos_.erase(it)
                                                                   : std::next(it);
        }
    }
    std::string token = "sl.nube-local-" + texto_aleatorio(120);
    accesos_[huella(token)] = Acceso{app, ahora + ttl_};
    cambiado_ = true;
    return token;
}

void OAuthDropbox::token(Peticion& p, httplib::Response& res) {
    const auto cuerpo = p.cuerpo.leer_todo(1u << 20);
    if (!cuerpo) {
        error_oauth(res, "invalid_request", "Unreadable request body.");
        return;
    }
    auto f = leer_formulario(*cuerpo);
    // Dropbox's own client libraries send the parameters in the query string with an empty
    // body; the service takes them from either place.
    for (const auto& [clave, valor] : p.http.params) {
        if (f[clave].empty()) {
            f[clave] = valor;
        }
    }
    // The app key may also come as HTTP Basic user name (a confidential app with its secret).
    const auto auth = p.cabecera("Authorization");
    bool con_secreto = !f["client_secret"].empty();
    if (minusculas(auth.substr(0, 6)) == "basic ") {
        auto claro = desde_base64(recortar(auth.substr(6))).value_or("");
        auto dos_puntos = claro.find(':');
        f["client_id"] = claro.substr(0, dos_puntos);
        con_secreto = true;
    }
    const auto app = f["client_id"];
    std::lock_guard bloqueo(mutex_);
    if (app.empty() || apps_.count(app) == 0 || con_secreto) {
        // The apps here are public clients: they have no secret to send.
        error_oauth(res, "invalid_client", "Invalid client_id or client_secret");
        return;
    }

    const auto tipo = f["grant_type"];
    if (tipo == "authorization_code") {
        auto it = codigos_.find(huella(f["code"]));
        if (f["code"].empty() || it == codigos_.end()) {
            error_oauth(res, "invalid_grant", "code doesn't exist or has expired");
            return;
        }
        // A code is good for one attempt, whatever its outcome.
        const Codigo c = it->second;
        codigos_.erase(it);
        if (c.app != app || c.expira < Reloj::now()) {
            error_oauth(res, "invalid_grant", "code doesn't exist or has expired");
            return;
        }
        if (f["redirect_uri"] != c.redirect_uri) {
            error_oauth(res, "invalid_grant", "redirect_uri mismatch");
            return;
        }
        if (c.reto.empty()) {
            error_oauth(res, "invalid_client", "No auth function available for given request");
            return;
        }
        const auto& verificador = f["code_verifier"];
        if (!verificador_valido(verificador)) {
            error_oauth(res, "invalid_request", "invalid code verifier");
            return;
        }
        std::string esperado = verificador;
        if (c.metodo_reto == "S256") {
            Sha256 s;
            s.actualizar(verificador);
            const auto r = s.resumen();
            esperado =
                base64url(std::string_view(reinterpret_cast<const char*>(r.data()), r.size()));
        }
        if (esperado != c.reto) {
            error_oauth(res, "invalid_grant", "invalid code verifier");
            return;
        }
        Json respuesta = {{"access_token", emitir_acceso(app)},
                          {"token_type", "bearer"},
                          {"expires_in", ttl_.count()},
                          {"scope", kAlcances},
                          {"uid", "1234567890"},
                          {"account_id", "dbid:AADnubelocal0000000000000000000000000"}};
        if (c.sin_conexion) {
            const std::string renovacion = "nl-renovacion-" + texto_aleatorio(60);
            renovaciones_[huella(renovacion)] = app;
            respuesta["refresh_token"] = renovacion;
        }
        responder_json(res, 200, respuesta);
        return;
    }
    if (tipo == "refresh_token") {
        auto it = renovaciones_.find(huella(f["refresh_token"]));
        if (f["refresh_token"].empty() || it == renovaciones_.end() || it->second != app) {
            error_oauth(res, "invalid_grant", "refresh token is invalid or revoked");
            return;
        }
        // Dropbox keeps the refresh token: none is sent back.
        responder_json(res, 200,
                       {{"access_token", emitir_acceso(app)},
                        {"token_type", "bearer"},
                        {"expires_in", ttl_.count()}});
        return;
    }
    error_oauth(res, "unsupported_grant_type", "grant_type is not supported: " + tipo);
}

EstadoToken OAuthDropbox::comprobar(const std::string& authorization) const {
    if (authorization.empty()) {
        return EstadoToken::ausente;
    }
    if (minusculas(authorization.substr(0, 7)) != "bearer ") {
        return EstadoToken::mal_formado;
    }
    const auto clave = huella(recortar(authorization.substr(7)));
    std::lock_guard bloqueo(mutex_);
    auto it = accesos_.find(clave);
    if (it == accesos_.end()) {
        return EstadoToken::invalido;
    }
    return it->second.expira <= Reloj::now() ? EstadoToken::expirado : EstadoToken::valido;
}

void OAuthDropbox::agregar_app(const std::string& app) {
    std::lock_guard bloqueo(mutex_);
    apps_.insert(app);
}

void OAuthDropbox::expirar_tokens() {
    std::lock_guard bloqueo(mutex_);
    const auto antes = Reloj::now() - std::chrono::seconds(1);
    for (auto& [clave, a] : accesos_) {
        a.expira = std::min(a.expira, antes);
    }
    cambiado_ = true;
}

void OAuthDropbox::revocar_renovaciones() {
    std::lock_guard bloqueo(mutex_);
    renovaciones_.clear();
    cambiado_ = true;
}

void OAuthDropbox::establecer_vida(std::chrono::seconds ttl) {
    std::lock_guard bloqueo(mutex_);
    ttl_ = ttl;
}

void OAuthDropbox::denegar(bool si) {
    std::lock_guard bloqueo(mutex_);
    denegar_ = si;
}

void OAuthDropbox::reiniciar() {
    std::lock_guard bloqueo(mutex_);
    codigos_.clear();
    accesos_.clear();
    renovaciones_.clear();
    denegar_ = false;
    cambiado_ = true;
}

void OAuthDropbox::cargar() {
    std::ifstream entrada(archivo_);
    if (!entrada) {
        return;
    }
    try {
        const Json j = Json::parse(entrada);
        for (const auto& a : j.at("accesos")) {
            accesos_[a.at("huella").get<std::string>()] = Acceso{
                a.at("app").get<std::string>(),
                Reloj::time_point(std::chrono::milliseconds(a.at("expira_ms").get<long long>()))};
        }
        for (const auto& r : j.at("renovaciones")) {
            renovaciones_[r.at("huella").get<std::string>()] = r.at("app").get<std::string>();
        }
    } catch (const std::exception& e) {
        std::cerr << "nube-local: " << archivo_ << " is unreadable (" << e.what()
                  << "); earlier Dropbox sign-ins are forgotten\n";
        accesos_.clear();
        renovaciones_.clear();
    }
}

void OAuthDropbox::guardar_si_cambio() {
    if (archivo_.empty()) {
        return;
    }
    Json j;
    {
        std::lock_guard bloqueo(mutex_);
        if (!cambiado_) {
            return;
        }
        cambiado_ = false;
        Json accesos = Json::array();
        for (const auto& [clave, a] : accesos_) {
            accesos.push_back({{"huella", clave}, {"app", a.app}, {"expira_ms", a_ms(a.expira)}});
        }
        Json renovaciones = Json::array();
        for (const auto& [clave, app] : renovaciones_) {
            renovaciones.push_back({{"huella", clave}, {"app", app}});
        }
        j = {{"accesos", std::move(accesos)}, {"renovaciones", std::move(renovaciones)}};
    }
    fs::path temporal = archivo_;
    temporal += ".tmp";
    {
        std::ofstream salida(temporal, std::ios::binary | std::ios::trunc);
        salida << j.dump();
    }
    std::error_code ec;
    fs::rename(temporal, archivo_, ec);
}

} // namespace tarvelin::nube_local::dropbox
