/*
 * Keeps the authorisation codes, access tokens and refresh grants a service has issued, and holds
 * the redirect and PKCE checks that go with them. Credentials are hashed on the way in and hashed
 * again on lookup, so the tables and the state file hold digests, not the tokens. A code is
 * stored, taken once and then traded by the caller for tokens; an access token is later matched
 * against the Authorization header. Changes to tokens raise a dirty flag under the mutex, and the
 * save call writes the file when that flag is set. Codes are not written, so they end with the
 * process.
 */
#include "oauth_comun.h"

#include <cctype>
#include <fstream>
#include <iostream>

#include "escritura_atomica.h"
#include "resumenes.h"
#include "util.h"

namespace tarvelin::nube_local::oauth {

namespace fs = std::filesystem;

namespace {

// Milliseconds since the system clock's epoch, a form that still means the same instant after a
// restart; `cargar` turns it back into a time point.
long long a_ms(Reloj::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

} // namespace

std::string huella(const std::string& token) {
    Sha256 s;
    s.actualizar(token);
    auto r = s.resumen();
    return a_hex(r.data(), r.size());
}

bool redireccion_local(const std::string& uri, bool exige_puerto, bool admite_ipv6) {
    if (uri.rfind("http://", 0) != 0) {
        return false;
    }
    const auto resto = uri.substr(7);
    const auto fin = resto.find_first_of("/?#");
    if (fin != std::string::npos && resto[fin] == '#') {
        return false;
    }
    const auto autoridad = resto.substr(0, fin);
    // "[::1]:80": the port follows the last colon after the bracket.
    const auto corchete = autoridad.rfind(']');
    auto dos_puntos = autoridad.rfind(':');
    // In "[::1]" the last colon (2) lies before the bracket (4), so it belongs to the address and
    // there is no port. In "[::1]:80" it is at 5 and does start one.
    if (corchete != std::string::npos && dos_puntos != std::string::npos && dos_puntos < corchete) {
        dos_puntos = std::string::npos;
    }
    if (dos_puntos == std::string::npos) {
        if (exige_puerto) {
            return false;
        }
    } else {
        // Once a colon is present the port must be a number from 1 to 65535, even when the caller
        // does not demand a port.
        const auto puerto = leer_entero(autoridad.substr(dos_puntos + 1));
        if (!puerto || *puerto < 1 || *puerto > 65535) {
            return false;
        }
    }
    // With no colon `dos_puntos` is npos and the whole authority is the host. The comparison is
    // exact, so "localhost.example" does not pass as "localhost".
    const auto host = autoridad.substr(0, dos_puntos);
    return host == "127.0.0.1" || host == "localhost" || (admite_ipv6 && host == "[::1]");
}

bool texto_pkce_valido(const std::string& texto) {
    if (texto.size() < 43 || texto.size() > 128) {
        return false;
    }
    // The unsigned char matters: `std::isalnum` is undefined for negative values, which a plain
    // char can give for bytes above 127.
    for (unsigned char c : texto) {
        if (!std::isalnum(c) && c != '-' && c != '.' && c != '_' && c != '~') {
            return false;
        }
    }
    return true;
}

bool cumple_pkce(const std::string& verificador, const std::string& reto,
                 const std::string& metodo) {
    // An empty verifier is refused before the comparison; otherwise it would match an empty
    // challenge in the direct comparison below.
    if (verificador.empty()) {
        return false;
    }
    if (metodo != "S256") {
        return verificador == reto;
    }
    Sha256 s;
    s.actualizar(verificador);
    const auto r = s.resumen();
    // S256 compares the encoding of the 32 raw digest bytes, not of their hex form.
    return base64url(std::string_view(reinterpret_cast<const char*>(r.data()), r.size())) == reto;
}

void redirigir(httplib::Response& res, const Peticion& p, const std::string& redirect_uri,
               std::vector<std::pair<std::string, std::string>> valores, bool estado_primero) {
    // `state` is added only when the request carried it, and then comes back with the value it
    // had.
    if (p.tiene_parametro("state")) {
        const auto posicion = estado_primero ? valores.begin() : valores.end();
        valores.insert(posicion, {"state", p.parametro("state")});
    }
    std::string destino = redirect_uri + (redirect_uri.find('?') == std::string::npos ? "?" : "&");
    for (std::size_t i = 0; i < valores.size(); ++i) {
        // Only values are percent-encoded; names go in as given, so callers must pass names that
        // need no encoding.
        destino += (i ? "&" : "") + valores[i].first + "=" + codificar_url(valores[i].second);
    }
    res.set_redirect(destino, 302);
}

RegistroTokens::RegistroTokens(std::chrono::seconds ttl, fs::path archivo, std::string nube)
    : archivo_(std::move(archivo)), nube_(std::move(nube)), ttl_(ttl) {
    // Loading without the lock is fine here: no other thread can reach the object before its
    // constructor ends.
    if (!archivo_.empty()) {
        cargar();
    }
}

std::chrono::seconds RegistroTokens::vida() const {
    std::lock_guard bloqueo(mutex_);
    return ttl_;
}

// Affects tokens issued from now on. Those already in the table keep the absolute expiry they were
// given.
void RegistroTokens::establecer_vida(std::chrono::seconds ttl) {
    std::lock_guard bloqueo(mutex_);
    ttl_ = ttl;
}

void RegistroTokens::denegar(bool si) {
    std::lock_guard bloqueo(mutex_);
    denegar_ = si;
}

bool RegistroTokens::denegado() const {
    std::lock_guard bloqueo(mutex_);
    return denegar_;
}

std::string RegistroTokens::guardar_codigo(std::string codigo, Codigo datos) {
    // Overwrites any expiry the caller had set in `datos`.
    datos.expira = Reloj::now() + kVidaCodigo;
    std::lock_guard bloqueo(mutex_);
    codigos_[huella(codigo)] = std::move(datos);
    return codigo;
}

std::optional<Codigo> RegistroTokens::tomar_codigo(const std::string& codigo) {
    if (codigo.empty()) {
        return std::nullopt;
    }
    std::lock_guard bloqueo(mutex_);
    auto it = codigos_.find(huella(codigo));
    if (it == codigos_.end()) {
        return std::nullopt;
    }
    // The entry is erased before the caller checks client, redirect or verifier, so a failed
    // exchange uses up the code too. Expiry is not tested here: it travels in the returned data
    // for the caller to compare.
    Codigo datos = std::move(it->second);
    codigos_.erase(it);
    return datos;
}

std::string RegistroTokens::emitir_acceso(const std::string& token, const Concesion& concesion) {
    const auto ahora = Reloj::now();
    std::lock_guard bloqueo(mutex_);
    // Drop long-expired tokens now and then so the table stays small.
    if (accesos_.size() > 10000) {
        for (auto it = accesos_.begin(); it != accesos_.end();) {
            // Tokens stay for an hour past their expiry, so that `comprobar` can still answer
            // `expirado` for them instead of `desconocido`. The erase returns the next iterator,
            // which keeps the loop valid.
            it = it->second.expira + std::chrono::hours(1) < ahora ? accesos_.erase(it)
                                                                   : std::next(it);
        }
    }
    accesos_[huella(token)] = Acceso{concesion, ahora + ttl_};
    cambiado_ = true;
    return token;
}

std::string RegistroTokens::emitir_renovacion(const std::string& token,
                                              const Concesion& concesion) {
    std::lock_guard bloqueo(mutex_);
    renovaciones_[huella(token)] = concesion;
    cambiado_ = true;
    return token;
}

std::optional<Concesion> RegistroTokens::renovacion(const std::string& token) const {
    if (token.empty()) {
        return std::nullopt;
    }
    std::lock_guard bloqueo(mutex_);
    auto it = renovaciones_.find(huella(token));
    if (it == renovaciones_.end()) {
        return std::nullopt;
    }
    return it->second;
}

EstadoAcceso RegistroTokens::comprobar(const std::string& authorization,
                                       Concesion* concesion) const {
    if (authorization.empty()) {
        return EstadoAcceso::ausente;
    }
    // The scheme is matched in any letter case. A header shorter than 7 characters cannot equal
    // "bearer ", so the later `substr(7)` is never out of range.
    if (minusculas(authorization.substr(0, 7)) != "bearer ") {
        return EstadoAcceso::mal_formado;
    }
    // Hashing happens before the lock is taken, which keeps the locked section down to the lookup.
    const auto clave = huella(recortar(authorization.substr(7)));
    std::lock_guard bloqueo(mutex_);
    auto it = accesos_.find(clave);
    if (it == accesos_.end()) {
        return EstadoAcceso::desconocido;
    }
    // A token whose expiry equals the current instant already counts as expired. `concesion` is
    // left untouched on every result but `valido`.
    if (it->second.expira <= Reloj::now()) {
        return EstadoAcceso::expirado;
    }
    if (concesion != nullptr) {
        *concesion = it->second.concesion;
    }
    return EstadoAcceso::valido;
}

void RegistroTokens::expirar_tokens() {
    std::lock_guard bloqueo(mutex_);
    // One second in the past, so the tokens are expired at once. The `min` keeps older expiries as
    // they are; without it, long-expired tokens would look freshly expired and be pruned later.
    const auto antes = Reloj::now() - std::chrono::seconds(1);
    for (auto& [clave, a] : accesos_) {
        a.expira = std::min(a.expira, antes);
    }
    cambiado_ = true;
}

void RegistroTokens::revocar_renovaciones() {
    std::lock_guard bloqueo(mutex_);
    renovaciones_.clear();
    cambiado_ = true;
}

// The token lifetime is not reset: a value set through `establecer_vida` stays in force.
void RegistroTokens::reiniciar() {
    std::lock_guard bloqueo(mutex_);
    codigos_.clear();
    accesos_.clear();
    renovaciones_.clear();
    denegar_ = false;
    cambiado_ = true;
}

void RegistroTokens::cargar() {
    std::ifstream entrada(archivo_);
    // A file that cannot be opened, as on a first start, leaves the tables empty without a
    // message.
    if (!entrada) {
        return;
    }
    // Older Dropbox state files name the client "app" and have no scope.
    auto concesion_de = [](const Json& j) {
        return Concesion{j.contains("cliente") ? j.at("cliente").get<std::string>()
                                               : j.at("app").get<std::string>(),
                         j.value("alcance", std::string())};
    };
    try {
        const Json j = Json::parse(entrada);
        for (const auto& a : j.at("accesos")) {
            accesos_[a.at("huella").get<std::string>()] = Acceso{
                concesion_de(a),
                Reloj::time_point(std::chrono::milliseconds(a.at("expira_ms").get<long long>()))};
        }
        for (const auto& r : j.at("renovaciones")) {
            renovaciones_[r.at("huella").get<std::string>()] = concesion_de(r);
        }
    } catch (const std::exception& e) {
        std::cerr << "nube-local: " << archivo_ << " is unreadable (" << e.what() << "); earlier "
                  << nube_ << " sign-ins are forgotten\n";
        // The failure may come halfway through the lists, so whatever was already read is dropped;
        // the registry starts with the whole file or with nothing.
        accesos_.clear();
        renovaciones_.clear();
    }
}

void RegistroTokens::guardar_si_cambio() {
    if (archivo_.empty()) {
        return;
    }
    Json j;
    {
        std::lock_guard bloqueo(mutex_);
        if (!cambiado_) {
            return;
        }
        // Lowered while the snapshot is taken under the lock. A token issued during the write
        // raises it again and is picked up by the next save.
        cambiado_ = false;
        Json accesos = Json::array();
        for (const auto& [clave, a] : accesos_) {
            accesos.push_back({{"huella", clave},
                               {"cliente", a.concesion.cliente},
                               {"alcance", a.concesion.alcance},
                               {"expira_ms", a_ms(a.expira)}});
        }
        Json renovaciones = Json::array();
        for (const auto& [clave, r] : renovaciones_) {
            renovaciones.push_back(
                {{"huella", clave}, {"cliente", r.cliente}, {"alcance", r.alcance}});
        }
        j = {{"accesos", std::move(accesos)}, {"renovaciones", std::move(renovaciones)}};
    }
    // The write runs outside the lock, so slow disk access does not hold up token checks.
    if (!escribir_atomico(archivo_, j.dump())) {
        std::lock_guard bloqueo(mutex_);
        cambiado_ = true; // tried again at the next save
    }
}

} // namespace tarvelin::nube_local::oauth
