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
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tarvelin {

class ProveedorNube;
namespace http {
class LimitadorVelocidad;
} // namespace http

class EjecutorPlan {
public:
    static constexpr std::int64_t UMBRAL_HASH_LOCAL = 10485760;
    // How often one run sends a file again whose upload it could not verify.
    static constexpr int MAXIMO_REENVIOS = 3;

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

    // One transfer, on pool thread `indice_hilo`. An upload is checked once it is done: the
    // file must still be as the task saw it (size, modification time, change time
    // `ctime_decidido`, else the one seen when it starts), the bytes sent must be the whole
    // file, and a hash the cloud reports must be the hash of those bytes. Otherwise the result
    // asks for the file to be sent again (`repetir`).
    ResultadoOperacion worker_subida(const TareaSubida& tarea, int indice_hilo,
                                     std::optional<double> ctime_decidido = std::nullopt);
    ResultadoOperacion worker_eliminar(const EntradaEliminacion& entrada, int indice_hilo);

private:
    struct IntentoSubida {
        std::string id;
        std::optional<std::string> hash; // what the cache records, when the cloud gave one
        std::string hash_nube;           // what the cloud says it stored, to check against
        std::string revision;            // the revision the upload left (a WebDAV ETag)
        std::optional<ResultadoOperacion> fallo;
    };
    // The upload itself, through the provider or the thread's Drive client.
    IntentoSubida subir(const TareaSubida& tarea, int indice_hilo);
    void repetir_subida(const ResultadoOperacion& resultado, TareaSubida tarea);
    // Deletions and uploads on the pool; the results as they come.
    void fase_transferencias(PlanEjecucion& plan);
    void atender_resultado(const ResultadoOperacion& resultado);
    ClienteDriveMotor* _obtener_cliente_hilo(int indice_hilo);
    std::shared_ptr<ProveedorNube> proveedor(const std::string& id) const;
    // Why a deletion, or the replacement of the item `id`, may not be sent: it does not lie
    // strictly inside the destination it was listed under, or it is a folder the run pairs with
    // a local one. None when it may.
    std::optional<std::string> rechazo_eliminacion(const EntradaEliminacion& entrada) const;
    std::optional<std::string> rechazo_reemplazo(const std::string& id) const;
    // Puts the finished uploads' cache entries on disk (the cache's journal) while the run goes
    // on.
    void guardar_cache_en_curso();

    int max_hilos_;
    EntornoEjecucion entorno_;
    std::shared_ptr<http::LimitadorVelocidad> limitador_;
    ControlEjecucion& control_;
    // The change time each upload on the pool was decided with, stored with its cache entry.
    std::unordered_map<std::string, double> ctimes_tareas_;
    // The remote folders of the plan (roots included), read-only while the pool runs.
    std::unordered_set<std::string> carpetas_resueltas_;
    // The uploads handed to the pool, by local path, and the files to send again (run thread).
    std::unordered_map<std::string, TareaSubida> tareas_en_vuelo_;
    std::deque<TareaSubida> reenvios_;
    std::unordered_map<std::string, int> reenvios_hechos_;
    // One Drive client per pool thread, touched only by its own thread.
    std::vector<std::unique_ptr<ClienteDriveMotor>> clientes_hilo_;
};

} // namespace tarvelin
