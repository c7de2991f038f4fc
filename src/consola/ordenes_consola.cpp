/*
 * Carries out a parsed command line and returns the process's exit status. ejecutar reports parse
 * errors or prints the help, restricts the data folder to its owner, then passes control to one
 * function per command. Commands that connect, add a folder or synchronise must first get past
 * rechazo_por_instancia; the two listings and headless mode do not ask it. Google sign-in, adding
 * a folder, the listings and the single synchronisation each build a NucleoConsola that lasts as
 * long as the command, while the other sign-ins work directly on the shared GestorProveedores.
 */
#include "consola/ordenes_consola.h"

#include "consola/interfaz_sin_ventana.h"
#include "consola/modo_sin_ventana.h"
#include "consola/sincronizacion_unica.h"
#include "core/aplicacion/inicio/flujos_consola.h"
#include "core/aplicacion/inicio/instancia_unica.h"
#include "core/aplicacion/nucleo_aplicacion.h"
#include "core/aplicacion/ruta_datos.h"
#include "plataforma/proceso.h"
#include "services/oauth/navegador.h"
#include "services/proveedores/gestor_proveedores.h"
#include "services/proveedores/google/servicio_google_drive.h"
#include "services/proveedores/webdav/rutas_webdav.h"
#include "utils/almacenamiento_protegido.h"
#include "utils/rutas_utf8.h"

#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

namespace tarvelin::consola {

namespace {

// An id without a presentation is returned as it is, so a message still names the provider.
std::string nombre_visual_de(const std::string& id) {
    auto presentacion = presentacion_de(id);
    return presentacion ? std::string(presentacion->nombre_visual) : id;
}

// Addresses of browser sign-ins are printed too: the machine may have no browser, or one the
// user cannot see (a server reached over SSH).
void imprimir_direcciones_navegador() {
    establecer_observador_navegador([](const std::string& url, bool abierto) {
        if (abierto) {
            escribir_linea_salida("If no browser window opened, open this address to sign in:\n  " +
                                  url);
        } else {
            escribir_linea_salida("No browser could be opened. Open this address to sign in:\n  " +
                                  url);
        }
    });
}

// A command that rewrites the settings, the cache or a credential file must not run beside a
// running instance, which would overwrite them later from its own memory; nor when a running
// one could not be reached to tell. The exit code when it must not run, else none.
std::optional<int> rechazo_por_instancia() {
    // Only the state "ninguna" lets the command go on. The other two print their own explanation
    // and leave the switch for the same exit code, so not being able to tell counts as running.
    switch (consultar_instancia()) {
    case EstadoInstancia::ninguna:
        return std::nullopt;
    case EstadoInstancia::en_ejecucion:
        escribir_linea_error("Tarvelin Enterprise is already running. Stop it first (Ctrl+C, or "
                             "SIGTERM to the headless process), then run this command again.");
        break;
    case EstadoInstancia::sin_canal:
        escribir_linea_error(
            "Cannot tell whether Tarvelin Enterprise is already running: no private folder "
            "could hold its instance channel. Make sure no other instance runs and set "
            "XDG_RUNTIME_DIR to a folder only you can enter, then run this command again.");
        break;
    }
    return SALIDA_INSTANCIA_ACTIVA;
}

// The core over the data folder with the headless interface, its settings loaded and its own
// echo off (the interface prints every line with its time).
struct NucleoConsola {
    // The core receives the address of this member. Members are destroyed in reverse order, so
    // keeping it first means the core goes away before the interface it talks to.
    InterfazSinVentana ui;
    std::unique_ptr<NucleoAplicacion> nucleo;

