// The settings life cycle: loading moves each value through its named operation, and every
// change saves the whole file from the one settings record.
#include "core/aplicacion/configuracion_sync.h"
#include "core/aplicacion/estado_controles.h"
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
    // Every setting outside the controls' order below (the theme the window was built in, the
    // full-listing interval, any newer one) is taken as loaded, before the first save below
    // writes it; those in that order start from the controls' initial states.
    const AjustesSync& cargados = config.ajustes;
    const AjustesSync iniciales = AjustesSync::iniciales();
    ajustes_ = cargados;
    ajustes_.exclusiones = iniciales.exclusiones;
    ajustes_.modo_espejo = iniciales.modo_espejo;
    ajustes_.hilos = iniciales.hilos;
    ajustes_.limite_subida_bytes_s = iniciales.limite_subida_bytes_s;
    ajustes_.auto_sync = iniciales.auto_sync;
    ajustes_.frecuencia_minutos = iniciales.frecuencia_minutos;
    ajustes_.inicio_windows = iniciales.inicio_windows;
    ajustes_.notificaciones = iniciales.notificaciones;
    cuentas_->establecer_perfil_google(config.cuenta);
    // Before the first text refresh; a code without a catalogue leaves Spanish.
    establecer_idioma_global(config.idioma);
    idioma_ = obtener_idioma_global();

    emit estado_->idioma_cargado(idioma_);
    mostrar_registros();

    // In the controls' order, each through its named operation as if the user had changed it:
    // the file is saved from the current settings at each step and ends up with the loaded
    // values (texts the lists do not offer were already left at their start values).
    establecer_exclusiones(cargados.exclusiones);
    establecer_modo_espejo(cargados.modo_espejo);
    establecer_hilos(cargados.hilos);
    establecer_limite_subida(cargados.limite_subida_bytes_s);
    establecer_auto_sync(cargados.auto_sync);
    establecer_frecuencia(cargados.frecuencia_minutos);
    establecer_inicio_windows(cargados.inicio_windows);
    establecer_notificaciones(cargados.notificaciones);

    emit estado_->tema_cargado(ajustes_.tema);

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
    config.ajustes = ajustes_;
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
    establecer_ajuste(&AjustesSync::exclusiones, texto);
}

void NucleoAplicacion::establecer_modo_espejo(bool activo) {
    establecer_ajuste(&AjustesSync::modo_espejo, activo);
}

void NucleoAplicacion::establecer_hilos(int hilos) {
    if (!texto_opcion(OPCIONES_HILOS, hilos) || hilos == ajustes_.hilos) {
        return;
    }
    ajustes_.hilos = hilos;
    avisar_ajustes();
    guardar_configuracion();
}

void NucleoAplicacion::establecer_limite_subida(std::int64_t bytes_s) {
    const auto texto = texto_opcion(OPCIONES_ANCHO_BANDA, bytes_s);
    if (!texto || bytes_s == ajustes_.limite_subida_bytes_s) {
        return;
    }
    ajustes_.limite_subida_bytes_s = bytes_s;
    avisar_ajustes();
    guardar_configuracion();
    log("[Ajustes] Límite de ancho de banda establecido en: " + std::string(*texto));
}

void NucleoAplicacion::establecer_auto_sync(bool activo) {
    if (activo == ajustes_.auto_sync) {
        return;
    }
    ajustes_.auto_sync = activo;
    avisar_ajustes();
    if (activo) {
        const int minutos = ajustes_.frecuencia_minutos;
        activar_auto_sync(minutos);
        mostrar_toast(_t("check_activar_auto").toStdString() + ": " + std::to_string(minutos) +
                      " min");
    } else {
        desactivar_auto_sync();
        mostrar_toast(_t("lbl_prog_pausa").toStdString());
    }
    guardar_configuracion();
}

void NucleoAplicacion::establecer_frecuencia(int minutos) {
    if (!texto_opcion(OPCIONES_TIEMPO, minutos) || minutos == ajustes_.frecuencia_minutos) {
        return;
    }
    ajustes_.frecuencia_minutos = minutos;
    avisar_ajustes();
    if (ajustes_.auto_sync) {
        activar_auto_sync(minutos);
    }
    guardar_configuracion();
}

void NucleoAplicacion::establecer_inicio_windows(bool activo) {
    if (activo == ajustes_.inicio_windows) {
        return;
    }
    ajustes_.inicio_windows = activo;
    avisar_ajustes();
    shell().configurar_inicio_windows(activo);
    guardar_configuracion();
}

void NucleoAplicacion::establecer_notificaciones(bool activo) {
    establecer_ajuste(&AjustesSync::notificaciones, activo);
}

void NucleoAplicacion::establecer_idioma(const std::string& codigo) {
    establecer_idioma_global(codigo);
    idioma_ = obtener_idioma_global();
    guardar_configuracion();
}

void NucleoAplicacion::establecer_preferencia_tema(const std::string& preferencia) {
    ajustes_.tema = preferencia;
    guardar_configuracion();
}

} // namespace tarvelin
