#include "core/motor/worker_thread.h"

#include "services/http/cliente_http.h"
#include "services/http/interrupcion_hilo.h"
#include "services/proveedores/gestor_proveedores.h"

#include "core/gestor_cache.h"
#include "utils/hilo_completo.h"

#include <algorithm>

namespace tarvelin {

WorkerThread::WorkerThread(std::vector<CarpetaSincronizada> carpetas_,
                           const std::string& exclusiones_str, bool modo_espejo_, int max_hilos_,
                           std::optional<std::vector<std::string>> archivos_especificos_,
                           GestorCache* gestor_cache_,
                           std::shared_ptr<ServicioDriveMotor> servicio_drive_,
                           std::int64_t limite_subida_bytes_s,
                           GestorProveedores* gestor_proveedores, QObject* padre)
    : QThread(padre), carpetas(std::move(carpetas_)),
      exclusiones(separar_exclusiones(exclusiones_str)), modo_espejo(modo_espejo_),
      max_hilos(std::clamp(max_hilos_, 1, 10)),
      archivos_especificos(std::move(archivos_especificos_)), gestor_cache(gestor_cache_),
      servicio_drive(std::move(servicio_drive_)),
      gestor_proveedores_(gestor_proveedores ? gestor_proveedores
                                             : &GestorProveedores::obtener_instancia()) {
    hilos_listado_ = hilos_listado_para(max_hilos);
    if (limite_subida_bytes_s > 0) {
        limitador_ = std::make_shared<http::LimitadorVelocidad>(limite_subida_bytes_s);
    }
}

WorkerThread::WorkerThread(const ParametrosEjecucion& p, GestorCache* gestor_cache_,
                           std::shared_ptr<ServicioDriveMotor> servicio_drive_,
                           GestorProveedores* gestor_proveedores, QObject* padre)
    : WorkerThread(p.carpetas, p.exclusiones, p.modo_espejo, p.max_hilos, p.archivos_especificos,
                   gestor_cache_, std::move(servicio_drive_), p.limite_subida_bytes_s,
                   gestor_proveedores, padre) {
    listado_completo_cada_ = p.listado_completo_cada;
    hilos_listado_ = std::clamp(p.hilos_listado, 1, 10);
}

WorkerThread::~WorkerThread() {
    // The stop request goes first so that the wait can end early. The wait has to happen here,
    // because the members `run` uses are destroyed before the QThread base, and Qt does not allow
    // destroying a running thread.
    control_.detener_sincronizacion();
    wait();
}

bool WorkerThread::es_excluido(const std::string& nombre, const std::string& ruta) const {
    return exclusiones.es_excluido(nombre, ruta);
}

void WorkerThread::detener_sincronizacion() {
    control_.detener_sincronizacion();
}

bool WorkerThread::pausar_reanudar() {
    return control_.pausar_reanudar();
}

void WorkerThread::aviso_mensaje(const std::string& linea) {
    emit mensaje(QString::fromStdString(linea));
}

void WorkerThread::aviso_estado(const std::string& texto) {
    emit estado_general(QString::fromStdString(texto));
}

void WorkerThread::aviso_estadisticas(int procesados, int totales, std::int64_t bytes) {
    emit estadisticas(procesados, totales, static_cast<qint64>(bytes));
}

void WorkerThread::aviso_progreso(int porcentaje) {
    emit progreso(porcentaje);
}

void WorkerThread::aviso_archivo(const std::string& linea) {
    emit archivo_actual(QString::fromStdString(linea));
}

void WorkerThread::aviso_notificacion(const std::string& texto, bool es_error) {
    emit notificacion(QString::fromStdString(texto), es_error);
}

void WorkerThread::aviso_velocidad(double bytes_por_segundo, double segundos_restantes) {
    emit velocidad_transferencia(bytes_por_segundo, segundos_restantes);
}

void WorkerThread::terminar_por_rechazo() {
    // The cache is optional. It is saved before `completado` goes out, so a receiver of that
    // signal finds the save already attempted.
    if (gestor_cache) {
        gestor_cache->guardar_si_hay_cambios();
    }
    control_.emitir_estado("Sincronización detenida: la cuenta necesita conectarse de nuevo.");
    emit completado(false);
}

// The run's work goes on a thread that has wholly ended when `wait` returns (with its HTTP
// connections and TLS state), so nothing of a run is left running once its owner waited for it,
// and a process that exits right after a run does not tear down the TLS library under it.
void WorkerThread::run() {
    ejecutar_en_hilo_completo([this] {
        http::establecer_interrupcion_hilo(control_.interrupcion());
        try {
            ejecutar_ejecucion();
        } catch (const std::exception& e) {
            control_.emitir_estado("Sincronización interrumpida por error.");
            control_.emitir_fallo(
                std::string("[Error Crítico] Fallo en motor de sincronización: ") + e.what());
            emit completado(false);
        }
    });
}

void WorkerThread::ejecutar_ejecucion() {
    if (carpetas.empty()) {
        control_.emitir_mensaje("[Configuración] No hay carpetas configuradas para sincronizar.");
        emit completado(false);
        return;
    }
    bool hay_google = std::any_of(carpetas.begin(), carpetas.end(), [](const auto& c) {
        return c.proveedor.empty() || c.proveedor == PROVEEDOR_POR_DEFECTO;
    });
    std::unique_ptr<ClienteDriveMotor> cliente;
    if (hay_google) {
        control_.emitir_estado("Conectando con Google Drive...");
        if (servicio_drive && servicio_drive->autenticar()) {
            cliente = servicio_drive->construir_cliente();
        }
        if (!cliente) {
            control_.emitir_mensaje("[Auth] No fue posible autenticar con Google Drive. Revisa tu "
                                    "conexión o sesión.");
            emit completado(false);
            return;
        }
    }
    const EntornoEjecucion entorno{gestor_cache, servicio_drive, gestor_proveedores_};
    // The plan lives only as long as the run: the object lives on until the next run, and a
    // first run of 100,000 files would keep tens of megabytes for nothing.
    PlanEjecucion plan;
    {
        OpcionesPlan opciones;
        opciones.modo_espejo = modo_espejo;
        opciones.hilos_listado = hilos_listado_;
        opciones.guardia = guardia_;
        opciones.listado_completo_cada = listado_completo_cada_;
        PlanificadorEjecucion planificador(carpetas, exclusiones, opciones, entorno, control_);
        plan = planificador.planificar(cliente.get(), archivos_especificos);
        carpetas_por_cambios_ = planificador.carpetas_por_cambios();
        motivo_retencion_ = plan.motivo_retencion;
    }
    if (control_.rechazada()) {
        terminar_por_rechazo();
        return;
    }
    EjecutorPlan ejecutor(max_hilos, entorno, limitador_, control_);
    if (!ejecutor.ejecutar(plan)) {
        terminar_por_rechazo();
        return;
    }
    emit completado(true);
}

} // namespace tarvelin
