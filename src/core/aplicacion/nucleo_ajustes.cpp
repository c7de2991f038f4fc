// The settings life cycle: loading pushes each value through its control's change handler, and
// every change saves the whole file from the controls' state.
#include "core/aplicacion/configuracion_sync.h"
#include "core/aplicacion/integracion_shell.h"
#include "core/aplicacion/nucleo_aplicacion.h"
#include "core/aplicacion/textos_motor.h"
#include "services/proveedores/google/servicio_google_drive.h"
#include "utils/i18n.h"
#include "utils/rutas_utf8.h"

namespace tarvelin {

void NucleoAplicacion::cargar_configuracion() {
    // A missing or broken file gives the defaults; the next save replaces it. A broken one is
    // kept aside first, so a typo in a hand edit does not lose every folder record.
    bool ilegible = false;
    const auto config = ConfiguracionSync::cargar(archivo_config_, &ilegible);
    if (ilegible) {
        const auto apartado = ConfiguracionSync::apartar_ilegible(archivo_config_);
        const std::string texto =
            apartado ? "[Ajustes] No se pudo leer config_sync.json; se ha guardado aparte como " +
                           texto_utf8(apartado->filename()) + " y se usan los ajustes por defecto."
                     : "[Ajustes] No se pudo leer config_sync.json; se usan los ajustes por "
                       "defecto.";
        log(texto);
        emit estado_->aviso_inicio(texto);
    }
    registros_.reemplazar(config.carpetas, config.archivos);
    *ajustes_config_ = config.ajustes;
    cuentas_->establecer_perfil_google(config.cuenta);
    // Before the first text refresh; a code without a catalogue leaves Spanish.
    establecer_idioma_global(config.idioma);
    idioma_ = obtener_idioma_global();

    emit estado_->idioma_cargado(idioma_);
    mostrar_registros();

    // In the controls' order, each through its change handler as if the user had changed it:
    // the file is saved from the controls' state at each step and ends up with the loaded
    // values, normalised to what the lists can show.
    const AjustesSync ajustes = *ajustes_config_;
    establecer_exclusiones(ajustes.exclusiones);
    establecer_modo_espejo(ajustes.modo_espejo);
    establecer_hilos_velocidad(ajustes.hilos_velocidad);
    establecer_ancho_banda(ajustes.ancho_banda);
    establecer_auto_sync(ajustes.auto_sync);
    establecer_frecuencia(ajustes.frecuencia);
    establecer_inicio_windows(ajustes.inicio_windows);
    establecer_notificaciones(ajustes.notificaciones);

    preferencia_tema_ = ajustes.tema;
    emit estado_->tema_cargado(preferencia_tema_);

    configurar_monitoreo_tiempo_real();
    // No network here: a server that does not answer must not hold up the start.
    actualizar_estado_cuenta_sin_red();
    if (servicio_drive_->esta_autenticado()) {
        QTimer::singleShot(RETARDO_PERFIL_MS, this, &NucleoAplicacion::actualizar_perfil_google);
    }
}

bool NucleoAplicacion::guardar_configuracion() {
    ConfiguracionSync config;
    config.carpetas = registros_.carpetas();
    config.archivos = registros_.archivos();
    config.ajustes.auto_sync = controles_.check_activar;
    config.ajustes.frecuencia = controles_.combo_minutos;
    config.ajustes.notificaciones = controles_.check_notificaciones;
    config.ajustes.exclusiones = controles_.input_exclusiones;
    config.ajustes.modo_espejo = controles_.check_espejo;
    config.ajustes.hilos_velocidad = controles_.combo_hilos;
    config.ajustes.inicio_windows = controles_.check_inicio;
    config.ajustes.ancho_banda = controles_.combo_ancho_banda;
    config.ajustes.tema = preferencia_tema_;
    config.ajustes.listado_completo_cada = ajustes_config_->listado_completo_cada;
    config.cuenta = cuentas_->perfil_google();
    config.idioma = idioma_;
    // Written atomically: a crash mid-write must not lose every folder record. A failure leaves
    // the previous file, and is said: the change would be gone at the next start.
    if (config.guardar(archivo_config_)) {
        guardado_fallido_ = false;
        return true;
    }
    if (!guardado_fallido_) {
        guardado_fallido_ = true;
        const std::string texto = "[Error] No se pudo guardar la configuración en " +
                                  texto_utf8(archivo_config_) +
                                  " (¿disco lleno o sin permiso?); los cambios se perderán al "
                                  "cerrar.";
        log(texto);
        mostrar_toast(texto_motor_en_idioma(texto), true);
    }
    return false;
}

void NucleoAplicacion::establecer_exclusiones(const std::string& texto) {
    if (texto == controles_.input_exclusiones) {
        return;
    }
    controles_.input_exclusiones = texto;
    aplicar_controles();
    guardar_configuracion();
}

void NucleoAplicacion::establecer_modo_espejo(bool activo) {
    if (activo == controles_.check_espejo) {
        return;
    }
    controles_.check_espejo = activo;
    aplicar_controles();
    guardar_configuracion();
}

void NucleoAplicacion::establecer_hilos_velocidad(const std::string& texto) {
    if (!valor_opcion(OPCIONES_HILOS, texto) || texto == controles_.combo_hilos) {
        return;
    }
    controles_.combo_hilos = texto;
    aplicar_controles();
    guardar_configuracion();
}

void NucleoAplicacion::establecer_ancho_banda(const std::string& texto) {
    if (!valor_opcion(OPCIONES_ANCHO_BANDA, texto) || texto == controles_.combo_ancho_banda) {
        return;
    }
    aplicar_limite_ancho_banda(texto);
}

void NucleoAplicacion::establecer_auto_sync(bool activo) {
    if (activo == controles_.check_activar) {
        return;
    }
    controles_.check_activar = activo;
    aplicar_controles();
    if (activo) {
        const int minutos = minutos_de_frecuencia(controles_.combo_minutos).value_or(60);
        activar_auto_sync(minutos);
        mostrar_toast(_t("check_activar_auto").toStdString() + ": " + std::to_string(minutos) +
                      " min");
    } else {
        desactivar_auto_sync();
        mostrar_toast(_t("lbl_prog_pausa").toStdString());
    }
    guardar_configuracion();
}

void NucleoAplicacion::establecer_frecuencia(const std::string& texto) {
    const auto minutos = minutos_de_frecuencia(texto);
    if (!minutos || texto == controles_.combo_minutos) {
        return;
    }
    controles_.combo_minutos = texto;
    aplicar_controles();
    if (controles_.check_activar) {
        activar_auto_sync(*minutos);
    }
    guardar_configuracion();
}

void NucleoAplicacion::establecer_inicio_windows(bool activo) {
    if (activo == controles_.check_inicio) {
        return;
    }
    controles_.check_inicio = activo;
    aplicar_controles();
    shell().configurar_inicio_windows(activo);
    guardar_configuracion();
}

void NucleoAplicacion::establecer_notificaciones(bool activo) {
    if (activo == controles_.check_notificaciones) {
        return;
    }
    controles_.check_notificaciones = activo;
    aplicar_controles();
    guardar_configuracion();
}

void NucleoAplicacion::establecer_idioma(const std::string& codigo) {
    establecer_idioma_global(codigo);
    idioma_ = obtener_idioma_global();
    guardar_configuracion();
}

void NucleoAplicacion::establecer_preferencia_tema(const std::string& preferencia) {
    preferencia_tema_ = preferencia;
    guardar_configuracion();
}

} // namespace tarvelin
