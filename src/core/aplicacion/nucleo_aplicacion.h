// The application core: everything the main window does that is not about widgets. It owns the
// folder and file records, the settings (one typed record, AjustesSync), the cache, the Google
// service, the one sync run, the watcher, the real-time queue, the periodic timers, the
// single-file uploads and the Google sign-in. It asks the user through PreguntasUsuario and
// reports its state through the signals of `observador()`. The window owns one and forwards to
// it; the command line does the same.
//
// Threads: the object, its timers and every public operation live on the thread that created it
// (the GUI thread), which must run a Qt event loop. Background threads (the run, the watcher,
// uploads, sign-in) report back through queued signals.
//
// Data folder files: config_sync.json (settings), sync_cache.json and sync_folders.json (cache),
// credentials.json and token.pickle (Google).
#pragma once

#include "core/aplicacion/configuracion_sync.h"
#include "core/aplicacion/cuentas_conectadas.h"
#include "core/aplicacion/observador_nucleo.h"
#include "core/aplicacion/preguntas_usuario.h"
#include "core/aplicacion/programador_ejecuciones.h"
#include "core/aplicacion/registros_sincronizacion.h"
#include "core/motor/parametros_ejecucion.h"
#include "core/registros.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tarvelin {

class BuzonMotor;

class ControladorObservador;
class GestorCache;
class GestorProveedores;
class HiloAutenticacionGoogle;
class HiloSubidaArchivoIndividual;
class IntegracionShell;
class WorkerThread;
namespace google {
class ServicioGoogleDrive;
}

class NucleoAplicacion : public QObject {
    Q_OBJECT

public:
    // Timer intervals.
    static constexpr int INTERVALO_DEBOUNCE_MS = ProgramadorEjecuciones::INTERVALO_DEBOUNCE_MS;
    static constexpr int INTERVALO_DEBOUNCE_OCUPADO_MS =
        ProgramadorEjecuciones::INTERVALO_DEBOUNCE_OCUPADO_MS;
    static constexpr int RETARDO_RUTA_INICIAL_MS = 600;
    static constexpr int RETARDO_SYNC_ARRANQUE_MS = 2500;
    static constexpr int RETARDO_PERFIL_MS = 1500;
    static constexpr int RETARDO_SYNC_DESTINO_MS = 800;
    static constexpr int DURACION_GLOBO_SUBIDA_MS = 4000;

    // `ruta_datos`: the data folder (already resolved and migrated). `preguntas` must outlive
    // the core; connect to `observador()` before `cargar_configuracion`. `gestor_proveedores`: the
    // registry to use (tests pass their own); none means the process-wide one. The Google Drive
    // provider built on this core's Google service is installed into it at once. Nothing is loaded
    // and no timer runs until `cargar_configuracion` and `arrancar`.
    NucleoAplicacion(std::filesystem::path ruta_datos, PreguntasUsuario* preguntas,
                     GestorProveedores* gestor_proveedores = nullptr, QObject* padre = nullptr);
    // Stops the watcher and the timers; asks a running sync to stop and waits for it and for
    // the uploads still running; a Google sign-in still waiting for the browser is cancelled and
    // left to end by itself.
    ~NucleoAplicacion() override;

    // Start-up work after `cargar_configuracion`: with a start path, the folder/file dispatch
    // after 600 ms; otherwise, with folders and a stored Google sign-in, the console line
    // "[Catch-up Sync] Escaneo de arranque iniciado en segundo plano..." and a full run without
    // tab switch after 2500 ms.
    void arrancar(const std::optional<std::string>& ruta_inicial = std::nullopt);

    // The shell integration to call (folder icons, start at login); none restores the default,
    // which does nothing. Not owned; must outlive the core.
    void establecer_integracion_shell(IntegracionShell* integracion);
    // Whether `log` also writes each line to standard output (default true).
    void establecer_eco_consola(bool activo) { eco_consola_ = activo; }
    // Whether loading the settings refreshes the connected accounts' profiles on a background
    // thread afterwards (default true). One-shot commands turn it off: they end before it would.
    void establecer_refresco_perfiles(bool activo) { cuentas_->establecer_refresco(activo); }
    // One-shot commands end after their work: no watcher, no folder marks for them.
    void establecer_monitoreo_tiempo_real(bool activo) { monitoreo_tiempo_real_ = activo; }

