#include "services/proveedores/onedrive/sesion_onedrive.h"
#include "utils/json_seguro.h"

#include <cstdlib>
#include <system_error>

#include "services/oauth/receptores_oauth.h"
#include "services/proveedores/onedrive/peticiones_onedrive.h"
#include "services/proveedores/registros_nube.h"
#include "tarvelin_ajustes.h"
#include "utils/almacenamiento_protegido.h"

namespace tarvelin::onedrive {

namespace fs = std::filesystem;

namespace {

// A text value, or empty for null; false for any other type.
bool leer_texto(const Json& j, const char* clave, std::string& destino) {
    auto it = j.find(clave);
    if (it == j.end() || it->is_null()) {
        destino.clear();
        return true;
    }
    if (!it->is_string()) {
        return false;
    }
    destino = it->get<std::string>();
    return true;
}

Json texto_o_nulo(const std::string& texto) {
    return texto.empty() ? Json(nullptr) : Json(texto);
}

// A readable reason for a refused token request, from the OAuth "error" and
// "error_description" (which carry no secret), else the status or the network failure.
std::string describir_fallo(const http::Respuesta& r) {
    if (!r.transporte_ok()) {
        return "No se pudo contactar con el servidor de inicio de sesión de Microsoft: " + r.error;
    }
    std::string texto =
        "El servidor de inicio de sesión de Microsoft respondió " + std::to_string(r.estado);
    Json d = interpretar_json<Json>(r.cuerpo);
    if (d.is_object() && d.contains("error") && d["error"].is_string()) {
        texto += " (" + d["error"].get<std::string>();
        if (d.contains("error_description") && d["error_description"].is_string()) {
            texto += ": " + d["error_description"].get<std::string>();
        }
        texto += ")";
    }
    return texto;
}

} // namespace

std::optional<TokensOneDrive> leer_tokens(std::string_view texto) {
    Json j = interpretar_json<Json>(texto);
    if (!j.is_object()) {
        return std::nullopt;
    }
    TokensOneDrive t;
    if (!leer_texto(j, "access_token", t.access_token) ||
        !leer_texto(j, "refresh_token", t.refresh_token)) {
        return std::nullopt;
    }
    if (auto it = j.find("expires_at"); it != j.end() && !it->is_null()) {
        auto fecha = it->is_number() ? real_acotado(*it, 0.0, FECHA_MAXIMA_S) : std::nullopt;
        if (!fecha) {
            return std::nullopt;
        }
        t.expires_at = *fecha;
    }
    return t;
}

std::string escribir_tokens(const TokensOneDrive& tokens) {
    Json j = {{"access_token", texto_o_nulo(tokens.access_token)},
              {"refresh_token", texto_o_nulo(tokens.refresh_token)},
              {"expires_at", tokens.expires_at}};
    return j.dump(2);
}

ClienteMs ClienteMs::de_compilacion() {
    // A client named at run time replaces the build's whole, secret included: the demo and the
    // tests use the emulator's development clients without a rebuild.
    const char* id = std::getenv(VARIABLE_MS_CLIENT_ID);
    if (id != nullptr && *id != '\0') {
        const char* secreto = std::getenv(VARIABLE_MS_CLIENT_SECRET);
        return {id, secreto != nullptr ? secreto : ""};
    }
    return {ajustes_compilacion::MS_CLIENT_ID, ajustes_compilacion::MS_CLIENT_SECRET};
}

double segundos_desde_epoch() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

SesionOneDrive::SesionOneDrive(fs::path ruta_token, ClienteMs cliente)
    : ruta_token_(std::move(ruta_token)), cliente_(std::move(cliente)),
      redirect_uri_(oauth::uri_redireccion("localhost", oauth::PUERTO_ONEDRIVE)) {}

void SesionOneDrive::cargar() {
    auto leidos = leer_tokens(leer_archivo_protegido(ruta_token_));
    std::lock_guard bloqueo(mutex_);
    tokens_ = leidos.value_or(TokensOneDrive{});
    rechazada_ = false;
}

void SesionOneDrive::guardar() {
    std::lock_guard bloqueo(mutex_);
    guardar_sin_bloqueo();
}

void SesionOneDrive::guardar_sin_bloqueo() const {
    // Written under the lock, so the file always ends up with the newest tokens.
    guardar_archivo_protegido(ruta_token_, escribir_tokens(tokens_));
}

TokensOneDrive SesionOneDrive::tokens() const {
    std::lock_guard bloqueo(mutex_);
    return tokens_;
}

std::string SesionOneDrive::token_acceso() const {
    std::lock_guard bloqueo(mutex_);
    return tokens_.access_token;
}

bool SesionOneDrive::rechazada() const {
    std::lock_guard bloqueo(mutex_);
    return rechazada_;
}

bool SesionOneDrive::puede_renovar() const {
    std::lock_guard bloqueo(mutex_);
    return !tokens_.refresh_token.empty();
}

void SesionOneDrive::marcar_rechazada() {
    std::lock_guard bloqueo(mutex_);
    rechazada_ = true;
}

bool SesionOneDrive::autenticada() const {
    std::lock_guard bloqueo(mutex_);
    return !rechazada_ && !tokens_.access_token.empty() &&
           (tokens_.expires_at > segundos_desde_epoch() || !tokens_.refresh_token.empty());
}

bool SesionOneDrive::renovacion_debida_sin_bloqueo() const {
    return !tokens_.refresh_token.empty() &&
           segundos_desde_epoch() >=
               tokens_.expires_at - static_cast<double>(MARGEN_RENOVACION.count());
}

bool SesionOneDrive::renovacion_debida() const {
    std::lock_guard bloqueo(mutex_);
    return renovacion_debida_sin_bloqueo();
}

void SesionOneDrive::refrescar_si_expirado(const http::PoliticaReintentos& politica) {
    renovar(std::nullopt, politica);
}

void SesionOneDrive::renovar_tras_rechazo(const std::string& token_rechazado,
                                          const http::PoliticaReintentos& politica) {
    renovar(token_rechazado, politica);
}

void SesionOneDrive::renovar(const std::optional<std::string>& rechazado,
                             const http::PoliticaReintentos& politica) {
    auto hace_falta = [&] {
        if (rechazada_ || tokens_.refresh_token.empty()) {
            return false;
        }
        return rechazado ? tokens_.access_token == *rechazado : renovacion_debida_sin_bloqueo();
    };
    std::uint64_t vistas = 0;
    {
        std::lock_guard bloqueo(mutex_);
        if (!hace_falta()) {
            return;
        }
        vistas = renovaciones_;
    }
    std::lock_guard renovacion(mutex_renovacion_);
    std::vector<std::pair<std::string, std::string>> campos;
    std::uint64_t epoca = 0;
    {
        std::lock_guard bloqueo(mutex_);
        // Whoever held the renewal while we waited has renewed (or failed to) for us too.
        if (renovaciones_ != vistas || !hace_falta()) {
            return;
        }
        campos = {{"grant_type", "refresh_token"},
                  {"refresh_token", tokens_.refresh_token},
                  {"redirect_uri", redirect_uri_}};
        epoca = epoca_;
    }
    canjear(std::move(campos), LIMITE_RENOVACION, politica, epoca, false);
}

std::string SesionOneDrive::canjear_codigo(const std::string& codigo,
                                           const std::string& redirect_uri,
                                           const std::string& verificador,
                                           const http::PoliticaReintentos& politica) {
    std::lock_guard renovacion(mutex_renovacion_);
    std::uint64_t epoca = 0;
    {
        std::lock_guard bloqueo(mutex_);
        epoca = ++epoca_;
        redirect_uri_ = redirect_uri;
    }
    return canjear({{"grant_type", "authorization_code"},
                    {"code", codigo},
                    {"redirect_uri", redirect_uri},
                    {"code_verifier", verificador}},
                   LIMITE_CANJE, politica, epoca, true);
}

std::string SesionOneDrive::canjear(std::vector<std::pair<std::string, std::string>> campos,
                                    std::chrono::seconds limite,
                                    const http::PoliticaReintentos& politica, std::uint64_t epoca,
                                    bool sesion_nueva) {
    campos.insert(campos.begin(), {"client_id", cliente_.client_id});
    if (!cliente_.client_secret.empty()) {
        // Confidential clients prove themselves with the secret; a public client must send none.
        campos.insert(campos.begin() + 1, {"client_secret", cliente_.client_secret});
    }
    http::Peticion peticion;
    peticion.metodo = "POST";
    peticion.url = url_token_ms();
    peticion.cabeceras = {{"Content-Type", "application/x-www-form-urlencoded"},
                          {"Accept", "application/json"}};
    peticion.cuerpo = http::codificar_formulario(campos);
    peticion.tiempo_limite = limite;
    // A code is good for one exchange only, but a refresh token stays valid after use, so a
    // renewal whose answer was lost or met a busy server may be sent again.
    const auto respuesta = enviar(
        peticion, sesion_nueva ? Repeticion::solo_rechazos : Repeticion::idempotente, politica);
    const double ahora = segundos_desde_epoch();

    std::lock_guard bloqueo(mutex_);
    ++renovaciones_;
    if (respuesta.estado != 200 || !respuesta.transporte_ok()) {
        if (!sesion_nueva && epoca == epoca_ && respuesta.transporte_ok() &&
            respuesta.estado == 400) {
            const Json error = interpretar_json<Json>(respuesta.cuerpo);
            std::string codigo;
            if (error.is_object() && leer_texto(error, "error", codigo) &&
                codigo == "invalid_grant") {
                rechazada_ = true;
            }
        }
        return describir_fallo(respuesta);
    }
    Json d = interpretar_json<Json>(respuesta.cuerpo);
    std::string acceso;
    if (!d.is_object() || !leer_texto(d, "access_token", acceso) || acceso.empty()) {
        return "El servidor de inicio de sesión de Microsoft respondió sin token de acceso.";
    }
    if (epoca != epoca_) {
        // A sign-out or a new sign-in came first; this answer belongs to a session that is over.
        return "La sesión de Microsoft OneDrive cambió mientras se renovaba.";
    }
    tokens_.access_token = std::move(acceso);
    if (sesion_nueva) {
        tokens_.refresh_token.clear();
        rechazada_ = false;
    }
    if (std::string renovacion; leer_texto(d, "refresh_token", renovacion) && !renovacion.empty()) {
        tokens_.refresh_token = std::move(renovacion);
    }
    double vida = static_cast<double>(VIDA_TOKEN_PREDETERMINADA.count());
    // Some endpoints write the number as text.
    if (auto it = d.find("expires_in"); it != d.end()) {
        vida = real_acotado(*it, 0.0, VIDA_TOKEN_MAXIMA_S).value_or(vida);
    }
    tokens_.expires_at = ahora + vida;
    guardar_sin_bloqueo();
    return {};
}

void SesionOneDrive::olvidar() {
    std::lock_guard bloqueo(mutex_);
    ++epoca_;
    tokens_ = TokensOneDrive{};
    rechazada_ = false;
    std::error_code ec;
    fs::remove(ruta_token_, ec);
}

} // namespace tarvelin::onedrive
