// The transfer phase: deletions then uploads on the pool, results in order of completion.
#include "core/motor/ejecutor_plan.h"

#include "core/gestor_cache.h"
#include "core/motor/piscina_transferencias.h"
#include "core/motor/rutas_locales.h"

#include "services/http/cliente_http.h"
#include "services/http/interrupcion_hilo.h"
#include "services/http/limitador_hilo.h"
#include "services/proveedores/fallo_proveedor.h"
#include "services/proveedores/gestor_proveedores.h"
#include "services/proveedores/proveedor_nube.h"
#include "utils/archivos.h"
#include "utils/reloj.h"

#include <algorithm>
#include <chrono>

namespace tarvelin {

namespace {
// Transfers handed to the pool and not yet reported back, per pool thread: enough that no thread
// waits for the next task, few enough that the tasks built from the queue stay a handful.
constexpr std::size_t ADELANTO_POR_HILO = 4;

ResultadoOperacion subida_fallida(const TareaSubida& tarea, std::string mensaje) {
    ResultadoOperacion r;
    r.exito = false;
    r.tipo = TipoOperacion::subida;
    r.mensaje = std::move(mensaje);
    r.ruta_local = tarea.ruta_local;
    r.desenlace = DesenlaceOperacion::fallido;
    return r;
}

ResultadoOperacion subida_exitosa(const TareaSubida& tarea, std::string id,
                                  std::optional<std::string> md5) {
    ResultadoOperacion r;
    r.exito = true;
    r.tipo = TipoOperacion::subida;
    r.ruta_local = tarea.ruta_local;
    r.tamano_bytes = tarea.tamano_bytes;
    r.fecha_modificacion = tarea.fecha_modificacion;
    r.ruta_visual = tarea.ruta_visual;
    r.id_archivo = std::move(id);
    r.hash_md5 = std::move(md5);
    r.desenlace = DesenlaceOperacion::subido;
    return r;
}

std::optional<std::string> hash_de(const Json& respuesta) {
    for (const char* clave : {"md5Checksum", "hash"}) {
        auto valor = json_util::texto_opcional(respuesta, clave);
        if (valor && !valor->empty()) {
            return valor;
        }
    }
    return std::nullopt;
}
} // namespace

EjecutorPlan::EjecutorPlan(int max_hilos, const EntornoEjecucion& entorno,
                           std::shared_ptr<http::LimitadorVelocidad> limitador,
                           ControlEjecucion& control)
    : max_hilos_(std::clamp(max_hilos, 1, 10)), entorno_(entorno), limitador_(std::move(limitador)),
      control_(control) {
    if (!entorno_.gestor_proveedores) {
        entorno_.gestor_proveedores = &GestorProveedores::obtener_instancia();
    }
}

EjecutorPlan::~EjecutorPlan() = default;

std::shared_ptr<ProveedorNube> EjecutorPlan::proveedor(const std::string& id) const {
    return entorno_.gestor_proveedores->obtener_proveedor(id);
}

ClienteDriveMotor* EjecutorPlan::_obtener_cliente_hilo(int indice_hilo) {
    auto& cliente = clientes_hilo_.at(static_cast<std::size_t>(indice_hilo));
    if (!cliente && entorno_.servicio_drive) {
        cliente = entorno_.servicio_drive->construir_cliente();
    }
    return cliente.get();
}

ResultadoOperacion EjecutorPlan::worker_eliminar(const EntradaEliminacion& entrada,
                                                 int indice_hilo) {
    http::establecer_interrupcion_hilo(control_.interrupcion());
    ResultadoOperacion r;
    r.tipo = TipoOperacion::eliminacion;
    r.nombre = entrada.nombre;
    if (control_.detenido()) {
        r.error = "Cancelado por usuario";
        return r;
    }
    try {
        if (entrada.proveedor == PROVEEDOR_POR_DEFECTO) {
            auto* cliente = _obtener_cliente_hilo(indice_hilo);
            r.exito = cliente != nullptr && cliente->mover_a_papelera(entrada.id_remoto);
        } else {
            auto prov = proveedor(entrada.proveedor);
            r.exito = prov->eliminar_elemento(entrada.id_remoto);
            if (!r.exito && control_.atender_rechazo(fallo_proveedor_hilo(), *prov)) {
                r.error = "Cancelado";
            }
        }
    } catch (const std::exception& e) {
        r.exito = false;
        r.error = e.what();
    }
    r.desenlace = r.exito ? DesenlaceOperacion::eliminado : DesenlaceOperacion::fallido;
    return r;
}

ResultadoOperacion EjecutorPlan::worker_subida(const TareaSubida& tarea, int indice_hilo) {
    if (control_.detenido()) {
        return subida_fallida(tarea, "Cancelado");
    }
    // A local fault (unreadable, vanished, not a regular file) fails at once: retrying it as
    // if the network had failed only costs the back-off waits.
    if (auto motivo = motivo_archivo_no_legible(
            std::u8string(tarea.ruta_local.begin(), tarea.ruta_local.end()))) {
        return subida_fallida(tarea, "[Fallo] No se puede leer '" + tarea.nombre_archivo +
                                         "': " + *motivo);
    }
    // Every upload of this run draws from one shared budget when a limit is set.
    http::establecer_limitador_hilo(limitador_);
    http::establecer_interrupcion_hilo(control_.interrupcion());
    const bool local_si_falta = tarea.tamano_bytes < UMBRAL_HASH_LOCAL;

    if (tarea.proveedor != PROVEEDOR_POR_DEFECTO) {
        auto prov = proveedor(tarea.proveedor);
        try {
            Json respuesta =
                prov->subir_archivo(std::u8string(tarea.ruta_local.begin(), tarea.ruta_local.end()),
                                    tarea.nombre_archivo, tarea.id_directorio_padre,
                                    tarea.id_remoto, tarea.tamano_bytes);
            auto id = json_util::texto(respuesta, "id");
            if (id.empty() && control_.atender_rechazo(fallo_proveedor_hilo(), *prov)) {
                return subida_fallida(tarea, {});
            }
            if (id.empty()) {
                return subida_fallida(tarea, "[Fallo] No fue posible subir '" +
                                                 tarea.nombre_archivo + "' a " +
                                                 prov->nombre_visual());
            }
            auto hash = hash_de(respuesta);
            if (!hash && local_si_falta) {
                hash = calcular_md5_local(tarea.ruta_local);
            }
            return subida_exitosa(tarea, id, hash);
        } catch (const std::exception& e) {
            return subida_fallida(tarea,
                                  "[Fallo] Error al subir a " + tarea.proveedor + ": " + e.what());
        }
    }

    try {
        auto* cliente = _obtener_cliente_hilo(indice_hilo);
        if (cliente == nullptr) {
            throw std::runtime_error("No autenticado");
        }
        auto id_remoto = tarea.id_remoto;
        if (tarea.verificar_en_nube && !id_remoto) {
            try {
                id_remoto =
                    cliente->buscar_archivo(tarea.nombre_archivo, tarea.id_directorio_padre);
            } catch (const std::exception&) {
                // The lookup only avoids a duplicate; without it the file is created.
            }
        }
        Json respuesta =
            cliente->subir_archivo(tarea.ruta_local, tarea.nombre_archivo,
                                   tarea.id_directorio_padre, id_remoto, tarea.tamano_bytes);
        auto hash = json_util::texto_opcional(respuesta, "md5Checksum");
        if ((!hash || hash->empty()) && local_si_falta) {
            hash = calcular_md5_local(tarea.ruta_local);
        }
        return subida_exitosa(tarea, json_util::texto(respuesta, "id"), hash);
    } catch (const std::exception& e) {
        return subida_fallida(tarea,
                              "[Fallo] Error al subir " + tarea.nombre_archivo + ": " + e.what());
    }
}

bool EjecutorPlan::ejecutar(PlanEjecucion& plan) {
    const auto subidas = plan.tareas_pendientes.size();
    const auto eliminaciones = plan.tareas_eliminar.size();
    const bool hubo_transferencias = subidas + eliminaciones > 0 && !control_.detenido();

    if (hubo_transferencias) {
        control_.sumar_totales(static_cast<int>(eliminaciones));
        control_.emitir_estado("Sincronizando: " + std::to_string(subidas) + " subidas y " +
                               std::to_string(eliminaciones) + " limpiezas (Hilos: x" +
                               std::to_string(max_hilos_) + ")");
        control_.iniciar_medicion();
        fase_transferencias(plan);
        if (control_.rechazada()) {
            return false;
        }
        control_.avisos().aviso_notificacion(
            "Sincronización finalizada: " + std::to_string(subidas + eliminaciones) +
                " elementos procesados.",
            false);
    } else {
        control_.completar_procesados();
        if (control_.totales() > 0) {
            control_.avisos().aviso_progreso(100);
        }
    }

    if (entorno_.gestor_cache && !entorno_.gestor_cache->guardar_si_hay_cambios()) {
        // An unchanged cache is not rewritten: the file on disk already says the same. A failed
        // save costs the next run a full comparison: said, and the run is not complete.
        control_.emitir_fallo("[Error] No se pudo guardar la caché de sincronización (¿disco "
                              "lleno o sin permiso?).");
    }
    if (control_.detenido()) {
        control_.emitir_estado("Sincronización interrumpida");
    } else if (control_.fallos() > 0) {
        // Something failed or was left out: the run must not announce a complete copy.
        control_.emitir_estado("Sincronización interrumpida por error.");
    } else {
        control_.emitir_estado(plan.quirurgica
                                   ? "Actualización quirúrgica finalizada instantáneamente."
                                   : "¡Estructura 100% sincronizada y al día!");
    }
    return true;
}

void EjecutorPlan::fase_transferencias(PlanEjecucion& plan) {
    const std::size_t eliminaciones = plan.tareas_eliminar.size();
    const std::size_t total = eliminaciones + plan.tareas_pendientes.size();
    clientes_hilo_.clear();
    clientes_hilo_.resize(static_cast<std::size_t>(max_hilos_));
    {
        PiscinaTransferencias piscina(max_hilos_);
        // Tasks go to the pool a few at a time, deletions first, in the order decided: each is
        // built from the compact queue only when a thread is about to need it.
        const std::size_t adelanto = ADELANTO_POR_HILO * static_cast<std::size_t>(max_hilos_);
        std::size_t enviadas = 0;
        std::size_t recibidas = 0;
        auto enviar_siguientes = [&] {
            for (; enviadas < total && enviadas - recibidas < adelanto; ++enviadas) {
                if (enviadas < eliminaciones) {
                    const EntradaEliminacion* entrada = &plan.tareas_eliminar[enviadas];
                    piscina.enviar([this, entrada](int i) { return worker_eliminar(*entrada, i); });
                    continue;
                }
                const std::size_t indice = enviadas - eliminaciones;
                TareaSubida tarea = plan.tareas_pendientes.tarea(indice);
                if (auto ctime = plan.tareas_pendientes.ctime(indice)) {
                    ctimes_tareas_[tarea.ruta_local] = *ctime;
                }
                piscina.enviar(
                    [this, tarea = std::move(tarea)](int i) { return worker_subida(tarea, i); });
            }
        };
        enviar_siguientes();

        while ((piscina.quedan_resultados() || enviadas < total) && !control_.detenido()) {
            auto resultado = piscina.siguiente_resultado(std::chrono::milliseconds(100));
            if (!resultado) {
                guardar_cache_en_curso();
                continue;
            }
            ++recibidas;
            enviar_siguientes();
            control_.esperar_mientras_pausa();
            if (control_.detenido()) {
                break;
            }
            atender_resultado(*resultado);
            guardar_cache_en_curso();
        }
        piscina.cerrar();
    }
    clientes_hilo_.clear();
    // Given back before the cache is saved: the save's text is the run's last large block.
    plan.tareas_pendientes.vaciar();
    std::vector<EntradaEliminacion>().swap(plan.tareas_eliminar);
    std::unordered_map<std::string, double>().swap(ctimes_tareas_);
}

void EjecutorPlan::atender_resultado(const ResultadoOperacion& resultado) {
    if (resultado.tipo == TipoOperacion::eliminacion) {
        control_.actualizar_progreso(0);
        if (resultado.desenlace == DesenlaceOperacion::eliminado) {
            control_.contar(resultado.desenlace);
            control_.avisos().aviso_archivo("[Limpieza] Eliminado en la nube: " + resultado.nombre);
        } else {
            control_.emitir_fallo("[Fallo] No fue posible limpiar '" + resultado.nombre +
                                  "': " + resultado.error.value_or("Error desconocido"));
        }
        return;
    }
    if (resultado.desenlace != DesenlaceOperacion::subido) {
        control_.emitir_fallo(resultado.mensaje.empty() ? "Error desconocido" : resultado.mensaje);
        return;
    }
    if (auto* cache = entorno_.gestor_cache) {
        std::optional<double> ctime;
        if (auto it = ctimes_tareas_.find(resultado.ruta_local); it != ctimes_tareas_.end()) {
            ctime = it->second;
            ctimes_tareas_.erase(it);
        }
        cache->actualizar_archivo(resultado.ruta_local,
                                  EntradaCache{resultado.fecha_modificacion, resultado.tamano_bytes,
                                               resultado.id_archivo, resultado.hash_md5, ctime});
    }
    control_.contar(resultado.desenlace);
    control_.actualizar_progreso(resultado.tamano_bytes);
    control_.avisos().aviso_archivo(resultado.ruta_visual);
}

// Finished uploads reach the disk while the run goes on, so a run killed after an hour does not
// send that hour again: each cache entry written goes to the cache's journal, a small batch at a
// time, and this writes a batch that waited long enough (the loop comes here at least every
// 100 ms). The cache files themselves are rewritten only at the end, or when the journal has
// grown as large as the file cache.
void EjecutorPlan::guardar_cache_en_curso() {
    if (entorno_.gestor_cache) {
        entorno_.gestor_cache->atender_diario();
    }
}

} // namespace tarvelin
