// One synchronisation run on its own thread: either a full scan of every configured folder or a
// targeted run over a list of changed paths, then the transfer phase on a pool of 1 to 10
// threads. The run reports through its eight signals (queued to the GUI thread) and ends by
// emitting `completado` exactly once.
//
// Google Drive folders go through the Drive port (hash comparison, duplicate clean-up, mirror
// deletions); the other clouds go through the provider registry and decide from the cache alone.
#pragma once

#include "core/estado_cambios.h"
#include "core/gestor_cache.h"
#include "core/motor/cola_subidas.h"
#include "core/motor/drive_motor.h"
#include "core/motor/exclusiones.h"
#include "core/motor/listado_local.h"
#include "core/motor/parametros_ejecucion.h"
#include "core/motor/prelistado.h"
#include "core/registros.h"
#include "plataforma/sistema.h"

#include <QString>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tarvelin {

class GestorProveedores;
class ProveedorNube;
struct FalloProveedor;
namespace http {
class LimitadorVelocidad;
class SenalInterrupcion;
} // namespace http

// A remote item to delete: its id, its name and the provider that holds it.
struct EntradaEliminacion {
    std::string id_remoto;
    std::string nombre;
    std::string proveedor = PROVEEDOR_POR_DEFECTO;
    // Queued by mirror mode (an item without local counterpart), as opposed to a duplicate.
    bool espejo = false;
};

// How much mirror mode may delete in one run before it deletes nothing and asks. A folder
// record whose mirror deletions exceed `proporcion_maxima` of the remote items listed under it,
// or `maximo` items, holds back every mirror deletion of the run unless `confirmada`.
struct GuardiaEliminacion {
    double proporcion_maxima = 0.5;
    int maximo = 1000;
    bool confirmada = false;
};

class WorkerThread : public QThread {
    Q_OBJECT

public:
    static constexpr std::int64_t UMBRAL_HASH_LOCAL = 10485760;
    static constexpr double VENTANA_MEDICION_S = 0.5;
    static constexpr std::int64_t TAMANO_SUPUESTO_ELEMENTO = 500000;

    WorkerThread(const ParametrosEjecucion& parametros, GestorCache* gestor_cache,
                 std::shared_ptr<ServicioDriveMotor> servicio_drive,
                 GestorProveedores* gestor_proveedores = nullptr, QObject* padre = nullptr);
    WorkerThread(std::vector<CarpetaSincronizada> carpetas, const std::string& exclusiones_str,
                 bool modo_espejo, int max_hilos = HILOS_EJECUCION_POR_DEFECTO,
                 std::optional<std::vector<std::string>> archivos_especificos = std::nullopt,
                 GestorCache* gestor_cache = nullptr,
                 std::shared_ptr<ServicioDriveMotor> servicio_drive = nullptr,
                 std::int64_t limite_subida_bytes_s = 0,
                 GestorProveedores* gestor_proveedores = nullptr, QObject* padre = nullptr);
    ~WorkerThread() override;

    bool es_excluido(const std::string& nombre, const std::string& ruta) const;

    void detener_sincronizacion();
    bool pausar_reanudar();
    // After `completado`: whether every item went through (no failure line, no stop), so the
    // owner can tell a complete run from one that only ended.
    bool termino_completa() const { return !detener.load() && fallos_.load() == 0; }
    // What became of the run's items; final once `completado` was emitted.
    ResumenEjecucion resumen() const {
        return {subidos_.load(), eliminados_.load(), fallos_.load(), omitidos_.load()};
    }

    // Counters, readable from any thread.
    int archivos_procesados() const { return archivos_procesados_global.load(); }
    int archivos_totales() const { return total_archivos.load(); }

    // Set before `start`.
    void establecer_guardia_eliminacion(const GuardiaEliminacion& guardia) { guardia_ = guardia; }
    // Every how many runs a folder whose cloud offers a change feed is listed in full; the runs
    // between ask the feed and list only the folders it reports as changed. 1 or less: always
    // list in full (the feed is not used). Set before `start`.
    static constexpr int LISTADO_COMPLETO_CADA = LISTADO_COMPLETO_POR_DEFECTO;
    void establecer_listado_completo_cada(int cada) { listado_completo_cada_ = cada; }
    // After the run: the folder records whose remote side was read through the feed.
    int carpetas_por_cambios() const { return carpetas_por_cambios_; }

