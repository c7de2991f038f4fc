// Runs the application starts by itself: the real-time queue fed by the watcher (one targeted
// run once the changes have settled) and the periodic full scan with its countdown.
#include "core/aplicacion/integracion_shell.h"
#include "core/aplicacion/nucleo_aplicacion.h"
#include "core/aplicacion/rutas_utf8.h"
#include "core/observador/controlador_observador.h"

#include <cstdio>
#include <filesystem>

namespace tarvelin {

void NucleoAplicacion::configurar_monitoreo_tiempo_real() {
    if (!monitoreo_tiempo_real_) {
        return;
    }
    std::vector<std::string> carpetas;
    for (const auto& carpeta : carpetas_config_) {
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
        try {
            shell().aplicar_icono_carpeta(carpeta);
        } catch (...) {
        }
    }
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
    archivos_en_cola_.insert(ruta.toStdString());
    timer_debounce_.start(); // restarts: a burst fires once, after the last event
}

void NucleoAplicacion::procesar_cola_quirurgica() {
    if (archivos_en_cola_.empty()) {
        return;
    }
    if (sincronizacion_en_curso()) {
        // Keep the queue and look again later; every event until then waits this long too.
        timer_debounce_.start(INTERVALO_DEBOUNCE_OCUPADO_MS);
        return;
    }
    timer_debounce_.setInterval(INTERVALO_DEBOUNCE_MS);
    std::vector<std::string> rutas(archivos_en_cola_.begin(), archivos_en_cola_.end());
    // Emptied before the call: a refused start drops these paths; the next full scan has them.
    archivos_en_cola_.clear();
    log("[Sync] Disparando actualización quirúrgica para " + std::to_string(rutas.size()) +
        " evento(s)...");
    iniciar_sincronizacion(false, rutas, false);
}

void NucleoAplicacion::activar_auto_sync(int minutos) {
    intervalo_segundos_ = minutos * 60;
    segundos_restantes_ = intervalo_segundos_;
    if (!timer_auto_) {
        timer_auto_ = std::make_unique<QTimer>();
        connect(timer_auto_.get(), &QTimer::timeout, this,
                &NucleoAplicacion::ejecutar_sync_automatica);
        timer_ui_ = std::make_unique<QTimer>();
        connect(timer_ui_.get(), &QTimer::timeout, this, &NucleoAplicacion::actualizar_ui_timer);
    }
    timer_auto_->start(intervalo_segundos_ * 1000);
    timer_ui_->start(INTERVALO_CUENTA_ATRAS_MS);
    log("[Programación] Automatización periódica activada. Cada " + std::to_string(minutos) +
        " min.");
}

void NucleoAplicacion::desactivar_auto_sync() {
    if (timer_auto_) {
        timer_auto_->stop();
    }
    if (timer_ui_) {
        timer_ui_->stop();
    }
    log("[Programación] Automatización periódica desactivada.");
}

void NucleoAplicacion::actualizar_ui_timer() {
    if (segundos_restantes_ <= 0) {
        return; // the periodic tick resets it
    }
    --segundos_restantes_;
    char texto[32];
    std::snprintf(texto, sizeof texto, "%02d:%02d:%02d", segundos_restantes_ / 3600,
                  (segundos_restantes_ % 3600) / 60, segundos_restantes_ % 60);
    ui_.mostrar_proxima_ejecucion(std::string("Próximo escaneo en: ") + texto);
}

void NucleoAplicacion::ejecutar_sync_automatica() {
    segundos_restantes_ = intervalo_segundos_;
    if (sincronizacion_en_curso()) {
        return; // skipped; the next tick tries again
    }
    log("[Programación] Ejecutando escaneo periódico programado...");
    iniciar_sincronizacion(false, std::nullopt, false);
}

} // namespace tarvelin
