// The engine's Google Drive path against the cloud emulator on loopback:
//   1. first run and no-change runs of a mixed tree (5,000 files of 1-64 KiB in 250 folders plus
//      8 files of 50 MiB): wall time and requests per file, to compare later changes against;
//      the no-change run with the change feed (stored listings of the folders it did not
//      report) and with the feed disabled (every folder listed);
//   2. one large file through the pool without and with a 10 MB/s limit: the limited run must
//      stay within 5 % of the limit;
//   3. (sincambios) a no-change run of 100,000 files in 5,000 folders with the feed disabled
//      (every folder listed) against a stat walk plus curl listing every folder 5 at a time with
//      the engine's own files.list query, in interleaved rounds.
//
//   bench_google [mezcla|limite|sincambios|todo] [BYTES_ARCHIVO_GRANDE | WORK_FOLDER]
#include "core/gestor_cache.h"
#include "core/motor/drive_motor_google.h"
#include "core/motor/worker_thread.h"
#include "fixtures/directorio_temporal.h"
#include "fixtures/emulador.h"
#include "medicion.h"
#include "services/proveedores/google/consultas_drive.h"
#include "services/proveedores/google/credenciales_google.h"
#include "services/proveedores/google/servicio_google_drive.h"
#include "utils/almacenamiento_protegido.h"

#include <QCoreApplication>

#include <algorithm>
#include <random>
#include <sys/stat.h>

using namespace tarvelin;
using namespace tarvelin::bench;
using namespace tarvelin::prueba;
namespace fs = std::filesystem;

namespace {

// Everything one benchmark mode needs: the emulator, a temporary directory, a signed-in Drive
// service and the two ways of listing the tree (engine and curl). Members are destroyed in reverse
// order, so the service goes before the directory and the emulator it was set up with.
struct Entorno {
    EmuladorNube emulador;
    DirectorioTemporal dir;
    std::shared_ptr<google::ServicioGoogleDrive> servicio;
    std::string acceso;
    // Set by curl_listar to the number of folders its last call asked for; sin_cambios prints it
    // beside the curl time.
    std::size_t carpetas_listadas = 0;

    Entorno() {
        emulador.exportar_entorno();
        ::setenv("LOCALAPPDATA", (dir / "local").c_str(), 1);
        ::setenv("TARVELIN_ARCHIVO_CLAVE", (dir / "clave").c_str(), 1);
        auto tokens = emulador.tokens_google();
        oauth::CredencialesGoogle c;
        c.token = tokens.acceso;
        // Kept apart from the credentials because curl_listar puts it in its own Authorization
        // header; it is not updated after construction.
        acceso = tokens.acceso;
        c.refresh_token = tokens.renovacion;
        c.expiry = std::chrono::system_clock::now() + std::chrono::hours(1);
        c.token_uri = emulador.url_base() + "/token";
        c.client_id = EmuladorNube::kClienteGoogle;
        c.client_secret = EmuladorNube::kSecretoGoogle;
        c.scopes = {EmuladorNube::kAlcanceDrive};
        // Written before the service is constructed, which receives this same path.
        guardar_archivo_protegido(dir / "token.pickle", c.a_json());
        servicio = std::make_shared<google::ServicioGoogleDrive>(dir / "credentials.json",
                                                                 dir / "token.pickle");
    }

    // Runs the engine once over `arbol` and blocks until its thread ends. Returns what
    // `completado` reported, or false if the signal never came. The caller owns the cache: passing
    // the same one again is what makes the next call a no-change run. A `limite` of 0 means no
    // limit, and `cada` = 1 makes the run list every folder instead of relying on the change feed.
    bool correr(const fs::path& arbol, GestorCache& cache, int hilos, std::int64_t limite,
                const std::string& remoto = "Bench",
                int cada = WorkerThread::LISTADO_COMPLETO_CADA) {
        CarpetaSincronizada carpeta{arbol.string(), remoto,       std::nullopt,
                                    "root",         std::nullopt, "google_drive"};
        WorkerThread w({carpeta}, "", false, hilos, std::nullopt, &cache,
                       std::make_shared<DriveMotorGoogle>(servicio), limite);
        w.establecer_listado_completo_cada(cada);
        bool ok = false;
        // The direct connection runs the lambda in the thread that emits. This thread is blocked
        // in wait() with no event loop running, so a queued call would not be delivered and `ok`
        // would stay false.
        QObject::connect(
            &w, &WorkerThread::completado, &w, [&](bool r) { ok = r; }, Qt::DirectConnection);
        w.start();
        w.wait();
        return ok;
    }

