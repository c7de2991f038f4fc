// The second half of a run: carries out a plan (plan_ejecucion.h) on a pool of 1 to 10 transfer
// threads, deletions first, then uploads, and handles the results in order of completion on the
// calling thread (cache entries, counts, console lines). It then saves the cache and says how the
// run ended.
#pragma once

#include "core/motor/control_ejecucion.h"
#include "core/motor/drive_motor.h"
#include "core/motor/parametros_ejecucion.h"
#include "core/motor/plan_ejecucion.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace tarvelin {

class ProveedorNube;
namespace http {
class LimitadorVelocidad;
} // namespace http

class EjecutorPlan {
public:
    static constexpr std::int64_t UMBRAL_HASH_LOCAL = 10485760;
    // `limitador`: the upload budget every transfer of the run draws from; none: no limit.
    EjecutorPlan(int max_hilos, const EntornoEjecucion& entorno,
                 std::shared_ptr<http::LimitadorVelocidad> limitador, ControlEjecucion& control);
    ~EjecutorPlan();
    EjecutorPlan(const EjecutorPlan&) = delete;
    EjecutorPlan& operator=(const EjecutorPlan&) = delete;

    // Carries out `plan`, emptying it as it goes (its memory is given back before the cache is
    // saved). False when an account refused the run: the caller ends it as refused; true when
    // the run reached its end (also after a stop).
    bool ejecutar(PlanEjecucion& plan);

    // One transfer, on pool thread `indice_hilo`.
    ResultadoOperacion worker_subida(const TareaSubida& tarea, int indice_hilo);
    ResultadoOperacion worker_eliminar(const EntradaEliminacion& entrada, int indice_hilo);

private:
    // Deletions and uploads on the pool; the results as they come.
    void fase_transferencias(PlanEjecucion& plan);
    void atender_resultado(const ResultadoOperacion& resultado);
    ClienteDriveMotor* _obtener_cliente_hilo(int indice_hilo);
    std::shared_ptr<ProveedorNube> proveedor(const std::string& id) const;
    // Puts the finished uploads' cache entries on disk (the cache's journal) while the run goes
    // on.
    void guardar_cache_en_curso();

    int max_hilos_;
    EntornoEjecucion entorno_;
    std::shared_ptr<http::LimitadorVelocidad> limitador_;
    ControlEjecucion& control_;
    // The change time each upload on the pool was decided with, stored with its cache entry.
    std::unordered_map<std::string, double> ctimes_tareas_;
    // One Drive client per pool thread, touched only by its own thread.
    std::vector<std::unique_ptr<ClienteDriveMotor>> clientes_hilo_;
};

} // namespace tarvelin