    // The core's reports (runs, accounts, progress, console lines).
    ObservadorNucleo& observador() { return *estado_; }

    // --- Settings file --------------------------------------------------------------------

    // Reads config_sync.json (an unreadable one is first kept aside, said on the console and in
    // `mostrar_aviso_inicio`) and moves each setting from its start value to the loaded one, in
    // the controls' order, through its named operation when it differs (so the file is saved
    // several times, auto_sync arms the periodic timer, a bandwidth choice is logged); then
    // language, theme,
    // real-time monitoring, the account state and, with a stored Google sign-in, a profile
    // refresh after 1500 ms.
    void cargar_configuracion();
    // Writes config_sync.json from the records, the settings, the profile and the
    // language. A failure (full disk, no permission) is said on the console and in a message, once
    // until a save succeeds again; false then.
    bool guardar_configuracion();
    // False when the latest settings save failed.
    bool configuracion_guardada() const { return !guardado_fallido_; }

    // The settings' named operations, what every widget binds to. A list value the list does
    // not offer, or a value equal to the current one, changes nothing. A change is reported once
    // through `ajustes_cambiados`, and the widget that made it does not need it back.
    // A setting that acts through the file and the report alone: set, reported, saved. How the
    // widgets bind a new setting of that kind; the named operations below are the ones that also
    // act (timers, the login entry, a log line) or check a list.
    template <typename T> void establecer_ajuste(T AjustesSync::*campo, T valor) {
        if (ajustes_.*campo == valor) {
            return;
        }
        ajustes_.*campo = std::move(valor);
        avisar_ajustes();
        guardar_configuracion();
    }
    void establecer_exclusiones(const std::string& texto); // saves
    void establecer_modo_espejo(bool activo);              // saves
    void establecer_hilos(int hilos);                      // saves
    // Saves and logs the choice; the upload limit applies from the next run.
    void establecer_limite_subida(std::int64_t bytes_s);
    void establecer_auto_sync(bool activo);      // (de)activates periodic runs, toast, saves
    void establecer_frecuencia(int minutos);     // re-arms when active, saves
    void establecer_inicio_windows(bool activo); // start-at-login entry, saves
    void establecer_notificaciones(bool activo); // saves
    // Language ("es"/"en") and theme preference chosen by the user: stored and saved.
    void establecer_idioma(const std::string& codigo);
    void establecer_preferencia_tema(const std::string& preferencia);

    // The settings now: what the widgets show, what the file holds and what runs start with.
    const AjustesSync& ajustes() const { return ajustes_; }
    const std::string& idioma() const { return idioma_; }
    const std::string& preferencia_tema() const { return ajustes_.tema; }

    // --- Runs --------------------------------------------------------------------------------

    // Starts a run unless: Google is not signed in (error toast "No hay una cuenta de Google
    // conectada. Inicia sesión primero."), there is no folder (silent), or a run is going (only
    // the tab switch). `archivos_especificos` makes it a targeted run.
    void iniciar_sincronizacion(
        bool cambiar_pestana = true,
        const std::optional<std::vector<std::string>>& archivos_especificos = std::nullopt,
        bool forzar_espejo = false);
    void pausar_reanudar();
    void detener_sincronizacion();
    // The run's end (its `completado`).
    void fin_sync(bool exito);
    void mostrar_fin_sync(bool exito);
    // True while a run's thread is running.
    bool sincronizacion_en_curso() const;
    // Quitting: asks a running sync to stop and waits for it at most `espera_ms`, then stops the
    // watcher. True when no run is left running.
    bool detener_para_salir(int espera_ms);
    bool monitoreo_activo() const;
    // How many runs were started, and with what the last one was.
    int ejecuciones_iniciadas() const { return ejecuciones_iniciadas_; }
    const std::optional<ParametrosEjecucion>& ultima_ejecucion() const { return ultima_ejecucion_; }
    // A full run's parameters from the current records and settings (what a run of the window
    // and `--sync-once` both start with).
    ParametrosEjecucion parametros_ejecucion() const;

    // One console line: standard output, then the console.
    void log(const std::string& texto);
    // A toast, dropped while notifications are off.
    void mostrar_toast(const std::string& mensaje, bool es_error = false);

