// What a run decided to do, as a value: the planner (the full scan or the targeted run) returns
// it and the executor carries it out. Nothing in it refers back to the run that made it, so a
// plan can be made and checked without threads, and an executor given one made by hand.
#pragma once

#include "core/motor/cola_subidas.h"
#include "core/motor/parametros_ejecucion.h"
#include "core/registros.h"

#include <string>
#include <vector>

namespace tarvelin {

// A remote item to delete: its id, its name and the provider that holds it.
struct EntradaEliminacion {
    std::string id_remoto;
    std::string nombre;
    std::string proveedor = PROVEEDOR_POR_DEFECTO;
    // Queued by mirror mode (an item without local counterpart), as opposed to a duplicate.
    bool espejo = false;
    // The remote root of the folder record it was listed under: the deletion must lie strictly
    // inside it ("" for an entry made without one: the top of the account).
    std::string raiz;

    bool operator==(const EntradaEliminacion&) const = default;
};

// How much mirror mode may delete in one run before it deletes nothing and asks. A folder
// record whose mirror deletions exceed `proporcion_maxima` of the remote items listed under it,
// or `maximo` items, holds back every mirror deletion of the run unless `confirmada`. A folder's
// deletion counts with everything below it, on both sides of the ratio.
struct GuardiaEliminacion {
    double proporcion_maxima = 0.5;
    int maximo = 1000;
    bool confirmada = false;
};

// A local folder paired with its remote folder during planning (also written to the folder
// map as it is found). `creada`: the remote listing did not hold it, so the run made it (a
// find-or-make call may have found one made meanwhile).
struct CarpetaResuelta {
    std::string ruta_local;
    std::string id_remoto;
    bool creada = false;

    bool operator==(const CarpetaResuelta&) const = default;
};

struct PlanEjecucion {
    PlanEjecucion() = default;
    // Moved, never copied: the upload queue of a first run is the run's largest block.
    PlanEjecucion(PlanEjecucion&&) = default;
    PlanEjecucion& operator=(PlanEjecucion&&) = default;
    PlanEjecucion(const PlanEjecucion&) = delete;
    PlanEjecucion& operator=(const PlanEjecucion&) = delete;

    // Uploads in the order decided; the compact queue, so a first run of many files stays small.
    ColaSubidas tareas_pendientes;
    // Deletions in the order decided (mirror mode and duplicate clean-up); sent before uploads.
    std::vector<EntradaEliminacion> tareas_eliminar;
    // Remote folders resolved or made, in the order met.
    std::vector<CarpetaResuelta> carpetas;
    // Why mirror deletions were held back by the guard (one line per folder record); empty when
    // they were not. Held-back deletions are not in `tareas_eliminar`.
    std::string motivo_retencion;
    // What planning itself settled: items left out by design or that failed before any
    // transfer (unreadable folders, folders that could not be made, the guard's warnings).
    ResumenEjecucion contados;
    // A targeted run (its last status line differs).
    bool quirurgica = false;

    bool vacio() const { return tareas_pendientes.empty() && tareas_eliminar.empty(); }
};

} // namespace tarvelin
