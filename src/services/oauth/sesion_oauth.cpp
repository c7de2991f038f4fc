/*
 * Keeps one OAuth session usable: it loads and saves the tokens, exchanges a sign-in code for new
 * ones and renews the access token when it nears expiry or is refused. Both kinds of request end
 * in canjear, which sends the form and applies the answer to the shared state. Two locks divide
 * the work: mutex_renovacion_ spans a whole request, while mutex_ covers short reads and writes of
 * the state and is free during network calls. Where both are needed, mutex_renovacion_ is taken
 * first. Methods ending in sin_bloqueo expect the caller to hold mutex_.
 */
#include "services/oauth/sesion_oauth.h"

#include <system_error>

#include "services/proveedores/registros_nube.h"
#include "utils/almacenamiento_protegido.h"
#include "utils/json_seguro.h"
#include "utils/reloj.h"

namespace tarvelin::oauth {

namespace fs = std::filesystem;

SesionOAuth::SesionOAuth(fs::path ruta_token, ReglasSesion reglas)
    : ruta_token_(std::move(ruta_token)), reglas_(std::move(reglas)),
      redirect_uri_(reglas_.redirect_uri_renovacion) {}

void SesionOAuth::cargar() {
    auto leidos = leer_tokens(leer_archivo_protegido(ruta_token_));
    if (!leidos) {
        return;
    }
    // The file is read and parsed before the lock is taken, so threads asking for a token do not
    // wait for the disk.
    std::lock_guard bloqueo(mutex_);
    tokens_ = std::move(*leidos);
    rechazada_ = false;
}

void SesionOAuth::guardar() {
    std::lock_guard bloqueo(mutex_);
    guardar_sin_bloqueo();
}

void SesionOAuth::guardar_sin_bloqueo() const {
    // Written under the lock, so the file always ends up with the newest tokens.
    guardar_archivo_protegido(ruta_token_, escribir_tokens(tokens_));
}

TokensOAuth SesionOAuth::tokens() const {
    std::lock_guard bloqueo(mutex_);
    return tokens_;
}

std::string SesionOAuth::token_acceso() const {
    std::lock_guard bloqueo(mutex_);
    return tokens_.access_token;
}

bool SesionOAuth::rechazada() const {
    std::lock_guard bloqueo(mutex_);
    return rechazada_;
}

// The mark also stops renewals: renovar sends nothing while it is set, even if a refresh token
// remains.
void SesionOAuth::marcar_rechazada() {
    std::lock_guard bloqueo(mutex_);
    rechazada_ = true;
}

bool SesionOAuth::autenticada() const {
    std::lock_guard bloqueo(mutex_);
    return autenticada_sin_bloqueo();
}

bool SesionOAuth::autenticada_sin_bloqueo() const {
    if (rechazada_ || tokens_.access_token.empty()) {
        return false;
    }
    if (tokens_.expires_at == 0.0 && reglas_.sin_expiracion_vigente) {
        return true;
    }
    // An expired access token still counts while a refresh token can replace it. With expires_at 0
    // and sin_expiracion_vigente false, the time test fails and the refresh token alone decides.
    return tokens_.expires_at > segundos_desde_epoch() || !tokens_.refresh_token.empty();
}

bool SesionOAuth::renovacion_debida() const {
    std::lock_guard bloqueo(mutex_);
    return renovacion_debida_sin_bloqueo();
}

bool SesionOAuth::renovacion_debida_sin_bloqueo() const {
    if (tokens_.refresh_token.empty()) {
        return false;
    }
    if (tokens_.expires_at == 0.0 && reglas_.sin_expiracion_vigente) {
        return false;
    }
    // With expires_at 10000 and a margin of 120, renewal is due from 9880 on. An unknown expiry
    // that gets this far is 0, so it is due at once.
    return segundos_desde_epoch() >=
           tokens_.expires_at - static_cast<double>(reglas_.margen_renovacion.count());
}

void SesionOAuth::renovar_si_debida() {
    renovar(std::nullopt);
}

TrasRechazo SesionOAuth::renovar_tras_rechazo(const std::string& token_rechazado) {
    renovar(token_rechazado);
    std::lock_guard bloqueo(mutex_);
    // renovar returns nothing, so the outcome is read from the state: a different token means this
    // call or another thread's renewal replaced the refused one.
    if (autenticada_sin_bloqueo() && tokens_.access_token != token_rechazado) {
        return TrasRechazo::renovado;
    }
    if (autenticada_sin_bloqueo() && !tokens_.refresh_token.empty()) {
        // Nothing says the sign-in is gone: this request fails like any other and a later one
        // renews again.
        return TrasRechazo::sin_renovar;
    }
    // Reached, for example, when the renewal was answered with invalid_grant or when there is no
    // refresh token to try.
    rechazada_ = true;
    return TrasRechazo::rechazada;
}

void SesionOAuth::renovar(const std::optional<std::string>& rechazado) {
    // Evaluated twice, both times with mutex_ held. After a refusal, the token in memory must
    // still be the refused one; if it has changed, someone has already renewed and no request is
    // needed.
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
        // Snapshot of the request count, compared again after the wait below. mutex_ has to be
        // released before that wait, because the thread holding mutex_renovacion_ needs it to
        // finish; keeping it would deadlock both.
        vistas = renovaciones_;
    }
    std::lock_guard renovacion(mutex_renovacion_);
    Campos campos;
    std::uint64_t epoca = 0;
    {
        std::lock_guard bloqueo(mutex_);
        // Whoever held the renewal while we waited has renewed (or failed to) for us too.
        if (renovaciones_ != vistas || !hace_falta()) {
            return;
        }
        campos = {{"grant_type", "refresh_token"}, {"refresh_token", tokens_.refresh_token}};
        if (redirect_uri_) {
            campos.emplace_back("redirect_uri", *redirect_uri_);
        }
        epoca = epoca_;
    }
    canjear(std::move(campos), reglas_.limite_renovacion, epoca, false);
}

