// The targeted run: only the paths the watcher (or the shell) reported.
#include "core/gestor_cache.h"
#include "core/motor/carpeta_proveedor.h"
#include "core/motor/listado_local.h"
#include "core/motor/planificador.h"
#include "core/motor/rutas_locales.h"
#include "services/proveedores/fallo_proveedor.h"

#include "plataforma/sistema.h"
#include "services/proveedores/proveedor_nube.h"
#include "utils/archivos.h"
#include "utils/rutas_utf8.h"

#include <filesystem>

namespace tarvelin {

namespace {

// One path that survived the first pass of procesar_archivos_quirurgicos, with the state seen
// then, so the second pass decides without reading the disk again.
struct Cambio {
    std::string ruta;
    std::int64_t tamano = 0;
    double mtime = 0.0;
    bool es_directorio = false;
    // Empty for a path the cache does not know; otherwise its id is what makes the upload replace
    // the remote file instead of creating one.
    std::optional<EntradaCache> entrada;
    std::optional<double> ctime; // stored with the file's cache entry once it is sent
};

// The first record in list order wins, so with nested roots the order of the list decides, not the
// depth. The pointer refers into `carpetas` and must not outlive it or a change to it; null means
// the path belongs to no record.
const CarpetaSincronizada* registro_de(const std::vector<CarpetaSincronizada>& carpetas,
                                       const std::string& ruta) {
    for (const auto& carpeta : carpetas) {
        if (esta_dentro_de(ruta, normalizar_ruta(carpeta.ruta_local))) {
            return &carpeta;
        }
    }
    return nullptr;
}

// An empty provider field stands for the default one, so callers can compare the result with
// PROVEEDOR_POR_DEFECTO to choose between the Drive client and a provider object.
std::string id_proveedor_de(const CarpetaSincronizada& carpeta) {
    return carpeta.proveedor.empty() ? PROVEEDOR_POR_DEFECTO : carpeta.proveedor;
}

// The components of `ruta` below `raiz` (both normalised), outermost first.
std::vector<std::string> componentes_relativos(const std::string& ruta, const std::string& raiz) {
    std::vector<std::string> partes;
    // Purely lexical, the disk is not touched: "/a/b/c" below "/a" gives "b", "c". Equal paths
    // give ".", which is dropped, so the root itself yields an empty list.
    for (const auto& parte : ruta_utf8(ruta).lexically_relative(ruta_utf8(raiz))) {
        auto texto = texto_utf8(parte);
        if (!texto.empty() && texto != ".") {
            partes.push_back(std::move(texto));
        }
    }
    return partes;
}

// A folder record's root that is missing or holds nothing.
bool raiz_ausente_o_vacia(const std::string& raiz) {
    // A listing that could not be made counts the same as an empty one, which keeps the mirror
    // from deleting on doubt.
    auto listado = listar_local(raiz);
    return !listado || listado->empty();
}

} // namespace

// Works in two passes. The first sorts each reported path into a deletion, an omission or a
// change; the second finds the remote parent of each change, creates folders on the spot and
// queues files for EjecutorPlan. The totals are announced between the two, once the number of
// changes is known.
void PlanificadorEjecucion::procesar_archivos_quirurgicos(
    const std::vector<std::string>& archivos_especificos, ClienteDriveMotor* cliente) {
    control_.emitir_estado("Analizando cambios recientes en tiempo real...");
    std::vector<Cambio> cambios;
    RevisionNombres revision_nombres(
        [this](const std::string& n, const std::string& r) { return es_excluido(n, r); },
        gestor_cache_);
    for (const auto& original : archivos_especificos) {
        if (detenido()) {
            break;
        }
        const std::string ruta = normalizar_ruta(original);
        const std::string nombre = nombre_base(ruta);
        auto estado = plataforma::estado_archivo(ruta_utf8(ruta));
        std::error_code ec;
        // symlink_status looks at the link itself, so a link whose target is gone still exists
        // here and is not mistaken for a deletion.
        bool existe = std::filesystem::exists(std::filesystem::symlink_status(ruta_utf8(ruta), ec));
        if (!existe) {
            // Without mirror mode nothing is deleted remotely, and without the cache there is no
            // remote id to delete by.
            if (!opciones_.modo_espejo || !gestor_cache_) {
                continue;
            }
            // This check must stay ahead of the cache calls below: they remove the entry while
            // reading it, so a later check would find the entries already lost.
            if (const auto* registro = registro_de(carpetas_, ruta);
                registro && raiz_ausente_o_vacia(normalizar_ruta(registro->ruta_local))) {
                // The whole folder is gone or empty (an unmounted disk): its remote copy and
                // its cache entries stay.
                control_.emitir_fallo(
                    "[Advertencia] Modo espejo: la carpeta local no existe o está "
                    "vacía, no se elimina nada de su copia en la nube: " +
                    normalizar_ruta(registro->ruta_local));
                continue;
            }
            std::optional<std::string> id_remoto;
            // The path is gone, so the disk cannot tell whether it was a file or a folder. The
            // file entry is tried first, and the folder map only when that gave no id.
            if (auto entrada = gestor_cache_->eliminar_archivo(ruta)) {
                id_remoto = entrada->id;
            }
            if (!id_remoto) {
                id_remoto = gestor_cache_->eliminar_carpeta(ruta);
            }
            if (id_remoto) {
                const auto* registro = registro_de(carpetas_, ruta);
                // The last value is the remote id of the record's root; rechazo_eliminacion later
                // refuses an id that equals it or, where ids are paths, one that lies outside it.
                plan_.tareas_eliminar.push_back(
                    {*id_remoto, nombre,
                     registro ? id_proveedor_de(*registro) : std::string(PROVEEDOR_POR_DEFECTO),
                     true,
                     registro
                         ? gestor_cache_->obtener_id_carpeta(normalizar_ruta(registro->ruta_local))
                               .value_or("")
                         : std::string()});
            }
            continue;
        }
        bool es_directorio = estado && estado->es_directorio;
        if (!es_directorio && archivo_esta_bloqueado(ruta_utf8(ruta))) {
            control_.emitir_mensaje(
                "[En Uso] Archivo bloqueado por otra aplicación, encolando reintento: " + nombre);
            continue;
        }
        // The path exists but its state could not be read: with no size or times to compare it is
        // passed over, not treated as deleted.
        if (!estado) {
            continue;
        }
        if (estado->es_especial) {
            control_.emitir_omitido(
                "[Omitido] No es un archivo normal (FIFO, socket o dispositivo): " + ruta);
            continue;
        }
        // Uploading such a link would copy content from outside the folder the user chose to
        // synchronise. Directories and paths without a record skip this test.
        if (const auto* registro = registro_de(carpetas_, ruta);
            !es_directorio && registro &&
            enlace_fuera_de(ruta, normalizar_ruta(registro->ruta_local))) {
            control_.emitir_omitido(
                "[Omitido] Enlace a un archivo fuera de la carpeta sincronizada: " + ruta);
            continue;
        }
        if (const auto* registro = registro_de(carpetas_, ruta); registro) {
            if (auto linea = revision_nombres.omision(
                    ruta, normalizar_ruta(registro->ruta_local),
                    destino_nombres(*registro, *entorno_.gestor_proveedores))) {
                control_.emitir_omitido(*linea);
                continue;
            }
        }
        auto entrada = gestor_cache_ ? gestor_cache_->obtener_archivo(ruta) : std::nullopt;
        // A different size proves a change by itself, so the file is hashed only when the size
        // matches.
        if (entrada && entrada->size == estado->tamano) {
            // A rewrite that put the old time back still moves the change time.
            const bool ctime_movido =
                entrada->ctime && estado->ctime && *entrada->ctime != *estado->ctime;
            if (entrada->mtime == estado->mtime && !ctime_movido) {
                continue;
            }
            if (entrada->md5) {
                auto md5 = calcular_md5_local(ruta);
                if (md5 && *md5 == *entrada->md5) {
                    // Same content under new times: the entry takes the new times, so the next run
                    // stops at the cheap comparison above instead of hashing the file again.
                    entrada->mtime = estado->mtime;
                    if (estado->ctime) {
                        entrada->ctime = estado->ctime;
                    }
                    gestor_cache_->actualizar_archivo(ruta, *entrada);
                    continue;
                }
            }
        }
        // The size and times recorded here travel with the task, and archivo_cambio compares the
        // file with them after the upload, so a write in between is noticed.
        cambios.push_back({ruta, estado->tamano, estado->mtime, es_directorio, entrada,
                           es_directorio ? std::nullopt : estado->ctime});
    }

    // Only the changes are counted here; EjecutorPlan::ejecutar adds the deletions to the totals
    // itself.
    control_.establecer_totales(static_cast<int>(cambios.size()));
    control_.avisos().aviso_estadisticas(0, control_.totales(), 0);
    if (cambios.empty() && plan_.tareas_eliminar.empty()) {
        control_.emitir_mensaje("[Al Día] Todos los archivos están sincronizados.");
        return;
    }

    for (const auto& cambio : cambios) {
        if (detenido()) {
            break;
        }
        const auto* registro = registro_de(carpetas_, cambio.ruta);
        const std::string padre_local = carpeta_padre(cambio.ruta);
        // A parent already in the folder map costs no remote call; otherwise the chain is resolved
        // from the record's root, which needs a record.
        std::optional<std::string> id_padre =
            gestor_cache_ ? gestor_cache_->obtener_id_carpeta(padre_local) : std::nullopt;
        if (!id_padre) {
            if (!registro) {
                continue;
            }
            id_padre = resolver_padre_quirurgico(padre_local, *registro, cliente);
        }
        // An unresolved parent leaves the file unqueued and its cache entry as it was, so a later
        // comparison still finds the change.
        if (!id_padre || id_padre->empty()) {
            continue;
        }
        const std::string nombre = nombre_enviado(
            nombre_base(cambio.ruta),
            registro ? destino_nombres(*registro, *entorno_.gestor_proveedores).reglas
                     : ReglasNombres{});
        const std::string proveedor_id =
            registro ? id_proveedor_de(*registro) : std::string(PROVEEDOR_POR_DEFECTO);
        // Folders are created during planning, while files are only queued for the transfer phase.
        if (cambio.es_directorio) {
            if (registro) {
                crear_carpeta_quirurgica(cambio.ruta, *id_padre, *registro, cliente);
            }
            continue;
        }
        std::optional<std::string> id_remoto = cambio.entrada ? cambio.entrada->id : std::nullopt;
        // A file without a known remote id is flagged for a lookup: for Google Drive,
        // EjecutorPlan::subir then searches the parent for the same name before creating, which
        // avoids a duplicate.
        encolar_subida({cambio.ruta, nombre, *id_padre, id_remoto, cambio.tamano, cambio.mtime,
                        "[Tiempo Real] / " + nombre, !id_remoto.has_value(), proveedor_id},
                       cambio.ctime);
    }
}

// Resolves (finding or making) the remote folder chain from the record's root down to
// `carpeta_local`, recording every id in the folder map. "" when it cannot be resolved.
std::string PlanificadorEjecucion::resolver_padre_quirurgico(const std::string& carpeta_local,
                                                             const CarpetaSincronizada& registro,
                                                             ClienteDriveMotor* cliente) {
    const std::string raiz = normalizar_ruta(registro.ruta_local);
    const std::string proveedor_id = id_proveedor_de(registro);
    std::string id;
    if (proveedor_id == PROVEEDOR_POR_DEFECTO) {
        if (cliente == nullptr) {
            return {};
        }
        id = resolver_raiz_google(registro, *cliente);
    } else {
        auto prov = proveedor(proveedor_id);
        if (!prov->esta_autenticado()) {
            return {};
        }
        id = resolver_raiz_proveedor(registro, *prov);
        // The failure is kept per thread, so it is read right after the call that caused it,
        // before another provider call.
        if (id.empty()) {
            control_.atender_rechazo(fallo_proveedor_hilo(), *prov);
        }
    }
    if (id.empty()) {
        return {};
    }
    // Each level is recorded as soon as it is known, so a failure further down does not lose the
    // levels already resolved.
    anotar_carpeta(raiz, id);
    std::string acumulada = raiz;
    // `id` is the parent going in and the child coming out. For root "/r" and folder "/r/a/b", "a"
    // is resolved under the root's id, then "b" under that of "a", and the id of "b" is returned.
    for (const auto& componente : componentes_relativos(carpeta_local, raiz)) {
        // The map is keyed by the local path with its local names, even where the remote name was
        // adapted to the provider's rules.
        acumulada = unir_ruta(acumulada, componente);
        if (proveedor_id == PROVEEDOR_POR_DEFECTO) {
            id = cliente->obtener_o_crear_carpeta(componente, id);
        } else {
            auto prov = proveedor(proveedor_id);
            id = buscar_o_crear_carpeta(*prov, nombre_enviado(componente, prov->reglas_nombres()),
                                        id);
            if (id.empty()) {
                control_.atender_rechazo(fallo_proveedor_hilo(), *prov);
            }
        }
        // Going on would ask for the next folder under an empty parent id.
        if (id.empty()) {
            return {};
        }
        anotar_carpeta(acumulada, id);
    }
    return id;
}

// Exceptions end inside this method as a reported failure, so one folder that cannot be created
// does not stop the remaining changes.
void PlanificadorEjecucion::crear_carpeta_quirurgica(const std::string& ruta,
                                                     const std::string& id_padre,
                                                     const CarpetaSincronizada& registro,
                                                     ClienteDriveMotor* cliente) {
    const std::string nombre = nombre_base(ruta);
    const std::string proveedor_id = id_proveedor_de(registro);
    try {
        std::string id;
        std::string linea;
        if (proveedor_id == PROVEEDOR_POR_DEFECTO) {
            if (cliente == nullptr) {
                return;
            }
            id = cliente->obtener_o_crear_carpeta(nombre, id_padre);
            linea = "[Directorio] Carpeta creada en Drive: " + nombre;
        } else {
            auto prov = proveedor(proveedor_id);
            id = buscar_o_crear_carpeta(*prov, nombre_enviado(nombre, prov->reglas_nombres()),
                                        id_padre);
            // A rejection that the control takes charge of ends here without a second message; any
            // other empty id is thrown, to be reported by the handler below.
            if (id.empty() && control_.atender_rechazo(fallo_proveedor_hilo(), *prov)) {
                return;
            }
            if (id.empty()) {
                throw std::runtime_error("el proveedor no devolvió la carpeta creada");
            }
            linea = "[Directorio] Carpeta creada en " + prov->nombre_visual() + ": " + nombre;
        }
        anotar_carpeta(ruta, id, true);
        control_.emitir_mensaje(linea);
        // A folder carries no bytes but was counted in the totals, so progress still has to
        // advance by one element.
        control_.actualizar_progreso(0);
    } catch (const std::exception& e) {
        control_.emitir_fallo("[Error] Fallo al crear carpeta '" + nombre + "': " + e.what());
    }
}

} // namespace tarvelin
