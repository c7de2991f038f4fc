// The first half of a run: the full scan of every configured folder, or the targeted run over a
// list of changed paths, decides what to send and what to delete and returns it as a plan
// (plan_ejecucion.h). It mirrors the folder structure remotely as it goes and writes what it
// learns to the cache; it transfers no file.
//
// Google Drive folders go through the Drive port (duplicate clean-up); the other clouds go
// through the provider registry. On both, a full scan compares each cached file with what the
// folder's one listing shows of it, so changes made on the server are repaired; a targeted run
// trusts the cache.
// Runs on the calling thread; with `hilos_listado` above 1 it reads remote listings ahead on
// that many threads of its own.
#pragma once

#include "core/estado_cambios.h"
#include "core/mapa_archivos_cache.h"
#include "core/motor/control_ejecucion.h"
#include "core/motor/drive_motor.h"
#include "core/motor/exclusiones.h"
#include "core/motor/listado_local.h"
#include "core/motor/nombres_destino.h"
#include "core/motor/plan_ejecucion.h"
#include "core/motor/prelistado.h"
#include "plataforma/sistema.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tarvelin {

class ProveedorNube;
struct FalloProveedor;

struct OpcionesPlan {
    bool modo_espejo = false;
    // Threads that read remote listings ahead of the scan; 1: none.
    int hilos_listado = 1;
    GuardiaEliminacion guardia;
    // A full listing every N-th run of a cloud with a change feed; 1 or less: always.
    int listado_completo_cada = LISTADO_COMPLETO_POR_DEFECTO;
};

class PlanificadorEjecucion {
public:
    PlanificadorEjecucion(const std::vector<CarpetaSincronizada>& carpetas,
                          const FiltroExclusiones& exclusiones, const OpcionesPlan& opciones,
                          const EntornoEjecucion& entorno, ControlEjecucion& control);
    ~PlanificadorEjecucion();
    PlanificadorEjecucion(const PlanificadorEjecucion&) = delete;
    PlanificadorEjecucion& operator=(const PlanificadorEjecucion&) = delete;

    // The plan of a targeted run over `archivos_especificos` when it is non-empty, otherwise of
    // a full scan. `cliente`: the run's Drive client, null when no folder is a Google Drive one.
    PlanEjecucion planificar(ClienteDriveMotor* cliente,
                             const std::optional<std::vector<std::string>>& archivos_especificos);

    bool es_excluido(const std::string& nombre, const std::string& ruta) const;
    // After planning: the folder records whose remote side was read through the change feed.
    int carpetas_por_cambios() const { return carpetas_por_cambios_; }

private:
    // Full scan (escaneo_completo.cpp).
    void procesar_escaneo_completo(ClienteDriveMotor* cliente);
    int contar_archivos(const std::string& carpeta);
    std::optional<std::vector<EntradaLocal>> tomar_listado(const std::string& carpeta);
    bool omitir_no_normal(const EntradaLocal& entrada, bool avisar);
    std::string resolver_raiz_google(const CarpetaSincronizada& carpeta,
                                     ClienteDriveMotor& cliente);
    // `orden`: the folder's place in the count walk (Prelistado::SIN_ORDEN when unknown).
    void preparar_directorio(const std::string& local, const std::string& id_remoto,
                             ClienteDriveMotor& cliente, const std::string& ruta_visual,
                             std::size_t orden);
    void evaluar_archivo(const std::string& ruta, const std::string& nombre,
                         const std::string& id_carpeta, const Json* remoto,
                         const std::string& ruta_visual,
                         std::optional<plataforma::EstadoArchivo> estado = std::nullopt);
    std::string resolver_raiz_proveedor(const CarpetaSincronizada& carpeta,
                                        ProveedorNube& proveedor);
    void preparar_directorio_proveedor(const std::string& local, const std::string& id_remoto,
                                       ProveedorNube& proveedor, const std::string& ruta_visual,
                                       const std::string& id_proveedor, std::size_t orden);
    // The walk's place of sub-folder `nombre`, the `k`-th sub-folder of the folder at `orden`.
    std::size_t orden_hija(std::size_t orden, std::size_t k, const std::string& nombre) const;
    void evaluar_archivo_proveedor(const std::string& ruta, const std::string& nombre,
                                   const std::string& id_carpeta, const Json* remoto,
                                   const std::string& ruta_visual, const std::string& id_proveedor,
                                   std::optional<plataforma::EstadoArchivo> estado = std::nullopt);
    // A cached file unchanged locally against its remote item in the listing: `aprendido` when
    // the entry took the item's revision now (it must be written back).
    enum class EstadoRemoto { igual, distinto, aprendido };
    static EstadoRemoto comparar_con_listado(EntradaCache& entrada, const Json& item);
    // Mirror deletions of one folder record, from index `desde` of the plan's deletions, against
    // the remote items listed under it; records a reason when the guard trips.
    void revisar_guardia(std::size_t desde, long long remotos, bool local_vacia,
                         const std::string& raiz);
    // The deletions from index `desde` were listed under the folder record whose remote root is
    // `raiz`: the executor refuses any of them that does not lie inside it.
    void anotar_raiz_eliminaciones(std::size_t desde, const std::string& raiz);
    // Adds to `debajo_eliminadas_` the remote items below folder `id`, which a mirror deletion
    // of it removes too (`listar` gives one folder's children).
    void contar_debajo(const std::function<std::vector<Json>(const std::string&)>& listar,
                       const std::string& id);
    // After the scan: drops every mirror deletion when the guard tripped.
    void aplicar_guardia();

