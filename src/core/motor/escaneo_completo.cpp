// The full scan: count, then mirror each folder tree remotely and decide per file.
#include "core/gestor_cache.h"
#include "core/motor/carpeta_proveedor.h"
#include "core/motor/listado_local.h"
#include "core/motor/planificador.h"
#include "core/motor/rutas_locales.h"

#include "plataforma/sistema.h"
#include "services/proveedores/fallo_proveedor.h"
#include "services/proveedores/proveedor_nube.h"
#include "utils/rutas_utf8.h"

#include <unordered_map>
#include <unordered_set>

namespace tarvelin {

namespace {

// Named after the system the program runs on.
std::string linea_acceso_denegado(const std::string& carpeta) {
    return "[Advertencia] Acceso denegado o error de lectura en " + plataforma::nombre_sistema() +
           ": " + carpeta;
}

// No id, ID_RAIZ and "/" all stand for the top of the account. Both walks ask this before planning
// mirror deletions, so an id that came back empty also mirrors nothing at that level.
bool es_raiz_drive(const std::string& id) {
    return id.empty() || id == ID_RAIZ || id == "/";
}

// What a listing entry shows of a file's content: the cloud's hash (Drive md5Checksum, Dropbox
// content_hash, OneDrive quickXorHash), else its ETag when the listing carries one, else its
// last change time as the server keeps it (WebDAV).
struct HuellaListado {
    std::string texto;
    bool es_hash = false;
};

HuellaListado huella_listado(const Json& item) {
    for (const char* clave : {"md5Checksum", "hash"}) {
        if (auto t = json_util::texto(item, clave); !t.empty()) {
            return {std::move(t), true};
        }
    }
    if (auto etag = json_util::texto(item, "etag"); !etag.empty()) {
        return {std::move(etag), false};
    }
    return {json_util::texto(item, "modifiedTime"), false};
}

} // namespace

// A cached file the local side has not changed is judged against the remote item the listing
// shows: a size, hash or revision other than what the program's own upload left means someone
// changed it on the server. A hash in the same form as the recorded one is compared at once;
// otherwise the revision the upload reported (the cache keeps it in `remoto`), or, when the
// upload reported none, the one the first full run after it finds, which it learns.
PlanificadorEjecucion::EstadoRemoto
PlanificadorEjecucion::comparar_con_listado(EntradaCache& entrada, const Json& item) {
    if (auto it = item.find("size");
        it != item.end() && !it->is_null() && tamano_entrada(item) != entrada.size) {
        return EstadoRemoto::distinto;
    }
    const HuellaListado huella = huella_listado(item);
    if (huella.texto.empty()) {
        return EstadoRemoto::igual;
    }
    if (huella.es_hash && entrada.md5 && entrada.md5->size() == huella.texto.size()) {
        return *entrada.md5 == huella.texto ? EstadoRemoto::igual : EstadoRemoto::distinto;
    }
    if (entrada.remoto) {
        return *entrada.remoto == huella.texto ? EstadoRemoto::igual : EstadoRemoto::distinto;
    }
    entrada.remoto = huella.texto;
    return EstadoRemoto::aprendido;
}

namespace {

// A FIFO, socket or device: never read (a FIFO would block the reader).
bool es_especial(const EntradaLocal& entrada) {
    // An entry listed without a status passes this filter; the evaluar methods ask for its status
    // again before deciding anything.
    return !entrada.es_directorio && entrada.estado && entrada.estado->es_especial;
}

} // namespace

// The count walk reads each folder once, with sizes and times, and keeps what it read for the
// comparison that follows: the tree is then read from disk once per run, not twice.
int PlanificadorEjecucion::contar_archivos(const std::string& carpeta) {
    auto entradas = listar_local(carpeta, true);
    if (!entradas) {
        return 0;
    }
    const std::size_t orden = recorrido_.size();
    recorrido_.emplace_back();
    std::vector<EntradaLocal> incluidas;
    incluidas.reserve(entradas->size());
    for (auto& entrada : *entradas) {
        if (es_excluido(entrada.nombre, entrada.ruta)) {
            continue;
        }
        if (omitir_no_normal(entrada, true)) {
            continue;
        }
        incluidas.push_back(std::move(entrada));
    }
    preparar_nombres_destino(incluidas, nombres_, control_, gestor_cache_);
    int total = 0;
    for (const auto& entrada : incluidas) {
        if (entrada.es_directorio) {
            const std::size_t hija = recorrido_.size();
            total += contar_archivos(entrada.ruta);
            if (hija < recorrido_.size()) {
                recorrido_[orden].hijas.emplace_back(entrada.nombre, hija);
            }
        } else {
            ++total;
        }
    }
    listados_escaneo_[carpeta] = ListadoGuardado(incluidas, carpeta);
    return total;
}

// FIFOs, sockets, devices and links leading out of the synchronised folder are left out like
// links to folders, but said when `avisar`: the user may expect them in the cloud.
bool PlanificadorEjecucion::omitir_no_normal(const EntradaLocal& entrada, bool avisar) {
    if (es_especial(entrada)) {
        if (avisar) {
            control_.emitir_omitido(
                "[Omitido] No es un archivo normal (FIFO, socket o dispositivo): " + entrada.ruta);
        }
        return true;
    }
    // Links are measured against raiz_escaneo_, so that field must hold the root being walked
    // before any listing is filtered. Links to folders are not judged here.
    if (entrada.es_enlace && !entrada.es_directorio &&
        enlace_fuera_de(entrada.ruta, raiz_escaneo_)) {
        if (avisar) {
            control_.emitir_omitido(
                "[Omitido] Enlace a un archivo fuera de la carpeta sincronizada: " + entrada.ruta);
        }
        return true;
    }
    return false;
}

std::optional<std::vector<EntradaLocal>>
PlanificadorEjecucion::tomar_listado(const std::string& carpeta) {
    if (auto it = listados_escaneo_.find(carpeta); it != listados_escaneo_.end()) {
        auto listado = it->second.entradas(carpeta);
        listados_escaneo_.erase(it);
        return listado;
    }
    auto listado = listar_local(carpeta, true);
    if (listado) {
        std::erase_if(*listado, [this](const EntradaLocal& e) {
            return es_excluido(e.nombre, e.ruta) || omitir_no_normal(e, false);
        });
        preparar_nombres_destino(*listado, nombres_, control_, gestor_cache_);
    }
    return listado;
}

void PlanificadorEjecucion::procesar_escaneo_completo(ClienteDriveMotor* cliente) {
    control_.emitir_estado("Analizando árbol de archivos local...");
    control_.establecer_totales(0);
    int total = 0;
    std::vector<std::string> raices_ilegibles;
    std::vector<std::size_t> ordenes_raiz(carpetas_.size(), Prelistado::SIN_ORDEN);
    for (std::size_t i = 0; i < carpetas_.size(); ++i) {
        const auto& carpeta = carpetas_[i];
        auto raiz = normalizar_ruta(carpeta.ruta_local);
        auto estado = plataforma::estado_archivo(ruta_utf8(raiz));
        if (estado && estado->es_directorio) {
            raiz_escaneo_ = raiz;
            nombres_ = destino_nombres(carpeta, *entorno_.gestor_proveedores);
            ordenes_raiz[i] = recorrido_.size();
            const int archivos = contar_archivos(raiz);
            total += archivos;
            if (listados_escaneo_.count(raiz) == 0) {
                raices_ilegibles.push_back(raiz);
            }
            if (archivos == 0 && opciones_.modo_espejo) {
                // Nothing to mirror is far more often a failed mount than a wish: never
                // confirmed away.
                raices_sin_archivos_.insert(raiz);
                control_.emitir_fallo(
                    "[Advertencia] Modo espejo: la carpeta local está vacía, no se "
                    "elimina nada de su copia en la nube: " +
                    raiz);
            }
        } else if (opciones_.modo_espejo) {
            // An unmounted disk looks like a deleted folder: its remote copy is left alone.
            control_.emitir_fallo("[Advertencia] Modo espejo: la carpeta local no existe (¿disco "
                                  "desconectado?), no se elimina nada de su copia en la nube: " +
                                  raiz);
        } else {
            // A chosen folder that cannot be found synchronises nothing: never "100 %".
            control_.emitir_fallo("[Advertencia] No se encuentra la carpeta local: " + raiz);
        }
    }
    control_.establecer_totales(total);
    control_.emitir_mensaje("[Escaneo Local] Estructura escaneada: " + std::to_string(total) +
                            " archivos.");
    control_.avisos().aviso_estadisticas(0, total, 0);
    if (total == 0) {
        // The comparison that would report an unreadable folder does not run.
        for (const auto& raiz : raices_ilegibles) {
            control_.emitir_fallo(linea_acceso_denegado(raiz));
        }
        return;
    }

    control_.emitir_estado("Comparando estructura con la nube...");
    for (std::size_t i = 0; i < carpetas_.size(); ++i) {
        const auto& carpeta = carpetas_[i];
        if (detenido()) {
            break;
        }
        auto raiz = normalizar_ruta(carpeta.ruta_local);
        auto estado = plataforma::estado_archivo(ruta_utf8(raiz));
        if (!estado || !estado->es_directorio) {
            continue;
        }
        raiz_escaneo_ = raiz;
        nombres_ = destino_nombres(carpeta, *entorno_.gestor_proveedores);
        const std::string id_proveedor =
            carpeta.proveedor.empty() ? PROVEEDOR_POR_DEFECTO : carpeta.proveedor;
        if (id_proveedor == PROVEEDOR_POR_DEFECTO) {
            if (cliente == nullptr) {
                continue;
            }
            auto id_raiz = resolver_raiz_google(carpeta, *cliente);
            anotar_carpeta(raiz, id_raiz);
            std::string visual = carpeta.ruta_drive_visual.value_or("");
            if (visual.empty()) {
                visual = "[" + carpeta.nombre_drive + "]";
            }
            const std::size_t inicio = plan_.tareas_eliminar.size();
            remotos_listados_ = 0;
            debajo_eliminadas_ = 0;
            conteo_incompleto_ = false;
            const bool vacia = raices_sin_archivos_.count(raiz) > 0;
            iniciar_feed(
                raiz, id_proveedor, id_raiz, false,
                [cliente] { return cliente->posicion_cambios(); },
                [cliente](const std::string& p) { return cliente->cambios_desde(p); });
            iniciar_prelistado_google();
            preparar_directorio(raiz, id_raiz, *cliente, visual, ordenes_raiz[i]);
            prelistado_.reset();
            terminar_feed(raiz);
            anotar_raiz_eliminaciones(inicio, id_raiz);
            revisar_guardia(inicio, remotos_listados_, vacia, raiz);
            continue;
        }

        auto prov = proveedor(id_proveedor);
        const std::string nombre_visual = prov->nombre_visual();
        if (!prov->esta_autenticado()) {
            control_.emitir_fallo("[Multi-Nube] El proveedor " + nombre_visual +
                                  " no está conectado. Omitiendo: " + carpeta.nombre_drive);
            continue;
        }
        auto id_raiz = resolver_raiz_proveedor(carpeta, *prov);
        if (id_raiz.empty() && control_.atender_rechazo(fallo_proveedor_hilo(), *prov)) {
            break;
        }
        if (id_raiz.empty()) {
            // Uploading into the account's top instead would scatter the folder's files there.
            control_.emitir_fallo(
                "[" + nombre_visual +
                "] No se pudo crear la carpeta remota, se omite: " + carpeta.nombre_drive);
            continue;
        }
        anotar_carpeta(raiz, id_raiz);
        std::string visual = carpeta.ruta_drive_visual.value_or("");
        if (visual.empty()) {
            visual = "[" + nombre_visual + "] / " + carpeta.nombre_drive;
        }
        const std::size_t inicio = plan_.tareas_eliminar.size();
        remotos_listados_ = 0;
        debajo_eliminadas_ = 0;
        conteo_incompleto_ = false;
        const bool vacia = raices_sin_archivos_.count(raiz) > 0;
        ProveedorNube* p = prov.get();
        iniciar_feed(
            raiz, id_proveedor, id_raiz, prov->ids_son_rutas(),
            [p, &id_raiz] { return p->posicion_cambios(id_raiz); },
            [p, &id_raiz](const std::string& pos) { return p->cambios_desde(id_raiz, pos); });
        iniciar_prelistado_proveedor(*prov);
        preparar_directorio_proveedor(raiz, id_raiz, *prov, visual, id_proveedor, ordenes_raiz[i]);
        prelistado_.reset();
        terminar_feed(raiz);
        anotar_raiz_eliminaciones(inicio, id_raiz);
        revisar_guardia(inicio, remotos_listados_, vacia, raiz);
    }
    listados_escaneo_.clear();
    aplicar_guardia();
}

void PlanificadorEjecucion::anotar_raiz_eliminaciones(std::size_t desde, const std::string& raiz) {
    for (std::size_t i = desde; i < plan_.tareas_eliminar.size(); ++i) {
        plan_.tareas_eliminar[i].raiz = raiz;
    }
}

void PlanificadorEjecucion::revisar_guardia(std::size_t desde, long long remotos, bool local_vacia,
                                            const std::string& raiz) {
    long long espejo = 0;
    for (std::size_t i = desde; i < plan_.tareas_eliminar.size(); ++i) {
        espejo += plan_.tareas_eliminar[i].espejo ? 1 : 0;
    }
    if (espejo == 0) {
        return;
    }
    // A folder's deletion removes everything below it: counted on the same base as the items
    // the walk listed.
    espejo += debajo_eliminadas_;
    remotos += debajo_eliminadas_;
    if (local_vacia) {
        // Said during the count; its mirror deletions are dropped even when confirmed.
        std::vector<EntradaEliminacion> conservadas(plan_.tareas_eliminar.begin(),
                                                    plan_.tareas_eliminar.begin() +
                                                        static_cast<std::ptrdiff_t>(desde));
        for (std::size_t i = desde; i < plan_.tareas_eliminar.size(); ++i) {
            if (!plan_.tareas_eliminar[i].espejo) {
                conservadas.push_back(std::move(plan_.tareas_eliminar[i]));
            }
        }
        plan_.tareas_eliminar = std::move(conservadas);
        return;
    }
    if (opciones_.guardia.confirmada) {
        return;
    }
    const bool por_proporcion = static_cast<double>(espejo) >
                                opciones_.guardia.proporcion_maxima * static_cast<double>(remotos);
    const bool por_cantidad = espejo > opciones_.guardia.maximo;
    if (!por_proporcion && !por_cantidad && !conteo_incompleto_) {
        return;
    }
    if (!plan_.motivo_retencion.empty()) {
        plan_.motivo_retencion += "\n";
    }
    if (conteo_incompleto_ && !por_proporcion && !por_cantidad) {
        plan_.motivo_retencion += "Modo espejo: no se pudo contar el contenido remoto de las "
                                  "carpetas que se eliminarían de " +
                                  raiz + ".";
        return;
    }
    plan_.motivo_retencion +=
        "Modo espejo: se eliminarían " + std::to_string(espejo) + " de " + std::to_string(remotos) +
        " elementos remotos de " + raiz +
        " (límite: " + std::to_string(static_cast<int>(opciones_.guardia.proporcion_maxima * 100)) +
        " % o " + std::to_string(opciones_.guardia.maximo) + ").";
}

// Only folders about to be deleted are listed, and only while the deletion is not confirmed
// already; the count stops past the guard's maximum, which holds the run back anyway.
void PlanificadorEjecucion::contar_debajo(
    const std::function<std::vector<Json>(const std::string&)>& listar, const std::string& id) {
    if (opciones_.guardia.confirmada || id.empty()) {
        return;
    }
    std::vector<std::string> pendientes{id};
    while (!pendientes.empty() && debajo_eliminadas_ <= opciones_.guardia.maximo) {
        if (detenido()) {
            conteo_incompleto_ = true;
            return;
        }
        const std::string carpeta = std::move(pendientes.back());
        pendientes.pop_back();
        limpiar_fallo_proveedor();
        const auto lista = listar(carpeta);
        if (fallo_proveedor_hilo()) {
            limpiar_fallo_proveedor();
            conteo_incompleto_ = true;
            return;
        }
        for (const auto& item : lista) {
            ++debajo_eliminadas_;
            if (es_carpeta(item)) {
                pendientes.push_back(json_util::texto(item, "id"));
            }
        }
    }
}

// One root over its limit holds back the mirror deletions of every root, also of those within
// their own limits. Deletions of duplicates stay in the plan, and motivo_retencion is left filled
// for whoever reads the plan next.
void PlanificadorEjecucion::aplicar_guardia() {
    if (plan_.motivo_retencion.empty()) {
        return;
    }
    std::erase_if(plan_.tareas_eliminar, [](const EntradaEliminacion& e) { return e.espejo; });
    std::size_t inicio = 0;
    // The `<=` lets the last line through, which has no line break after it. For "A\nB" the first
    // turn takes A and moves to 2, the second finds no break, takes B up to 3 and moves to 4,
    // which ends the loop.
    while (inicio <= plan_.motivo_retencion.size()) {
        auto fin = plan_.motivo_retencion.find('\n', inicio);
        if (fin == std::string::npos) {
            fin = plan_.motivo_retencion.size();
        }
        control_.emitir_fallo("[Advertencia] " +
                              plan_.motivo_retencion.substr(inicio, fin - inicio) +
                              " No se elimina nada en esta ejecución; confirma la eliminación para "
                              "continuar.");
        inicio = fin + 1;
    }
}

// A parent in the record outranks the folder id: id_drive is used as it is only when
// id_padre_drive is not set at all. A parent that is set but empty falls through to the last case,
// a folder found or made by name without a parent.
std::string PlanificadorEjecucion::resolver_raiz_google(const CarpetaSincronizada& carpeta,
                                                        ClienteDriveMotor& cliente) {
    if (carpeta.id_drive && !carpeta.id_drive->empty() && !carpeta.id_padre_drive) {
        return *carpeta.id_drive;
    }
    if (carpeta.id_padre_drive && !carpeta.id_padre_drive->empty()) {
        return cliente.obtener_o_crear_carpeta(carpeta.nombre_drive, carpeta.id_padre_drive);
    }
    return cliente.obtener_o_crear_carpeta(carpeta.nombre_drive, std::nullopt);
}

// The same reading of the record as on Google Drive: a chosen remote folder is used as it is, a
// parent gets a folder of that name found or made inside it, and only a record with neither
// means the top of the account. Gives "" when the top folder can neither be found nor made.
std::string PlanificadorEjecucion::resolver_raiz_proveedor(const CarpetaSincronizada& carpeta,
                                                           ProveedorNube& prov) {
    if (carpeta.id_drive && !carpeta.id_drive->empty() && !carpeta.id_padre_drive) {
        return *carpeta.id_drive;
    }
    // A parent that is set but empty counts as none, so the named folder is looked for in the top
    // of the account.
    const std::string padre = carpeta.id_padre_drive && !carpeta.id_padre_drive->empty()
                                  ? *carpeta.id_padre_drive
                                  : std::string(ID_RAIZ);
    return buscar_o_crear_carpeta(prov, carpeta.nombre_drive, padre);
}

std::size_t PlanificadorEjecucion::orden_hija(std::size_t orden, std::size_t k,
                                              const std::string& nombre) const {
    if (orden >= recorrido_.size()) {
        return Prelistado::SIN_ORDEN;
    }
    const auto& hijas = recorrido_[orden].hijas;
    if (k < hijas.size() && hijas[k].first == nombre) {
        return hijas[k].second;
    }
    // The folder was read again after the walk (it was not kept): look the name up.
    for (const auto& [n, o] : hijas) {
        if (n == nombre) {
            return o;
        }
    }
    return Prelistado::SIN_ORDEN;
}

void PlanificadorEjecucion::preparar_directorio(const std::string& local,
                                                const std::string& id_remoto,
                                                ClienteDriveMotor& cliente,
                                                const std::string& ruta_visual, std::size_t orden) {
    if (detenido()) {
        return;
    }
    auto listado = tomar_listado(local);
    if (!listado) {
        control_.emitir_fallo(linea_acceso_denegado(local));
        return;
    }
    const std::vector<EntradaLocal>& entradas = *listado;
    std::unordered_set<std::string> nombres_locales;
    for (const auto& entrada : entradas) {
        nombres_locales.insert(entrada.nombre);
    }

    limpiar_fallo_proveedor();
    auto remotos = listar_google(cliente, id_remoto, orden);
    if (const FalloProveedor fallo = fallo_proveedor_hilo(); fallo) {
        // Drive allows two files of one name: taking an unreadable folder for an empty one
        // would upload its files a second time. The subtree waits for a run that can read it.
        auto google = proveedor(PROVEEDOR_POR_DEFECTO);
        if (!control_.atender_rechazo(fallo, *google)) {
            control_.emitir_fallo("[" + google->nombre_visual() +
                                  "] No se pudo leer la carpeta remota, se omite: " + ruta_visual +
                                  " (" + fallo.detalle + ")");
        }
        return;
    }
    remotos_listados_ += static_cast<long long>(remotos.size());
    std::vector<std::string> orden_nombres;
    std::unordered_map<std::string, std::vector<const Json*>> grupos;
    for (const auto& item : remotos) {
        auto nombre = json_util::texto(item, "name");
        auto [it, nuevo] = grupos.try_emplace(nombre);
        if (nuevo) {
            orden_nombres.push_back(nombre);
        }
        it->second.push_back(&item);
    }

    const bool en_raiz = es_raiz_drive(id_remoto);
    for (const auto& nombre : orden_nombres) {
        const auto& grupo = grupos[nombre];
        if (!nombres_locales.count(nombre)) {
            if (!opciones_.modo_espejo || en_raiz) {
                continue;
            }
            for (const Json* item : grupo) {
                bool es_dir = json_util::texto(*item, "mimeType") == TIPO_CARPETA;
                if (es_dir && !(gestor_cache_ &&
                                gestor_cache_->obtener_id_carpeta(unir_ruta(local, nombre)))) {
                    continue;
                }
                plan_.tareas_eliminar.push_back(
                    {json_util::texto(*item, "id"), nombre, PROVEEDOR_POR_DEFECTO, true});
                if (es_dir) {
                    contar_debajo(
                        [&cliente](const std::string& id) {
                            return cliente.listar_elementos_directorio(id);
                        },
                        plan_.tareas_eliminar.back().id_remoto);
                }
            }
        } else if (grupo.size() > 1) {
            for (std::size_t i = 1; i < grupo.size(); ++i) {
                plan_.tareas_eliminar.push_back(
                    {json_util::texto(*grupo[i], "id"), nombre, PROVEEDOR_POR_DEFECTO});
            }
        }
    }

    std::size_t k = 0;
    for (const auto& entrada : entradas) {
        if (!entrada.es_directorio) {
            continue;
        }
        auto grupo = grupos.find(entrada.nombre);
        if (grupo != grupos.end() &&
            json_util::texto(*grupo->second.front(), "mimeType") == TIPO_CARPETA) {
            prelistar_google(json_util::texto(*grupo->second.front(), "id"),
                             orden_hija(orden, k, entrada.nombre));
        }
        ++k;
    }

    k = 0;
    for (const auto& entrada : entradas) {
        if (detenido()) {
            return;
        }
        control_.esperar_mientras_pausa();
        const std::string visual = ruta_visual + " / " + entrada.nombre;
        auto grupo = grupos.find(entrada.nombre);
        const Json* remoto = grupo == grupos.end() ? nullptr : grupo->second.front();
        if (entrada.es_directorio) {
            std::string id;
            const bool crear = !(remoto && json_util::texto(*remoto, "mimeType") == TIPO_CARPETA);
            if (!crear) {
                id = json_util::texto(*remoto, "id");
            } else {
                control_.emitir_mensaje("[Directorio] Creando subcarpeta en Drive: " +
                                        entrada.nombre);
                id = cliente.obtener_o_crear_carpeta(entrada.nombre, id_remoto);
                anotar_carpeta_creada(id);
            }
            anotar_carpeta(entrada.ruta, id, crear);
            preparar_directorio(entrada.ruta, id, cliente, visual,
                                orden_hija(orden, k++, entrada.nombre));
        } else {
            evaluar_archivo(entrada.ruta, entrada.nombre, id_remoto, remoto, visual,
                            entrada.estado);
        }
    }
}

void PlanificadorEjecucion::evaluar_archivo(const std::string& ruta, const std::string& nombre,
                                            const std::string& id_carpeta, const Json* remoto,
                                            const std::string& ruta_visual,
                                            std::optional<plataforma::EstadoArchivo> estado) {
    if (!estado) {
        estado = plataforma::estado_archivo(ruta_utf8(ruta));
    }
    if (!estado) {
        return;
    }
    TareaSubida tarea{ruta,          nombre,      id_carpeta, std::nullopt,         estado->tamano,
                      estado->mtime, ruta_visual, false,      PROVEEDOR_POR_DEFECTO};
    if (remoto == nullptr) {
        encolar_subida(tarea, estado->ctime);
        return;
    }
    const std::string id_remoto = json_util::texto(*remoto, "id");
    auto entrada = gestor_cache_ ? gestor_cache_->obtener_archivo(ruta) : std::nullopt;
    // A moved change time with the same size and time means a rewrite whose time was put back:
    // the hash comparison below decides.
    const bool ctime_movido =
        entrada && entrada->ctime && estado->ctime && *entrada->ctime != *estado->ctime;
    if (entrada && entrada->mtime == estado->mtime && entrada->size == estado->tamano &&
        !ctime_movido) {
        // Unchanged here; what the server holds decides (other bytes of the same size go to
        // the hash comparison below).
        const EstadoRemoto remoto_estado = comparar_con_listado(*entrada, *remoto);
        if (remoto_estado != EstadoRemoto::distinto) {
            if (!entrada->id || (!entrada->ctime && estado->ctime) ||
                remoto_estado == EstadoRemoto::aprendido) {
                entrada->id = entrada->id.value_or(id_remoto);
                entrada->ctime = estado->ctime;
                gestor_cache_->actualizar_archivo(ruta, *entrada);
            }
            control_.actualizar_progreso(estado->tamano);
            return;
        }
    }
    auto md5_remoto = json_util::texto_opcional(*remoto, "md5Checksum");
    if (md5_remoto) {
        auto md5_local = calcular_md5_local(ruta);
        if (md5_local && *md5_local == *md5_remoto) {
            if (gestor_cache_) {
                gestor_cache_->actualizar_archivo(ruta, EntradaCache{estado->mtime, estado->tamano,
                                                                     id_remoto, *md5_local,
                                                                     estado->ctime});
            }
            control_.actualizar_progreso(estado->tamano);
            return;
        }
    }
    tarea.id_remoto = id_remoto;
    encolar_subida(tarea, estado->ctime);
}

void PlanificadorEjecucion::preparar_directorio_proveedor(
    const std::string& local, const std::string& id_remoto, ProveedorNube& prov,
    const std::string& ruta_visual, const std::string& id_proveedor, std::size_t orden) {
    if (detenido()) {
        return;
    }
    auto listado = tomar_listado(local);
    if (!listado) {
        control_.emitir_fallo(linea_acceso_denegado(local));
        return;
    }
    // The files too, in the same one listing: a full run compares each cached file with what
    // the server holds.
    auto lista = listar_proveedor(prov, id_remoto, true, orden);
    if (const FalloProveedor fallo = fallo_proveedor_hilo(); fallo) {
        // An unreadable folder is not an empty one: creating its sub-folders again would put
        // duplicates beside them. The subtree waits for a run that can read it.
        if (!control_.atender_rechazo(fallo, prov)) {
            control_.emitir_fallo("[" + prov.nombre_visual() +
                                  "] No se pudo leer la carpeta remota, se omite: " + ruta_visual +
                                  " (" + fallo.detalle + ")");
        }
        return;
    }
    remotos_listados_ += static_cast<long long>(lista.size());
    std::unordered_map<std::string, Json> remotos;
    std::vector<Json> sin_local;
    std::unordered_set<std::string> nombres_locales;
    const ReglasNombres reglas = prov.reglas_nombres(); // one name, as the cloud sees it
    if (opciones_.modo_espejo) {
        for (const auto& entrada : *listado) {
            nombres_locales.insert(clave_nombre(entrada.nombre, reglas));
        }
    }
    // A folder synchronised straight into the top of the account mirrors nothing there: the
    // top holds everything else the user keeps in that cloud.
    const bool espejar = opciones_.modo_espejo && !es_raiz_drive(id_remoto);
    for (auto& item : lista) {
        // Matched by the name in its path: a display name must not pair a local folder with
        // another remote one, nor save a remote item from a mirror deletion.
        auto nombre = std::optional<std::string>(nombre_en_ruta(item));
        if (nombre->empty()) {
            continue;
        }
        const bool es_dir = es_carpeta(item);
        if (espejar && !nombres_locales.count(clave_nombre(*nombre, reglas))) {
            // As on Google Drive: files always, folders only when this program made them.
            if (!es_dir || (gestor_cache_ && gestor_cache_->obtener_id_carpeta(unir_ruta(
                                                 local, nombre_original(*nombre, reglas))))) {
                sin_local.push_back(item);
            }
        }
        remotos[clave_nombre(*nombre, reglas)] = std::move(item);
    }
    for (const auto& item : sin_local) {
        const std::string id = json_util::texto(item, "id");
        if (!id.empty()) {
            plan_.tareas_eliminar.push_back(
                {id, json_util::texto(item, "name"), id_proveedor, true});
            if (es_carpeta(item)) {
                contar_debajo(
                    [&prov](const std::string& c) { return prov.listar_archivos_y_carpetas(c); },
                    id);
            }
        }
    }
    std::size_t k = 0;
    for (const auto& entrada : *listado) {
        if (entrada.es_directorio) {
            if (auto it = remotos.find(clave_nombre(entrada.nombre, reglas));
                it != remotos.end() && es_carpeta(it->second)) {
                prelistar_proveedor(json_util::texto(it->second, "id"), true,
                                    orden_hija(orden, k, entrada.nombre));
            }
            ++k;
        }
    }
    k = 0;
    const std::string nombre_visual = prov.nombre_visual();
    for (const auto& entrada : *listado) {
        if (detenido()) {
            return;
        }
        control_.esperar_mientras_pausa();
        const std::string visual = ruta_visual + " / " + entrada.nombre;
        auto encontrado = remotos.find(clave_nombre(entrada.nombre, reglas));
        const Json* remoto = encontrado == remotos.end() ? nullptr : &encontrado->second;
        if (remoto && es_carpeta(*remoto) != entrada.es_directorio) {
            remoto = nullptr; // a file where a folder is wanted, or the reverse
        }
        if (entrada.es_directorio) {
            const std::size_t orden_sub = orden_hija(orden, k++, entrada.nombre);
            std::string id = remoto ? json_util::texto(*remoto, "id") : std::string{};
            const bool crear = id.empty();
            if (crear) {
                control_.emitir_mensaje("[" + nombre_visual +
                                        "] Creando subcarpeta: " + entrada.nombre);
                id = json_util::texto(prov.crear_carpeta(entrada.nombre, id_remoto), "id");
                anotar_carpeta_creada(id);
                if (id.empty() && control_.atender_rechazo(fallo_proveedor_hilo(), prov)) {
                    return;
                }
            }
            if (id.empty()) {
                // An empty id would address the account's top folder: leave the subtree out.
                control_.emitir_fallo("[" + nombre_visual +
                                      "] No se pudo crear la subcarpeta, se omite: " + visual);
                continue;
            }
            anotar_carpeta(entrada.ruta, id, crear);
            preparar_directorio_proveedor(entrada.ruta, id, prov, visual, id_proveedor, orden_sub);
        } else {
            evaluar_archivo_proveedor(entrada.ruta, entrada.nombre, id_remoto, remoto, visual,
                                      id_proveedor, entrada.estado);
        }
    }
}

void PlanificadorEjecucion::evaluar_archivo_proveedor(
    const std::string& ruta, const std::string& nombre, const std::string& id_carpeta,
    const Json* remoto, const std::string& ruta_visual, const std::string& id_proveedor,
    std::optional<plataforma::EstadoArchivo> estado) {
    if (!estado) {
        estado = plataforma::estado_archivo(ruta_utf8(ruta));
    }
    if (!estado) {
        return;
    }
    using C = GestorCache::Coincidencia;
    // A file missing remotely is sent whatever the cache says (deleted on the server, or its
    // folder was made again by this run).
    const C coincidencia =
        gestor_cache_ && remoto
            ? gestor_cache_->comparar_archivo(ruta, estado->mtime, estado->tamano, estado->ctime)
            : C::distinta;
    if (coincidencia != C::distinta) {
        auto entrada = gestor_cache_->obtener_archivo(ruta);
        bool igual = entrada && (coincidencia == C::igual || coincidencia == C::sin_ctime);
        bool escribir = coincidencia != C::igual;
        if (entrada && coincidencia == C::cambio_ctime) {
            // Same size and time but a moved change time: only the content hash can tell.
            auto md5 = entrada->md5 ? calcular_md5_local(ruta) : std::nullopt;
            igual = md5 && *md5 == *entrada->md5;
        }
        if (igual) {
            const EstadoRemoto r = comparar_con_listado(*entrada, *remoto);
            igual = r != EstadoRemoto::distinto;
            escribir = escribir || r == EstadoRemoto::aprendido;
        }
        if (igual) {
            if (escribir) {
                entrada->ctime = estado->ctime;
                gestor_cache_->actualizar_archivo(ruta, *entrada);
            }
            control_.actualizar_progreso(estado->tamano);
            return;
        }
    }
    std::optional<std::string> id_remoto;
    if (remoto) {
        id_remoto = json_util::texto_opcional(*remoto, "id");
    }
    encolar_subida({ruta, nombre, id_carpeta, id_remoto, estado->tamano, estado->mtime, ruta_visual,
                    false, id_proveedor},
                   estado->ctime);
}

} // namespace tarvelin
