// The transfer phase: deletions then uploads on the pool, results in order of completion.
#include "core/motor/ejecutor_plan.h"

#include "core/gestor_cache.h"
#include "core/motor/huella_subida.h"
#include "core/motor/piscina_transferencias.h"
#include "core/motor/rutas_locales.h"
#include "plataforma/sistema.h"
#include "utils/rutas_utf8.h"

#include "services/http/cliente_http.h"
#include "services/http/interrupcion_hilo.h"
#include "services/http/limitador_hilo.h"
#include "services/http/observador_envio.h"
#include "services/proveedores/fallo_proveedor.h"
#include "services/proveedores/gestor_proveedores.h"
#include "services/proveedores/guardia_destino.h"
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

// Builds the result of an upload that did not happen; the message is what `atender_resultado`
// later prints, with a general text in its place when it is empty.
ResultadoOperacion subida_fallida(const TareaSubida& tarea, std::string mensaje) {
    ResultadoOperacion r;
    r.exito = false;
    r.tipo = TipoOperacion::subida;
    r.mensaje = std::move(mensaje);
    r.ruta_local = tarea.ruta_local;
    r.desenlace = DesenlaceOperacion::fallido;
    return r;
}

// Copies out of the task all that the cache entry and the progress line need, because the task
// itself belongs to the pool and is not at hand when the result is handled.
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

constexpr const char* MOTIVO_CAMBIO = "cambió mientras se subía";

bool iguales_sin_mayusculas(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The upload's pieces are shown to `huella` for as long as it runs on this thread.
class ObservadorEnHilo {
public:
    explicit ObservadorEnHilo(std::shared_ptr<http::ObservadorEnvio> observador) {
        http::establecer_observador_envio_hilo(std::move(observador));
    }
    ~ObservadorEnHilo() { http::establecer_observador_envio_hilo(nullptr); }
    ObservadorEnHilo(const ObservadorEnHilo&) = delete;
    ObservadorEnHilo& operator=(const ObservadorEnHilo&) = delete;
};

// The hash the cloud reports for what it stored, in its own form, against the same kind of hash
// of the bytes sent. True when they differ; a hash of a form not computed here proves nothing.
bool nube_guardo_otra_cosa(const std::string& proveedor, const std::string& hash_nube,
                           const HuellaSubida::Resumen& enviado) {
    if (hash_nube.empty()) {
        return false;
    }
    switch (habilidades_o_predeterminadas(proveedor).hash) {
    case TipoHashContenido::contenido_dropbox:
        return !iguales_sin_mayusculas(hash_nube, enviado.contenido_dropbox);
    case TipoHashContenido::quick_xor:
        // quickXorHash is 20 bytes in Base64; a SHA-1 in hex is not compared.
        return hash_nube.size() == 28 && hash_nube != enviado.quick_xor;
    case TipoHashContenido::md5:
        break;
    }
    // Google Drive's md5Checksum, a WebDAV server's MD5.
    return hash_nube.size() == 32 && !iguales_sin_mayusculas(hash_nube, enviado.md5);
}

// How recent a change time is too recent to tell a rewrite within the same clock tick.
constexpr double VENTANA_CAMBIO_RECIENTE_S = 2.0;

// Whether the file is no longer as the task was decided: size, modification time or change
// time (which a tool that puts the modification time back cannot restore). Where the system
// keeps no change time, the file is read once more and its MD5 compared with that of the bytes
// sent (`md5_enviado`, when known).
bool archivo_cambio(const TareaSubida& tarea, std::optional<double> ctime_base,
                    const std::string* md5_enviado = nullptr) {
    const auto ahora = plataforma::estado_archivo(ruta_utf8(tarea.ruta_local));
    if (!ahora || ahora->tamano != tarea.tamano_bytes || ahora->mtime != tarea.fecha_modificacion) {
        return true;
    }
    if (ctime_base && ahora->ctime) {
        if (*ahora->ctime != *ctime_base) {
            return true;
        }
        // The kernel stamps change times from a coarse clock: a rewrite within the same tick
        // as the last change leaves the change time as it was. A file changed that recently is
        // read once more instead of trusted.
        if (segundos_desde_epoch() - *ctime_base >= VENTANA_CAMBIO_RECIENTE_S) {
            return false;
        }
    }
    return md5_enviado != nullptr && calcular_md5_local(tarea.ruta_local) != *md5_enviado;
}

// Why what was sent does not stand for the file as the task was decided; none when it does.
std::optional<std::string> motivo_no_verificada(const TareaSubida& tarea,
                                                std::optional<double> ctime_base,
                                                const HuellaSubida::Resumen& enviado,
                                                const std::string& hash_nube) {
    const bool completo =
        !enviado.visto || (!enviado.con_hueco && enviado.bytes == tarea.tamano_bytes);
    const bool cambio =
        !completo || archivo_cambio(tarea, ctime_base, enviado.visto ? &enviado.md5 : nullptr);
    if (cambio) {
        return std::string(MOTIVO_CAMBIO);
    }
    if (enviado.visto && nube_guardo_otra_cosa(tarea.proveedor, hash_nube, enviado)) {
        return std::string("la nube guardó otro contenido que el enviado");
    }
    return std::nullopt;
}

ResultadoOperacion subida_por_repetir(const TareaSubida& tarea, const std::string& id,
                                      std::string motivo) {
    ResultadoOperacion r = subida_fallida(tarea, std::move(motivo));
    r.repetir = true;
    r.nombre = tarea.nombre_archivo;
    if (!id.empty()) {
        r.id_archivo = id;
    }
    return r;
}
} // namespace

