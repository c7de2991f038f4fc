/*
 * Puts one OAuth session behind the provider interface: sign-in state and token storage are
 * forwarded to the session object, with fixed presentation data and a cached profile kept beside
 * it. Stored tokens are read during construction, so the state can be asked before any new
 * sign-in. A derived cloud that gets a 401 passes the answer to the refusal handler, which renews
 * through the session, repeats the request at most once and records a refusal or a failed renewal.
 */
#include "services/proveedores/proveedor_sesion_oauth.h"

#include <system_error>
#include <utility>

#include "services/proveedores/fallo_proveedor.h"
#include "utils/archivos.h"

namespace tarvelin {

namespace fs = std::filesystem;

// An id outside the known ones takes the base presentation. A given `ruta_token` wins, and
// `nombre_archivo` is then not looked at.
ProveedorSesionOAuth::ProveedorSesionOAuth(std::string_view id, std::string servicio,
                                           std::optional<fs::path> ruta_token,
                                           std::string_view nombre_archivo,
                                           oauth::ReglasSesion reglas)
    : sesion_(ruta_token ? std::move(*ruta_token) : ruta_en_datos_adoptada(nombre_archivo),
              std::move(reglas)),
      datos_(presentacion_de(id).value_or(PRESENTACION_BASE)), servicio_(std::move(servicio)) {
    sesion_.cargar();
}

std::string ProveedorSesionOAuth::id_proveedor() const {
    return std::string(datos_.id_proveedor);
}
std::string ProveedorSesionOAuth::nombre_visual() const {
    return std::string(datos_.nombre_visual);
}
std::string ProveedorSesionOAuth::icono_nombre() const {
    return std::string(datos_.icono_nombre);
}
std::string ProveedorSesionOAuth::color_marca() const {
    return std::string(datos_.color_marca);
}

bool ProveedorSesionOAuth::autenticar(const Progreso& progreso) {
    return autenticar(progreso, std::stop_token{});
}

bool ProveedorSesionOAuth::esta_autenticado() {
    return sesion_.autenticada();
}

bool ProveedorSesionOAuth::requiere_nuevo_inicio_sesion() {
    return sesion_.rechazada();
}

// The result comes from looking at the disk after forgetting; the error_code overload keeps that
// check from throwing.
bool ProveedorSesionOAuth::cerrar_sesion() {
    sesion_.olvidar();
    _perfil_cache.invalidar();
    std::error_code ec;
    return !fs::exists(sesion_.ruta_token(), ec);
}

void ProveedorSesionOAuth::cargar_tokens() {
    sesion_.cargar();
}

void ProveedorSesionOAuth::guardar_tokens() {
    sesion_.guardar();
}

http::Respuesta
ProveedorSesionOAuth::tras_rechazo(http::Respuesta respuesta, const std::string& usado,
                                   const std::function<http::Respuesta()>& reintentar) {
    // A token refused before its time (revoked, or the clock is off).
    switch (sesion_.renovar_tras_rechazo(usado)) {
    case oauth::TrasRechazo::renovado:
        respuesta = reintentar();
        // Anything but a second 401 goes back as it is, even a lost connection or a 500: the new
        // token was not refused, so no failure is recorded here.
        if (!respuesta.transporte_ok() || respuesta.estado != 401) {
            return respuesta;
        }
        // A renewed token refused as well means another renewal would not help; leaving the switch
        // leads to the authentication record below.
        sesion_.marcar_rechazada();
        break;
    case oauth::TrasRechazo::sin_renovar:
        // No network, a busy token server: nothing says the sign-in is gone, so this request
        // fails like any other and a later one renews again.
        anotar_fallo_proveedor(TipoFallo::operacion,
                               "no se pudo renovar la sesión de " + nombre_visual());
        return respuesta;
    case oauth::TrasRechazo::rechazada:
        break;
    }
    anotar_fallo_proveedor(TipoFallo::autenticacion, servicio_ +
                                                         " rechazó la sesión de la cuenta " +
                                                         _perfil_cache.cuenta_para_mensajes());
    return respuesta;
}

} // namespace tarvelin
