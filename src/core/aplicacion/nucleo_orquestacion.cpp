// The application's side of a run: the guards before it starts, the engine's parameters from
// the controls, its signals to the user, pause, stop and the end; plus the two maintenance
// actions (cache purge, bandwidth choice).
#include "core/aplicacion/buzon_motor.h"
#include "core/aplicacion/configuracion_sync.h"
#include "core/aplicacion/nucleo_aplicacion.h"
#include "core/aplicacion/textos_motor.h"
#include "core/gestor_cache.h"
#include "core/motor/drive_motor_google.h"
#include "core/motor/worker_thread.h"
#include "core/observador/controlador_observador.h"
#include "services/proveedores/google/servicio_google_drive.h"
#include "utils/i18n.h"

#include <QDeadlineTimer>

#include <algorithm>

namespace tarvelin {

bool NucleoAplicacion::sincronizacion_en_curso() const {
    return worker && worker->isRunning();
}

bool NucleoAplicacion::detener_para_salir(int espera_ms) {
    if (sincronizacion_en_curso()) {
        worker->detener_sincronizacion();
        worker->wait(QDeadlineTimer(espera_ms));
    }
    controlador_observador->detener_monitoreo();
    return !sincronizacion_en_curso();
}

bool NucleoAplicacion::monitoreo_activo() const {
    return controlador_observador->observando();
}

ParametrosEjecucion NucleoAplicacion::parametros_ejecucion() const {
    ParametrosEjecucion p;
    p.carpetas = registros_.carpetas();
    p.exclusiones = ajustes_.exclusiones;
    p.modo_espejo = ajustes_.modo_espejo;
    p.max_hilos = ajustes_.hilos;
    p.hilos_listado = hilos_listado_para(ajustes_.hilos);
    p.limite_subida_bytes_s = ajustes_.limite_subida_bytes_s;
    p.listado_completo_cada = ajustes_.listado_completo_cada;
    return p;
}

void NucleoAplicacion::iniciar_sincronizacion(
    bool cambiar_pestana, const std::optional<std::vector<std::string>>& archivos_especificos,
    bool forzar_espejo) {
    if (!servicio_drive_->esta_autenticado()) {
        mostrar_toast(_t("toast_sin_cuenta_google").toStdString(), true);
        return;
    }
    if (registros_.carpetas().empty()) {
        return;
    }
    if (sincronizacion_en_curso()) {
        // Not remembered: the running run, or the next trigger, covers it.
        if (cambiar_pestana) {
            emit estado_->vista_pedida(VistaNucleo::actividad);
        }
        return;
    }

    emit estado_->actividad_reiniciada();
    if (cambiar_pestana) {
        emit estado_->vista_pedida(VistaNucleo::actividad);
    }
    emit estado_->estado_ejecucion(EstadoEjecucion::en_curso);

    ParametrosEjecucion p = parametros_ejecucion();
    p.modo_espejo = forzar_espejo || p.modo_espejo;
    p.archivos_especificos = archivos_especificos;

    worker.reset(); // the previous run has ended (checked above)
    worker = std::make_unique<WorkerThread>(
        p, gestor_cache_.get(), std::make_shared<DriveMotorGoogle>(servicio_drive_), &gestor_);
    GuardiaEliminacion guardia;
    guardia.confirmada = eliminacion_confirmada_;
    eliminacion_confirmada_ = false; // one confirmed run, not every later one
    worker->establecer_guardia_eliminacion(guardia);

    // The engine emits on its own thread; each connection is queued to ours.
    auto* w = worker.get();
    ultimo_progreso_ = 0;
    if (!buzon_) {
        BuzonMotor::Destinos d;
        d.progreso = [this](int v) {
            ultimo_progreso_ = v;
            emit estado_->progreso(v);
        };
        d.estadisticas = [this](int procesados, int totales, std::int64_t b) {
            emit estado_->estadisticas(procesados, totales, b);
        };
        d.linea = [this](const std::string& t) { log(t); };
        d.notificacion = [this](const std::string& t, bool es_error) {
            mostrar_toast(texto_motor_en_idioma(t), es_error);
        };
        buzon_ = std::make_unique<BuzonMotor>(std::move(d));
    }
    buzon_->conectar(w);
    connect(w, &WorkerThread::estado_general, this, [this](const QString& t) {
        emit estado_->texto_estado(texto_motor_en_idioma(t.toStdString()));
    });
    connect(w, &WorkerThread::velocidad_transferencia, this,
            [this](double bps, double restantes) { emit estado_->velocidad(bps, restantes); });
    connect(w, &WorkerThread::completado, this, &NucleoAplicacion::fin_sync);

    ++ejecuciones_iniciadas_;
    ultima_ejecucion_ = std::move(p);
    w->start();
}

// Pause and stop act only on a running engine: on a finished one they would show a paused or
// cancelled state while nothing runs.
void NucleoAplicacion::pausar_reanudar() {
    if (!sincronizacion_en_curso()) {
        return;
    }
    if (worker->pausar_reanudar()) {
        emit estado_->estado_ejecucion(EstadoEjecucion::en_pausa);
        emit estado_->texto_estado(_t("estado_sincronizacion_en_pausa").toStdString());
        emit estado_->tono_estado(TonoEstado::pausa);
    } else {
        emit estado_->estado_ejecucion(EstadoEjecucion::en_curso);
        emit estado_->texto_estado(_t("estado_sincronizando_maxima").toStdString());
        emit estado_->tono_estado(TonoEstado::normal);
    }
}

void NucleoAplicacion::detener_sincronizacion() {
    if (!sincronizacion_en_curso()) {
        return;
    }
    worker->detener_sincronizacion();
    emit estado_->estado_ejecucion(EstadoEjecucion::deteniendose);
    log("[Sync] Deteniendo sincronización...");
    mostrar_toast(_t("toast_sincronizacion_cancelada").toStdString(), true);
}

void NucleoAplicacion::fin_sync(bool exito) {
    // The run's last lines and figures come before what is said about its end; a run started
    // meanwhile shows its own state instead.
    const int ejecucion = ejecuciones_iniciadas_;
    auto mostrar = [this, exito, ejecucion] {
        if (ejecucion == ejecuciones_iniciadas_) {
            mostrar_fin_sync(exito);
        }
    };
    if (buzon_) {
        buzon_->tras_lo_pendiente(mostrar);
    } else {
        mostrar();
    }
}

void NucleoAplicacion::mostrar_fin_sync(bool exito) {
    emit estado_->estado_ejecucion(EstadoEjecucion::inactiva);
    if (exito) {
        // The status line keeps the engine's last text.
        emit estado_->tono_estado(TonoEstado::normal);
        // Full (and green) only when everything went through; a stopped or partly failed run
        // keeps the share it reached, below the green mark.
        emit estado_->progreso(
            worker && !worker->termino_completa() ? std::min(ultimo_progreso_, 99) : 100);
        emit estado_->info_cuenta_cambiada();
    } else {
        emit estado_->texto_estado(_t("estado_sincronizacion_interrumpida").toStdString());
        emit estado_->tono_estado(TonoEstado::fallo);
        // A run ended by a refused sign-in leaves that account needing a new one.
        actualizar_interfaz_estado_cuenta();
    }
    if (worker && !worker->motivo_eliminaciones_retenidas().empty()) {
        preguntar_eliminacion_retenida(worker->motivo_eliminaciones_retenidas());
    }
}

void NucleoAplicacion::preguntar_eliminacion_retenida(const std::string& motivo) {
    // The engine words the reasons in Spanish, as the console keeps them.
    const std::string texto =
        texto_motor_en_idioma(motivo) + "\n\n" + _t("espejo_pregunta_retenidas").toStdString();
    if (!preguntas_.confirmar_eliminacion_espejo(texto)) {
        return;
    }
    eliminacion_confirmada_ = true;
    // The finished run's thread may still be winding down when its `completado` arrives.
    auto reintentar = [this] { iniciar_sincronizacion(false, std::nullopt, true); };
    if (worker->isFinished()) {
        QTimer::singleShot(0, this, reintentar);
    } else {
        connect(worker.get(), &QThread::finished, this, reintentar, Qt::SingleShotConnection);
    }
}

void NucleoAplicacion::purgar_cache_local() {
    std::optional<std::string> error;
    try {
        error = gestor_cache_->purgar_cache_archivos();
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (error) {
        mostrar_toast(
            _t("toast_error_purgar", {{"error", QString::fromStdString(*error)}}).toStdString(),
            true);
        log("[Error] Fallo al purgar caché: " + *error);
        return;
    }
    mostrar_toast(_t("toast_cache_purgada").toStdString());
    log("[Mantenimiento] Caché local de sincronización purgada correctamente.");
}

} // namespace tarvelin
