#include "identidad.h"

#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

#include "../resumenes.h"
#include "../util.h"
#include "errores_graph.h"

namespace tarvelin::nube_local::graph {

namespace fs = std::filesystem;

namespace {

constexpr auto kVidaCodigo = std::chrono::minutes(10);
const char* const kRutaBase = "/common/oauth2/v2.0";

// Tokens and codes are kept by their SHA-256 only, in memory and in the state folder.
std::string huella(const std::string& token) {
    Sha256 s;
    s.actualizar(token);
    auto r = s.resumen();
    return a_hex(r.data(), r.size());
}

void responder_json(httplib::Response& res, const Json& cuerpo) {
    res.status = 200;
    res.set_header("Cache-Control", "no-store, no-cache");
    res.set_header("Pragma", "no-cache");
    res.set_content(cuerpo.dump(), "application/json; charset=utf-8");
}

void pagina_error(httplib::Response& res, const std::string& codigo, const std::string& detalle) {
    res.status = 400;
    res.set_content("<!doctype html><title>Sign in to your account</title><h1>" + codigo +
                        "</h1><p>" + detalle + "</p>",
                    "text/html; charset=utf-8");
}

// http to localhost or 127.0.0.1 only (the platform allows plain http for loopback addresses
// alone, and ignores the port when matching them).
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
    auto host = autoridad.substr(0, dos_puntos);
    if (dos_puntos != std::string::npos) {
        auto puerto = leer_entero(autoridad.substr(dos_puntos + 1));
        if (!puerto || *puerto < 1 || *puerto > 65535) {
            return false;
        }
    }
    return host == "localhost" || host == "127.0.0.1";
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

std::set<std::string> alcances_de(const std::string& texto) {
    std::set<std::string> r;
    std::istringstream ss(texto);
    std::string a;
    while (ss >> a) {
        // "https://graph.microsoft.com/Files.ReadWrite" names the same permission.
        const std::string prefijo = "https://graph.microsoft.com/";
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

long long a_ms(IdentidadMs::Reloj::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

} // namespace

IdentidadMs::IdentidadMs(std::map<std::string, std::string> clientes, std::chrono::seconds ttl,
                         fs::path archivo)
    : clientes_iniciales_(clientes), ttl_(ttl), archivo_(std::move(archivo)),
      clientes_(std::move(clientes)) {
    if (!archivo_.empty()) {
        cargar();
    }
}

void IdentidadMs::registrar(Servidor& servidor) {
    servidor.ruta(
        "GET", std::string(kRutaBase) + "/authorize",
        [this](Peticion& p, httplib::Response& r) { autorizar(p, r); }, formato_identidad());
    servidor.ruta(
        "POST", std::string(kRutaBase) + "/token",
        [this](Peticion& p, httplib::Response& r) { token(p, r); }, formato_identidad());
}

void IdentidadMs::autorizar(Peticion& p, httplib::Response& res) {
    const auto cliente = p.parametro("client_id");
    const auto redirect_uri = p.parametro("redirect_uri");
    {
        std::lock_guard bloqueo(mutex_);
        if (cliente.empty() || clientes_.count(cliente) == 0) {
            pagina_error(res, "AADSTS700016",
                         "Application with identifier '" + cliente +
                             "' was not found in the directory.");
            return;
        }
    }
    if (!redireccion_local(redirect_uri)) {
        // Never redirect to an address we cannot vouch for.
        pagina_error(res, "AADSTS50011",
                     "The redirect URI specified in the request does not match the redirect "
                     "URIs configured for the application.");
        return;
    }
    auto redirigir = [&](std::vector<std::pair<std::string, std::string>> valores) {
        if (p.tiene_parametro("state")) {
            valores.emplace_back("state", p.parametro("state"));
        }
        std::string destino =
            redirect_uri + (redirect_uri.find('?') == std::string::npos ? "?" : "&");
        for (std::size_t i = 0; i < valores.size(); ++i) {
            destino += (i ? "&" : "") + valores[i].first + "=" + codificar_url(valores[i].second);
        }
        res.set_redirect(destino, 302);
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
    if (!reto.empty()) {
        if (metodo.empty()) {
            metodo = "plain";
        }
        if ((metodo != "S256" && metodo != "plain") || !reto_valido(reto)) {
            con_error("invalid_request", "AADSTS501491: Invalid size or characters of "
                                         "code_challenge or code_challenge_method.");
            return;
        }
    }

    std::string codigo = "M.C5" + texto_aleatorio(80);
    {
        std::lock_guard bloqueo(mutex_);
        if (denegar_) {
            con_error("access_denied", "AADSTS65004: User declined to consent to access the app.");
            return;
        }
        codigos_[huella(codigo)] =
            Codigo{cliente, redirect_uri, alcance, reto, metodo, Reloj::now() + kVidaCodigo};
    }
    redirigir({{"code", codigo}});
}

bool IdentidadMs::autenticar_cliente(const std::map<std::string, std::string>& f,
                                     httplib::Response& res) {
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
    auto registrado = clientes_.find(cliente);
    if (registrado == clientes_.end()) {
        escribir_error_token(res, 400, "unauthorized_client",
                             "Application with identifier '" + cliente +
                                 "' was not found in the directory.",
                             700016);
        return false;
    }
    const bool trae_secreto = f.count("client_secret") > 0;
    if (registrado->second.empty()) {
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
    if (valor("client_secret") != registrado->second) {
        escribir_error_token(res, 401, "invalid_client", "Invalid client secret provided.",
                             7000215);
        return false;
    }
    return true;
}

void IdentidadMs::emitir(httplib::Response& res, const std::string& cliente,
                         const std::string& alcance) {
    const auto ahora = Reloj::now();
    // Drop long-expired tokens now and then so the table stays small.
    if (accesos_.size() > 10000) {
        for (auto it = accesos_.begin(); it != accesos_.end();) {
            it = it->second.expira + std::chrono::hours(1) < ahora ? accesos_.erase(it)
                                                                   : std::next(it);
        }
    }
    const std::string acceso = "EwB" + texto_aleatorio(120);
    accesos_[huella(acceso)] = Acceso{cliente, alcance, ahora + ttl_};
    Json cuerpo = {{"token_type", "Bearer"},
                   {"scope", alcance_concedido(alcance)},
                   {"expires_in", ttl_.count()},
                   {"ext_expires_in", ttl_.count()},
                   {"access_token", acceso}};
    if (alcances_de(alcance).count("offline_access")) {
        const std::string renovacion = "M.C5_R" + texto_aleatorio(100);
        renovaciones_[huella(renovacion)] = Renovacion{cliente, alcance};
        cuerpo["refresh_token"] = renovacion;
    }
    cambiado_ = true;
    responder_json(res, cuerpo);
}

void IdentidadMs::token(Peticion& p, httplib::Response& res) {
    auto texto = p.cuerpo.leer_todo(1u << 20);
    if (!texto) {
        escribir_error_token(res, 400, "invalid_request", "Unreadable request body.", 900144);
        return;
    }
    auto f = leer_formulario(*texto);
    std::lock_guard bloqueo(mutex_);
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
        auto it = codigos_.find(huella(f["code"]));
        if (it == codigos_.end()) {
            escribir_error_token(res, 400, "invalid_grant",
                                 "The provided value for the 'code' parameter is not valid.",
                                 9002313);
            return;
        }
        // A code is good for one attempt, whatever its outcome.
        Codigo c = it->second;
        codigos_.erase(it);
        if (c.cliente != cliente) {
            escribir_error_token(res, 400, "invalid_grant",
                                 "The code was issued to a different client.", 70000);
            return;
        }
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
        if (!c.reto.empty()) {
            const auto& verificador = f["code_verifier"];
            std::string esperado = verificador;
            if (c.metodo_reto == "S256") {
                Sha256 s;
                s.actualizar(verificador);
                auto r = s.resumen();
                esperado =
                    base64url(std::string_view(reinterpret_cast<const char*>(r.data()), r.size()));
            }
            if (verificador.empty() || esperado != c.reto) {
                escribir_error_token(res, 400, "invalid_grant",
                                     "The code_verifier does not match the code_challenge "
                                     "supplied in the authorization request.",
                                     501481);
                return;
            }
        }
        emitir(res, cliente, c.alcance);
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
        auto it = renovaciones_.find(huella(f["refresh_token"]));
        if (it == renovaciones_.end() || it->second.cliente != cliente) {
            escribir_error_token(res, 400, "invalid_grant",
                                 "The provided value for the input parameter 'refresh_token' "
                                 "or 'assertion' is not valid.",
                                 9002313);
            return;
        }
        // The answer carries a new refresh token, but the one just used stays valid (the
        // service does not revoke on use), so a renewal whose answer was lost can be repeated.
        Renovacion r = it->second;
        emitir(res, cliente, r.alcance);
        return;
    }
    escribir_error_token(res, 400, "unsupported_grant_type",
                         "The provided value for the input parameter 'grant_type' is not valid.",
                         70003);
}

EstadoAcceso IdentidadMs::comprobar(const std::string& authorization) const {
    if (authorization.empty()) {
        return EstadoAcceso::ausente;
    }
    if (minusculas(authorization.substr(0, 7)) != "bearer ") {
        return EstadoAcceso::invalido;
    }
    auto clave = huella(recortar(authorization.substr(7)));
    std::lock_guard bloqueo(mutex_);
    auto it = accesos_.find(clave);
    if (it == accesos_.end() || it->second.expira <= Reloj::now()) {
        return EstadoAcceso::invalido;
    }
    const auto alcances = alcances_de(it->second.alcance);
    return alcances.count("files.readwrite") || alcances.count("files.readwrite.all")
               ? EstadoAcceso::valido
               : EstadoAcceso::sin_alcance;
}

void IdentidadMs::expirar_tokens() {
    std::lock_guard bloqueo(mutex_);
    auto antes = Reloj::now() - std::chrono::seconds(1);
    for (auto& [clave, a] : accesos_) {
        a.expira = std::min(a.expira, antes);
    }
    cambiado_ = true;
}

void IdentidadMs::revocar_renovaciones() {
    std::lock_guard bloqueo(mutex_);
    renovaciones_.clear();
    cambiado_ = true;
}

void IdentidadMs::denegar(bool si) {
    std::lock_guard bloqueo(mutex_);
    denegar_ = si;
}

void IdentidadMs::registrar_cliente(const std::string& id, const std::string& secreto) {
    std::lock_guard bloqueo(mutex_);
    clientes_[id] = secreto;
}

void IdentidadMs::reiniciar() {
    std::lock_guard bloqueo(mutex_);
    clientes_ = clientes_iniciales_;
    codigos_.clear();
    accesos_.clear();
    renovaciones_.clear();
    denegar_ = false;
    cambiado_ = true;
}

void IdentidadMs::cargar() {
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
                  << "); earlier Microsoft sign-ins are forgotten\n";
        accesos_.clear();
        renovaciones_.clear();
    }
}

void IdentidadMs::guardar_si_cambio() {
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

} // namespace tarvelin::nube_local::graph
