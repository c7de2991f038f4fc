#include "services/proveedores/google/credenciales_google.h"
#include "utils/json_seguro.h"

#include "services/http/cliente_http.h"
#include "services/proveedores/registros_nube.h"
#include "utils/texto_servidor.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace tarvelin::oauth {

namespace {

using Json = nlohmann::ordered_json;
using Reloj = CredencialesGoogle::Reloj;

constexpr std::chrono::milliseconds TIEMPO_LIMITE_TOKEN{30000};

// The expiry an unreadable stored one becomes: the epoch, long past, so the token is renewed
// before its next use and the refresh token is kept.
constexpr std::chrono::sys_seconds EXPIRACION_ILEGIBLE{};

// Runs of spaces give no empty entries: " a  b " yields "a" and "b". The last piece ends at the
// text's size, so the next start lies past it and the loop stops.
std::vector<std::string> separar_alcances(std::string_view texto) {
    std::vector<std::string> alcances;
    std::size_t i = 0;
    while (i < texto.size()) {
        std::size_t fin = texto.find(' ', i);
        if (fin == std::string_view::npos) {
            fin = texto.size();
        }
        if (fin > i) {
            alcances.emplace_back(texto.substr(i, fin - i));
        }
        i = fin + 1;
    }
    return alcances;
}

std::string formatear_utc(Reloj::time_point instante) {
    using namespace std::chrono;
    // Rounds towards the past, also for instants before 1970, so a written expiry can be up to a
    // second early but never late.
    auto segundos = floor<seconds>(instante);
    auto dia = floor<days>(segundos);
    year_month_day fecha{dia};
    hh_mm_ss hora{segundos - dia};
    char texto[32];
    std::snprintf(texto, sizeof texto, "%04d-%02u-%02uT%02d:%02d:%02dZ", int(fecha.year()),
                  unsigned(fecha.month()), unsigned(fecha.day()), int(hora.hours().count()),
                  int(hora.minutes().count()), int(hora.seconds().count()));
    return texto;
}

// "YYYY-MM-DDTHH:MM:SS", optionally followed by a fraction and "Z"; always UTC.
std::optional<Reloj::time_point> leer_utc(const std::string& texto) {
    using namespace std::chrono;
    int a = 0, mes = 0, d = 0, h = 0, mi = 0, s = 0;
    int leidos = 0;
    if (std::sscanf(texto.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &a, &mes, &d, &h, &mi, &s,
                    &leidos) != 6 ||
        leidos != 19) {
        return std::nullopt;
    }
    std::string_view resto = std::string_view(texto).substr(19);
    if (!resto.empty() && resto.front() == '.') {
        std::size_t cifras = 1;
        while (cifras < resto.size() && resto[cifras] >= '0' && resto[cifras] <= '9') {
            ++cifras;
        }
        resto.remove_prefix(cifras);
    }
    if (!(resto.empty() || resto == "Z")) {
        return std::nullopt;
    }
    year_month_day fecha{year{a}, month{static_cast<unsigned>(mes)}, day{static_cast<unsigned>(d)}};
    if (!fecha.ok() || h > 23 || mi > 59 || s > 60) {
        return std::nullopt;
    }
    // The clock counts nanoseconds and holds only the years 1678 to 2261: an instant outside
    // them (a four-digit year allows 9999, or a minus sign) is brought inside, still long past or
    // far ahead. The bounds are instants the writer gives back unchanged, so a clamped value
    // reads the same after it is written; the earliest is the epoch, the malformed expiry too.
    constexpr sys_seconds ultima{sys_days{year{2200} / January / 1}};
    const sys_seconds instante = sys_days{fecha} + hours{h} + minutes{mi} + seconds{s};
    return std::clamp(instante, EXPIRACION_ILEGIBLE, ultima);
}

} // namespace