ResultadoCanje SesionOAuth::canjear_codigo(const std::string& codigo,
                                           const std::string& redirect_uri,
                                           const std::string& verificador) {
    // Waits for a running renewal to end, so its answer is applied before the new epoch begins and
    // cannot overwrite the new session.
    std::lock_guard renovacion(mutex_renovacion_);
    std::uint64_t epoca = 0;
    {
        std::lock_guard bloqueo(mutex_);
        epoca = ++epoca_;
        // A cloud whose rules give no redirect URI keeps none here, so its renewals go on without
        // the field.
        if (redirect_uri_) {
            redirect_uri_ = redirect_uri;
        }
    }
    return canjear({{"grant_type", "authorization_code"},
                    {"code", codigo},
                    {"redirect_uri", redirect_uri},
                    {"code_verifier", verificador}},
                   reglas_.limite_canje, epoca, true);
}

ResultadoCanje SesionOAuth::canjear(Campos campos, std::chrono::seconds limite, std::uint64_t epoca,
                                    bool sesion_nueva) {
    using Estado = ResultadoCanje::Estado;
    campos.insert(campos.begin(), {"client_id", reglas_.client_id});
    if (!reglas_.client_secret.empty()) {
        // Confidential clients prove themselves with the secret; a public client must send none.
        campos.insert(campos.begin() + 1, {"client_secret", reglas_.client_secret});
    }
    http::Peticion peticion;
    peticion.metodo = "POST";
    peticion.url = reglas_.url_token();
    peticion.cabeceras = {{"Content-Type", "application/x-www-form-urlencoded"}};
    peticion.cuerpo = http::codificar_formulario(campos);
    peticion.tiempo_limite = limite;
    ResultadoCanje resultado;
    resultado.respuesta = reglas_.enviar(peticion, !sesion_nueva);
    const http::Respuesta& respuesta = resultado.respuesta;
    const double ahora = segundos_desde_epoch();

    std::lock_guard bloqueo(mutex_);
    // Counted for failures too, ahead of every return below: callers queued in renovar see the
    // change and give up instead of each repeating the failed request.
    ++renovaciones_;
    if (!respuesta.transporte_ok() || respuesta.estado != 200) {
        // Only the service's own word that the grant is gone ends the session; a lost answer or
        // a busy server leaves it as it is, and the call goes out with the old token.
        if (!sesion_nueva && epoca == epoca_ && respuesta.transporte_ok() &&
            (respuesta.estado == 400 || respuesta.estado == 401) &&
            json_util::texto(interpretar_json<Json>(respuesta.cuerpo), "error") ==
                "invalid_grant") {
            rechazada_ = true;
        }
        resultado.estado = Estado::fallo;
        return resultado;
    }
    const Json d = interpretar_json<Json>(respuesta.cuerpo);
    std::string acceso = json_util::texto(d, "access_token");
    if (acceso.empty()) {
        resultado.estado = Estado::sin_token;
        return resultado;
    }
    // Sign-ins wait for mutex_renovacion_, which is held throughout this call, so only olvidar can
    // have moved the epoch meanwhile. Storing the answer now would bring back a forgotten session.
    if (epoca != epoca_) {
        resultado.estado = Estado::sesion_cambiada;
        return resultado;
    }
    tokens_.access_token = std::move(acceso);
    if (sesion_nueva) {
        // Cleared before the answer's own refresh token is read, so a sign-in that brings none
        // does not inherit the previous one.
        tokens_.refresh_token.clear();
        rechazada_ = false;
    }
    if (std::string renovacion = json_util::texto(d, "refresh_token"); !renovacion.empty()) {
        tokens_.refresh_token = std::move(renovacion);
    }
    double vida = static_cast<double>(reglas_.vida_predeterminada.count());
    // Some endpoints write the number as text.
    if (auto it = d.find("expires_in"); it != d.end()) {
        vida = real_acotado(*it, 0.0, VIDA_TOKEN_MAXIMA_S).value_or(vida);
    }
    // Counted from the arrival of the answer: received at 5000 with a lifetime of 3600, the token
    // expires at 8600 and, with the default margin of 120, is due for renewal from 8480.
    tokens_.expires_at = ahora + vida;
    guardar_sin_bloqueo();
    resultado.estado = Estado::correcto;
    return resultado;
}

void SesionOAuth::olvidar() {
    std::lock_guard bloqueo(mutex_);
    ++epoca_;
    tokens_ = TokensOAuth{};
    rechazada_ = false;
    std::error_code ec;
    // Deleted under the lock so that no save can slip in between clearing the tokens and removing
    // the file. The error_code overload keeps a failed deletion from throwing.
    fs::remove(ruta_token_, ec);
}

} // namespace tarvelin::oauth