    // After the run: why mirror deletions were held back by the guard (empty when they were
    // not). Read once the thread has finished.
    const std::string& motivo_eliminaciones_retenidas() const { return motivo_retencion_; }

    // While transfers finish, the cache is saved every few seconds, or sooner after this many
    // finished uploads, so a killed run does not send its finished files again; a save is never
    // started sooner than 20 times its own last duration after the previous one, which keeps
    // the cost of rewriting a large cache a small share of the run.
    static constexpr double INTERVALO_GUARDADO_S = 2.0;
    static constexpr int SUBIDAS_POR_GUARDADO = 50;

signals:
    void progreso(int porcentaje);
    void mensaje(const QString& linea);
    void completado(bool exito);
    void estado_general(const QString& texto);
    void estadisticas(int procesados, int totales, qint64 bytes);
    void archivo_actual(const QString& linea);
    void notificacion(const QString& texto, bool es_error);
    void velocidad_transferencia(double bytes_por_segundo, double segundos_restantes);

protected:
    void run() override;

private:
    // Full scan.
    void procesar_escaneo_completo(ClienteDriveMotor* cliente);
    int contar_archivos(const std::string& carpeta);
    std::optional<std::vector<EntradaLocal>> tomar_listado(const std::string& carpeta);
    bool omitir_no_normal(const EntradaLocal& entrada, bool avisar);
    std::string resolver_raiz_google(const CarpetaSincronizada& carpeta,
                                     ClienteDriveMotor& cliente);
    void preparar_directorio(const std::string& local, const std::string& id_remoto,
                             ClienteDriveMotor& cliente, const std::string& ruta_visual);
    void evaluar_archivo(const std::string& ruta, const std::string& nombre,
                         const std::string& id_carpeta, const Json* remoto,
                         const std::string& ruta_visual,
                         std::optional<plataforma::EstadoArchivo> estado = std::nullopt);
    std::string resolver_raiz_proveedor(const CarpetaSincronizada& carpeta,
                                        ProveedorNube& proveedor);
    void preparar_directorio_proveedor(const std::string& local, const std::string& id_remoto,
                                       ProveedorNube& proveedor, const std::string& ruta_visual,
                                       const std::string& id_proveedor);
    void evaluar_archivo_proveedor(const std::string& ruta, const std::string& nombre,
                                   const std::string& id_carpeta, const Json* remoto,
                                   const std::string& ruta_visual, const std::string& id_proveedor,
                                   std::optional<plataforma::EstadoArchivo> estado = std::nullopt);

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
    std::vector<Json> listar_google(ClienteDriveMotor& cliente, const std::string& id);
    std::vector<Json> listar_proveedor(ProveedorNube& prov, const std::string& id, bool todo);
    // A folder this run created: nothing stored about its id (or, for path ids, below it) holds.
    void anotar_carpeta_creada(const std::string& id);
    std::optional<std::vector<Json>> listado_guardado(const std::string& clave,
                                                      const std::string& id) const;
    void guardar_listado(const std::string& clave, const std::vector<Json>& lista);
    void aplicar_cambios(const std::vector<CambioRemoto>& cambios);
    // Folders the scan will enter are listed ahead on the run's pool size of threads (none with
    // a pool of one): `iniciar_prelistado_*` before a folder record's scan, `prelistar_*` for
    // each sub-folder found, `prelistado_.reset()` after it.
    void iniciar_prelistado_google();
    void iniciar_prelistado_proveedor(ProveedorNube& prov);
    void prelistar(const std::string& clave, const std::string& id);
    void prelistar_google(const std::string& id);
    void prelistar_proveedor(const std::string& id, bool todo);
    // The listing read ahead for `clave`, with its failure record put back on this thread.
    std::optional<std::vector<Json>> tomar_prelistado(const std::string& clave);

    // Targeted run.
    void procesar_archivos_quirurgicos(ClienteDriveMotor* cliente);
    std::string resolver_padre_quirurgico(const std::string& carpeta_local,
                                          const CarpetaSincronizada& registro,
                                          ClienteDriveMotor* cliente);
    void crear_carpeta_quirurgica(const std::string& ruta, const std::string& id_padre,
                                  const CarpetaSincronizada& registro, ClienteDriveMotor* cliente);

    // Transfers.
    void fase_transferencias();
    ResultadoOperacion worker_subida(const TareaSubida& tarea, int indice_hilo);
    ResultadoOperacion worker_eliminar(const EntradaEliminacion& entrada, int indice_hilo);
    ClienteDriveMotor* _obtener_cliente_hilo(int indice_hilo);

