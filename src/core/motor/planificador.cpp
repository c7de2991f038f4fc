/*
 * Frames one planning pass: the targeted run or the full scan decides, encolar_subida and
 * anotar_carpeta add to plan_, and planificar frees the walk's data and moves the plan out. These
 * members are reused from call to call, so two calls must not overlap.
 */
#include "core/motor/planificador.h"

#include "core/gestor_cache.h"
#include "services/proveedores/gestor_proveedores.h"

namespace tarvelin {

// carpetas, exclusiones and control are held by reference and must outlive the planner; entorno is
// a copy, so the default registry below does not reach the caller's.
PlanificadorEjecucion::PlanificadorEjecucion(const std::vector<CarpetaSincronizada>& carpetas,
                                             const FiltroExclusiones& exclusiones,
                                             const OpcionesPlan& opciones,
                                             const EntornoEjecucion& entorno,
                                             ControlEjecucion& control)
    : carpetas_(carpetas), exclusiones_(exclusiones), opciones_(opciones), entorno_(entorno),
      gestor_cache_(entorno.gestor_cache), control_(control) {
    if (!entorno_.gestor_proveedores) {
        entorno_.gestor_proveedores = &GestorProveedores::obtener_instancia();
    }
}

// Joins the listing threads of a scan that ended by an error.
PlanificadorEjecucion::~PlanificadorEjecucion() = default;

PlanEjecucion PlanificadorEjecucion::planificar(
    ClienteDriveMotor* cliente,
    const std::optional<std::vector<std::string>>& archivos_especificos) {
    plan_ = PlanEjecucion{};
    // The counters may already hold earlier items, so the plan gets only the growth: 2 failures
    // before and 5 after give contados.fallidos 3.
    const ResumenEjecucion antes = control_.resumen();
    plan_.quirurgica = archivos_especificos && !archivos_especificos->empty();
    if (plan_.quirurgica) {
        procesar_archivos_quirurgicos(*archivos_especificos, cliente);
    } else {
        procesar_escaneo_completo(cliente);
    }
    // What the walk kept is not needed by the transfers.
    prelistado_.reset();
    // Swapping with an empty temporary releases the memory, which clear() need not do. recorrido_
    // goes only after prelistado_, whose threads read it until joined.
    std::unordered_map<std::string, ListadoGuardado>().swap(listados_escaneo_);
    std::vector<CarpetaRecorrida>().swap(recorrido_);
    raices_sin_archivos_.clear();
    const ResumenEjecucion despues = control_.resumen();
    plan_.contados.fallidos = despues.fallidos - antes.fallidos;
    plan_.contados.omitidos = despues.omitidos - antes.omitidos;
    // A plain return would try to copy the member, which PlanEjecucion forbids.
    return std::move(plan_);
}

bool PlanificadorEjecucion::es_excluido(const std::string& nombre, const std::string& ruta) const {
    return exclusiones_.es_excluido(nombre, ruta);
}

void PlanificadorEjecucion::anotar_carpeta(const std::string& ruta_local,
                                           const std::string& id_remoto, bool creada) {
    if (gestor_cache_) {
        gestor_cache_->actualizar_carpeta(ruta_local, id_remoto);
    }
    plan_.carpetas.push_back({ruta_local, id_remoto, creada});
}

void PlanificadorEjecucion::encolar_subida(const TareaSubida& tarea, std::optional<double> ctime) {
    plan_.tareas_pendientes.agregar(tarea, ctime);
}

std::shared_ptr<ProveedorNube> PlanificadorEjecucion::proveedor(const std::string& id) const {
    return entorno_.gestor_proveedores->obtener_proveedor(id);
}

} // namespace tarvelin
