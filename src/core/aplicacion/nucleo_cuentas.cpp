// The Google sign-in: the interactive sign-in and silent profile refresh on their worker, the
// sign-out, and the account state (CuentasConectadas) refreshed after each.
#include "core/aplicacion/nucleo_aplicacion.h"
#include "core/aplicacion/textos_motor.h"
#include "core/autenticacion/hilo_autenticacion_google.h"
#include "services/proveedores/gestor_proveedores.h"
#include "services/proveedores/google/servicio_google_drive.h"
#include "utils/i18n.h"

namespace tarvelin {

void NucleoAplicacion::actualizar_interfaz_estado_cuenta(bool forzar_refresco) {
    cuentas_->actualizar(forzar_refresco);
}

void NucleoAplicacion::refrescar_perfiles_en_segundo_plano(bool forzar_refresco,
                                                           std::function<void()> al_terminar) {
    cuentas_->refrescar_en_segundo_plano(forzar_refresco, std::move(al_terminar));
}

// A worker that has finished still sits in hilo_auth, so the pointer alone does not mean busy;
// both no worker yet and a finished one count as idle.
bool NucleoAplicacion::autenticacion_google_en_curso() const {
    return hilo_auth && hilo_auth->isRunning();
}

void NucleoAplicacion::iniciar_autenticacion_google() {
    if (autenticacion_google_en_curso()) {
        mostrar_toast(_t("toast_autenticacion_en_curso").toStdString());
        return;
    }
    log("[Auth] Iniciando proceso de autenticación con Google...");
    mostrar_toast(_t("toast_abriendo_navegador").toStdString());

    _es_login_interactivo = true;
    hilo_auth = std::make_unique<HiloAutenticacionGoogle>(servicio_drive_,
                                                          HiloAutenticacionGoogle::MODO_LOGIN);
    auto* hilo = hilo_auth.get();
    connect(hilo, &HiloAutenticacionGoogle::progreso_estado, this,
            [this](const QString& t) { log(t.toStdString()); });
    connect(hilo, &HiloAutenticacionGoogle::esperando_navegador, this,
            [this](const QString& t) { log("[Info] " + t.toStdString()); });
    connect(hilo, &HiloAutenticacionGoogle::exito, this,
            [this](const Json& perfil) { on_autenticacion_exitosa(perfil); });
    connect(hilo, &HiloAutenticacionGoogle::error, this,
            [this](const QString& mensaje) { on_autenticacion_error(mensaje); });
    hilo->start();
}

void NucleoAplicacion::actualizar_perfil_google() {
    // With no session there is no profile to fetch, so only the displayed account state is brought
    // up to date and no thread is created.
    if (!servicio_drive_->esta_autenticado()) {
        actualizar_interfaz_estado_cuenta();
        return;
    }
    if (autenticacion_google_en_curso()) {
        return;
    }
    _es_login_interactivo = false;
    hilo_auth = std::make_unique<HiloAutenticacionGoogle>(servicio_drive_,
                                                          HiloAutenticacionGoogle::MODO_REFRESCAR);
    auto* hilo = hilo_auth.get();
    connect(hilo, &HiloAutenticacionGoogle::exito, this,
            [this](const Json& perfil) { on_autenticacion_exitosa(perfil); });
    // A failed silent refresh is only logged. It does not go through on_autenticacion_error, so
    // the user gets no toast for something they did not ask for.
    connect(hilo, &HiloAutenticacionGoogle::error, this,
            [this](const QString& mensaje) { log("[Error] " + mensaje.toStdString()); });
    hilo->start();
}

void NucleoAplicacion::on_autenticacion_exitosa(const Json& perfil) {
    cuentas_->establecer_perfil_google(perfil);
    guardar_configuracion();
    actualizar_interfaz_estado_cuenta();

    const std::string nombre =
        json_util::texto(cuentas_->perfil_google(), "nombre", "Usuario Google");
    const std::string correo = json_util::texto(cuentas_->perfil_google(), "correo");
    log("[Auth] Sesión activa con Google Drive: " + nombre + " (" + correo + ")");
    const std::string direccion = correo.empty() ? nombre : correo;
    mostrar_toast(
        _t("toast_conectado_exitosamente", {{"direccion", QString::fromStdString(direccion)}})
            .toStdString());
    if (_es_login_interactivo) {
        _es_login_interactivo = false;
        emit estado_->aviso_conectado(direccion);
    }
    emit estado_->sesion_google_iniciada();
}

void NucleoAplicacion::on_autenticacion_error(const QString& mensaje) {
    const std::string texto = mensaje.toStdString();
    log("[Advertencia] " + texto);
    mostrar_toast(texto_motor_en_idioma(texto), true);
    actualizar_interfaz_estado_cuenta();
}

void NucleoAplicacion::cerrar_sesion_google() {
    try {
        gestor_.obtener_proveedor(ID_GOOGLE_DRIVE)->cerrar_sesion();
    } catch (...) {
    }
    cuentas_->establecer_perfil_google(Json::object());
    guardar_configuracion();
    actualizar_interfaz_estado_cuenta();
    log("[Auth] Sesión de Google Drive cerrada.");
    mostrar_toast(_t("toast_sesion_cerrada").toStdString());
    emit estado_->sesion_google_cerrada("Sesión cerrada. Inicia sesión para ver tus archivos.");
}

void NucleoAplicacion::mostrar_dialogo_cuentas() {
    emit estado_->frente_pedido();
    preguntas_.mostrar_dialogo_cuentas();
    // Runs after the dialog call returns, so accounts connected or removed in it show up.
    actualizar_interfaz_estado_cuenta();
}

void NucleoAplicacion::on_cuenta_multinube_actualizada(const std::string& id_proveedor) {
    log("[Multi-Nube] Estado de cuenta actualizado para " + id_proveedor);
    actualizar_interfaz_estado_cuenta();
}

} // namespace tarvelin