    void actualizar_progreso(std::int64_t tamano);
    // Saves the cache when enough time or uploads have gone by since the last save.
    void guardar_cache_en_curso(bool forzar = false);
    // Mirror deletions of one folder record, from index `desde` of tareas_eliminar, against the
    // remote items listed under it; records a reason when the guard trips.
    void revisar_guardia(std::size_t desde, long long remotos, bool local_vacia,
                         const std::string& raiz);

    // After the scan: drops every mirror deletion when the guard tripped.
    void aplicar_guardia();
    // Wall-clock seconds since the epoch: the speed measurement's clock.
    static double ahora_s();
    void esperar_mientras_pausa() const;
    std::shared_ptr<ProveedorNube> proveedor(const std::string& id) const;
    void encolar_subida(TareaSubida tarea, std::optional<double> ctime = std::nullopt);

    void emitir_mensaje(const std::string& linea);
    // A console line for an item that failed or was left out: the run then does not announce
    // itself as fully synchronised.
    void emitir_fallo(const std::string& linea);
    // A console line for an item the run leaves out by design (not a failure).
    void emitir_omitido(const std::string& linea);
    void emitir_estado(const std::string& texto);

    // When `fallo` is an authentication refusal: says so once (which cloud, which account, what
    // to do), stops the run and gives true. Nothing else in the run can work with that account.
    bool atender_rechazo(const FalloProveedor& fallo, ProveedorNube& prov);
    // Ends a run stopped by a refusal: keeps what was done in the cache and reports failure.
    void terminar_por_rechazo();

public:
    // Run parameters.
    std::vector<CarpetaSincronizada> carpetas;
    FiltroExclusiones exclusiones;
    bool modo_espejo;
    int max_hilos;
    std::optional<std::vector<std::string>> archivos_especificos;
    GestorCache* gestor_cache;
    std::shared_ptr<ServicioDriveMotor> servicio_drive;

private:
    std::atomic<bool> detener{false};
    std::atomic<bool> pausa{false};
    std::atomic<bool> rechazo_autenticacion_{false};
    // Stop and pause as the retry waits of the run's threads see them.
    std::shared_ptr<http::SenalInterrupcion> interrupcion_;

    // Owned by the run thread; the counters are atomics so other threads may read them.
    std::atomic<int> archivos_procesados_global{0};
    std::atomic<std::int64_t> total_bytes{0};
    std::atomic<int> total_archivos{0};
    ColaSubidas tareas_pendientes;
    std::vector<EntradaEliminacion> tareas_eliminar;
    double _tiempo_inicio_transferencia = 0.0;
    double _tiempo_ultima_medicion = 0.0;
    std::int64_t _bytes_transferidos_recientes = 0;
    bool es_quirurgica_ = false;
    // Written by the run thread, read by the owner at the end.
    std::atomic<int> fallos_{0};
    std::atomic<int> subidos_{0};
    std::atomic<int> eliminados_{0};
    std::atomic<int> omitidos_{0};
    GuardiaEliminacion guardia_;
    std::string motivo_retencion_;
    // Remote items listed under the folder record being scanned (mirror mode's denominator).
    long long remotos_listados_ = 0;
    // Folder roots without any file in mirror mode: their remote copy is never emptied.
    std::unordered_set<std::string> raices_sin_archivos_;
    double ultimo_guardado_s_ = 0.0;
    double duracion_guardado_s_ = 0.0;
    int subidas_sin_guardar_ = 0;
    // The change time each upload on the pool was decided with, stored with its cache entry.
    std::unordered_map<std::string, double> ctimes_tareas_;
    // Folder listings read by the count walk, taken by the comparison (run thread only).
    std::unordered_map<std::string, std::vector<EntradaLocal>> listados_escaneo_;
    std::string raiz_escaneo_; // the synchronised folder being walked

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
    int listado_completo_cada_ = LISTADO_COMPLETO_CADA;
    int carpetas_por_cambios_ = 0;

    GestorProveedores* gestor_proveedores_;
    std::shared_ptr<http::LimitadorVelocidad> limitador_;
    // One Drive client per pool thread, touched only by its own thread.
    std::vector<std::unique_ptr<ClienteDriveMotor>> clientes_hilo_;
};

} // namespace tarvelin
