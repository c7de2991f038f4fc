// One synchronisation run on its own thread: a planner decides what to send and delete (a full
// scan of every configured folder or a targeted run over a list of changed paths), then an
// executor carries the plan out on a pool of 1 to 10 threads. The run reports through its eight
// signals (queued to the GUI thread) and ends by emitting `completado` exactly once.
#pragma once

#include "core/gestor_cache.h"
#include "core/motor/control_ejecucion.h"
#include "core/motor/drive_motor.h"
#include "core/motor/ejecutor_plan.h"
#include "core/motor/exclusiones.h"
#include "core/motor/parametros_ejecucion.h"
#include "core/motor/plan_ejecucion.h"
#include "core/motor/planificador.h"
#include "core/registros.h"

#include <QString>
#include <QThread>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvelin {

class GestorProveedores;
namespace http {
class LimitadorVelocidad;
} // namespace http

class WorkerThread : public QThread, private AvisosEjecucion {
    Q_OBJECT

public:
    static constexpr std::int64_t UMBRAL_HASH_LOCAL = EjecutorPlan::UMBRAL_HASH_LOCAL;
    static constexpr double VENTANA_MEDICION_S = ControlEjecucion::VENTANA_MEDICION_S;

    WorkerThread(const ParametrosEjecucion& parametros, GestorCache* gestor_cache,
                 std::shared_ptr<ServicioDriveMotor> servicio_drive,
                 GestorProveedores* gestor_proveedores = nullptr, QObject* padre = nullptr);
    WorkerThread(std::vector<CarpetaSincronizada> carpetas, const std::string& exclusiones_str,
                 bool modo_espejo, int max_hilos = HILOS_EJECUCION_POR_DEFECTO,
                 std::optional<std::vector<std::string>> archivos_especificos = std::nullopt,
                 GestorCache* gestor_cache = nullptr,
                 std::shared_ptr<ServicioDriveMotor> servicio_drive = nullptr,
                 std::int64_t limite_subida_bytes_s = 0,
                 GestorProveedores* gestor_proveedores = nullptr, QObject* padre = nullptr);
    ~WorkerThread() override;

    bool es_excluido(const std::string& nombre, const std::string& ruta) const;

    void detener_sincronizacion();
    bool pausar_reanudar();
    // After `completado`: whether every item went through (no failure line, no stop), so the
    // owner can tell a complete run from one that only ended.
    bool termino_completa() const { return !control_.detenido() && control_.fallos() == 0; }
    // What became of the run's items; final once `completado` was emitted.
    ResumenEjecucion resumen() const { return control_.resumen(); }

    // Counters, readable from any thread.
    int archivos_procesados() const { return control_.procesados(); }
    int archivos_totales() const { return control_.totales(); }

    // Set before `start`.
    void establecer_guardia_eliminacion(const GuardiaEliminacion& guardia) { guardia_ = guardia; }
    // Every how many runs a folder whose cloud offers a change feed is listed in full; the runs
    // between ask the feed and list only the folders it reports as changed. 1 or less: always
    // list in full (the feed is not used). Set before `start`.
    static constexpr int LISTADO_COMPLETO_CADA = LISTADO_COMPLETO_POR_DEFECTO;
    void establecer_listado_completo_cada(int cada) { listado_completo_cada_ = cada; }
    // After the run: the folder records whose remote side was read through the feed.
    int carpetas_por_cambios() const { return carpetas_por_cambios_; }

    // After the run: why mirror deletions were held back by the guard (empty when they were
    // not). Read once the thread has finished.
    const std::string& motivo_eliminaciones_retenidas() const { return motivo_retencion_; }

signals:
    void progreso(int porcentaje);
    void mensaje(const QString& linea);
    void completado(bool exito);
    void estado_general(const QString& texto);
    void estadisticas(int procesados, int totales, qint64 bytes);
    void archivo_actual(const QString& linea);
    void notificacion(const QString& texto, bool es_error);
    void velocidad_transferencia(double bytes_por_segundo, double segundos_restantes);

protected:
    void run() override;

private:
    // The run: plan, then carry the plan out.
    void ejecutar_ejecucion();
    // Ends a run stopped by a refusal: keeps what was done in the cache and reports failure.
    void terminar_por_rechazo();

    // AvisosEjecucion: each report becomes its signal.
    void aviso_mensaje(const std::string& linea) override;
    void aviso_estado(const std::string& texto) override;
    void aviso_estadisticas(int procesados, int totales, std::int64_t bytes) override;
    void aviso_progreso(int porcentaje) override;
    void aviso_archivo(const std::string& linea) override;
    void aviso_notificacion(const std::string& texto, bool es_error) override;
    void aviso_velocidad(double bytes_por_segundo, double segundos_restantes) override;

public:
    // Run parameters.
    std::vector<CarpetaSincronizada> carpetas;
    FiltroExclusiones exclusiones;
    bool modo_espejo;
    int max_hilos;
    std::optional<std::vector<std::string>> archivos_especificos;
    GestorCache* gestor_cache;
    std::shared_ptr<ServicioDriveMotor> servicio_drive;

private:
    // Stop, pause, counters and the run's summary; shared with the planner and the executor.
    ControlEjecucion control_{*this};
    GuardiaEliminacion guardia_;
    int listado_completo_cada_ = LISTADO_COMPLETO_CADA;
    int hilos_listado_ = 1;
    // Copied from the plan and the planner when planning ends.
    std::string motivo_retencion_;
    int carpetas_por_cambios_ = 0;
    GestorProveedores* gestor_proveedores_;
    std::shared_ptr<http::LimitadorVelocidad> limitador_;
};

} // namespace tarvelin