    // Remote listings through the change feed (listado_remoto.cpp). `iniciar_feed` decides, for
    // one folder record, between the feed and a full listing; the listings of the scan then go
    // through `listar_google`/`listar_proveedor`, which answer from the stored listing of a
    // folder the feed did not report and read the others; `terminar_feed` stores the state.
    using FuncionPosicion = std::function<std::optional<std::string>()>;
    using FuncionCambios = std::function<ResultadoCambios(const std::string&)>;
    void iniciar_feed(const std::string& raiz_local, const std::string& id_proveedor,
                      const std::string& id_raiz, bool ids_son_rutas,
                      const FuncionPosicion& posicion, const FuncionCambios& cambios);
    void terminar_feed(const std::string& raiz_local);
    std::vector<Json> listar_google(ClienteDriveMotor& cliente, const std::string& id,
                                    std::size_t orden);
    std::vector<Json> listar_proveedor(ProveedorNube& prov, const std::string& id, bool todo,
                                       std::size_t orden);
    // A folder this run created: nothing stored about its id (or, for path ids, below it) holds.
    void anotar_carpeta_creada(const std::string& id);
    std::optional<std::vector<Json>> listado_guardado(const std::string& clave,
                                                      const std::string& id) const;
    void guardar_listado(const std::string& clave, const std::vector<Json>& lista);
    void aplicar_cambios(const std::vector<CambioRemoto>& cambios);
    // Folders the scan will enter are listed ahead on `hilos_listado` threads (none with one),
    // in the order of the count walk: `iniciar_prelistado_*` before a folder record's scan,
    // `prelistar_*` for each sub-folder found, `prelistado_.reset()` after it. Without stored
    // listings in use, a listing read ahead also asks at once for the sub-folders below it that
    // the walk found locally.
    void iniciar_prelistado_google();
    void iniciar_prelistado_proveedor(ProveedorNube& prov);
    void prelistar(const std::string& clave, const std::string& id, std::size_t orden);
    void prelistar_google(const std::string& id, std::size_t orden);
    void prelistar_proveedor(const std::string& id, bool todo, std::size_t orden);
    // The listing read ahead for `clave`, with its failure record put back on this thread.
    std::optional<std::vector<Json>> tomar_prelistado(const std::string& clave, std::size_t orden);

    // Targeted run (ejecucion_quirurgica.cpp).
    void procesar_archivos_quirurgicos(const std::vector<std::string>& archivos_especificos,
                                       ClienteDriveMotor* cliente);
    std::string resolver_padre_quirurgico(const std::string& carpeta_local,
                                          const CarpetaSincronizada& registro,
                                          ClienteDriveMotor* cliente);
    void crear_carpeta_quirurgica(const std::string& ruta, const std::string& id_padre,
                                  const CarpetaSincronizada& registro, ClienteDriveMotor* cliente);

    // Pairs a local folder with its remote one, in the folder map and in the plan.
    void anotar_carpeta(const std::string& ruta_local, const std::string& id_remoto,
                        bool creada = false);
    void encolar_subida(const TareaSubida& tarea, std::optional<double> ctime = std::nullopt);
    std::shared_ptr<ProveedorNube> proveedor(const std::string& id) const;
    bool detenido() const { return control_.detenido(); }

    const std::vector<CarpetaSincronizada>& carpetas_;
    const FiltroExclusiones& exclusiones_;
    OpcionesPlan opciones_;
    EntornoEjecucion entorno_;
    GestorCache* gestor_cache_;
    ControlEjecucion& control_;

    PlanEjecucion plan_; // being made; handed out by `planificar`
    // Remote items listed under the folder record being scanned (mirror mode's denominator).
    long long remotos_listados_ = 0;
    // Items below the remote folders queued for a mirror deletion, counted on both sides of the
    // guard's ratio (they were not listed by the walk); `conteo_incompleto_`: a count failed.
    long long debajo_eliminadas_ = 0;
    bool conteo_incompleto_ = false;
    // Folder roots without any file in mirror mode: their remote copy is never emptied.
    std::unordered_set<std::string> raices_sin_archivos_;
    // Folder listings read by the count walk, taken by the comparison.
    std::unordered_map<std::string, ListadoGuardado> listados_escaneo_;
    // The folders in the order the count walk met them (the scan enters them in that order):
    // each one's sub-folders, by name and place, in its listing's order. Read by the listing
    // threads during the scan, so written only by the count walk.
    struct CarpetaRecorrida {
        std::vector<std::pair<std::string, std::size_t>> hijas;
    };
    std::vector<CarpetaRecorrida> recorrido_;
    std::string raiz_escaneo_; // the synchronised folder being walked
    DestinoNombres nombres_;   // the name rules of its cloud

    // The change feed of the folder record being scanned.
    struct ContextoFeed {
        bool activo = false;         // the state is kept up to date and stored at the end
        bool usar_guardados = false; // stored listings stand for folders the feed did not report
        bool ids_son_rutas = false;
        EstadoFeed estado;
        std::vector<std::string> creadas;
    };
    ContextoFeed feed_;
    std::unique_ptr<Prelistado> prelistado_;
    int carpetas_por_cambios_ = 0;
};

} // namespace tarvelin
