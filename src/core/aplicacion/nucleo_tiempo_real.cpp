// The watcher over the synchronised folders, and the front of the runs the application starts by
// itself (ProgramadorEjecuciones decides when).
#include "core/aplicacion/integracion_shell.h"
#include "core/aplicacion/nucleo_aplicacion.h"
#include "core/observador/controlador_observador.h"
#include "utils/rutas_utf8.h"

#include <filesystem>

namespace tarvelin {

// Can be called again after the records change: each call rebuilds the list from the folders that
// exist at that moment. It does nothing while real-time monitoring is switched off.
void NucleoAplicacion::configurar_monitoreo_tiempo_real() {
    if (!monitoreo_tiempo_real_) {
        return;
    }
    std::vector<std::string> carpetas;
    for (const auto& carpeta : registros_.carpetas()) {
        // With an error code, a missing or unreadable path gives false instead of throwing, so one
        // bad record only leaves itself out.
        std::error_code ec;
        if (!carpeta.ruta_local.empty() &&
            std::filesystem::is_directory(ruta_utf8(carpeta.ruta_local), ec)) {
            carpetas.push_back(carpeta.ruta_local);
        }
    }
    if (carpetas.empty()) {
        return; // a watcher that is running keeps running
    }
    for (const auto& carpeta : carpetas) {
        // The icon is decoration: a failure here is swallowed per folder so that the watcher still
        // starts.
        try {
            shell().aplicar_icono_carpeta(carpeta);
        } catch (...) {
        }
    }
    // Failure arrives in two ways, a false result or an exception; both end as a console line and
    // neither reaches the caller.
    try {
        if (controlador_observador->iniciar_monitoreo(carpetas)) {
            log("[Watchdog] Escudo de monitoreo en tiempo real activado.");
        } else {
            log("[Watchdog] No fue posible iniciar monitoreo: ninguna carpeta pudo vigilarse.");
        }
    } catch (const std::exception& e) {
        log(std::string("[Watchdog] No fue posible iniciar monitoreo: ") + e.what());
    }
}

void NucleoAplicacion::encolar_cambio_tiempo_real(const QString& ruta) {
    programador_->encolar(ruta);
}

// While a run is going the queue is put off by 4000 ms, not dropped.
void NucleoAplicacion::procesar_cola_quirurgica() {
    programador_->procesar_cola();
}

void NucleoAplicacion::activar_auto_sync(int minutos) {
    programador_->activar_periodica(minutos);
}

void NucleoAplicacion::desactivar_auto_sync() {
    programador_->desactivar_periodica();
}

void NucleoAplicacion::actualizar_ui_timer() {
    programador_->contar_segundo();
}

void NucleoAplicacion::ejecutar_sync_automatica() {
    programador_->ejecutar_periodica();
}

} // namespace tarvelin