// The thread count is held between 1 and 10: 0 becomes 1 and 25 becomes 10. Without a provider
// manager in the environment, the shared instance is used.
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

// Builds the client of a pool thread on its first Drive task and reuses it afterwards. Each thread
// works on its own slot, and the vector is sized before the pool starts, so no lock is needed
// here. A null result is not remembered: the next task on that thread tries again.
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
    if (auto motivo = rechazo_eliminacion(entrada)) {
        r.error = std::move(motivo);
        r.desenlace = DesenlaceOperacion::fallido;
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

std::optional<std::string>
EjecutorPlan::rechazo_eliminacion(const EntradaEliminacion& entrada) const {
    const std::string& id = entrada.id_remoto;
    const bool rutas =
        entrada.proveedor != PROVEEDOR_POR_DEFECTO && proveedor(entrada.proveedor)->ids_son_rutas();
    const bool dentro = rutas ? guardia::ruta_dentro_de(entrada.raiz, id)
                              : guardia::id_opaco_valido(id) && id != entrada.raiz;
    if (!dentro) {
        return "[Seguridad] no está dentro de la carpeta de destino; no se elimina";
    }
    if (carpetas_resueltas_.count(id)) {
        return "[Seguridad] es una carpeta que se sincroniza; no se elimina";
    }
    return std::nullopt;
}

std::optional<std::string> EjecutorPlan::rechazo_reemplazo(const std::string& id) const {
    if (!guardia::id_opaco_valido(id) || carpetas_resueltas_.count(id)) {
        return "[Seguridad] El elemento remoto a reemplazar no es un archivo del destino";
    }
    return std::nullopt;
}

ResultadoOperacion EjecutorPlan::worker_subida(const TareaSubida& tarea, int indice_hilo,
                                               std::optional<double> ctime_decidido) {
    if (control_.detenido()) {
        control_.saldar_envio(tarea.tamano_bytes, 0, false);
        return subida_fallida(tarea, "Cancelado");
    }
    if (tarea.proveedor == PROVEEDOR_POR_DEFECTO && tarea.id_remoto) {
        if (auto motivo = rechazo_reemplazo(*tarea.id_remoto)) {
            control_.saldar_envio(tarea.tamano_bytes, 0, false);
            return subida_fallida(tarea, *motivo + ": " + tarea.nombre_archivo);
        }
    }
    // A local fault (unreadable, vanished, not a regular file) fails at once: retrying it as
    // if the network had failed only costs the back-off waits.
    if (auto motivo = motivo_archivo_no_legible(ruta_utf8(tarea.ruta_local))) {
        control_.saldar_envio(tarea.tamano_bytes, 0, false);
        return subida_fallida(tarea, "[Fallo] No se puede leer '" + tarea.nombre_archivo +
                                         "': " + *motivo);
    }
    // Without the change time the task was decided with, the one seen now is the reference.
    if (!ctime_decidido) {
        if (auto antes = plataforma::estado_archivo(ruta_utf8(tarea.ruta_local))) {
            ctime_decidido = antes->ctime;
        }
    }
    // Every upload of this run draws from one shared budget when a limit is set.
    http::establecer_limitador_hilo(limitador_);
    http::establecer_interrupcion_hilo(control_.interrupcion());
    auto huella = std::make_shared<HuellaSubida>(huellas_para_proveedor(tarea.proveedor),
                                                 &control_.contadores_envio());

    std::string id;
    std::optional<std::string> hash;
    std::string hash_nube;
    std::string revision;
    ResultadoOperacion fallo;
    bool fallida = false;
    {
        ObservadorEnHilo observando(huella);
        auto intento = subir(tarea, indice_hilo);
        if (!intento.fallo) {
            id = std::move(intento.id);
            hash = std::move(intento.hash);
            hash_nube = std::move(intento.hash_nube);
            revision = std::move(intento.revision);
        } else {
            fallo = std::move(*intento.fallo);
            fallida = true;
        }
    }
    const HuellaSubida::Resumen enviado = huella->terminar();
    control_.saldar_envio(tarea.tamano_bytes, enviado.bytes, !fallida && !enviado.visto);
    if (fallida) {
        // A send cut short because the file shrank under it goes again like a torn one.
        if (enviado.visto && !control_.detenido() && archivo_cambio(tarea, ctime_decidido)) {
            return subida_por_repetir(tarea, {}, MOTIVO_CAMBIO);
        }
        return fallo;
    }
    if (auto motivo = motivo_no_verificada(tarea, ctime_decidido, enviado, hash_nube)) {
        return subida_por_repetir(tarea, id, *motivo);
    }
    if (!hash) {
        if (enviado.visto && !enviado.con_hueco) {
            // What the cloud received, hashed on its way out: no second read of the file.
            hash = enviado.md5;
        } else if (tarea.tamano_bytes < UMBRAL_HASH_LOCAL) {
            // A sender the observer does not see (or an empty file).
            hash = calcular_md5_local(tarea.ruta_local);
        }
    }
    auto hecha = subida_exitosa(tarea, id, hash);
    if (!revision.empty()) {
        hecha.revision_remota = std::move(revision);
    }
    return hecha;
}

EjecutorPlan::IntentoSubida EjecutorPlan::subir(const TareaSubida& tarea, int indice_hilo) {
    IntentoSubida intento;
    if (tarea.proveedor != PROVEEDOR_POR_DEFECTO) {
        auto prov = proveedor(tarea.proveedor);
        try {
            Json respuesta =
                prov->subir_archivo(ruta_utf8(tarea.ruta_local), tarea.nombre_archivo,
                                    tarea.id_directorio_padre, tarea.id_remoto, tarea.tamano_bytes);
            intento.id = json_util::texto(respuesta, "id");
            if (intento.id.empty() && control_.atender_rechazo(fallo_proveedor_hilo(), *prov)) {
                intento.fallo = subida_fallida(tarea, {});
                return intento;
            }
            if (intento.id.empty()) {
                intento.fallo =
                    subida_fallida(tarea, "[Fallo] No fue posible subir '" + tarea.nombre_archivo +
                                              "' a " + prov->nombre_visual());
                return intento;
            }
            intento.hash = hash_de(respuesta);
            intento.hash_nube = intento.hash.value_or(json_util::texto(respuesta, "hash_nube"));
            intento.revision = json_util::texto(respuesta, "etag");
            if (intento.revision.empty() && !intento.hash) {
                // The cloud's own hash of what it stored (a OneDrive upload session's answer),
                // in another form than the one recorded: a later listing is judged against it.
                intento.revision = intento.hash_nube;
            }
        } catch (const std::exception& e) {
            intento.fallo = subida_fallida(tarea, "[Fallo] Error al subir a " + tarea.proveedor +
                                                      ": " + e.what());
        }
        return intento;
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
        intento.id = json_util::texto(respuesta, "id");
        auto hash = json_util::texto_opcional(respuesta, "md5Checksum");
        if (hash && !hash->empty()) {
            intento.hash = hash;
            intento.hash_nube = *hash;
        }
    } catch (const std::exception& e) {
        intento.fallo = subida_fallida(tarea, "[Fallo] Error al subir " + tarea.nombre_archivo +
                                                  ": " + e.what());
    }
    return intento;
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
    control_.sumar_bytes_por_enviar(plan.tareas_pendientes.bytes_totales());
    clientes_hilo_.clear();
    clientes_hilo_.resize(static_cast<std::size_t>(max_hilos_));
    carpetas_resueltas_.clear();
    for (const auto& carpeta : plan.carpetas) {
        carpetas_resueltas_.insert(carpeta.id_remoto);
    }
    {
        PiscinaTransferencias piscina(max_hilos_);
        // Tasks go to the pool a few at a time, deletions first, in the order decided: each is
        // built from the compact queue only when a thread is about to need it. A file sent
        // again goes before the rest.
        const std::size_t adelanto = ADELANTO_POR_HILO * static_cast<std::size_t>(max_hilos_);
        std::size_t siguiente = 0;
        std::size_t en_curso = 0;
        auto enviar_subida = [&](TareaSubida tarea) {
            std::optional<double> ctime;
            if (auto it = ctimes_tareas_.find(tarea.ruta_local); it != ctimes_tareas_.end()) {
                ctime = it->second;
            }
            tareas_en_vuelo_[tarea.ruta_local] = tarea;
            piscina.enviar([this, tarea = std::move(tarea), ctime](int i) {
                return worker_subida(tarea, i, ctime);
            });
        };
        auto enviar_siguientes = [&] {
            for (; en_curso < adelanto; ++en_curso) {
                if (!reenvios_.empty()) {
                    TareaSubida tarea = std::move(reenvios_.front());
                    reenvios_.pop_front();
                    enviar_subida(std::move(tarea));
                    continue;
                }
                if (siguiente >= total) {
                    break;
                }
                const std::size_t actual = siguiente++;
                if (actual < eliminaciones) {
                    const EntradaEliminacion* entrada = &plan.tareas_eliminar[actual];
                    piscina.enviar([this, entrada](int i) { return worker_eliminar(*entrada, i); });
                    continue;
                }
                const std::size_t indice = actual - eliminaciones;
                TareaSubida tarea = plan.tareas_pendientes.tarea(indice);
                if (auto ctime = plan.tareas_pendientes.ctime(indice)) {
                    ctimes_tareas_[tarea.ruta_local] = *ctime;
                }
                plan.tareas_pendientes.soltar_antes(indice + 1);
                enviar_subida(std::move(tarea));
            }
        };
        enviar_siguientes();

        while ((piscina.quedan_resultados() || siguiente < total || !reenvios_.empty()) &&
               !control_.detenido()) {
            auto resultado = piscina.siguiente_resultado(std::chrono::milliseconds(100));
            control_.medir_velocidad();
            if (!resultado) {
                guardar_cache_en_curso();
                continue;
            }
            --en_curso;
            enviar_siguientes();
            control_.esperar_mientras_pausa();
            if (control_.detenido()) {
                break;
            }
            atender_resultado(*resultado);
            enviar_siguientes(); // a file to send again goes out at once
            guardar_cache_en_curso();
        }
        piscina.cerrar();
    }
    clientes_hilo_.clear();
    // Given back before the cache is saved: the save's text is the run's last large block.
    plan.tareas_pendientes.vaciar();
    std::vector<EntradaEliminacion>().swap(plan.tareas_eliminar);
    std::unordered_map<std::string, double>().swap(ctimes_tareas_);
    std::unordered_map<std::string, TareaSubida>().swap(tareas_en_vuelo_);
    std::unordered_map<std::string, int>().swap(reenvios_hechos_);
    reenvios_.clear();
}

// A file whose upload does not stand for it is sent again, a few times; one that keeps changing
// is left unsynchronised, said, and counted as a failure of the run.
void EjecutorPlan::repetir_subida(const ResultadoOperacion& resultado, TareaSubida tarea) {
    int& veces = reenvios_hechos_[resultado.ruta_local];
    const auto estado = plataforma::estado_archivo(ruta_utf8(tarea.ruta_local));
    if (veces >= MAXIMO_REENVIOS || !estado || estado->es_directorio || control_.detenido()) {
        ctimes_tareas_.erase(resultado.ruta_local);
        control_.emitir_fallo(resultado.mensaje == MOTIVO_CAMBIO
                                  ? "[Fallo] '" + tarea.nombre_archivo +
                                        "' sigue cambiando mientras se sube: no queda "
                                        "sincronizado."
                                  : "[Fallo] '" + tarea.nombre_archivo + "': " + resultado.mensaje +
                                        " tras " + std::to_string(veces + 1) +
                                        " envíos: no queda sincronizado.");
        return;
    }
    ++veces;
    tarea.tamano_bytes = estado->tamano;
    tarea.fecha_modificacion = estado->mtime;
    if (resultado.id_archivo) {
        // The upload that went out made or replaced this remote file: the next one replaces it.
        tarea.id_remoto = resultado.id_archivo;
    }
    if (estado->ctime) {
        ctimes_tareas_[tarea.ruta_local] = *estado->ctime;
    } else {
        ctimes_tareas_.erase(tarea.ruta_local);
    }
    control_.sumar_bytes_por_enviar(tarea.tamano_bytes);
    control_.emitir_mensaje("[Verificación] '" + tarea.nombre_archivo + "' " + resultado.mensaje +
                            "; se envía de nuevo.");
    reenvios_.push_back(std::move(tarea));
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
    std::optional<TareaSubida> tarea;
    if (auto it = tareas_en_vuelo_.find(resultado.ruta_local); it != tareas_en_vuelo_.end()) {
        tarea = std::move(it->second);
        tareas_en_vuelo_.erase(it);
    }
    if (resultado.repetir && tarea) {
        repetir_subida(resultado, std::move(*tarea));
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
                                               resultado.id_archivo, resultado.hash_md5, ctime,
                                               resultado.revision_remota});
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