    // Empties the in-memory file cache and deletes sync_cache.json.
    void purgar_cache_local();
    std::int64_t limite_subida_bytes_s() const { return ajustes_.limite_subida_bytes_s; }

    // --- Real time and periodic runs ----------------------------------------------------------

    // (Re)starts watching the folders that exist on disk, giving each the folder icon.
    void configurar_monitoreo_tiempo_real();
    // Queues a changed path and restarts the debounce timer.
    void encolar_cambio_tiempo_real(const QString& ruta);
    // The debounce timer's slot: one targeted run for the queue, or a 4000 ms deferral while a
    // run is going.
    void procesar_cola_quirurgica();
    void activar_auto_sync(int minutos);
    void desactivar_auto_sync();
    void actualizar_ui_timer();
    void ejecutar_sync_automatica();

    const std::set<std::string>& archivos_en_cola() const {
        return programador_->archivos_en_cola();
    }
    const QTimer& timer_debounce() const { return programador_->timer_debounce(); }
    // Periodic timers; null until the first activation.
    const QTimer* timer_auto() const { return programador_->timer_auto(); }
    const QTimer* timer_ui() const { return programador_->timer_ui(); }
    int intervalo_segundos() const { return programador_->intervalo_segundos(); }
    int segundos_restantes() const { return programador_->segundos_restantes(); }
    // The real-time queue and the periodic runs on their own.
    ProgramadorEjecuciones& programador() { return *programador_; }

    // --- Destinations ----------------------------------------------------------------------------

    // The folder dispatch (a file path goes on to the file dispatch).
    void sincronizar_carpeta_con_destino(const std::string& ruta);
    // The file dispatch.
    void sincronizar_archivo_con_destino(const std::string& ruta);
    // Adds a folder record, or updates the destination of the record of that folder.
    void agregar_carpeta_config_completa(
        const std::string& ruta_local, const std::string& nombre_drive,
        const std::optional<std::string>& id_drive = std::nullopt,
        const std::optional<std::string>& id_padre_drive = std::nullopt,
        const std::optional<std::string>& ruta_drive_visual = std::nullopt,
        const std::optional<std::string>& proveedor = std::nullopt);
    void agregar_carpeta_config(const std::string& ruta_local, const std::string& nombre_drive);
    // Index out of range: nothing.
    void actualizar_destino_carpeta(int indice, const SeleccionCarpetaNube& resultado);
    void eliminar_carpeta(int indice);
    void eliminar_archivo_config(int indice);
    void resincronizar_archivo(int indice);
    // Drops outside the home tab: accepted only with a stored Google sign-in.
    bool acepta_arrastre() const;
    // Adds every existing folder among the paths; false (with an error toast) without a Google
    // sign-in.
    bool soltar_rutas(const std::vector<std::string>& rutas);
    // The single-file upload completion (connected to every upload worker's `terminado`).
    void _al_terminar_subida_archivo_directo(bool exito, const QString& mensaje,
                                             const QString& ruta_local, const Json& metadatos);

    const std::vector<CarpetaSincronizada>& carpetas_config() const {
        return registros_.carpetas();
    }
    const std::vector<ArchivoIndividual>& archivos_config() const { return registros_.archivos(); }
    // The folder and file records on their own.
    const RegistrosSincronizacion& registros() const { return registros_; }

    // --- Accounts -------------------------------------------------------------------------------

    // Pushes the account state at once from the profiles already known (no network request on
    // this thread); then, unless turned off (establecer_refresco_perfiles), the profiles are
    // fetched on a background thread (`forzar_refresco`: past each provider's cache) and the
    // state is pushed again when they arrive.
    void actualizar_interfaz_estado_cuenta(bool forzar_refresco = false);
    void actualizar_estado_cuenta_sin_red() { actualizar_interfaz_estado_cuenta(false); }
    // Fetches every connected provider's profile on a detached thread; back on this thread, and
    // only while this core lives, pushes the account state and runs `al_terminar`. An answer
    // older than one already shown is dropped.
    void refrescar_perfiles_en_segundo_plano(bool forzar_refresco = false,
                                             std::function<void()> al_terminar = {});
    void iniciar_autenticacion_google();
    void actualizar_perfil_google();
    void on_autenticacion_exitosa(const Json& perfil);
    void on_autenticacion_error(const QString& mensaje);
    void cerrar_sesion_google();
    const Json& obtener_info_cuenta_google() const { return cuentas_->perfil_google(); }
    // Brings the window to the front, runs the accounts dialog, then refreshes the account state.
    void mostrar_dialogo_cuentas();
    void on_cuenta_multinube_actualizada(const std::string& id_proveedor);
    bool autenticacion_google_en_curso() const;

