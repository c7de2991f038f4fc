// The window under load and at start.
//   bench_ventana arranque PROGRAM   time from process start to the first shown window, for the
//                                    program and for a minimal Qt Widgets program started the
//                                    same way (this binary with "minima"), interleaved; medians
//                                    of 21 runs and their ratio
//   bench_ventana bucle [FILES]      a first run of FILES small files (default 100,000) reporting
//                                    into the window: the event loop's longest stall (a 10 ms
//                                    timer records its lateness) and resident memory before and
//                                    after
//   bench_ventana explorador [N [ID]] the explorer tab showing a folder of N entries (default
//                                    20,000) of provider ID (default google_drive; onedrive,
//                                    dropbox) on the local cloud emulator: time to the first rows
//                                    on screen, to the whole listing, and the longest stall
//   bench_ventana minima             the minimal program: shows an empty window and exits
#include "core/aplicacion/nucleo_aplicacion.h"
#include "fixtures/emulador.h"
#include "medicion.h"
#include "proveedor_indexado.h"
#include "services/oauth/endpoints.h"
#include "services/oauth/tokens_oauth.h"
#include "services/proveedores/dropbox/proveedor_dropbox.h"
#include "services/proveedores/gestor_proveedores.h"
#include "services/proveedores/google/credenciales_google.h"
#include "services/proveedores/google/proveedor_google_drive.h"
#include "services/proveedores/google/servicio_google_drive.h"
#include "services/proveedores/onedrive/proveedor_onedrive.h"
#include "services/proveedores/onedrive/sesion_onedrive.h"
#include "ui/aplicacion_ventana.h"
#include "ui/tabs/tab_explorador_drive.h"
#include "ui/ventana/ventana_principal.h"
#include "utils/almacenamiento_protegido.h"
#include "utils/reloj.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace tarvelin;
using namespace tarvelin::bench;
namespace fs = std::filesystem;

namespace {

// The kernel gives this line in kB, so dividing by 1024 yields MiB: "VmRSS:   204800 kB" returns
// 200.0. strtod starts after the 6 characters of the label, skips the blanks and stops at the
// unit. If no such line can be read, the result is 0.0.
double rss_mib() {
    std::ifstream estado("/proc/self/status");
    std::string linea;
    while (std::getline(estado, linea)) {
        if (linea.rfind("VmRSS:", 0) == 0) {
            return std::strtod(linea.c_str() + 6, nullptr) / 1024.0;
        }
    }
    return 0.0;
}

// The event loop's longest stall: a 10 ms timer that should fire on time while the window works.
// TARVELIN_BENCH_PARADAS=1 lists every stall over 50 ms with when it happened.
struct MedidorParadas {
    QElapsedTimer total;
    QElapsedTimer reloj;
    QTimer pulso;
    qint64 peor_ms = 0;
    const bool listar = qEnvironmentVariableIsSet("TARVELIN_BENCH_PARADAS");