// The limit is inclusive and falls `MARGEN_EXPIRACION` before the stated expiry. A token without
// an expiry counts as current until a server refuses it.
bool CredencialesGoogle::esta_expirada(Reloj::time_point ahora) const {
    if (token.empty()) {
        return true;
    }
    return expiry.has_value() && ahora >= *expiry - MARGEN_EXPIRACION;
}

bool CredencialesGoogle::es_valida(Reloj::time_point ahora) const {
    return !esta_expirada(ahora);
}

// Scopes are compared as exact strings and in any order; extra granted ones do not matter. An
// empty request is always satisfied.
bool CredencialesGoogle::tiene_alcances(const std::vector<std::string>& alcances) const {
    return std::all_of(alcances.begin(), alcances.end(), [&](const std::string& alcance) {
        return std::find(scopes.begin(), scopes.end(), alcance) != scopes.end();
    });
}

// Returns false before changing anything when the body is not an object or has no access token.
// Past that point the fields are overwritten one by one.
bool aplicar_respuesta_token(CredencialesGoogle& credenciales, std::string_view cuerpo,
                             Reloj::time_point ahora) {
    Json d = interpretar_json<Json>(cuerpo);
    if (!d.is_object()) {
        return false;
    }
    std::string acceso = json_util::texto(d, "access_token");
    if (acceso.empty()) {
        return false;
    }
    credenciales.token = std::move(acceso);
    auto vida = d.find("expires_in");
    std::optional<double> segundos;
    if (vida != d.end() && !vida->is_null()) {
        // An unreadable lifetime counts as none left: the token is renewed before its next use.
        segundos = real_acotado(*vida, 0.0, VIDA_TOKEN_MAXIMA_S).value_or(0.0);
    }
    if (segundos) {
        credenciales.expiry = ahora + std::chrono::seconds(static_cast<long long>(*segundos));
    } else {
        // The old expiry belonged to the previous token; keeping it could make the new one look
        // expired at once.
        credenciales.expiry.reset();
    }
    // A refresh usually brings no new refresh token: keep the one we have.
    if (std::string nuevo = json_util::texto(d, "refresh_token"); !nuevo.empty()) {
        credenciales.refresh_token = std::move(nuevo);
    }
    // The list is replaced, not merged, so `tiene_alcances` then answers for what this reply
    // granted. A reply without "scope" leaves the known list as it was.
    if (std::string alcance = json_util::texto(d, "scope"); !alcance.empty()) {
        credenciales.scopes = separar_alcances(alcance);
    }
    return true;
}

std::string describir_error_token(long estado, std::string_view cuerpo,
                                  std::string_view error_transporte) {
    if (!error_transporte.empty()) {
        return "No se pudo contactar con el servidor de tokens de Google: " +
               std::string(error_transporte);
    }
    Json d = interpretar_json<Json>(cuerpo);
    std::string codigo = d.is_object() ? json_util::texto(d, "error") : std::string();
    if (codigo.empty() && d.is_object()) {
        // Some endpoints nest it: {"error": {"message": ..., "status": ...}}.
        auto it = d.find("error");
        if (it != d.end() && it->is_object()) {
            codigo = json_util::texto(*it, "status");
        }
    }
    std::string descripcion =
        d.is_object() ? json_util::texto(d, "error_description") : std::string();
    std::string texto = "El servidor de tokens de Google respondió " + std::to_string(estado);
    if (!codigo.empty()) {
        texto += " (" + acotar_texto_servidor(codigo) +
                 (descripcion.empty() ? "" : ": " + acotar_texto_servidor(descripcion)) + ")";
    }
    return texto;
}

