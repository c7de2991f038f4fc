/*
 * Performs one synchronisation from the terminal and turns its outcome into an exit code. It stops
 * early when there are no folders or a cloud in use is not signed in; otherwise it starts an
 * engine thread with the core's parameters and blocks in the application's event loop until the
 * engine reports its end. Engine signals and the system's termination notice both arrive as events
 * on the application's thread, where they print lines and set two local flags. Those flags and the
 * engine's summary are read only after the thread has been joined.
 */
#include "consola/sincronizacion_unica.h"

#include "consola/interfaz_sin_ventana.h"
#include "consola/ordenes_consola.h"
#include "core/aplicacion/configuracion_sync.h"
#include "core/aplicacion/inicio/flujos_consola.h"
#include "core/aplicacion/nucleo_aplicacion.h"
#include "core/motor/drive_motor_google.h"
#include "core/motor/worker_thread.h"
#include "plataforma/proceso.h"
#include "services/proveedores/gestor_proveedores.h"
#include "services/proveedores/google/servicio_google_drive.h"

#include <QMetaObject>
#include <QPointer>

#include <set>

namespace tarvelin::consola {

namespace {

// Every cloud the folders use must be signed in: without it the engine would open a browser
// sign-in (Google) or fail every file.
bool nubes_conectadas(NucleoAplicacion& nucleo) {
    std::set<std::string> usadas;
    // Ids are normalised before they enter the set, so several folders on one cloud cost one check
    // and give one error line.
    for (const auto& carpeta : nucleo.carpetas_config()) {
        usadas.insert(GestorProveedores::normalizar_id(carpeta.proveedor));
    }
    bool todas = true;
    for (const auto& id : usadas) {
        const bool conectada =
            id == ID_GOOGLE_DRIVE
                ? nucleo.servicio_drive()->esta_autenticado()
                : nucleo.gestor_proveedores().obtener_proveedor(id)->esta_autenticado();
        if (!conectada) {
            escribir_linea_error(id + " is used by a folder but not connected: run --connect " +
                                 std::string(nombre_argumento(id)) + " first.");
            // The loop goes on after a failure, so a single attempt names every cloud that still
            // has to be connected.
            todas = false;
        }
    }
    return todas;
}

} // namespace

int ejecutar_sincronizacion_unica(NucleoAplicacion& nucleo, QCoreApplication& app,
                                  bool permitir_eliminacion_masiva) {
    if (nucleo.carpetas_config().empty()) {
        escribir_linea_error("No folders to synchronise: add one with --add-folder PATH --provider "
                             "ID.");
        return SALIDA_FALLO;
    }
    if (!nubes_conectadas(nucleo)) {
        return SALIDA_FALLO;
    }

    // The same parameters the core gives a full run.
    WorkerThread motor(nucleo.parametros_ejecucion(), &nucleo.gestor_cache(),
                       std::make_shared<DriveMotorGoogle>(nucleo.servicio_drive()),
                       &nucleo.gestor_proveedores());
    GuardiaEliminacion guardia;
    guardia.confirmada = permitir_eliminacion_masiva;
    motor.establecer_guardia_eliminacion(guardia);

    bool exito = false;
    bool interrumpida = false;
    auto linea = [](const QString& texto) { imprimir(texto.toStdString()); };
    QObject::connect(&motor, &WorkerThread::mensaje, &app, linea);
    QObject::connect(&motor, &WorkerThread::archivo_actual, &app, linea);
    QObject::connect(&motor, &WorkerThread::estado_general, &app,
                     [](const QString& texto) { imprimir(texto.toStdString()); });
    QObject::connect(&motor, &WorkerThread::notificacion, &app,
                     [](const QString& texto, bool) { imprimir(texto.toStdString()); });
    // Connected before the thread starts, so the end cannot be missed. If the engine finishes
    // before exec() runs, the queued event waits for the loop. The 0 only leaves that loop; the
    // exit code comes from the checks below.
    QObject::connect(&motor, &WorkerThread::completado, &app, [&exito, &app](bool resultado) {
        exito = resultado;
        app.exit(0);
    });

    QPointer<WorkerThread> puntero(&motor);
    // The callback just posts an event, so the flag and the engine are touched from the event
    // loop. A second notice finds the flag set and does nothing.
    plataforma::instalar_aviso_terminacion([puntero, &interrumpida, &app] {
        QMetaObject::invokeMethod(
            &app,
            [puntero, &interrumpida] {
                if (puntero && !interrumpida) {
                    interrumpida = true;
                    imprimir("[Sync] Deteniendo sincronización...");
                    // Asking the engine to stop does not leave the event loop; `completado` still
                    // has to arrive, which lets the engine wind down first.
                    puntero->detener_sincronizacion();
                }
            },
            Qt::QueuedConnection);
    });

    motor.start();
    app.exec();
    // The thread must have ended before its summary is read and before `motor` is destroyed, since
    // destroying a running QThread aborts the process.
    motor.wait();
    plataforma::instalar_aviso_terminacion({});

    if (!motor.motivo_eliminaciones_retenidas().empty()) {
        escribir_linea_error("Mirror mode deleted nothing: it would have removed too much of a "
                             "folder's remote copy. If that is really wanted, run again with "
                             "--sync-once --allow-mass-delete.");
    }
    // Tested before the result, so an interrupted run returns failure even if the engine reported
    // success.
    if (interrumpida) {
        escribir_linea_error("The synchronisation was stopped before the end.");
        return SALIDA_FALLO;
    }
    // Decided from what became of the items, not from the lines they printed.
    const ResumenEjecucion resumen = motor.resumen();
    // Two failed items give an error even when `exito` is true; `exito` false with no failed items
    // gives the general message.
    if (!exito || resumen.fallidos > 0) {
        escribir_linea_error(resumen.fallidos > 0
                                 ? "The synchronisation ended with " +
                                       std::to_string(resumen.fallidos) + " failed item(s) (" +
                                       std::to_string(resumen.subidos) + " uploaded, " +
                                       std::to_string(resumen.eliminados) + " deleted, " +
                                       std::to_string(resumen.omitidos) + " skipped)."
                                 : std::string("The synchronisation failed."));
        return SALIDA_FALLO;
    }
    return SALIDA_CORRECTA;
}

} // namespace tarvelin::consola
