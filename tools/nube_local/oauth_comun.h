// What the three OAuth servers of the emulator (Google, Microsoft identity, Dropbox) share: the
// issued codes and tokens, kept by their SHA-256 only, with their persistence in the state
// folder, and the checks every authorisation server makes (loopback redirect, PKCE). Each cloud
// keeps its own routes, client checks and error shapes.
#pragma once

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "servidor.h"

namespace tarvelin::nube_local::oauth {

using Reloj = std::chrono::system_clock;

// An authorisation code is good for this long, and for one exchange.
inline constexpr auto kVidaCodigo = std::chrono::minutes(10);

std::string huella(const std::string& token);

// A loopback redirect: http, no fragment, host 127.0.0.1 or localhost (or [::1] when
// `admite_ipv6`), and a port in range, which must be there when `exige_puerto`.
bool redireccion_local(const std::string& uri, bool exige_puerto, bool admite_ipv6);

// RFC 7636: 43 to 128 characters of [A-Za-z0-9-._~] (a verifier, or a challenge).
bool texto_pkce_valido(const std::string& texto);
// Whether `verificador` answers `reto` under `metodo` ("S256" or "plain").
bool cumple_pkce(const std::string& verificador, const std::string& reto,
                 const std::string& metodo);

// Redirects to `redirect_uri` with the values as its query (appended after an existing one),
// the request's `state` first or last as the service places it.
void redirigir(httplib::Response& res, const Peticion& p, const std::string& redirect_uri,
               std::vector<std::pair<std::string, std::string>> valores, bool estado_primero);

struct Codigo {
    std::string cliente;
    std::string redirect_uri;
    std::string alcance;
    std::string reto;
    std::string metodo_reto;
    bool renovable = true; // a refresh token comes with the first access token
    Reloj::time_point expira;
};

struct Concesion {
    std::string cliente;
    std::string alcance;
};

enum class EstadoAcceso { ausente, mal_formado, desconocido, expirado, valido };

// The codes and tokens one service issued. Thread-safe: every call is one step under the lock.
class RegistroTokens {
public:
    // `archivo`: where tokens persist, or empty for memory only; `nube` names the service in
    // the message about an unreadable file.
    RegistroTokens(std::chrono::seconds ttl, std::filesystem::path archivo, std::string nube);

    std::chrono::seconds vida() const;
    void establecer_vida(std::chrono::seconds ttl);
    // The next authorisations are refused, as if the user said no.
    void denegar(bool si);
    bool denegado() const;

    // Stores a new code (valid kVidaCodigo from now) and returns it.
    std::string guardar_codigo(std::string codigo, Codigo datos);
    // The code's data, once: a code is good for one attempt, whatever its outcome.
    std::optional<Codigo> tomar_codigo(const std::string& codigo);

    std::string emitir_acceso(const std::string& token, const Concesion& concesion);
    std::string emitir_renovacion(const std::string& token, const Concesion& concesion);
    std::optional<Concesion> renovacion(const std::string& token) const;

    // The access an Authorization header carries; `concesion` receives its grant when valid.
    EstadoAcceso comprobar(const std::string& authorization, Concesion* concesion = nullptr) const;

    void expirar_tokens();
    // Every refresh token stops working (the user revoked the app): renewals get invalid_grant.
    void revocar_renovaciones();
    // Forgets codes and tokens and stops refusing.
    void reiniciar();
    void guardar_si_cambio();

private:
    struct Acceso {
        Concesion concesion;
        Reloj::time_point expira;
    };

    void cargar();

    const std::filesystem::path archivo_;
    const std::string nube_;

    mutable std::mutex mutex_; // guards every member below
    std::chrono::seconds ttl_;
    std::unordered_map<std::string, Codigo> codigos_;
    std::unordered_map<std::string, Acceso> accesos_;
    std::unordered_map<std::string, Concesion> renovaciones_;
    bool denegar_ = false;
    bool cambiado_ = false;
};

} // namespace tarvelin::nube_local::oauth
