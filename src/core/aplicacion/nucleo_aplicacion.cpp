// Construction, start-up timers, shutdown, and the two feedback channels (console and toast).
#include "core/aplicacion/nucleo_aplicacion.h"

#include "core/aplicacion/buzon_motor.h"
#include "core/aplicacion/configuracion_sync.h"
#include "core/aplicacion/hilo_subida_archivo_individual.h"
#include "core/aplicacion/inicio/flujos_consola.h"
#include "core/aplicacion/integracion_shell.h"
#include "core/autenticacion/hilo_autenticacion_google.h"
#include "core/gestor_cache.h"
#include "core/motor/worker_thread.h"
#include "core/observador/controlador_observador.h"
#include "services/proveedores/gestor_proveedores.h"
#include "services/proveedores/google/proveedor_google_drive.h"
#include "services/proveedores/google/servicio_google_drive.h"
#include "services/proveedores/guardia_destino.h"

#include <cstdio>

namespace tarvelin {

namespace {
// The shell integration used until a real one is set: does nothing.
IntegracionShell& integracion_nula() {
    static IntegracionShell nula;
    return nula;
}
} // namespace

NucleoAplicacion::NucleoAplicacion(std::filesystem::path ruta_datos, PreguntasUsuario* preguntas,
                                   GestorProveedores* gestor_proveedores, QObject* padre)
    : QObject(padre), preguntas_(*preguntas), estado_(new ObservadorNucleo(this)),
      gestor_(gestor_proveedores ? *gestor_proveedores : GestorProveedores::obtener_instancia()),
      ruta_datos_(std::move(ruta_datos)), ruta_credenciales_(ruta_datos_ / "credentials.json"),
      ruta_token_(ruta_datos_ / "token.pickle"), ruta_cache_(ruta_datos_ / "sync_cache.json"),
      ruta_carpetas_(ruta_datos_ / "sync_folders.json"),
      archivo_config_(ruta_datos_ / "config_sync.json") {
    gestor_cache_ = std::make_unique<GestorCache>(ruta_cache_, ruta_carpetas_);
    servicio_drive_ =
        std::make_shared<google::ServicioGoogleDrive>(ruta_credenciales_, ruta_token_);
    // The window, the engine and every provider caller share this one service and token file.
    try {
        gestor_.instalar_proveedor(ID_GOOGLE_DRIVE,
                                   std::make_shared<ProveedorGoogleDrive>(servicio_drive_));
    } catch (...) {
    }

    cuentas_ = std::make_unique<CuentasConectadas>(
        gestor_, [this] { return servicio_drive_->esta_autenticado(); },
        [this](const EstadoCuentas& cuentas) { emit estado_->estado_cuentas(cuentas); });

    ProgramadorEjecuciones::Puertos puertos;
    puertos.en_curso = [this] { return sincronizacion_en_curso(); };
    puertos.lanzar = [this](const std::optional<std::vector<std::string>>& rutas) {
        iniciar_sincronizacion(false, rutas, false);
    };
    puertos.log = [this](const std::string& linea) { log(linea); };
    puertos.cuenta_atras = [this](const std::string& texto) {
        emit estado_->proxima_ejecucion(texto);
    };
    programador_ = std::make_unique<ProgramadorEjecuciones>(std::move(puertos));

    // The callback runs on the watcher's thread; the signal carries the path to ours.
    controlador_observador =
        std::make_unique<ControladorObservador>([this](const std::string& ruta) {
            emit senal_archivo_modificado(QString::fromStdString(ruta));
        });
    connect(this, &NucleoAplicacion::senal_archivo_modificado, this,
            &NucleoAplicacion::encolar_cambio_tiempo_real, Qt::QueuedConnection);
    // A name a cloud listed and the providers refused is said on this console, from whichever
    // thread was listing; the line reaches the window through the observer's queued signal.
    guardia::establecer_receptor_avisos([this](const std::string& linea) { log(linea); });
}

NucleoAplicacion::~NucleoAplicacion() {
    guardia::establecer_receptor_avisos({});
    cuentas_.reset();     // no profile answer may reach the core from here on
    programador_.reset(); // no timer may start a run from here on
    controlador_observador->detener_monitoreo();
    if (worker && worker->isRunning()) {
        worker->detener_sincronizacion();
        worker->wait();
    }
    for (auto& hilo : hilos_subida_) {
        hilo->wait();
    }
    if (hilo_auth) {
        hilo_auth->cancelar();
        hilo_auth->disconnect(this);
        if (hilo_auth->isRunning()) {
            // A browser wait cannot be interrupted; the thread deletes itself when it ends.
            auto* hilo = hilo_auth.release();
            hilo->setParent(nullptr);
            connect(hilo, &QThread::finished, hilo, &QObject::deleteLater);
        }
    }
}

void NucleoAplicacion::arrancar(const std::optional<std::string>& ruta_inicial) {
    if (ruta_inicial) {
        QTimer::singleShot(RETARDO_RUTA_INICIAL_MS, this,
                           [this, ruta = *ruta_inicial] { sincronizar_carpeta_con_destino(ruta); });
    } else if (!registros_.carpetas().empty() && servicio_drive_->esta_autenticado()) {
        log("[Catch-up Sync] Escaneo de arranque iniciado en segundo plano...");
        QTimer::singleShot(RETARDO_SYNC_ARRANQUE_MS, this,
                           [this] { iniciar_sincronizacion(false, std::nullopt, false); });
    }
}

void NucleoAplicacion::establecer_integracion_shell(IntegracionShell* integracion) {
    integracion_shell_ = integracion;
}

IntegracionShell& NucleoAplicacion::shell() {
    return integracion_shell_ ? *integracion_shell_ : integracion_nula();
}

void NucleoAplicacion::log(const std::string& texto) {
    if (eco_consola_) {
        // The console must never stop the program: a failed write is simply lost.
        escribir_linea_salida(texto);
    }
    emit estado_->linea_consola(texto);
}

void NucleoAplicacion::mostrar_toast(const std::string& mensaje, bool es_error) {
    if (ajustes_.notificaciones) {
        emit estado_->toast(mensaje, es_error);
    }
}

void NucleoAplicacion::mostrar_registros() {
    emit estado_->elementos_sincronizados(registros_.carpetas(), registros_.archivos());
}

void NucleoAplicacion::avisar_ajustes() {
    emit estado_->ajustes_cambiados(ajustes_);
}

} // namespace tarvelin
