// nube-local: the local cloud emulator used by tests, benchmarks and the demo mode.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <thread>

#include <pthread.h>
#include <unistd.h>

#include "control.h"
#include "dropbox/dropbox.h"
#include "escritura_atomica.h"
#include "google/google.h"
#include "graph/graph.h"
#include "opciones.h"
#include "rutas_control.h"
#include "servidor.h"
#include "webdav/webdav.h"

namespace fs = std::filesystem;
using namespace tarvelin::nube_local;

namespace {

// Gives back false rather than throwing when the write fails, and main then stops with exit code
// 1. The trailing newline makes the file one complete line of text.
bool escribir_puerto(const std::string& destino, int puerto) {
    // A reader never sees a partial number.
    return escribir_atomico(destino, std::to_string(puerto) + "\n");
}

// mkdtemp replaces the six X characters in place and creates the folder in the same step, so two
// emulators started together get different folders. That is why the template is a mutable
// std::string and is itself the result.
fs::path carpeta_temporal() {
    std::string plantilla = (fs::temp_directory_path() / "nube-local-XXXXXX").string();
    if (!mkdtemp(plantilla.data())) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    return plantilla;
}

} // namespace

// Runs in a fixed order: options, signal mask, state folder, services and their routes, ports,
// helper threads, then a wait for shutdown. Bad arguments, and a request for help, end with code
// 2; a failure to start ends with 1. The helper threads hold references to main's locals, so they
// start only after the last early return, and main then leaves through _Exit and never unwinds
// those locals.
int main(int argc, char** argv) {
    Opciones opciones;
    try {
        opciones = leer_opciones(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << e.what();
        return 2;
    }

    // Signals are taken by one thread with sigwait; every other thread inherits the mask.
    sigset_t senales;
    sigemptyset(&senales);
    sigaddset(&senales, SIGTERM);
    sigaddset(&senales, SIGINT);
    // Has to come before anything that may create a thread, because a thread copies the mask of
    // its creator. A SIGTERM that arrives during start-up stays pending until sigwait collects it.
    pthread_sigmask(SIG_BLOCK, &senales, nullptr);
    // Writing to a connection the client has closed would otherwise kill the process; with the
    // signal ignored the write just fails.
    std::signal(SIGPIPE, SIG_IGN);

    // Decides three things further down: which folder is used, whether the periodic saver runs,
    // and whether the folder is kept or deleted at the end.
    const bool persistente = !opciones.estado.empty();
    fs::path carpeta;
    try {
        carpeta = persistente ? fs::path(opciones.estado) : carpeta_temporal();
        fs::create_directories(carpeta);
    } catch (const std::exception& e) {
        std::cerr << "nube-local: " << e.what() << "\n";
        return 1;
    }

    Control control;
    Servidor servidor(control);
    std::unique_ptr<google::ServicioGoogle> servicio_google;
    std::unique_ptr<graph::ServicioGraph> servicio_graph;
    std::unique_ptr<dropbox::ServicioDropbox> servicio_dropbox;
    std::unique_ptr<webdav::ServicioWebDAV> servicio_webdav;
    // Each service gets its own subfolder, so their files can't collide. An exception from any
    // constructor ends the start-up before a port is opened.
    try {
        google::OpcionesGoogle og;
        og.clientes = opciones.clientes_google;
        og.vida_token = opciones.vida_token;
        og.carpeta = carpeta / "google";
        og.persistente = persistente;
        servicio_google = std::make_unique<google::ServicioGoogle>(og, servidor, control);
        graph::OpcionesGraph opciones_graph;
        opciones_graph.vida_token = opciones.vida_token;
        opciones_graph.carpeta = carpeta / "graph";
        opciones_graph.persistente = persistente;
        servicio_graph = std::make_unique<graph::ServicioGraph>(opciones_graph, servidor, control);
        dropbox::OpcionesDropbox opciones_dropbox;
        opciones_dropbox.vida_token = opciones.vida_token;
        opciones_dropbox.carpeta = carpeta / "dropbox";
        opciones_dropbox.persistente = persistente;
        servicio_dropbox =
            std::make_unique<dropbox::ServicioDropbox>(opciones_dropbox, servidor, control);
        webdav::OpcionesWebDAV opciones_webdav;
        opciones_webdav.carpeta = carpeta / "webdav";
        // When the option was not given, the default already in OpcionesWebDAV stays.
        opciones_webdav.usuario = opciones.usuario_webdav.value_or(opciones_webdav.usuario);
        opciones_webdav.contrasena =
            opciones.contrasena_webdav.value_or(opciones_webdav.contrasena);
        opciones_webdav.sync_collection = opciones.sync_collection_webdav;
        servicio_webdav =
            std::make_unique<webdav::ServicioWebDAV>(opciones_webdav, servidor, control);
    } catch (const std::exception& e) {
        std::cerr << "nube-local: " << e.what() << "\n";
        return 1;
    }
    // Routes have to be in place before escuchar runs, since despachar walks the list without a
    // lock.
    registrar_rutas_control(servidor, control);

    // With port 0 the system picks one, so from here on the returned number counts and not
    // opciones.puerto.
    int puerto = servidor.enlazar(opciones.direccion, opciones.puerto);
    if (puerto <= 0) {
        std::cerr << "nube-local: cannot listen on " << opciones.direccion << ":" << opciones.puerto
                  << "\n";
        return 1;
    }
    // Written only after the bind succeeded, so whoever waits for the file finds a port that
    // already belongs to this process.
    if (!opciones.archivo_puerto.empty() && !escribir_puerto(opciones.archivo_puerto, puerto)) {
        std::cerr << "nube-local: cannot write " << opciones.archivo_puerto << "\n";
        return 1;
    }
    // WebDAV has a port of its own (GET /_control/webdav tells it).
    if (servicio_webdav->iniciar() <= 0) {
        std::cerr << "nube-local: cannot listen for WebDAV on 127.0.0.1\n";
        return 1;
    }
    // Printed once both ports are open. std::endl flushes, so a parent reading through a pipe gets
    // the line at once.
    std::cout << "nube-local escuchando en http://" << opciones.direccion << ":" << puerto
              << std::endl;

    // Takes one signal and ends. The shutdown itself happens in main, in ordinary code, free of
    // the limits of a signal handler.
    std::thread([&control, senales] {
        int senal = 0;
        sigwait(&senales, &senal);
        control.pedir_apagado();
    }).detach();

    if (opciones.pid_padre) {
        std::thread([&control, padre = *opciones.pid_padre] {
            // When the parent dies the system gives this process another parent, so getppid
            // changes and the loop ends within about 200 ms.
            while (getppid() == padre) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
            control.pedir_apagado();
        }).detach();
    }
    if (persistente) {
        std::thread([&servicio_google, &servicio_graph, &servicio_dropbox] {
            // Saves at most about four times a second; a kill that can't be caught loses only what
            // changed since the last pass.
            for (;;) {
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
                servicio_google->guardar_si_cambio();
                servicio_graph->guardar_si_cambio();
                servicio_dropbox->guardar_si_cambio();
            }
        }).detach();
    }

    // Listening runs on its own thread so that main can wait for a shutdown from any source. If
    // escuchar returns by itself, the request made here wakes main, which would otherwise wait for
    // ever.
    auto escucha = std::async(std::launch::async, [&servidor, &control] {
        bool ok = servidor.escuchar();
        control.pedir_apagado();
        return ok;
    });
    control.esperar_apagado();
    servidor.detener();
    // In-flight answers get a moment to go out; idle kept-alive connections are not waited for.
    escucha.wait_for(std::chrono::milliseconds(300));

    // Saves what changed since the last periodic pass, after the server was told to stop.
    if (persistente) {
        servicio_google->guardar_si_cambio();
        servicio_graph->guardar_si_cambio();
        servicio_dropbox->guardar_si_cambio();
    } else {
        std::error_code ec;
        // The error_code overload doesn't throw, so a folder that can't be deleted doesn't spoil
        // the exit.
        fs::remove_all(carpeta, ec);
    }
    // _Exit need not flush stdio buffers, so pending output is pushed out first.
    std::fflush(nullptr);
    // Detached helper threads are still blocked; leave without running static destructors.
    std::_Exit(0);
}
