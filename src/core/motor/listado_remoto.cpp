// Remote listings of the full scan through the change feed. A run that uses the feed must decide
// exactly what a run that lists every folder decides, so the feed never replaces a listing: it
// only tells which stored listings still equal what a listing would answer now. A folder the
// feed reports (or cannot vouch for) is listed, and its listing stored for the next run.
#include "core/gestor_cache.h"
#include "core/motor/planificador.h"

#include "services/http/interrupcion_hilo.h"
#include "services/proveedores/fallo_proveedor.h"
#include "services/proveedores/proveedor_nube.h"

#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace tarvelin {

namespace {

// The top of an account has aliases ("root", "") that a feed never names: always listed.
bool es_alias_raiz(const std::string& id) {
    return id.empty() || id == ID_RAIZ || id == "/";
}

bool esta_debajo(const std::string& id, const std::string& carpeta) {
    return id.size() > carpeta.size() && id.compare(0, carpeta.size(), carpeta) == 0 &&
           id[carpeta.size()] == '/';
}

std::string padre_de_ruta(const std::string& ruta) {
    const auto barra = ruta.rfind('/');
    return barra == std::string::npos ? std::string{} : ruta.substr(0, barra);
}

// Only what the scan reads of an entry is stored.
Json reducido(const Json& item) {
    Json r = Json::object();
    for (const char* clave : {"id", "name", "nombre_ruta", "mimeType", "md5Checksum", "hash",
                              "etag", "size", "modifiedTime"}) {
        if (auto it = item.find(clave); it != item.end()) {
            r[clave] = *it;
        }
    }
    return r;
}

// The entries of a stored listing; a text that is not an array stands for no entry.
std::vector<Json> leer_lista(const std::string& texto) {
    Json lista = Json::parse(texto, nullptr, false);
    if (!lista.is_array()) {
        return {};
    }
    std::vector<Json> items;
    items.reserve(lista.size());
    for (auto& item : lista) {
        items.push_back(std::move(item));
    }
    return items;
}

// Listing keys: the same folder is listed differently by the two paths and the two modes.
std::string clave_google(const std::string& id) {
    return "d:" + id;
}
std::string clave_proveedor(const std::string& id, bool todo) {
    return (todo ? "t:" : "c:") + id;
}
std::string id_de_clave(const std::string& clave) {
    return clave.size() > 2 ? clave.substr(2) : std::string{};
}

} // namespace

void PlanificadorEjecucion::iniciar_feed(const std::string& raiz_local,
                                         const std::string& id_proveedor,
                                         const std::string& id_raiz, bool ids_son_rutas,
                                         const FuncionPosicion& posicion,
                                         const FuncionCambios& cambios) {
    feed_ = ContextoFeed{};
    if (!gestor_cache_) {
        return;
    }
    EstadoCambios& almacen = gestor_cache_->estado_cambios();
    if (opciones_.listado_completo_cada <= 1) {
        almacen.quitar(raiz_local);
        return;
    }
    feed_.ids_son_rutas = ids_son_rutas;
    auto previo = almacen.obtener(raiz_local);
    // A state taken for another cloud or another remote folder says nothing about this one.
    const bool valido = previo && previo->proveedor == id_proveedor && previo->raiz == id_raiz;
    if (valido && previo->ejecuciones + 1 < opciones_.listado_completo_cada) {
        ResultadoCambios r = cambios(previo->posicion);
        if (r.estado == ResultadoCambios::Estado::correcto && !r.posicion.empty()) {
            feed_.activo = true;
            feed_.usar_guardados = true;
            feed_.estado = std::move(*previo);
            feed_.estado.posicion = std::move(r.posicion);
            feed_.estado.ejecuciones += 1;
            aplicar_cambios(r.cambios);
            ++carpetas_por_cambios_;
            return;
        }
        // Reset, failure or no feed any more: a full listing, which also takes a new position.
    }
    // The position is taken before listing: whatever changes while the folders are listed is
    // then reported by the next query.
    auto actual = posicion();
    if (!actual || actual->empty()) {
        almacen.quitar(raiz_local);
        return;
    }
    feed_.activo = true;
    feed_.estado = EstadoFeed{id_proveedor, id_raiz, std::move(*actual), 0, {}};
}

void PlanificadorEjecucion::terminar_feed(const std::string& raiz_local) {
    if (feed_.activo && gestor_cache_) {
        // Also after a stop: a folder the feed reported was dropped from the stored listings
        // before anything was listed, so what is stored is true whatever was reached.
        gestor_cache_->estado_cambios().establecer(raiz_local, std::move(feed_.estado));
    }
    feed_ = ContextoFeed{};
}