    const std::vector<Json>& cuentas_activas() const { return cuentas_->cuentas_activas(); }
    bool estado_conectado() const { return cuentas_->conectado(); }
    // The accounts on their own.
    CuentasConectadas& cuentas() { return *cuentas_; }

    // --- Shared objects
    // ----------------------------------------------------------------------------

    const std::filesystem::path& ruta_datos() const { return ruta_datos_; }
    const std::filesystem::path& archivo_config() const { return archivo_config_; }
    GestorCache& gestor_cache() { return *gestor_cache_; }
    const std::shared_ptr<google::ServicioGoogleDrive>& servicio_drive() const {
        return servicio_drive_;
    }
    GestorProveedores& gestor_proveedores() { return gestor_; }

signals:
    // A changed path from the watcher's thread; delivered queued to encolar_cambio_tiempo_real.
    void senal_archivo_modificado(const QString& ruta);

private:
    void mostrar_registros();
    // Reports the settings after a change.
    void avisar_ajustes();
    // A run whose mirror deletions the guard held back: ask, and run again with them allowed.
    void preguntar_eliminacion_retenida(const std::string& motivo);
    void programar_sincronizacion_destino();
    // Starts one single-file upload; refused with a toast (false) while the same file, or
    // another file to the same cloud and remote name, is still uploading.
    bool iniciar_subida(const std::string& proveedor, const std::string& ruta,
                        const std::string& nombre_remoto,
                        const std::optional<std::string>& id_archivo = std::nullopt);
    void limpiar_subidas_terminadas();
    // What the cache remembers of a folder (remote ids, hashes) belongs to its old destination:
    // kept, the next run would skip every unchanged file and the new destination stay empty.
    void olvidar_destino_anterior(const CarpetaSincronizada& carpeta);
    IntegracionShell& shell();

    PreguntasUsuario& preguntas_;
    ObservadorNucleo* estado_; // a child: it lives as long as the core
    GestorProveedores& gestor_;
    IntegracionShell* integracion_shell_ = nullptr;
    bool eco_consola_ = true;
    bool guardado_fallido_ = false;
    bool monitoreo_tiempo_real_ = true;
    // The next run may delete beyond the mirror guard (the user confirmed).
    bool eliminacion_confirmada_ = false;

    const std::filesystem::path ruta_datos_;
    const std::filesystem::path ruta_credenciales_;
    const std::filesystem::path ruta_token_;
    const std::filesystem::path ruta_cache_;
    const std::filesystem::path ruta_carpetas_;
    const std::filesystem::path archivo_config_;

    std::unique_ptr<GestorCache> gestor_cache_;
    std::shared_ptr<google::ServicioGoogleDrive> servicio_drive_;

    RegistrosSincronizacion registros_;
    AjustesSync ajustes_ = AjustesSync::iniciales();
    std::string idioma_ = "es";

    // The engine's per-file reports, gathered on its thread and handed on in batches (declared
    // before the worker, so it outlives it).
    std::unique_ptr<BuzonMotor> buzon_;
    std::unique_ptr<WorkerThread> worker;
    int ejecuciones_iniciadas_ = 0;
    int ultimo_progreso_ = 0; // the running run's last percentage
    std::optional<ParametrosEjecucion> ultima_ejecucion_;

    std::unique_ptr<ControladorObservador> controlador_observador;
    std::unique_ptr<ProgramadorEjecuciones> programador_;

    std::vector<std::unique_ptr<HiloSubidaArchivoIndividual>> hilos_subida_;

    std::unique_ptr<CuentasConectadas> cuentas_;
    std::unique_ptr<HiloAutenticacionGoogle> hilo_auth;
    bool _es_login_interactivo = false;
};

} // namespace tarvelin
