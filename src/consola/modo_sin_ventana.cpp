/*
 * Runs the program headless from launch to shutdown. It first offers its path to an instance
 * already running, and only when none takes it builds the core over the data folder, with an
 * InterfazSinVentana as its user interface. Later launches then reach this core through the
 * callback of the instance server, which lets a path through only if en_carpeta_sincronizada
 * accepts it. Control stays in app.exec() until the termination notice posts an exit, and the core
 * is destroyed before the function returns 0.
 */
#include "consola/modo_sin_ventana.h"

#include "consola/interfaz_sin_ventana.h"
#include "core/aplicacion/inicio/flujos_consola.h"
#include "core/aplicacion/inicio/instancia_unica.h"
#include "core/aplicacion/nucleo_aplicacion.h"
#include "core/aplicacion/ruta_datos.h"
#include "core/motor/rutas_locales.h"
#include "plataforma/proceso.h"
#include "utils/rutas_utf8.h"

#include <QMetaObject>

#include <memory>

namespace tarvelin::consola {

namespace {

// Without a window nobody can confirm a destination: a path from another process is acted on
// only when it lies in a folder the user already synchronises.
bool en_carpeta_sincronizada(const NucleoAplicacion& nucleo, const std::string& ruta) {
    // Both paths are normalised before they are compared. The equality test accepts the folder
    // itself, and with no folders configured the answer is false.
    const std::string normal = normalizar_ruta(ruta);
    for (const auto& carpeta : nucleo.carpetas_config()) {
        const std::string base = normalizar_ruta(carpeta.ruta_local);
        if (normal == base || esta_dentro_de(normal, base)) {
            return true;
        }
    }
    return false;
}

} // namespace

int ejecutar_sin_ventana(const ArgumentosInicio& a, QCoreApplication& app,
                         bool avisar_sin_ventana) {
    std::optional<std::string> ruta_inicial;
    if (a.ruta_inicial) {
        ruta_inicial = texto_utf8(*a.ruta_inicial);
    }
    if (entregar_a_instancia_existente(a.ruta_inicial)) {
        escribir_linea_salida(texto_entregado(ruta_inicial));
        return 0;
    }

    // Declared before the core, which receives its address, so that the interface outlives it.
    InterfazSinVentana ui;
    auto nucleo = std::make_unique<NucleoAplicacion>(_obtener_ruta_datos(), &ui);
    ui.escuchar(nucleo->observador());
    nucleo->establecer_eco_consola(false);
    NucleoAplicacion* n = nucleo.get();

    ServidorInstanciaUnica servidor(
        [] {},
        [n](const std::string& ruta) {
            if (!en_carpeta_sincronizada(*n, ruta)) {
                imprimir("[Sin ventana] Petición de otro arranque ignorada (no está en una carpeta "
                         "sincronizada; añádela con --add-folder): " +
                         ruta);
                return;
            }
            imprimir("[Sin ventana] Petición recibida de otro arranque: " + ruta);
            // The path serves for the check and the message only; the synchronisation is started
            // without naming it.
            n->iniciar_sincronizacion(false);
        });
    if (!servidor.escuchar()) {
        imprimir("[Sin ventana] No fue posible escuchar peticiones de otros arranques; se "
                 "continúa sin ellas.");
    }

    if (avisar_sin_ventana) {
        imprimir("[Sin ventana] Esta compilación aún no tiene ventana: el programa se ejecuta sin "
                 "ella.");
    }
    nucleo->cargar_configuracion();
    nucleo->arrancar(ruta_inicial);
    imprimir("[Sin ventana] En ejecución con " + std::to_string(nucleo->carpetas_config().size()) +
             " carpeta(s). Detener con Ctrl+C o SIGTERM.");

    // The exit is posted to app as a queued call, so it runs in the event loop and not where the
    // notice arrives. One posted before exec() starts is delivered once the loop runs.
    plataforma::instalar_aviso_terminacion([&app] {
        QMetaObject::invokeMethod(
            &app,
            [] {
                imprimir("[Sin ventana] Deteniendo...");
                QCoreApplication::exit(0);
            },
            Qt::QueuedConnection);
    });
    app.exec();
    // The core stops the watcher and the timers, asks a running synchronisation to stop and
    // waits for it (the engine saves the cache on its way out).
    nucleo.reset();
    // The notice holds a reference to app, so it is replaced with an empty one before control goes
    // back to the caller.
    plataforma::instalar_aviso_terminacion({});
    imprimir("[Sin ventana] Detenido.");
    return 0;
}

} // namespace tarvelin::consola