// Every stored listing that may hold a changed item, or that an item now belongs to, goes; the
// listing of a changed folder itself stays (renaming or moving a folder leaves its content as it
// was) unless its id is a path, which the change may have given to something else.
void PlanificadorEjecucion::aplicar_cambios(const std::vector<CambioRemoto>& cambios) {
    auto& listados = feed_.estado.listados;
    if (cambios.empty()) {
        return;
    }
    if (feed_.ids_son_rutas) {
        // The ids in order: what lies below a path then follows "path/" at once, so a feed
        // reporting a whole tree (a run's own uploads) costs a lookup per change, not a pass
        // over every stored listing.
        std::set<std::string> ids;
        for (const auto& par : listados) {
            ids.insert(id_de_clave(par.first));
        }
        std::unordered_set<std::string> quitar;
        for (const auto& c : cambios) {
            const std::string ruta = c.ruta.empty() ? c.id : c.ruta;
            for (const std::string& id : {padre_de_ruta(ruta), ruta}) {
                if (ids.count(id) > 0) {
                    quitar.insert(id);
                }
            }
            for (auto it = ids.lower_bound(ruta + "/"); it != ids.end() && esta_debajo(*it, ruta);
                 ++it) {
                quitar.insert(*it);
            }
        }
        std::erase_if(listados,
                      [&](const auto& par) { return quitar.count(id_de_clave(par.first)) > 0; });
        return;
    }
    std::unordered_map<std::string, std::vector<std::string>> contenedores;
    for (const auto& [clave, texto] : listados) {
        for (const auto& item : leer_lista(texto)) {
            contenedores[json_util::texto(item, "id")].push_back(clave);
        }
    }
    for (const auto& c : cambios) {
        if (auto it = contenedores.find(c.id); it != contenedores.end()) {
            for (const auto& clave : it->second) {
                listados.erase(clave);
            }
        }
        for (const auto& padre : c.padres) {
            for (const char* tipo : {"d:", "c:", "t:"}) {
                listados.erase(tipo + padre);
            }
        }
    }
}

void PlanificadorEjecucion::anotar_carpeta_creada(const std::string& id) {
    if (feed_.activo && !id.empty()) {
        feed_.creadas.push_back(id);
    }
}

std::optional<std::vector<Json>>
PlanificadorEjecucion::listado_guardado(const std::string& clave, const std::string& id) const {
    if (!feed_.usar_guardados || es_alias_raiz(id)) {
        return std::nullopt;
    }
    for (const auto& creada : feed_.creadas) {
        if (id == creada || (feed_.ids_son_rutas && esta_debajo(id, creada))) {
            return std::nullopt;
        }
    }
    auto it = feed_.estado.listados.find(clave);
    if (it == feed_.estado.listados.end()) {
        return std::nullopt;
    }
    return leer_lista(it->second);
}

void PlanificadorEjecucion::guardar_listado(const std::string& clave,
                                            const std::vector<Json>& lista) {
    if (!feed_.activo) {
        return;
    }
    if (fallo_proveedor_hilo()) {
        // A partial listing must never stand for a folder.
        feed_.estado.listados.erase(clave);
        return;
    }
    Json arreglo = Json::array();
    for (const auto& item : lista) {
        arreglo.push_back(reducido(item));
    }
    feed_.estado.listados[clave] = texto_de_lista(arreglo);
}

std::vector<Json> PlanificadorEjecucion::listar_google(ClienteDriveMotor& cliente,
                                                       const std::string& id, std::size_t orden) {
    const std::string clave = clave_google(id);
    if (auto guardado = listado_guardado(clave, id)) {
        limpiar_fallo_proveedor();
        return std::move(*guardado);
    }
    auto previa = tomar_prelistado(clave, orden);
    auto lista = previa ? std::move(*previa) : cliente.listar_elementos_directorio(id);
    if (!es_alias_raiz(id)) {
        guardar_listado(clave, lista);
    }
    return lista;
}

std::vector<Json> PlanificadorEjecucion::listar_proveedor(ProveedorNube& prov,
                                                          const std::string& id, bool todo,
                                                          std::size_t orden) {
    const std::string clave = clave_proveedor(id, todo);
    if (auto guardado = listado_guardado(clave, id)) {
        limpiar_fallo_proveedor();
        return std::move(*guardado);
    }
    limpiar_fallo_proveedor();
    auto previa = tomar_prelistado(clave, orden);
    auto lista = previa ? std::move(*previa)
                 : todo ? prov.listar_archivos_y_carpetas(id)
                        : prov.listar_carpetas(id);
    if (!es_alias_raiz(id)) {
        guardar_listado(clave, lista);
    }
    return lista;
}

namespace {

// Listings read ahead and not yet taken: enough to keep every listing thread busy while the scan
// works through a folder, few enough that the remote tree is never held whole.
constexpr std::size_t ADELANTO_POR_HILO = 8;

} // namespace