    // curl in one process listing every folder of `arbol` (ids from the run's cache) 5 at a time
    // over reused connections, with the query, fields and page size the engine asks for.
    double curl_listar(const fs::path& arbol, const GestorCache& cache) {
        std::vector<std::string> ids;
        // The recursive iterator does not yield the starting folder itself, so the root's id is
        // added first. A folder with no id in the cache is left out, so this must run after an
        // engine run has filled it.
        if (auto id = cache.obtener_id_carpeta(arbol.string())) {
            ids.push_back(*id);
        }
        for (const auto& e : fs::recursive_directory_iterator(arbol)) {
            if (e.is_directory()) {
                if (auto id = cache.obtener_id_carpeta(e.path().string())) {
                    ids.push_back(*id);
                }
            }
        }
        std::string cfg;
        for (const auto& id : ids) {
            // One block of curl options per folder. "next" resets the per-transfer options,
            // without which the data fields of one folder would pile up on the following one; the
            // first block has nothing before it to separate. "get" turns the data fields into the
            // URL's query string.
            cfg += (cfg.empty() ? "" : "next\n") + std::string("url = \"") + emulador.url_base() +
                   "/drive/v3/files\"\nget\nheader = \"Authorization: Bearer " + acceso +
                   "\"\ndata-urlencode = \"q=" + google::consulta_hijos(id) +
                   "\"\ndata-urlencode = \"fields=" + google::CAMPOS_LISTADO_MOTOR +
                   "\"\ndata = \"pageSize=" + std::to_string(google::TAMANO_PAGINA_MOTOR) +
                   "\"\noutput = \"/dev/null\"\n";
        }
        carpetas_listadas = ids.size();
        const fs::path ruta = dir / "listar.cfg";
        // The temporary stream is closed at the end of this statement, so the text is fully on
        // disk before curl opens the file.
        std::ofstream(ruta) << cfg;
        ::chmod(ruta.c_str(), 0600); // it holds the emulator's token
        // The ids and the options file are prepared beforehand, so that work stays out of the
        // measured time.
        return segundos_comando("curl -s --no-progress-meter --parallel --parallel-max 5 -K " +
                                entre_comillas(ruta));
    }
};

// Builds the whole file in memory, one generator call per byte, keeping the low 8 bits. The
// generator is shared by reference, so successive files continue its sequence and differ in
// content.
void escribir_aleatorio(const fs::path& ruta, std::size_t tamano, std::mt19937_64& azar) {
    fs::create_directories(ruta.parent_path());
    std::string datos(tamano, '\0');
    for (auto& c : datos) {
        c = static_cast<char>(azar());
    }
    std::ofstream(ruta, std::ios::binary).write(datos.data(), static_cast<std::streamsize>(tamano));
}

// Four runs share one cache: the upload, a run that still sees the upload's own changes in the
// feed, a quiet run with the feed, and a run that lists every folder. Their order matters, since
// each depends on the state the previous one left.
void mezcla() {
    Entorno e;
    auto arbol = e.dir / "mezcla";
    // The fixed seed repeats the same sizes and contents at every launch, so timings can be
    // compared between builds.
    std::mt19937_64 azar(42);
    std::uniform_int_distribution<std::size_t> tamano(1024, 64 * 1024);
    std::int64_t bytes = 0;
    for (int i = 0; i < 5000; ++i) {
        auto t = tamano(azar);
        bytes += static_cast<std::int64_t>(t);
        // i % 250 spreads the files evenly, 20 per folder: c0 gets f0, f250, f500 and so on up to
        // f4750.
        escribir_aleatorio(arbol / ("c" + std::to_string(i % 250)) / ("f" + std::to_string(i)), t,
                           azar);
    }
    for (int i = 0; i < 8; ++i) {
        escribir_aleatorio(arbol / ("grande" + std::to_string(i) + ".bin"), 50u << 20, azar);
        bytes += 50LL << 20;
    }
    GestorCache cache(e.dir / "c.json", e.dir / "f.json");
    // The emulator's log is emptied before each run, so its size afterwards is that run's request
    // count.
    e.emulador.borrar_peticiones();
    bool ok1 = false;
    double primera = segundos([&] { ok1 = e.correr(arbol, cache, 5, 0); });
    auto peticiones1 = e.emulador.peticiones().size();
    e.emulador.borrar_peticiones();
    bool ok2 = false;
    double segunda = segundos([&] { ok2 = e.correr(arbol, cache, 5, 0); });
    auto peticiones2 = e.emulador.peticiones().size();
    e.emulador.borrar_peticiones();
    bool ok3 = false;
    double tercera = segundos([&] { ok3 = e.correr(arbol, cache, 5, 0); });
    auto peticiones3 = e.emulador.peticiones().size();
    e.emulador.borrar_peticiones();
    bool ok4 = false;
    double sin_feed = segundos([&] { ok4 = e.correr(arbol, cache, 5, 0, "Bench", 1); });
    auto peticiones4 = e.emulador.peticiones().size();
    std::printf("mixed tree: 5008 files, %.1f MiB, 5 workers\n", bytes / 1048576.0);
    std::printf("first run     : %.2f s, %zu requests (%.2f per file), %s\n", primera, peticiones1,
                peticiones1 / 5008.0, ok1 ? "ok" : "FAILED");
    // The feed reports the first run's own uploads: every folder is listed once more.
    std::printf("second run    : %.2f s, %zu requests (%.3f per file), %s\n", segunda, peticiones2,
                peticiones2 / 5008.0, ok2 ? "ok" : "FAILED");
    std::printf("no-change run, change feed      : %.2f s, %zu requests, %s\n", tercera,
                peticiones3, ok3 ? "ok" : "FAILED");
    std::printf("no-change run, every folder read: %.2f s, %zu requests, %s\n", sin_feed,
                peticiones4, ok4 ? "ok" : "FAILED");
    // The local floor of a no-change run: looking at every file once.
    const std::string find =
        "find -H " + entre_comillas(arbol) + " -printf '%s %T@\\n' > /dev/null";
    const double recorrido = mediana3([&] { return segundos_comando(find); });
    std::printf("stat walk of the tree: %.3f s; no-change with the feed / stat walk: %.2f, every "
                "folder read / stat walk: %.2f (goal <= 2)\n",
                recorrido, tercera / recorrido, sin_feed / recorrido);
}

// Uploads the same file twice, with separate caches and remote folders, so the second run has to
// send it again instead of finding it already synchronised.
void limite(std::int64_t tamano) {
    Entorno e;
    auto carpeta = e.dir / "grande";
    fs::create_directories(carpeta);
    { std::ofstream(carpeta / "uno.bin", std::ios::binary).put('x'); }
    // Growing the file leaves a hole that reads as zeros, so a large size need not be written out
    // first. The stream above is closed by its own block before the resize.
    fs::resize_file(carpeta / "uno.bin", static_cast<std::uintmax_t>(tamano));
    // 10,485,760 bytes per second: the default 1 GiB file needs at least 102.4 s at this rate.
    const std::int64_t limite = 10LL * 1024 * 1024; // the "10 MB/s" choice
    const double mib = static_cast<double>(tamano) / 1048576.0;

    GestorCache libre_cache(e.dir / "c1.json", e.dir / "f1.json");
    bool ok1 = false;
    double libre = segundos([&] { ok1 = e.correr(carpeta, libre_cache, 5, 0, "SinLimite"); });
    GestorCache limitada_cache(e.dir / "c2.json", e.dir / "f2.json");
    bool ok2 = false;
    double limitada =
        segundos([&] { ok2 = e.correr(carpeta, limitada_cache, 5, limite, "ConLimite"); });

    // Both rates divide by the wall time of the whole run, start and listing included. For
    // example, 1 GiB in 105 s gives 9.75 MiB/s, a ratio of 0.975 to the limit.
    double tasa_libre = static_cast<double>(tamano) / libre;
    double tasa_limitada = static_cast<double>(tamano) / limitada;
    std::printf("one file of %.0f MiB through the pool\n", mib);
    std::printf("no limit      : %.2f s, %.1f MiB/s, %s\n", libre, tasa_libre / 1048576.0,
                ok1 ? "ok" : "FAILED");
    std::printf("10 MB/s limit : %.2f s, %.2f MiB/s, %s\n", limitada, tasa_limitada / 1048576.0,
                ok2 ? "ok" : "FAILED");
    std::printf("limited rate / limit: %.3f (goal within 0.95-1.05)\n",
                tasa_limitada / static_cast<double>(limite));
}

// The local tree is kept in `trabajo` and reused by later launches, while the emulator and the
// cache start empty, so the first run uploads everything again before the rounds begin.
void sin_cambios(const fs::path& trabajo) {
    Entorno e;
    const fs::path arbol = trabajo / "arbol100k";
    if (!fs::exists(arbol)) {
        std::printf("creating 100,000 files in 5,000 folders under %s\n", arbol.c_str());
        crear_arbol(arbol, 100000, 5000);
    }
    GestorCache cache(e.dir / "c100k.json", e.dir / "f100k.json");
    bool ok = false;
    const double primera = segundos([&] { ok = e.correr(arbol, cache, 5, 0, "Arbol", 1); });
    std::printf("first upload of the 100,000-file tree: %.1f s %s\n", primera,
                ok ? "" : "(FAILED)");
    const std::string find = "find " + entre_comillas(arbol) + " -printf '%s %T@\\n' > /dev/null";
    std::vector<double> motores, curls;
    std::size_t peticiones = 0;
    // Engine and curl alternate within a round, so a slow spell of the machine tends to weigh on
    // both sides.
    for (int ronda = 0; ronda < 5; ++ronda) {
        e.emulador.borrar_peticiones();
        // The run stands on the left of && so that it still happens, and is timed, after an
        // earlier failure; one failed round keeps `ok` false to the end.
        motores.push_back(segundos([&] { ok = e.correr(arbol, cache, 5, 0, "Arbol", 1) && ok; }));
        // Read before curl_listar, whose requests reach the same emulator. The printed figure is
        // the last round's.
        peticiones = e.emulador.peticiones().size();
        curls.push_back(segundos_comando(find) + e.curl_listar(arbol, cache));
    }
    // Takes a copy, because sorting the original would break the pairing of motores[i] with
    // curls[i] used for the per-round ratios. With five rounds it picks index 2.
    auto mediana = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf("no-change run, feed disabled: %.2f s (median of %zu), %zu requests a run %s\n",
                mediana(motores), motores.size(), peticiones, ok ? "" : "(FAILED)");
    std::printf("stat walk + curl files.list of every folder (%zu), 5 at a time: %.2f s\n",
                e.carpetas_listadas, mediana(curls));
    // A ratio of two medians, which may come from different rounds; the per-round ratios after it
    // show the spread.
    std::printf("ratio: %.2f (goal <= 1.0); per round:", mediana(motores) / mediana(curls));
    for (std::size_t i = 0; i < motores.size(); ++i) {
        std::printf(" %.2f", motores[i] / curls[i]);
    }
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::string modo = argc > 1 ? argv[1] : "todo";
    std::int64_t tamano = argc > 2 && modo == "limite" ? std::atoll(argv[2]) : (1LL << 30);
    if (modo == "mezcla" || modo == "todo") {
        mezcla();
    }
    if (modo == "limite" || modo == "todo") {
        limite(tamano);
    }
    if (modo == "sincambios" || modo == "todo") {
        sin_cambios(argc > 2 && modo == "sincambios"
                        ? fs::path(argv[2])
                        : fs::temp_directory_path() / "tarvelin-bench-google");
    }
    // The exit code does not reflect failed runs; those appear as FAILED in the printed lines.
    return 0;
}
