// The session half of the Google Drive service: token file, renewal, browser sign-in, clients
// and the profile. The Drive operations are in operaciones_drive.cpp.
#include "services/proveedores/google/servicio_google_drive.h"
#include "utils/json_seguro.h"
#include "utils/rutas_utf8.h"

#include <algorithm>
#include <system_error>

#include "plataforma/sistema.h"
#include "services/http/cliente_http.h"
#include "services/oauth/endpoints.h"
#include "services/oauth/receptores_oauth.h"
#include "utils/almacenamiento_protegido.h"

namespace tarvelin::google {

namespace fs = std::filesystem;

namespace {

// The same list checks stored tokens and feeds both sign-in flows. Adding a scope therefore makes
// `autenticar` delete stored tokens that lack it.
const std::vector<std::string>& alcances_requeridos() {
    static const std::vector<std::string> alcances{oauth::ALCANCES_GOOGLE};
    return alcances;
}

// Drive reports quota numbers as decimal strings; be lenient with plain numbers too.
std::optional<std::int64_t> entero_de(const Json& valor) {
    return entero_acotado(valor);
}

} // namespace

namespace {
// The address the receivers listen on, named in the redirect as RFC 8252 recommends; Google
// takes any loopback port for a desktop client.
constexpr const char* HOST_REDIRECCION = "127.0.0.1";
} // namespace

fs::path ruta_token_legada() {
    return plataforma::directorio_base_datos() / ruta_utf8(NOMBRE_CARPETA_DATOS_LEGADA) /
           ruta_utf8(NOMBRE_ARCHIVO_TOKEN);
}

// No file is read here; the credentials and token files are looked up when they are needed.
ServicioGoogleDrive::ServicioGoogleDrive(fs::path ruta_credenciales, fs::path ruta_token)
    : ruta_credenciales_(std::move(ruta_credenciales)), espera_navegador_(oauth::ESPERA_NAVEGADOR),
      ruta_token_(std::move(ruta_token)) {}

// Returns a copy under the lock because guardar_credenciales may switch the path. Callers that
// check and then read take it once, so both steps use the same file.
fs::path ServicioGoogleDrive::ruta_token() const {
    std::lock_guard bloqueo(mutex_);
    return ruta_token_;
}

std::string ServicioGoogleDrive::ultimo_error_autenticacion() const {
    std::lock_guard bloqueo(mutex_);
    return ultimo_error_;
}

// An empty text clears the previous error, which is how `autenticar` marks success.
void ServicioGoogleDrive::anotar_error(std::string texto) {
    std::lock_guard bloqueo(mutex_);
    ultimo_error_ = std::move(texto);
}

// Writes without taking mutex_, so call it before other threads use the service.
void ServicioGoogleDrive::establecer_opciones_reintento(OpcionesReintento opciones) {
    opciones_reintento_ = std::move(opciones);
}

void ServicioGoogleDrive::establecer_espera_navegador(std::chrono::milliseconds espera) {
    espera_navegador_ = espera;
}

ResultadoDrive<Json> ServicioGoogleDrive::reintentar(const PeticionDrive& peticion) const {
    return ejecutar_con_reintentos(peticion, opciones_reintento_);
}

// A missing, empty or unparsable file and a read that throws all give nullopt, so callers treat
// each of them as having no sign-in. Only the scope check deletes the file, and only when asked.
std::optional<CredencialesGoogle>
ServicioGoogleDrive::leer_credenciales_guardadas(bool borrar_sin_alcance) {
    const fs::path ruta = ruta_token();
    std::error_code ec;
    if (!fs::exists(ruta, ec)) {
        return std::nullopt;
    }
    try {
        const std::string contenido = leer_archivo_protegido(ruta);
        if (contenido.empty()) {
            return std::nullopt;
        }
        auto credenciales = CredencialesGoogle::desde_json(contenido);
        if (credenciales && borrar_sin_alcance &&
            !credenciales->tiene_alcances(alcances_requeridos())) {
            // A token of a narrower scope cannot do what the engine needs: ask again.
            fs::remove(ruta, ec);
            return std::nullopt;
        }
        return credenciales;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool ServicioGoogleDrive::esta_autenticado() const {
    const fs::path ruta = ruta_token();
    std::error_code ec;
    if (!fs::exists(ruta, ec)) {
        return false;
    }
    const std::string contenido = leer_archivo_protegido(ruta);
    if (contenido.empty()) {
        return false;
    }
    const auto credenciales = CredencialesGoogle::desde_json(contenido);
    if (!credenciales) {
        return false;
    }
    // An expired token still counts if it can be renewed: with a refresh token the answer is true,
    // without one false. No renewal is attempted here.
    return credenciales->es_valida() ||
           (credenciales->esta_expirada() && credenciales->tiene_refresh_token());
}

// Removes only the file; a file that is already gone is no error.
void ServicioGoogleDrive::olvidar_concesion() {
    std::error_code ec;
    fs::remove(ruta_token(), ec);
}

// Tries the cheapest source first: a valid stored token is returned as it is, an expired one is
// renewed, and the browser is the last resort, used only when `interactivo` is true. On a nullopt
// return, ultimo_error_ holds the reason.
std::optional<CredencialesGoogle> ServicioGoogleDrive::autenticar(bool interactivo) {
    auto credenciales = leer_credenciales_guardadas(true);
    if (credenciales && credenciales->es_valida()) {
        anotar_error({});
        return credenciales;
    }
    if (credenciales && credenciales->esta_expirada() && credenciales->tiene_refresh_token()) {
        http::ClienteHttp cliente;
        std::string error;
        bool concesion_invalida = false;
        bool renovada = false;
        // The helper's return value is ignored; the outcome leaves through the captured variables,
        // which each attempt overwrites. On success `renovar` has already updated `credenciales`
        // in place.
        http::ejecutar_con_reintentos(
            [&] {
                // Several threads may find the stored token expired at once: one renews, the
                // others take its result.
                auto r = renovacion_->renovar(*credenciales, cliente);
                renovada = r.renovada;
                concesion_invalida = r.concesion_invalida;
                error = std::move(r.error);
                // A sleeping laptop's first minutes, a busy token server: the sign-in still
                // holds, so a renewal that did not go through is tried again like a lost answer.
                http::Respuesta resultado;
                // A refused grant is left without an error text, so it does not look like a lost
                // answer and is not tried again.
                if (!renovada && !concesion_invalida) {
                    resultado.error = error.empty() ? "renovación fallida" : error;
                }
                return resultado;
            },
            politica_drive(opciones_reintento_));
        if (!renovada && concesion_invalida) {
            // The dead token goes first, so later calls do not try to renew it. Interactive
            // callers then continue to the browser sign-in below, because `credenciales` is now
            // empty.
            olvidar_concesion();
            credenciales.reset();
            if (!interactivo) {
                anotar_error("Google retiró el acceso de esta aplicación o la sesión caducó: "
                             "inicia sesión de nuevo en Google Drive.");
                return std::nullopt;
            }
        } else if (!renovada) {
            // Stops here even for interactive callers: the stored grant may still work later, so
            // no browser is opened and the token file is kept.
            anotar_error("No se pudo renovar el acceso a Google Drive (se conserva la sesión "
                         "guardada): " +
                         error);
            return std::nullopt;
        }
    } else {
        // Reached with nothing stored or with a token that is neither valid nor renewable; both
        // need a new sign-in.
        credenciales.reset();
    }
    if (!credenciales && !interactivo) {
        anotar_error("No hay sesión de Google Drive: inicia sesión desde la ventana o con "
                     "--connect.");
        return std::nullopt;
    }
    if (!credenciales) {
        credenciales = iniciar_sesion_interactiva();
        if (!credenciales) {
            return std::nullopt;
        }
        // Clients still holding an older token will adopt these credentials at their next renewal
        // instead of asking the server.
        renovacion_->anotar(*credenciales);
    }
    // Both a renewal and a new sign-in arrive here. A failed save is not reported: the caller
    // still receives working credentials.
    guardar_credenciales(*credenciales);
    anotar_error({});
    return credenciales;
}

oauth::Resultado<oauth::ConfiguracionClienteOAuth>
ServicioGoogleDrive::configuracion_cliente() const {
    // A credentials file takes precedence over the built-in configuration. If it exists but cannot
    // be used, its error is returned; there is no silent fallback.
    std::error_code ec;
    if (fs::exists(ruta_credenciales_, ec)) {
        return oauth::ConfiguracionClienteOAuth::desde_archivo(ruta_credenciales_);
    }
    return oauth::Resultado<oauth::ConfiguracionClienteOAuth>::exito(
        oauth::CONFIGURACION_OAUTH_PREDETERMINADA());
}

std::optional<CredencialesGoogle> ServicioGoogleDrive::iniciar_sesion_interactiva() {
    auto configuracion = configuracion_cliente();
    if (!configuracion.ok()) {
        anotar_error(configuracion.error);
        return std::nullopt;
    }
    oauth::FlujoOAuthInstalado flujo(*configuracion.valor, alcances_requeridos());
    // Port 0 lets the system pick a free port, so the sign-in does not depend on a fixed one being
    // available.
    auto resultado =
        oauth::ejecutar_flujo_oauth_local_con_html(flujo, HOST_REDIRECCION, 0, espera_navegador_);
    if (resultado.ok()) {
        return resultado.valor;
    }
    // Without a client configuration the second receiver would fail in the same way, so it is not
    // tried.
    if (resultado.error == oauth::ERROR_SIN_CONFIGURACION_GOOGLE) {
        anotar_error(resultado.error);
        return std::nullopt;
    }
    // The one-request receiver fails when the browser's first request is not the redirect
    // (an icon request, a pre-connection): the patient receiver gets a second chance.
    oauth::FlujoOAuthInstalado segundo(*configuracion.valor, alcances_requeridos());
    // This attempt has its own flow object and its own full browser wait, so a sign-in nobody
    // completes can take up to twice espera_navegador_. The error reported below is the second
    // one.
    resultado =
        oauth::ejecutar_flujo_oauth_servidor_local(segundo, HOST_REDIRECCION, 0, espera_navegador_);
    if (resultado.ok()) {
        return resultado.valor;
    }
    anotar_error(resultado.error);
    return std::nullopt;
}

void ServicioGoogleDrive::guardar_credenciales(const CredencialesGoogle& credenciales) {
    const std::string contenido = credenciales.a_json();
    if (guardar_archivo_protegido(ruta_token(), contenido)) {
        return;
    }
    // The data folder cannot be written (permissions, a full or read-only disk): keep the
    // sign-in in the older product's folder rather than asking for it again at every start.
    const fs::path legada = ruta_token_legada();
    if (guardar_archivo_protegido(legada, contenido)) {
        // The path changes only after the write succeeded, so later reads, checks and the sign-out
        // follow the file that really holds the token. If both writes fail, the path stays as it
        // was.
        std::lock_guard bloqueo(mutex_);
        ruta_token_ = legada;
    }
}

bool ServicioGoogleDrive::cerrar_sesion() {
    // Done before the file is touched, so a client that renews later is not handed credentials
    // from the ended session.
    renovacion_->olvidar();
    const fs::path ruta = ruta_token();
    std::error_code ec;
    if (!fs::exists(ruta, ec)) {
        // A session without a token file is already closed, which counts as success.
        return true;
    }
    return fs::remove(ruta, ec) && !ec;
}

std::shared_ptr<ClienteDrive>
ServicioGoogleDrive::construir_cliente(const std::optional<CredencialesGoogle>& credenciales) {
    // Without given credentials the stored ones are used, and `false` keeps this path from opening
    // a browser.
    auto usadas = credenciales ? credenciales : autenticar(false);
    if (!usadas) {
        return nullptr;
    }
    auto cliente = std::make_shared<ClienteDrive>(std::move(*usadas), url_google_drive());
    // The callback holds a plain `this`, so the service must outlive the clients it builds.
    cliente->al_perder_concesion([this] { olvidar_concesion(); });
    // Every client built here shares one renewal object, which is what lets threads take each
    // other's results.
    cliente->compartir_renovacion(renovacion_);
    return cliente;
}

Json ServicioGoogleDrive::obtener_perfil_y_almacenamiento(
    ClienteDrive* cliente, const std::optional<CredencialesGoogle>& credenciales) {
    try {
        // Owns the client made here until the method ends, since `cliente` is only a raw pointer
        // to it.
        std::shared_ptr<ClienteDrive> propio;
        if (cliente == nullptr) {
            propio = construir_cliente(credenciales);
            if (!propio) {
                return Json::object();
            }
            cliente = propio.get();
        }
        const auto respuesta =
            reintentar([&] { return cliente->obtener_informacion(CAMPOS_PERFIL); });
        // A failed request and an answer that is not an object both give an empty object, so
        // callers never see a partly filled profile.
        if (!respuesta || !respuesta.valor().is_object()) {
            return Json::object();
        }
        const Json& info = respuesta.valor();
        const Json usuario = info.value("user", Json::object());
        const Json cuota = info.value("storageQuota", Json::object());

        Json perfil = Json::object();
        perfil["nombre"] = json_util::texto(usuario, "displayName", "Usuario Google");
        perfil["correo"] = json_util::texto(usuario, "emailAddress", "");
        perfil["foto_url"] = json_util::texto(usuario, "photoLink", "");
        // No limit field: an account without a storage limit.
        if (cuota.is_object() && cuota.contains("limit") && !cuota["limit"].is_null()) {
            // A limit that is present but unreadable becomes 0, not null, so it is not mistaken
            // for an account without a limit.
            perfil["limite_bytes"] = entero_de(cuota["limit"]).value_or(0);
        } else {
            perfil["limite_bytes"] = nullptr;
        }
        // Counts what Drive files occupy, which can be less than the account's total use.
        perfil["uso_bytes"] = cuota.is_object() && cuota.contains("usageInDrive")
                                  ? entero_de(cuota["usageInDrive"]).value_or(0)
                                  : 0;
        return perfil;
    } catch (const std::exception&) {
        return Json::object();
    }
}

} // namespace tarvelin::google