void PlanificadorEjecucion::iniciar_prelistado_google() {
    prelistado_.reset();
    const int hilos = opciones_.hilos_listado;
    if (hilos <= 1 || !entorno_.servicio_drive) {
        return;
    }
    // One Drive client per listing thread, each touched only by its own thread.
    auto clientes = std::make_shared<std::vector<std::unique_ptr<ClienteDriveMotor>>>(
        static_cast<std::size_t>(hilos));
    auto servicio = entorno_.servicio_drive;
    auto interrupcion = control_.interrupcion();
    // As the scan pairs them: by name, the first remote item of a name deciding.
    auto siguientes = [recorrido = &recorrido_](std::size_t orden, const std::vector<Json>& lista) {
        std::vector<Prelistado::Pedido> pedidos;
        if (orden >= recorrido->size() || (*recorrido)[orden].hijas.empty()) {
            return pedidos;
        }
        std::unordered_map<std::string_view, std::size_t> locales;
        for (const auto& [nombre, o] : (*recorrido)[orden].hijas) {
            locales.emplace(nombre, o);
        }
        std::unordered_set<std::string> vistos;
        for (const auto& item : lista) {
            auto nombre = json_util::texto(item, "name");
            if (!vistos.insert(nombre).second) {
                continue;
            }
            auto it = locales.find(nombre);
            if (it != locales.end() && json_util::texto(item, "mimeType") == TIPO_CARPETA) {
                pedidos.push_back({clave_google(json_util::texto(item, "id")), it->second});
            }
        }
        return pedidos;
    };
    prelistado_ = std::make_unique<Prelistado>(
        hilos, ADELANTO_POR_HILO * static_cast<std::size_t>(hilos),
        [clientes, servicio, interrupcion](int hilo, const std::string& clave) {
            http::establecer_interrupcion_hilo(interrupcion);
            auto& cliente = (*clientes)[static_cast<std::size_t>(hilo)];
            if (!cliente) {
                cliente = servicio->construir_cliente();
            }
            if (!cliente) {
                anotar_fallo_proveedor(TipoFallo::operacion, "Google Drive no está conectado");
                return std::vector<Json>{};
            }
            return cliente->listar_elementos_directorio(id_de_clave(clave));
        },
        [this] { return detenido(); },
        feed_.usar_guardados ? Prelistado::Siguientes{} : siguientes);
}

void PlanificadorEjecucion::iniciar_prelistado_proveedor(ProveedorNube& prov) {
    prelistado_.reset();
    const int hilos = opciones_.hilos_listado;
    if (hilos <= 1) {
        return;
    }
    ProveedorNube* p = &prov; // the registry keeps it alive for the whole run
    auto interrupcion = control_.interrupcion();
    // As the scan pairs them: by the name in the item's path as the cloud compares names, the
    // last item of a name deciding.
    auto siguientes = [recorrido = &recorrido_, reglas = prov.reglas_nombres()](
                          std::size_t orden, const std::vector<Json>& lista) {
        std::vector<Prelistado::Pedido> pedidos;
        if (orden >= recorrido->size() || (*recorrido)[orden].hijas.empty()) {
            return pedidos;
        }
        std::unordered_map<std::string, const Json*> remotos;
        for (const auto& item : lista) {
            if (auto nombre = nombre_en_ruta(item); !nombre.empty()) {
                remotos[clave_nombre(nombre, reglas)] = &item;
            }
        }
        for (const auto& [nombre, o] : (*recorrido)[orden].hijas) {
            auto it = remotos.find(clave_nombre(nombre, reglas));
            if (it != remotos.end() && es_carpeta(*it->second)) {
                pedidos.push_back({clave_proveedor(json_util::texto(*it->second, "id"), true), o});
            }
        }
        return pedidos;
    };
    prelistado_ = std::make_unique<Prelistado>(
        hilos, ADELANTO_POR_HILO * static_cast<std::size_t>(hilos),
        [p, interrupcion](int, const std::string& clave) {
            http::establecer_interrupcion_hilo(interrupcion);
            const std::string id = id_de_clave(clave);
            return clave.rfind("t:", 0) == 0 ? p->listar_archivos_y_carpetas(id)
                                             : p->listar_carpetas(id);
        },
        [this] { return detenido(); },
        feed_.usar_guardados ? Prelistado::Siguientes{} : siguientes);
}

void PlanificadorEjecucion::prelistar(const std::string& clave, const std::string& id,
                                      std::size_t orden) {
    if (!prelistado_ || id.empty() || detenido()) {
        return;
    }
    if (feed_.usar_guardados && !es_alias_raiz(id) && feed_.estado.listados.count(clave) > 0) {
        bool creada = false;
        for (const auto& c : feed_.creadas) {
            creada = creada || id == c || (feed_.ids_son_rutas && esta_debajo(id, c));
        }
        if (!creada) {
            return; // answered from the stored listing
        }
    }
    prelistado_->pedir(clave, orden);
}

std::optional<std::vector<Json>> PlanificadorEjecucion::tomar_prelistado(const std::string& clave,
                                                                         std::size_t orden) {
    if (!prelistado_) {
        return std::nullopt;
    }
    auto r = prelistado_->tomar(clave, orden);
    if (!r) {
        return std::nullopt;
    }
    limpiar_fallo_proveedor();
    if (r->fallo) {
        anotar_fallo_proveedor(r->fallo.tipo, r->fallo.detalle);
    }
    return std::move(r->lista);
}

void PlanificadorEjecucion::prelistar_google(const std::string& id, std::size_t orden) {
    prelistar(clave_google(id), id, orden);
}

void PlanificadorEjecucion::prelistar_proveedor(const std::string& id, bool todo,
                                                std::size_t orden) {
    prelistar(clave_proveedor(id, todo), id, orden);
}

} // namespace tarvelin