    NucleoConsola() {
        nucleo = std::make_unique<NucleoAplicacion>(_obtener_ruta_datos(), &ui);
        ui.escuchar(nucleo->observador());
        nucleo->establecer_eco_consola(false);
        // A one-shot command ends long before a profile would arrive.
        nucleo->establecer_refresco_perfiles(false);
        // Nor would a watcher see anything: one inotify watch per folder, for nothing.
        nucleo->establecer_monitoreo_tiempo_real(false);
        // Loaded last, when the interface is already listening for whatever loading reports and
        // the switches above are set.
        nucleo->cargar_configuracion();
    }
};

// Takes the password from the environment or, failing that, from the terminal, then lets the
// provider try the server with it. No core is built: the shared provider object does the work, and
// a missing password ends the command before that object is even fetched.
int conectar_webdav(const ArgumentosInicio& a) {
    std::optional<std::string> contrasena;
    // Qt reads the variable as UTF-16 on Windows; getenv would give it in the ANSI code page.
    if (const QString entorno = qEnvironmentVariable(VARIABLE_CONTRASENA_WEBDAV);
        !entorno.isEmpty()) {
        contrasena = entorno.toStdString();
    } else {
        // Reached when the variable is unset and also when it is set but empty.
        contrasena = plataforma::leer_secreto_terminal("WebDAV password for " + a.usuario + ": ");
    }
    // No value and an empty value are refused alike, so configurar_servidor is never called with
    // an empty password.
    if (!contrasena || contrasena->empty()) {
        escribir_linea_error(std::string("No password: type it when asked (from a terminal), or "
                                         "set ") +
                             VARIABLE_CONTRASENA_WEBDAV + ".");
        return SALIDA_USO;
    }
    auto proveedor = GestorProveedores::obtener_instancia().obtener_proveedor(ID_WEBDAV);
    if (proveedor->habilidades().inicio_sesion != TipoInicioSesion::formulario) {
        escribir_linea_error("The WebDAV provider is not available in this build.");
        return SALIDA_FALLO;
    }
    if (webdav::url_http_remota(a.url)) {
        // Accepted with --allow-http; the user still hears what it costs, as in the window.
        imprimir("[Auth] Aviso: la dirección usa http:// sin cifrar: la contraseña y los archivos "
                 "viajarán legibles por la red. Usa https:// siempre que el servidor lo permita.");
    }
    imprimir("[Auth] Probando conexión con " + a.url + " ...");
    // The one false result does not tell a wrong address from a wrong user or password, which is
    // why the message names all three.
    if (!proveedor->configurar_servidor(a.url, a.usuario, *contrasena)) {
        imprimir("[Error] No fue posible conectar con el servidor WebDAV (revisa la dirección, el "
                 "usuario y la contraseña).");
        return SALIDA_FALLO;
    }
    // Shows the user and address as the provider now reports them, not the arguments as they were
    // typed.
    imprimir("[Auth] WebDAV conectado: " + proveedor->usuario_servidor() + " @ " +
             proveedor->direccion_servidor());
    return SALIDA_CORRECTA;
}

// Starts the sign-in through the core and runs the application's event loop until a poll sees that
// it has ended. The outcome is read from the Drive service afterwards; the loop's own exit code is
// 0 either way and says nothing about it.
int conectar_google(QCoreApplication& app) {
    NucleoConsola c;
    c.nucleo->iniciar_autenticacion_google();
    // The sign-in runs on its own thread; its result arrives as a queued call.
    QTimer sondeo;
    // The lambda holds references to c and the timer, which is sound because both live in this
    // function until after app.exec() returns.
    QObject::connect(&sondeo, &QTimer::timeout, &app, [&c, &sondeo] {
        if (!c.nucleo->autenticacion_google_en_curso()) {
            // Stopped first, so that no later tick can schedule a second exit.
            sondeo.stop();
            // Let the queued result be delivered before leaving the loop.
            QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
        }
    });
    // Checks every 100 ms: a sign-in that ends after 250 ms is noticed at about 300 ms. If none is
    // in progress at the first tick, that tick already ends the loop.
    sondeo.start(100);
    app.exec();
    if (!c.nucleo->servicio_drive()->esta_autenticado()) {
        const std::string error = c.nucleo->servicio_drive()->ultimo_error_autenticacion();
        // The service may have no error text to give; the command still fails, only without this
        // line.
        if (!error.empty()) {
            escribir_linea_error(error);
        }
        return SALIDA_FALLO;
    }
    return SALIDA_CORRECTA;
}

// Signs in with a provider that does it all inside autenticar: the call returns the result itself
// and reports progress through the callback, so no event loop is run here, unlike conectar_google.
int conectar_con_navegador(const std::string& id) {
    auto proveedor = GestorProveedores::obtener_instancia().obtener_proveedor(id);
    imprimir("[Auth] Iniciando autenticación con " + nombre_visual_de(id) + "...");
    const bool ok = proveedor->autenticar([](const std::string& texto) { imprimir(texto); });
    if (!ok) {
        imprimir("[Error] No fue posible conectar " + nombre_visual_de(id) + ".");
        return SALIDA_FALLO;
    }
    // The profile is fetched only for the message. When it has no address the line ends after
    // "conectado" and the command still succeeds.
    const Json perfil = proveedor->obtener_perfil_usuario(true);
    const std::string correo = json_util::texto(perfil, "correo");
    imprimir("[Auth] " + nombre_visual_de(id) + " conectado" +
             (correo.empty() ? std::string() : ": " + correo));
    return SALIDA_CORRECTA;
}

// The kind of sign-in is tested first, so a provider with a form goes to conectar_webdav. Of the
// rest, Google goes through the core and the others through their own provider object.
int conectar_segun_nube(const ArgumentosInicio& a, QCoreApplication& app) {
    if (habilidades_o_predeterminadas(a.proveedor).inicio_sesion == TipoInicioSesion::formulario) {
        return conectar_webdav(a);
    }
    if (a.proveedor == ID_GOOGLE_DRIVE) {
        return conectar_google(app);
    }
    return conectar_con_navegador(a.proveedor);
}

int conectar(const ArgumentosInicio& a, QCoreApplication& app) {
    // Must come before the sign-in starts, or its address could be opened without being printed.
    imprimir_direcciones_navegador();
    // Read before the sign-in so that only this command's failed saves count. If it goes from 0 to
    // 1, a successful sign-in is turned into SALIDA_FALLO; if it was 2 and stays 2, the result
    // stands.
    const std::uint64_t fallos_antes = guardados_protegidos_fallidos();
    const int codigo = conectar_segun_nube(a, app);
    if (codigo == SALIDA_CORRECTA && guardados_protegidos_fallidos() != fallos_antes) {
        // Connected now, signed out at the next start: that is no success.
        escribir_linea_error("The sign-in could not be saved (is the disk full?); it will be "
                             "lost when the program ends.");
        return SALIDA_FALLO;
    }
    return codigo;
}

// Checks that the account is connected, the folder is allowed and the remote name is not empty, in
// that order, and changes the settings only after all three. The caller must have set a.carpeta,
// which is read here without a test.
int agregar_carpeta(const ArgumentosInicio& a) {
    NucleoConsola c;
    auto proveedor = c.nucleo->gestor_proveedores().obtener_proveedor(a.proveedor);
    const std::string nombre_visual = nombre_visual_de(a.proveedor);
    if (!proveedor->esta_autenticado()) {
        escribir_linea_error(nombre_visual + " is not connected: run --connect " +
                             std::string(nombre_argumento(a.proveedor)) + " first.");
        return SALIDA_FALLO;
    }
    const std::string local = texto_utf8(*a.carpeta);
    // Without --remote-name the last part of the path is used: /datos/Fotos gives "Fotos". The
    // root folder, or a path that ends in a separator, has an empty filename, and the test for an
    // empty name below refuses it.
    const std::string nombre =
        a.nombre_remoto.empty() ? texto_utf8(a.carpeta->filename()) : a.nombre_remoto;
    // A returned value is the reason for refusing and is shown to the user; no value means the
    // folder may be used.
    if (auto motivo = motivo_carpeta_prohibida(*a.carpeta, c.nucleo->ruta_datos(),
                                               a.permitir_carpeta_personal)) {
        escribir_linea_error("Refused: " + *motivo);
        return SALIDA_USO;
    }
    if (nombre.empty()) {
        escribir_linea_error("Refused: '" + local +
                             "' gives no name for the remote folder; "
                             "name it with --remote-name NAME.");
        return SALIDA_USO;
    }
    // The folder of that name at the account's root, found or created by the first run.
    c.nucleo->agregar_carpeta_config_completa(local, nombre, std::string(), std::string(ID_RAIZ),
                                              nombre_visual + " / " + nombre, a.proveedor);
    // An entry that exists only in memory would be gone when this command ends, so a failed write
    // is a failure even if the core took the folder.
    if (!c.nucleo->configuracion_guardada()) {
        escribir_linea_error("The folder could not be recorded: the settings file could not be "
                             "written (see the lines above).");
        return SALIDA_FALLO;
    }
    // Success is reported only after finding the entry in the core's own list, matched by local
    // path, remote name and provider together, because the same local folder may appear there with
    // another destination.
    for (const auto& carpeta : c.nucleo->carpetas_config()) {
        if (carpeta.ruta_local == local && carpeta.nombre_drive == nombre &&
            carpeta.proveedor == a.proveedor) {
            escribir_linea_salida(local + " -> " + carpeta.ruta_drive_visual.value_or(nombre));
            return SALIDA_CORRECTA;
        }
    }
    escribir_linea_error("The folder could not be recorded (see the lines above).");
    return SALIDA_FALLO;
}

// Prints one line per provider, connected or not. The detail in brackets is the mail address for
// Google, taken from the core, and "user @ server" for a provider that has a server address;
// otherwise it is left out.
int listar_cuentas() {
    NucleoConsola c;
    for (const Json& resumen : c.nucleo->gestor_proveedores().listar_proveedores_disponibles()) {
        const std::string id = json_util::texto(resumen, "id");
        const bool conectado = resumen.value("autenticado", false);
        std::string detalle;
        if (conectado && id == ID_GOOGLE_DRIVE) {
            detalle = json_util::texto(c.nucleo->obtener_info_cuenta_google(), "correo");
        } else if (conectado) {
            const auto nube = c.nucleo->gestor_proveedores().obtener_proveedor(id);
            if (!nube->direccion_servidor().empty()) {
                detalle = nube->usuario_servidor() + " @ " + nube->direccion_servidor();
            }
        }
        // Holds only the two padded columns: an id of up to 13 characters gives 13 + 1 + 14 + 1 =
        // 29 characters, and snprintf would cut a very long id to fit. The name and the detail
        // have no fixed length, so they are appended as strings.
        char linea[160];
        std::snprintf(linea, sizeof linea, "%-13s %-14s ", id.c_str(),
                      conectado ? "connected" : "not connected");
        escribir_linea_salida(std::string(linea) + json_util::texto(resumen, "nombre") +
                              (detalle.empty() ? std::string() : "  (" + detalle + ")"));
    }
    return SALIDA_CORRECTA;
}

int listar_carpetas() {
    NucleoConsola c;
    // An empty list is a normal answer: the hint is printed, the loop below has nothing to do and
    // the status is still success.
    if (c.nucleo->carpetas_config().empty()) {
        escribir_linea_salida("No folders. Add one with --add-folder PATH --provider ID.");
    }
    for (const auto& carpeta : c.nucleo->carpetas_config()) {
        // An entry without a visual path is shown by its remote folder name instead.
        escribir_linea_salida(carpeta.ruta_local + " -> " + carpeta.proveedor + ": " +
                              carpeta.ruta_drive_visual.value_or(carpeta.nombre_drive));
    }
    return SALIDA_CORRECTA;
}

// Only supplies the core, which must stay alive for the whole run; the exit status is the one
// ejecutar_sincronizacion_unica returns.
int sincronizar_una_vez(const ArgumentosInicio& a, QCoreApplication& app) {
    NucleoConsola c;
    return ejecutar_sincronizacion_unica(*c.nucleo, app, a.permitir_eliminacion_masiva);
}

} // namespace

// ejecutar depends on the layout of this text. It prints everything before the first blank line as
// the short usage, and drops the last character, a newline, when it prints the whole. Keep the
// usage lines together at the top and the newline at the end. The exit numbers and the password
// variable are written out by hand here, so a change to their constants has to be repeated in the
// text.
std::string texto_ayuda() {
    return R"(Usage: tarvelin-enterprise [--hidden] [PATH]
       tarvelin-enterprise COMMAND [OPTIONS]

Without a command the program starts and keeps running: it watches the configured folders,
uploads what changes, runs the scheduled synchronisations and takes requests from later launches
(a PATH given to a later launch is added and synchronised). Where a desktop is available it
opens its window; without one (a server, an SSH session, a build without a window) it runs
headless.

  --hidden                 start in the system tray (start at login)
  PATH                     a folder or file to synchronise (the file manager's menu entry)

Commands:
  --headless               run without a window until stopped with Ctrl+C or SIGTERM
  --connect webdav --url URL --user USER [--allow-http]
                           connect a WebDAV server; the password is asked without echo, or read
                           from the environment variable TARVELIN_WEBDAV_PASSWORD (never from the
                           command line). A plain http:// address of another machine needs
                           --allow-http
  --connect google|onedrive|dropbox
                           connect an account through the browser sign-in (the address is printed
                           for machines without a browser)
  --add-folder PATH --provider ID [--remote-name NAME] [--allow-home]
                           synchronise a local folder into a folder NAME (default: the folder's
                           own name) at the root of the account ID (google, onedrive, dropbox,
                           webdav); the file-system root and folders holding the program's data
                           or key are refused, the whole home folder needs --allow-home
  --list-accounts          the four clouds and whether each is connected
  --list-folders           the synchronised folders and their destinations
  --sync-once [--allow-mass-delete]
                           one full synchronisation of every folder; exit status 0 when every
                           item was synchronised, 1 otherwise. In mirror mode a run that would
                           delete more than half of a folder's remote items, or more than 1,000,
                           deletes nothing unless --allow-mass-delete is given
  --help, -h               this text

Exit status: 0 success, 1 failure, 2 wrong command line, 3 the program is already running (stop
it before --connect, --add-folder or --sync-once).
)";
}

// The order of the steps matters: parse errors and the help return before the data folder is
// touched, and the folder is restricted before any command reads or writes in it.
int ejecutar(const ArgumentosInicio& a, QCoreApplication& app, bool sin_ventana_por_defecto) {
    if (!a.errores.empty()) {
        for (const auto& error : a.errores) {
            escribir_linea_error(error);
        }
        // The usage lines: the first paragraph of the help.
        const std::string ayuda = texto_ayuda();
        escribir_linea_error(ayuda.substr(0, ayuda.find("\n\n")));
        escribir_linea_error("Run with --help for the options.");
        return SALIDA_USO;
    }
    if (a.orden == OrdenConsola::ayuda) {
        escribir_linea_salida(texto_ayuda().substr(0, texto_ayuda().size() - 1));
        return SALIDA_CORRECTA;
    }
    // Start-up: the data folder exists, private, and older credential files are narrowed.
    for (const auto& linea : restringir_datos_al_propietario(_obtener_ruta_datos())) {
        imprimir(linea);
    }
    switch (a.orden) {
    // Already answered above; the label is here only to complete the switch.
    case OrdenConsola::ayuda:
        break;
    case OrdenConsola::listar_cuentas:
        return listar_cuentas();
    case OrdenConsola::listar_carpetas:
        return listar_carpetas();
    case OrdenConsola::conectar:
    case OrdenConsola::agregar_carpeta:
    case OrdenConsola::sincronizar_una_vez:
        // One check serves all three commands, and it comes before any of them builds a core or
        // contacts a provider.
        if (const auto rechazo = rechazo_por_instancia()) {
            return *rechazo;
        }
        if (a.orden == OrdenConsola::conectar) {
            return conectar(a, app);
        }
        if (a.orden == OrdenConsola::agregar_carpeta) {
            return agregar_carpeta(a);
        }
        return sincronizar_una_vez(a, app);
    case OrdenConsola::sin_ventana:
        // Headless mode was asked for by name, so the notice that this build has no window is not
        // wanted.
        return ejecutar_sin_ventana(a, app, false);
    case OrdenConsola::ninguna:
        break;
    }
    // Reached without a command. The caller decides, through sin_ventana_por_defecto, whether the
    // user is told that the program runs without its window.
    return ejecutar_sin_ventana(a, app, sin_ventana_por_defecto);
}

} // namespace tarvelin::consola
