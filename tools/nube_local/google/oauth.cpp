#include "oauth.h"

#include <fstream>
#include <iostream>
#include <sstream>

#include "../resumenes.h"
#include "../util.h"

namespace tarvelin::nube_local::google {

namespace fs = std::filesystem;

namespace {

constexpr auto kVidaCodigo = std::chrono::minutes(10);
const std::string kAlcanceDrive = "https://www.googleapis.com/auth/drive";

// Tokens are kept by their SHA-256 only, in memory and in the state folder.
std::string huella(const std::string& token) {
    Sha256 s;
    s.actualizar(token);
    auto r = s.resumen();
    return a_hex(r.data(), r.size());
}

void responder_json(httplib::Response& res, int estado, const Json& cuerpo) {
    res.status = estado;
    res.set_header("Cache-Control", "no-cache, no-store, max-age=0, must-revalidate");
    res.set_header("Pragma", "no-cache");
    res.set_content(cuerpo.dump(2), "application/json; charset=utf-8");
}

void error_token(httplib::Response& res, int estado, const std::string& error,
                 const std::string& descripcion) {
    responder_json(res, estado, {{"error", error}, {"error_description", descripcion}});
}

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

// Loopback redirects only: http, host 127.0.0.1, [::1] or localhost, an explicit port.
bool redireccion_local(const std::string& uri) {
    if (uri.rfind("http://", 0) != 0) {
        return false;
    }
    auto resto = uri.substr(7);
    auto fin = resto.find_first_of("/?#");
    if (fin != std::string::npos && resto[fin] == '#') {
        return false;
    }
    auto autoridad = resto.substr(0, fin);
    auto dos_puntos = autoridad.rfind(':');
    if (dos_puntos == std::string::npos) {
        return false;
    }
    auto host = autoridad.substr(0, dos_puntos);
    auto puerto = leer_entero(autoridad.substr(dos_puntos + 1));
    return (host == "127.0.0.1" || host == "[::1]" || host == "localhost") && puerto &&
           *puerto >= 1 && *puerto <= 65535;
}

bool reto_valido(const std::string& reto) {
    if (reto.size() < 43 || reto.size() > 128) {
        return false;
    }
    for (unsigned char c : reto) {
        if (!std::isalnum(c) && c != '-' && c != '.' && c != '_' && c != '~') {
            return false;
        }
    }
    return true;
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

long long a_ms(OAuthGoogle::Reloj::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

} // namespace

OAuthGoogle::OAuthGoogle(std::map<std::string, std::string> clientes, std::chrono::seconds ttl,
                         fs::path archivo)
    : clientes_(std::move(clientes)), ttl_(ttl), archivo_(std::move(archivo)) {
    if (!archivo_.empty()) {
        cargar();
    }
}

void OAuthGoogle::registrar(Servidor& servidor) {
    auto autorizar = [this](Peticion& p, httplib::Response& r) { this->autorizar(p, r); };
    auto token = [this](Peticion& p, httplib::Response& r) { this->token(p, r); };
    servidor.ruta("GET", "/o/oauth2/auth", autorizar, formato_oauth);
    servidor.ruta("GET", "/o/oauth2/v2/auth", autorizar, formato_oauth);
    servidor.ruta("POST", "/token", token, formato_oauth);
    servidor.ruta("POST", "/o/oauth2/token", token, formato_oauth);
}

void OAuthGoogle::autorizar(Peticion& p, httplib::Response& res) {
    const auto redirect_uri = p.parametro("redirect_uri");
    const auto cliente = p.parametro("client_id");
    if (cliente.empty()) {
        pagina_error(res, "invalid_request", "Missing required parameter: client_id");
        return;
    }
    if (!redireccion_local(redirect_uri)) {
        // Never redirect to an address we cannot vouch for.
        pagina_error(res, "redirect_uri_mismatch",
                     "The redirect URI must be a loopback address with a port.");
        return;
    }
    const auto estado = p.parametro("state");
    auto redirigir = [&](std::vector<std::pair<std::string, std::string>> valores) {
        std::string destino =
            redirect_uri + (redirect_uri.find('?') == std::string::npos ? "?" : "&");
        if (p.tiene_parametro("state")) {
            valores.insert(valores.begin(), {"state", estado});
        }
        for (std::size_t i = 0; i < valores.size(); ++i) {
            destino += (i ? "&" : "") + valores[i].first + "=" + codificar_url(valores[i].second);
        }
        res.set_redirect(destino, 302);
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
        if (metodo.empty()) {
            metodo = "plain";
        }
        if ((metodo != "S256" && metodo != "plain") || !reto_valido(reto)) {
            con_error("invalid_request", "Invalid code_challenge or code_challenge_method.");
            return;
        }
    } else if (!metodo.empty()) {
        con_error("invalid_request", "code_challenge_method without code_challenge.");
        return;
    }

    std::string codigo = "4/0" + texto_aleatorio(70);
    {
        std::lock_guard bloqueo(mutex_);
        if (denegar_) {
            con_error("access_denied", "The user denied access.");
            return;
        }
        codigos_[huella(codigo)] =
            Codigo{cliente, redirect_uri, alcance, reto, metodo, Reloj::now() + kVidaCodigo};
    }
    redirigir({{"code", codigo}, {"scope", alcance}});
}

std::string OAuthGoogle::emitir_acceso(const std::string& cliente, const std::string& alcance) {
    auto ahora = Reloj::now();
    // Drop long-expired tokens now and then so the table stays small.
    if (accesos_.size() > 10000) {
        for (auto it = accesos_.begin(); it != accesos_.end();) {
            it = it->second.expira + std::chrono::hours(1) < ahora ? accesos_.erase(it)
                                                                   : std::next(it);
        }
    }
    std::string token = "ya29.local-" + texto_aleatorio(80);
    accesos_[huella(token)] = Acceso{cliente, alcance, ahora + ttl_};
    cambiado_ = true;
    return token;
}

void OAuthGoogle::token(Peticion& p, httplib::Response& res) {
    auto cuerpo = p.cuerpo.leer_todo(1u << 20);
    if (!cuerpo) {
        error_token(res, 400, "invalid_request", "Unreadable request body.");
        return;
    }
    std::map<std::string, std::string> f;
    if (p.cabecera("Content-Type").find("application/json") != std::string::npos) {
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
    if (minusculas(auth.substr(0, 6)) == "basic ") {
        auto claro = desde_base64(recortar(auth.substr(6))).value_or("");
        auto dos_puntos = claro.find(':');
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
    std::lock_guard bloqueo(mutex_);
    if (tipo == "authorization_code") {
        if (f["code"].empty()) {
            error_token(res, 400, "invalid_request", "Missing required parameter: code");
            return;
        }
        auto it = codigos_.find(huella(f["code"]));
        if (it == codigos_.end()) {
            error_token(res, 400, "invalid_grant", "Malformed auth code.");
            return;
        }
        // A code is good for one attempt, whatever its outcome.
        Codigo c = it->second;
        codigos_.erase(it);
        if (c.cliente != cliente || c.expira < Reloj::now()) {
            error_token(res, 400, "invalid_grant", "Bad Request");
            return;
        }
        if (f["redirect_uri"].empty()) {
            error_token(res, 400, "invalid_request", "Missing parameter: redirect_uri");
            return;
        }
        if (f["redirect_uri"] != c.redirect_uri) {
            error_token(res, 400, "redirect_uri_mismatch", "Bad Request");
            return;
        }
        if (!c.reto.empty()) {
            const auto& verificador = f["code_verifier"];
            if (verificador.empty()) {
                error_token(res, 400, "invalid_grant", "Missing code verifier.");
                return;
            }
            std::string esperado = verificador;
            if (c.metodo_reto == "S256") {
                Sha256 s;
                s.actualizar(verificador);
                auto r = s.resumen();
                esperado =
                    base64url(std::string_view(reinterpret_cast<const char*>(r.data()), r.size()));
            }
            if (esperado != c.reto) {
                error_token(res, 400, "invalid_grant", "Invalid code verifier.");
                return;
            }
        }
        std::string renovacion = "1//local-" + texto_aleatorio(90);
        renovaciones_[huella(renovacion)] = Renovacion{cliente, c.alcance};
        responder_json(res, 200,
                       {{"access_token", emitir_acceso(cliente, c.alcance)},
                        {"expires_in", ttl_.count()},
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
        auto it = renovaciones_.find(huella(f["refresh_token"]));
        if (it == renovaciones_.end() || it->second.cliente != cliente) {
            error_token(res, 400, "invalid_grant", "Token has been expired or revoked.");
            return;
        }
        // Google keeps the refresh token: none is sent back.
        responder_json(res, 200,
                       {{"access_token", emitir_acceso(cliente, it->second.alcance)},
                        {"expires_in", ttl_.count()},
                        {"scope", it->second.alcance},
                        {"token_type", "Bearer"}});
        return;
    }
    error_token(res, 400, "unsupported_grant_type", "Invalid grant_type: " + tipo);
}

EstadoToken OAuthGoogle::comprobar(const std::string& authorization) const {
    if (authorization.empty()) {
        return EstadoToken::ausente;
    }
    if (minusculas(authorization.substr(0, 7)) != "bearer ") {
        return EstadoToken::invalido;
    }
    auto clave = huella(recortar(authorization.substr(7)));
    std::lock_guard bloqueo(mutex_);
    auto it = accesos_.find(clave);
    if (it == accesos_.end() || it->second.expira <= Reloj::now()) {
        return EstadoToken::invalido;
    }
    return tiene_alcance_drive(it->second.alcance) ? EstadoToken::valido : EstadoToken::sin_alcance;
}

void OAuthGoogle::expirar_tokens() {
    std::lock_guard bloqueo(mutex_);
    auto antes = Reloj::now() - std::chrono::seconds(1);
    for (auto& [clave, a] : accesos_) {
        a.expira = std::min(a.expira, antes);
    }
    cambiado_ = true;
}

void OAuthGoogle::revocar_renovaciones() {
    std::lock_guard bloqueo(mutex_);
    renovaciones_.clear();
    cambiado_ = true;
}

void OAuthGoogle::denegar(bool si) {
    std::lock_guard bloqueo(mutex_);
    denegar_ = si;
}

void OAuthGoogle::reiniciar() {
    std::lock_guard bloqueo(mutex_);
    codigos_.clear();
    accesos_.clear();
    renovaciones_.clear();
    denegar_ = false;
    cambiado_ = true;
}

void OAuthGoogle::cargar() {
    std::ifstream entrada(archivo_);
    if (!entrada) {
        return;
    }
    try {
        Json j = Json::parse(entrada);
        for (const auto& a : j.at("accesos")) {
            accesos_[a.at("huella").get<std::string>()] = Acceso{
                a.at("cliente").get<std::string>(), a.at("alcance").get<std::string>(),
                Reloj::time_point(std::chrono::milliseconds(a.at("expira_ms").get<long long>()))};
        }
        for (const auto& r : j.at("renovaciones")) {
            renovaciones_[r.at("huella").get<std::string>()] =
                Renovacion{r.at("cliente").get<std::string>(), r.at("alcance").get<std::string>()};
        }
    } catch (const std::exception& e) {
        std::cerr << "nube-local: " << archivo_ << " is unreadable (" << e.what()
                  << "); earlier Google sign-ins are forgotten\n";
        accesos_.clear();
        renovaciones_.clear();
    }
}

void OAuthGoogle::guardar_si_cambio() {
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
            accesos.push_back({{"huella", clave},
                               {"cliente", a.cliente},
                               {"alcance", a.alcance},
                               {"expira_ms", a_ms(a.expira)}});
        }
        Json renovaciones = Json::array();
        for (const auto& [clave, r] : renovaciones_) {
            renovaciones.push_back(
                {{"huella", clave}, {"cliente", r.cliente}, {"alcance", r.alcance}});
        }
        j = {{"accesos", std::move(accesos)}, {"renovaciones", std::move(renovaciones)}};
    }
    auto temporal = archivo_;
    temporal += ".tmp";
    {
        std::ofstream salida(temporal, std::ios::binary | std::ios::trunc);
        salida << j.dump();
    }
    std::error_code ec;
    fs::rename(temporal, archivo_, ec);
}

} // namespace tarvelin::nube_local::google