    // The slot captures this, so the object has to stay where it was built. The timer ticks only
    // while this thread processes events, which is what makes its lateness a measure of the event
    // loop.
    MedidorParadas() {
        pulso.setInterval(10);
        QObject::connect(&pulso, &QTimer::timeout, [this] {
            // restart() gives the milliseconds since the last tick and starts over: a gap of 135
            // ms is a stall of 125. An early tick gives a negative value, which the starting 0 of
            // peor_ms absorbs.
            const qint64 tarde = reloj.restart() - 10;
            peor_ms = std::max(peor_ms, tarde);
            if (listar && tarde > 50) {
                std::printf("  stall %lld ms ending at %.2f s\n", tarde, total.elapsed() / 1000.0);
            }
        });
    }
    void empezar() {
        total.start();
        reloj.start();
        pulso.start();
    }
    qint64 terminar() {
        pulso.stop();
        return peor_ms;
    }
};

// Sorts a copy, so the caller's order is kept. With 21 values it returns v[10], the eleventh; an
// even count gives the upper of the two middle values. The vector must not be empty.
double mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// On Linux the steady clock has the same origin in all processes, so a value printed by a child
// can be compared with one taken here. A wall clock could be set in between and spoil the
// difference.
std::int64_t ns_reloj_estable() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The line both programs print at their first turn of the event loop after showing the window:
// "... reloj estable: <ns> ns".
constexpr const char* MARCA_MOSTRADA = "reloj estable: ";

struct Arranque {
    double hasta_ventana = 0; // seconds from starting the process to its first shown window
    double hasta_salida = 0;  // seconds until it has exited
};

// Both programs leave right after their first window is shown.
Arranque arranque(const QString& programa, const QStringList& args, const QString& datos) {
    // The child gets this process's environment with four changes: it needs no display, its data
    // and key file go under `datos`, and it is asked to leave after showing its window.
    QProcess p;
    auto entorno = QProcessEnvironment::systemEnvironment();
    entorno.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    entorno.insert(QStringLiteral("LOCALAPPDATA"), datos);
    entorno.insert(QStringLiteral("TARVELIN_ARCHIVO_CLAVE"), datos + QStringLiteral("/clave"));
    entorno.insert(QStringLiteral("TARVELIN_SALIR_TRAS_MOSTRAR"), QStringLiteral("1"));
    p.setProcessEnvironment(entorno);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const std::int64_t inicio = ns_reloj_estable();
    p.start(programa, args);
    p.waitForFinished(60000);
    Arranque r;
    r.hasta_salida = (ns_reloj_estable() - inicio) / 1e9;
    const QString salida = QString::fromUtf8(p.readAllStandardOutput());
    const qsizetype marca = salida.indexOf(QLatin1String(MARCA_MOSTRADA));
    if (marca < 0) {
        std::fprintf(stderr, "%s printed no shown-window line:\n%s\n", qPrintable(programa),
                     qPrintable(salida));
        std::exit(1);
    }
    // Takes the text after the mark up to the next space: "reloj estable: 5120000000 ns" gives
    // 5120000000. With inicio at 5000000000 that is 0.12 s to the window.
    const std::int64_t mostrada =
        salida.mid(marca + qsizetype(std::strlen(MARCA_MOSTRADA))).section(u' ', 0, 0).toLongLong();
    r.hasta_ventana = (mostrada - inicio) / 1e9;
    return r;
}

// Each turn starts the program and then the minimal one, so a slow spell of the machine weighs on
// both series. `propio` is this binary's argv[0], which QProcess must be able to start from the
// current directory or the PATH.
int medir_arranque(const char* programa, const char* propio) {
    std::vector<double> ventana, minima, salida_ventana, salida_minima;
    for (int i = 0; i < 21; ++i) {
        // An empty data folder each time, as on a first start.
        QTemporaryDir datos;
        const Arranque v = arranque(QString::fromLocal8Bit(programa), {}, datos.path());
        const Arranque m =
            arranque(QString::fromLocal8Bit(propio), {QStringLiteral("minima")}, datos.path());
        ventana.push_back(v.hasta_ventana);
        salida_ventana.push_back(v.hasta_salida);
        minima.push_back(m.hasta_ventana);
        salida_minima.push_back(m.hasta_salida);
    }
    // The ratio printed is median over median, not the median of 21 ratios: 180 ms against 90 ms
    // gives 2.00.
    const double v = mediana(ventana), m = mediana(minima);
    std::printf("start to first shown window (medians of 21, interleaved): program %.1f ms, "
                "minimal Qt Widgets program %.1f ms, ratio %.2f (goal <= 2)\n",
                v * 1e3, m * 1e3, v / m);
    std::printf("start to exit: program %.1f ms, minimal %.1f ms\n", mediana(salida_ventana) * 1e3,
                mediana(salida_minima) * 1e3);
    return 0;
}

int minima(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget w;
    w.resize(1080, 780);
    w.show();
    // A zero timer waits for app.exec(), so the line is printed once the loop has begun turning.
    // Printing right after show() would leave that first turn out of the time.
    QTimer::singleShot(0, &app, [] {
        std::printf("[Arranque] Ventana mostrada en el %s%lld ns\n", MARCA_MOSTRADA,
                    static_cast<long long>(ns_reloj_estable()));
        std::fflush(stdout);
        QApplication::quit();
    });
    return app.exec();
}

int medir_bucle(int argc, char** argv, int archivos) {
    QTemporaryDir trabajo;
    const fs::path raiz = trabajo.path().toStdString();
    // Set before QApplication is built, as it picks its platform plugin then. The first two
    // variables keep the program's data and key file inside the temporary folder, which is deleted
    // on return.
    qputenv("LOCALAPPDATA", (raiz / "local").c_str());
    qputenv("TARVELIN_ARCHIVO_CLAVE", (raiz / "clave").c_str());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::instalar_sustitutos_fuentes();

    const fs::path arbol = raiz / "arbol";
    std::printf("creating %d files...\n", archivos);
    // The last argument is a twentieth of the files: 5,000 for 100,000, and still 1 with fewer
    // than 20.
    crear_arbol(arbol, archivos, std::max(1, archivos / 20));
    const fs::path datos = raiz / "datos";
    fs::create_directories(datos);
    // A stored Google sign-in: runs start only with one (nothing here reaches Google).
    oauth::CredencialesGoogle c;
    c.token = "acceso";
    c.refresh_token = "renovacion";
    c.expiry = std::chrono::system_clock::now() + std::chrono::hours(1);
    c.scopes = {oauth::ALCANCES_GOOGLE};
    guardar_archivo_protegido(datos / "token.pickle", c.a_json());

    // Declared before the window and so destroyed after it, because the window's options hold only
    // a plain pointer to it. nube is kept here as well, to read its upload count at the end.
    GestorProveedores gestor;
    auto nube = std::make_shared<ProveedorIndexado>();
    ui::OpcionesVentana o;
    o.ruta_datos = datos;
    o.gestor = &gestor;
    o.bandeja_disponible = false;
    ui::VentanaPrincipal v(std::nullopt, false, o);
    v.nucleo().establecer_eco_consola(false);
    gestor.instalar_proveedor("webdav", nube);
    v.show();
    v.cambiar_pestana(ui::PESTANA_CONSOLA);
    // Works off the events of showing the window and changing the tab, so that the memory figure
    // taken next already includes them and they are not charged to the run.
    QApplication::processEvents();
    const double antes = rss_mib();

    v.nucleo().agregar_carpeta_config_completa(arbol.string(), "Bench", std::string(), "root",
                                               "WebDAV / Bench", "webdav");
    MedidorParadas paradas;
    QElapsedTimer& total = paradas.total;
    v.nucleo().iniciar_sincronizacion(false);
    // Has to come before the loop, whose condition reads total. The timer ticks only inside
    // processEvents(), so the loop below stands in for app.exec().
    paradas.empezar();
    // Goes on for at least 500 ms, so a run that does not report itself as in progress at once is
    // not taken for finished. Each pass gives events up to 50 ms, then sleeps 1 ms so as not to
    // spin.
    while (v.nucleo().sincronizacion_en_curso() || total.elapsed() < 500) {
        app.processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(1);
    }
    // Delivers a tick that is already due, so a stall in the last pass still reaches peor_ms
    // before the timer stops.
    app.processEvents();
    const qint64 peor_ms = paradas.terminar();
    const double despues = rss_mib();
    std::printf("first run of %d files into the window: %.1f s, %ld uploads, longest event-loop "
                "stall %lld ms (goal < 100), resident memory %.0f MiB before, %.0f MiB after\n",
                archivos, total.elapsed() / 1000.0, nube->subidas.load(), peor_ms, antes, despues);
    v.salir_aplicacion();
    return 0;
}

// The provider `id` connected to the emulator, with `entradas` entries (a tenth of them
// folders) at its top.
std::shared_ptr<ProveedorNube> nube_emulada(const std::string& id, prueba::EmuladorNube& emulador,
                                            const fs::path& datos, int entradas) {
    const std::string base = emulador.url_base();
    Json semillas = Json::array();
    for (int i = 0; i < entradas; ++i) {
        // Entries 0, 10, 20 and so on are folders: 20,000 entries give 2,000 folders and 18,000
        // files, named carpeta_0, archivo_1.txt, archivo_2.txt.
        const bool carpeta = i % 10 == 0;
        const std::string nombre = (carpeta ? "carpeta_" : "archivo_") + std::to_string(i);
        if (!carpeta) {
            semillas.push_back({{"ruta", "/" + nombre + ".txt"}, {"tamano", 1}});
        } else if (id == ID_GOOGLE_DRIVE) {
            semillas.push_back({{"ruta", "/" + nombre}, {"mimeType", std::string(TIPO_CARPETA)}});
        } else {
            semillas.push_back({{"ruta", "/" + nombre}, {"carpeta", true}});
        }
    }
    if (id == ID_DROPBOX) {
        // The variables point the provider at the emulator and are set before it is built. The
        // stored token is the emulator's own, with an expiry an hour ahead, and it must be written
        // to the path the provider receives.
        setenv(ProveedorDropbox::VARIABLE_URL_API, (base + "/2").c_str(), 1);
        setenv(ProveedorDropbox::VARIABLE_URL_CONTENT, (base + "/2").c_str(), 1);
        setenv(ProveedorDropbox::VARIABLE_URL_OAUTH, (base + "/oauth2").c_str(), 1);
        emulador.sembrar_dropbox(semillas);
        const auto t = emulador.tokens_dropbox();
        guardar_archivo_protegido(
            datos / "dropbox_token.json",
            oauth::escribir_tokens({t.acceso, t.renovacion, segundos_desde_epoch() + 3600}));
        AjustesDropbox a;
        a.app_key = prueba::EmuladorNube::kAppDropbox;
        return std::make_shared<ProveedorDropbox>(datos / "dropbox_token.json", a);
    }
    if (id == ID_ONEDRIVE) {
        setenv(onedrive::VARIABLE_URL_GRAPH, (base + "/v1.0").c_str(), 1);
        setenv(onedrive::VARIABLE_URL_MS_LOGIN, base.c_str(), 1);
        emulador.sembrar_graph(semillas);
        const auto t = emulador.tokens_graph();
        guardar_archivo_protegido(
            datos / "onedrive_token.json",
            oauth::escribir_tokens({t.acceso, t.renovacion, segundos_desde_epoch() + 3600}));
        return std::make_shared<ProveedorOneDrive>(
            datos / "onedrive_token.json", onedrive::ClienteMs{prueba::EmuladorNube::kClienteMs,
                                                               prueba::EmuladorNube::kSecretoMs});
    }
    // An id that has not returned yet is handled as Google. The stored credentials carry the
    // emulator's token address too, the same one as in the variable.
    setenv(VARIABLE_URL_GOOGLE_DRIVE, base.c_str(), 1);
    setenv(VARIABLE_URL_GOOGLE_TOKEN, (base + "/token").c_str(), 1);
    emulador.sembrar_google(semillas);
    const auto t = emulador.tokens_google();
    oauth::CredencialesGoogle c;
    c.token = t.acceso;
    c.refresh_token = t.renovacion;
    c.expiry = std::chrono::system_clock::now() + std::chrono::hours(1);
    c.token_uri = base + "/token";
    c.client_id = prueba::EmuladorNube::kClienteGoogle;
    c.client_secret = prueba::EmuladorNube::kSecretoGoogle;
    c.scopes = {oauth::ALCANCES_GOOGLE};
    fs::create_directories(datos / "google");
    guardar_archivo_protegido(datos / "google" / "token.pickle", c.a_json());
    return std::make_shared<ProveedorGoogleDrive>(std::make_shared<google::ServicioGoogleDrive>(
        datos / "google" / "credentials.json", datos / "google" / "token.pickle"));
}

int medir_explorador(int argc, char** argv, int entradas, const std::string& id) {
    QTemporaryDir trabajo;
    const fs::path raiz = trabajo.path().toStdString();
    qputenv("LOCALAPPDATA", (raiz / "local").c_str());
    qputenv("TARVELIN_ARCHIVO_CLAVE", (raiz / "clave").c_str());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::instalar_sustitutos_fuentes();
    fs::create_directories(raiz / "datos");

    // Built before the provider, which needs its address, and before the window, so that it still
    // exists while the window is torn down.
    prueba::EmuladorNube emulador;
    std::printf("seeding %d entries on the emulator (%s)...\n", entradas, id.c_str());
    auto nube = nube_emulada(id, emulador, raiz / "datos", entradas);
    GestorProveedores gestor;
    ui::OpcionesVentana o;
    o.ruta_datos = raiz / "datos";
    o.gestor = &gestor;
    o.bandeja_disponible = false;
    ui::VentanaPrincipal v(std::nullopt, false, o);
    v.nucleo().establecer_eco_consola(false);
    gestor.instalar_proveedor(id, nube);
    v.nucleo().actualizar_interfaz_estado_cuenta();
    v.show();
    v.cambiar_pestana(ui::PESTANA_EXPLORADOR);
    auto& t = *v.explorador();
    QApplication::processEvents();
    // Forgets the requests made while the window came up, so the count printed is that of the
    // listing.
    emulador.borrar_peticiones();

    MedidorParadas paradas;
    const QElapsedTimer& total = paradas.total;
    paradas.empezar();
    t.elegir_cuenta(id);
    qint64 primera_ms = -1;
    // Waits for both stages, loading the entries and filling the table. If neither has begun when
    // elegir_cuenta() returns, the loop is skipped and the times are close to 0.
    while (t.cargando() || t.llenando()) {
        // Looks once per pass, before processing events, so rows are noticed in the pass after the
        // one that added them. The value stays -1 if the table is still empty at the last check,
        // as with a folder of no entries.
        if (primera_ms < 0 && t.tabla->rowCount() > 0) {
            primera_ms = total.elapsed();
        }
        app.processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    const qint64 todo_ms = total.elapsed();
    const qint64 peor_ms = paradas.terminar();
    const auto peticiones = emulador.peticiones().size();
    std::printf("explorer with %d entries (%s on the emulator, %zu requests): first rows on screen "
                "%lld ms, whole listing %lld ms, %d rows, longest event-loop stall %lld ms (goal "
                "< 100)\n",
                entradas, id.c_str(), peticiones, primera_ms, todo_ms, t.tabla->rowCount(),
                peor_ms);
    v.salir_aplicacion();
    return 0;
}

} // namespace

// Each mode builds its own application object, as Qt allows only one at a time; "arranque" needs
// just the core one, since the windows belong to its children. Without PROGRAM, or with an unknown
// mode, control falls through to the usage text and exit code 2. atoi turns a count that is not a
// number into 0.
int main(int argc, char** argv) {
    const std::string modo = argc > 1 ? argv[1] : "";
    if (modo == "minima") {
        return minima(argc, argv);
    }
    if (modo == "arranque" && argc > 2) {
        QCoreApplication app(argc, argv);
        return medir_arranque(argv[2], argv[0]);
    }
    if (modo == "bucle") {
        return medir_bucle(argc, argv, argc > 2 ? std::atoi(argv[2]) : 100000);
    }
    if (modo == "explorador") {
        return medir_explorador(argc, argv, argc > 2 ? std::atoi(argv[2]) : 20000,
                                argc > 3 ? argv[3] : std::string(ID_GOOGLE_DRIVE));
    }
    std::fprintf(stderr, "usage: bench_ventana arranque PROGRAM | bucle [FILES] | explorador [N "
                         "[google_drive|onedrive|dropbox]] | minima\n");
    return 2;
}