// Both pointers may be null. `error` is written only on failure, while `concesion_invalida` is
// reset on entry, so the early returns also leave it false.
bool CredencialesGoogle::refrescar(http::ClienteHttp& cliente, std::string* error,
                                   bool* concesion_invalida) {
    if (concesion_invalida != nullptr) {
        *concesion_invalida = false;
    }
    auto fallar = [&](std::string texto) {
        if (error != nullptr) {
            *error = std::move(texto);
        }
        return false;
    };
    if (refresh_token.empty()) {
        return fallar("Las credenciales de Google no tienen token de actualización.");
    }
    if (token_uri.empty()) {
        return fallar("Las credenciales de Google no indican el servidor de tokens.");
    }
    http::Peticion peticion;
    peticion.metodo = "POST";
    peticion.url = token_uri;
    peticion.tiempo_limite = TIEMPO_LIMITE_TOKEN;
    peticion.cabeceras = {{"Content-Type", "application/x-www-form-urlencoded"},
                          {"Accept", "application/json"}};
    std::vector<std::pair<std::string, std::string>> campos = {
        {"grant_type", "refresh_token"},
        {"refresh_token", refresh_token},
        {"client_id", client_id},
    };
    // A client without a secret sends no such field, rather than an empty one.
    if (!client_secret.empty()) {
        campos.emplace_back("client_secret", client_secret);
    }
    peticion.cuerpo = http::codificar_formulario(campos);
    http::Respuesta respuesta = cliente.ejecutar(peticion);
    if (!respuesta.exito()) {
        // Only an actual 400 or 401 answer naming invalid_grant marks the grant as lost. A broken
        // connection or a 5xx leaves the flag false, because the same refresh token may still work
        // later.
        if (concesion_invalida != nullptr && respuesta.transporte_ok() &&
            (respuesta.estado == 400 || respuesta.estado == 401)) {
            const Json d = interpretar_json<Json>(respuesta.cuerpo);
            *concesion_invalida = d.is_object() && json_util::texto(d, "error") == "invalid_grant";
        }
        return fallar(describir_error_token(respuesta.estado, respuesta.cuerpo, respuesta.error));
    }
    // Working on a copy means that a rejected answer, or an exception halfway, leaves the current
    // tokens untouched.
    CredencialesGoogle renovadas = *this;
    if (!aplicar_respuesta_token(renovadas, respuesta.cuerpo, Reloj::now())) {
        return fallar("El servidor de tokens de Google dio una respuesta sin token de acceso.");
    }
    *this = std::move(renovadas);
    return true;
}

std::string CredencialesGoogle::a_json() const {
    Json d = Json::object();
    d["token"] = token;
    d["refresh_token"] = refresh_token;
    d["token_uri"] = token_uri;
    d["client_id"] = client_id;
    d["client_secret"] = client_secret;
    d["scopes"] = scopes;
    // Null stands for no expiry, and `desde_json` reads it back as such.
    d["expiry"] = expiry ? Json(formatear_utc(*expiry)) : Json(nullptr);
    return d.dump(2);
}

std::optional<CredencialesGoogle> CredencialesGoogle::desde_json(std::string_view texto) {
    Json d = interpretar_json<Json>(texto);
    if (!d.is_object()) {
        return std::nullopt;
    }
    CredencialesGoogle c;
    c.token = json_util::texto(d, "token");
    c.refresh_token = json_util::texto(d, "refresh_token");
    c.token_uri = json_util::texto(d, "token_uri");
    c.client_id = json_util::texto(d, "client_id");
    c.client_secret = json_util::texto(d, "client_secret");
    if (auto it = d.find("scopes"); it != d.end()) {
        if (it->is_array()) {
            for (const auto& alcance : *it) {
                if (alcance.is_string()) {
                    c.scopes.push_back(alcance.get<std::string>());
                }
            }
        } else if (it->is_string()) {
            c.scopes = separar_alcances(it->get<std::string>());
        }
    }
    if (auto it = d.find("expiry"); it != d.end() && !it->is_null()) {
        auto instante = it->is_string() ? leer_utc(it->get<std::string>()) : std::nullopt;
        c.expiry = instante ? *instante : EXPIRACION_ILEGIBLE;
    }
    return c;
}

} // namespace tarvelin::oauth
