#include "core/motor/worker_thread.h"

#include "plataforma/sistema.h"

#include "services/http/cliente_http.h"
#include "services/http/interrupcion_hilo.h"
#include "services/proveedores/fallo_proveedor.h"
#include "services/proveedores/gestor_proveedores.h"

#include <algorithm>
#include <chrono>
#include <thread>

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
      interrupcion_(std::make_shared<http::SenalInterrupcion>()),
      gestor_proveedores_(gestor_proveedores ? gestor_proveedores
                                             : &GestorProveedores::obtener_instancia()) {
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
}

WorkerThread::~WorkerThread() {
    detener = true;
    interrupcion_->detener();
    wait();
}

double WorkerThread::ahora_s() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

bool WorkerThread::es_excluido(const std::string& nombre, const std::string& ruta) const {
    return exclusiones.es_excluido(nombre, ruta);
}

void WorkerThread::detener_sincronizacion() {
    detener = true;
    interrupcion_->detener();
}

bool WorkerThread::pausar_reanudar() {
    bool ahora_pausado = !pausa.load();
    pausa = ahora_pausado;
    interrupcion_->pausar(ahora_pausado);
    if (!ahora_pausado) {
        emitir_estado("Sincronizando archivos a máxima velocidad...");
    }
    return ahora_pausado;
}

void WorkerThread::esperar_mientras_pausa() const {
    while (pausa.load() && !detener.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

void WorkerThread::emitir_mensaje(const std::string& linea) {
    emit mensaje(QString::fromStdString(linea));
}

void WorkerThread::emitir_fallo(const std::string& linea) {
    ++fallos_;
    emitir_mensaje(linea);
}

void WorkerThread::emitir_omitido(const std::string& linea) {
    ++omitidos_;
    emitir_mensaje(linea);
}

void WorkerThread::emitir_estado(const std::string& texto) {
    emit estado_general(QString::fromStdString(texto));
}

bool WorkerThread::atender_rechazo(const FalloProveedor& fallo, ProveedorNube& prov) {
    if (!fallo.es_autenticacion()) {
        return false;
    }
    if (!rechazo_autenticacion_.exchange(true)) {
        ++fallos_;
        emitir_mensaje("[Error] " + prov.nombre_visual() + ": " + fallo.detalle +
                       ". Vuelve a conectar la cuenta (ventana de cuentas o --connect " +
                       prov.id_proveedor() + ") y sincroniza de nuevo.");
    }
    detener = true;
    interrupcion_->detener();
    return true;
}

void WorkerThread::terminar_por_rechazo() {
    if (gestor_cache) {
        gestor_cache->guardar_si_hay_cambios();
    }
    emitir_estado("Sincronización detenida: la cuenta necesita conectarse de nuevo.");
    emit completado(false);
}

std::shared_ptr<ProveedorNube> WorkerThread::proveedor(const std::string& id) const {
    return gestor_proveedores_->obtener_proveedor(id);
}

void WorkerThread::run() {
    http::establecer_interrupcion_hilo(interrupcion_);
    // The run's task lists are not needed once it has ended, but the object lives on until
    // the next run: a first run of 100,000 files would keep tens of megabytes for nothing.
    struct Soltar {
        WorkerThread& w;
        ~Soltar() {
            w.prelistado_.reset(); // joins the listing threads of a scan that ended by an error
            w.tareas_pendientes.vaciar();
            std::vector<EntradaEliminacion>().swap(w.tareas_eliminar);
            std::unordered_map<std::string, double>().swap(w.ctimes_tareas_);
            std::unordered_map<std::string, std::vector<EntradaLocal>>().swap(w.listados_escaneo_);
        }
    } soltar{*this};
    try {
        if (carpetas.empty()) {
            emitir_mensaje("[Configuración] No hay carpetas configuradas para sincronizar.");
            emit completado(false);
            return;
        }
        bool hay_google = std::any_of(carpetas.begin(), carpetas.end(), [](const auto& c) {
            return c.proveedor.empty() || c.proveedor == PROVEEDOR_POR_DEFECTO;
        });
        std::unique_ptr<ClienteDriveMotor> cliente;
        if (hay_google) {
            emitir_estado("Conectando con Google Drive...");
            if (servicio_drive && servicio_drive->autenticar()) {
                cliente = servicio_drive->construir_cliente();
            }
            if (!cliente) {
                emitir_mensaje("[Auth] No fue posible autenticar con Google Drive. Revisa tu "
                               "conexión o sesión.");
                emit completado(false);
                return;
            }
        }
        es_quirurgica_ = archivos_especificos && !archivos_especificos->empty();
        if (es_quirurgica_) {
            procesar_archivos_quirurgicos(cliente.get());
        } else {
            procesar_escaneo_completo(cliente.get());
        }
        if (rechazo_autenticacion_) {
            terminar_por_rechazo();
            return;
        }
        fase_transferencias();
    } catch (const std::exception& e) {
        emitir_estado("Sincronización interrumpida por error.");
        emitir_fallo(std::string("[Error Crítico] Fallo en motor de sincronización: ") + e.what());
        emit completado(false);
    }
}

void WorkerThread::actualizar_progreso(std::int64_t tamano) {
    int procesados = ++archivos_procesados_global;
    total_bytes += tamano;
    _bytes_transferidos_recientes += tamano;

    double ahora = ahora_s();
    double transcurrido = ahora - _tiempo_ultima_medicion;
    if (transcurrido >= VENTANA_MEDICION_S) {
        double velocidad = static_cast<double>(_bytes_transferidos_recientes) / transcurrido;
        std::int64_t restantes = std::max<std::int64_t>(
            0, static_cast<std::int64_t>(total_archivos.load() - procesados) *
                   TAMANO_SUPUESTO_ELEMENTO);
        double segundos = velocidad > 0 ? static_cast<double>(restantes) / velocidad : 0.0;
        emit velocidad_transferencia(velocidad, segundos);
        _bytes_transferidos_recientes = 0;
        _tiempo_ultima_medicion = ahora;
    }

    int total = total_archivos.load();
    emit estadisticas(procesados, total, static_cast<qint64>(total_bytes.load()));
    if (total > 0) {
        long long porcentaje = static_cast<long long>(procesados) * 100 / total;
        emit progreso(static_cast<int>(std::clamp<long long>(porcentaje, 0, 100)));
    }
}

void WorkerThread::encolar_subida(TareaSubida tarea, std::optional<double> ctime) {
    tareas_pendientes.agregar(tarea, ctime);
}

} // namespace tarvelin
