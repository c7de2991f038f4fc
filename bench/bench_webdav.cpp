// The engine against a real Apache WebDAV server on loopback, 5 workers, compared in one run with
// curl (one process, connection reuse, 5 in parallel: the practical limit) and rclone (a peer
// client), on the same server:
//   mezcla      first upload of 5,000 files of 1-64 KiB in 250 folders + 8 x 50 MiB
//   sincambios  no-change run of 100,000 files in 5,000 folders, then 1 % of the files changed
//   grande      one 1 GiB file, with the process's peak memory
//
//   bench_webdav [mezcla|sincambios|grande|todo] [WORK_FOLDER]
#include "core/gestor_cache.h"
#include "core/motor/worker_thread.h"
#include "fixtures/directorio_temporal.h"
#include "fixtures/servidor_webdav.h"
#include "medicion.h"
#include "services/proveedores/gestor_proveedores.h"
#include "services/proveedores/webdav/multistatus_webdav.h"
#include "services/proveedores/webdav/proveedor_webdav.h"

#include <QCoreApplication>

#include <algorithm>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <random>
#include <sys/stat.h>
#include <thread>

using namespace tarvelin;
using namespace tarvelin::bench;
using namespace tarvelin::prueba;
namespace fs = std::filesystem;

namespace {

// Members are destroyed in reverse order, so the registry and the provider go before the temporary
// folder and the server. One instance serves all the benchmarks of a run, and the server's log and
// contents carry over between them, hence the different remote names.
struct Banco {
    ServidorWebDAV servidor;
    DirectorioTemporal dir;
    std::shared_ptr<ProveedorWebDAV> proveedor;
    GestorProveedores registro;

    // Leaves a configured account or ends the program, so the other methods do not check for one.
    // The key file's place is set before the provider is built.
    Banco() {
        ::setenv("TARVELIN_ARCHIVO_CLAVE", (dir / "clave").c_str(), 1);
        proveedor = std::make_shared<ProveedorWebDAV>(dir / "webdav_config.json");
        if (!proveedor->configurar_servidor(servidor.url(), servidor.usuario(),
                                            servidor.contrasena())) {
            std::fprintf(stderr, "could not configure the WebDAV account\n");
            std::exit(1);
        }
        registro.instalar_proveedor("webdav", proveedor);
    }

    // Runs one synchronisation to its end with a new WorkerThread. What was sent before is carried
    // over only by `cache`: a call with an empty one uploads the tree, and the next with the same
    // one is the no-change run.
    bool correr(const fs::path& arbol, const std::string& remoto, GestorCache& cache) {
        CarpetaSincronizada c{arbol.string(), remoto, "", "root", std::nullopt, "webdav"};
        WorkerThread w({c}, "", false, 5, std::nullopt, &cache, nullptr, 0, &registro);
        bool ok = false;
        // The worker emits while this thread is blocked in wait(), with no event loop to deliver a
        // queued call. A direct connection sets ok on the worker's thread, and it is read only
        // after wait() returns. Without the signal ok stays false.
        QObject::connect(
            &w, &WorkerThread::completado, &w, [&](bool r) { ok = r; }, Qt::DirectConnection);
        w.start();
        w.wait();
        return ok;
    }

    // Requests by method answered since `desde` lines of the access log.
    std::map<std::string, std::size_t> contar(std::size_t desde) const {
        // The server may log a request a moment after answering it; without the pause the last
        // ones could be missed.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        auto lineas = servidor.peticiones_registradas();
        std::map<std::string, std::size_t> cuenta;
        for (std::size_t i = desde; i < lineas.size(); ++i) {
            // The method is the text before the first space, so a line starting "PROPFIND /Motor/"
            // counts under PROPFIND.
            ++cuenta[lineas[i].substr(0, lineas[i].find(' '))];
        }
        return cuenta;
    }
    // Taken before a run and passed to contar() after it, this leaves out what earlier runs
    // logged, as the log is not emptied between them.
    std::size_t marca() const { return servidor.peticiones_registradas().size(); }

    // Repeated in every block of a config file, because curl's "next" drops the options of the
    // block before it, the user included.
    std::string usuario_curl() const {
        return "user = \"" + servidor.usuario() + ":" + servidor.contrasena() + "\"\n";
    }

    // curl in one process: the folders one after another with MKCOL, then the files with up to
    // five transfers at once over reused connections.
    double curl_subir(const fs::path& arbol, const std::string& remoto,
                      const std::vector<fs::path>& solo = {}) {
        std::string carpetas, archivos;
        auto url = [&](const fs::path& rel) {
            return servidor.url() + "/" + remoto + "/" + rel.string();
        };
        // The iterator below gives only what lies under `arbol`, so the remote root gets its own
        // MKCOL first. With `solo` given, the folders are taken to exist already and only those
        // files are sent.
        if (solo.empty()) {
            carpetas += usuario_curl() + "url = \"" + servidor.url() + "/" + remoto +
                        "/\"\nrequest = \"MKCOL\"\noutput = \"/dev/null\"\n";
        }
        std::vector<fs::path> lista = solo;
        if (solo.empty()) {
            // A folder comes out of the iterator before its contents, so each MKCOL follows that
            // of its parent; WebDAV refuses one whose parent is missing. That order would be lost
            // if the folders were sent in parallel.
            for (const auto& e : fs::recursive_directory_iterator(arbol)) {
                auto rel = fs::relative(e.path(), arbol);
                if (e.is_directory()) {
                    carpetas += "next\n" + usuario_curl() + "url = \"" + url(rel) +
                                "/\"\nrequest = \"MKCOL\"\noutput = \"/dev/null\"\n";
                } else {
                    lista.push_back(rel);
                }
            }
        }
        bool primero = true;
        for (const auto& rel : lista) {
            archivos += (primero ? "" : "next\n") + usuario_curl() + "upload-file = \"" +
                        (arbol / rel).string() + "\"\nurl = \"" + url(rel) +
                        "\"\noutput = \"/dev/null\"\n";
            primero = false;
        }
        // Each temporary stream closes at the end of its statement, so the files are complete when
        // curl reads them. Writing them stays outside the measured time.
        std::ofstream(dir / "carpetas.cfg") << carpetas;
        std::ofstream(dir / "archivos.cfg") << archivos;
        return segundos([&] {
            if (!carpetas.empty()) {
                segundos_comando("curl -s -K " + entre_comillas(dir / "carpetas.cfg"));
            }
            segundos_comando("curl -s --no-progress-meter --parallel --parallel-max 5 -K " +
                             entre_comillas(dir / "archivos.cfg"));
        });
    }

    // curl listing every folder (PROPFIND Depth 1) with the engine's own request body (the
    // properties it reads; asking for all of them costs Apache several times more), one process:
    // one after another, or 5 at a time as the engine's pool lists them.
    double curl_listar(const fs::path& arbol, const std::string& remoto, bool paralelo = false) {
        std::ofstream(dir / "propfind.xml", std::ios::binary) << webdav::cuerpo_propfind_listado();
        const std::string cuerpo =
            "data-binary = \"@" + (dir / "propfind.xml").string() +
            "\"\nheader = \"Content-Type: application/xml; charset=utf-8\"\n";
        std::string cfg;
        bool primero = true;
        auto agregar = [&](const std::string& u) {
            cfg += (primero ? "" : "next\n") + usuario_curl() + "url = \"" + u +
                   "\"\nrequest = \"PROPFIND\"\nheader = \"Depth: 1\"\n" + cuerpo +
                   "output = \"/dev/null\"\n";
            primero = false;
        };
        agregar(servidor.url() + "/" + remoto + "/");
        for (const auto& e : fs::recursive_directory_iterator(arbol)) {
            if (e.is_directory()) {
                agregar(servidor.url() + "/" + remoto + "/" +
                        fs::relative(e.path(), arbol).string() + "/");
            }
        }
        std::ofstream(dir / "listar.cfg") << cfg;
        // Only curl is timed. The walk over the local tree that wrote the config is not in the
        // figure; callers add the time of `find` for that part.
        return segundos_comando(std::string("curl -s --no-progress-meter ") +
                                (paralelo ? "--parallel --parallel-max 5 " : "") + "-K " +
                                entre_comillas(dir / "listar.cfg"));
    }

    // Empty when rclone is not on the PATH. The remote is described wholly on the command line,
    // with an empty config, so no settings of the user take part.
    std::optional<double> rclone_subir(const fs::path& arbol, const std::string& remoto) {
        if (std::system("command -v rclone > /dev/null") != 0) {
            return std::nullopt;
        }
        std::string oculta = dir.ruta().string() + "/rclone.pass";
        // rclone expects the password of --webdav-pass in its obscured form, so it is converted
        // first; the line break that command prints is cut off below, or it would become part of
        // the argument. Neither step is in the measured time.
        segundos_comando("rclone obscure " + entre_comillas(servidor.contrasena()) + " > " +
                         entre_comillas(oculta));
        std::string pass = DirectorioTemporal::leer(oculta);
        while (!pass.empty() && (pass.back() == '\n' || pass.back() == '\r')) {
            pass.pop_back();
        }
        return segundos_comando("rclone copy --transfers 5 --config /dev/null " +
                                entre_comillas(arbol) + " :webdav:" + remoto +
                                " --webdav-url=" + entre_comillas(servidor.url()) +
                                " --webdav-user=" + entre_comillas(servidor.usuario()) +
                                " --webdav-pass=" + entre_comillas(pass) + " > /dev/null 2>&1");
    }
};

// Random bytes leave next to nothing to compress. The generator comes by reference and moves on
// with each file, so the contents differ, while the caller's fixed seed gives the same tree on
// each run.
void escribir(const fs::path& ruta, std::size_t tamano, std::mt19937_64& azar) {
    fs::create_directories(ruta.parent_path());
    std::string datos(tamano, '\0');
    for (auto& c : datos) {
        c = static_cast<char>(azar());
    }
    std::ofstream(ruta, std::ios::binary).write(datos.data(), static_cast<std::streamsize>(tamano));
}

void imprimir_cuenta(const char* titulo, const std::map<std::string, std::size_t>& cuenta) {
    std::printf("%s requests:", titulo);
    for (const auto& [metodo, n] : cuenta) {
        std::printf(" %s=%zu", metodo.c_str(), n);
    }
    std::printf("\n");
}

void mezcla(Banco& b) {
    auto arbol = b.dir / "mezcla";
    std::mt19937_64 azar(7);
    std::uniform_int_distribution<std::size_t> tamano(1024, 64 * 1024);
    // i % 250 deals the files out in turn, 20 to a folder: c0 gets f0, f250, f500 and so on. The
    // touched files below are found again by the same rule.
    for (int i = 0; i < 5000; ++i) {
        escribir(arbol / ("c" + std::to_string(i % 250)) / ("f" + std::to_string(i)), tamano(azar),
                 azar);
    }
    for (int i = 0; i < 8; ++i) {
        escribir(arbol / ("g" + std::to_string(i) + ".bin"), 50u << 20, azar);
    }
    // An empty cache makes the first run upload everything; the later runs in this function need
    // this same object to know what has been sent.
    GestorCache cache(b.dir / "c_mezcla.json", b.dir / "f_mezcla.json");
    auto m = b.marca();
    bool ok = false;
    double motor = segundos([&] { ok = b.correr(arbol, "Motor", cache); });
    auto cuenta = b.contar(m);
    double curl = b.curl_subir(arbol, "Curl");
    auto rclone = b.rclone_subir(arbol, "Rclone");
    std::printf("mixed tree first upload (5,008 files, 251 folders)\n");
    std::printf("engine : %.2f s %s\n", motor, ok ? "" : "(FAILED)");
    imprimir_cuenta("engine", cuenta);
    std::printf("curl   : %.2f s\n", curl);
    if (rclone) {
        std::printf("rclone : %.2f s\n", *rclone);
    } else {
        std::printf("rclone : not installed\n");
    }
    std::printf("ratio engine/curl: %.2f (goal <= 2.0)\n", motor / curl);

    // 1 % of the small files touched (a new time, the same content), three rounds with a new
    // time each: the run sends them again, as it decides from the cache alone. The lower bound
    // is a no-change run plus curl sending those files.
    const double sin_cambio =
        mediana3([&] { return segundos([&] { ok = b.correr(arbol, "Motor", cache); }); });
    // Its bound: the stat walk and every folder listed, 5 at a time; and rclone with nothing to
    // send (it lists every folder too).
    const double recorrido =
        segundos_comando("find " + entre_comillas(arbol) + " -printf '%s %T@\\n' > /dev/null");
    const double listado = recorrido + b.curl_listar(arbol, "Motor", true);
    std::printf("no-change run: engine %.2f s (median of 3); stat walk + curl PROPFIND of every "
                "folder, 5 at a time %.2f s: ratio %.2f\n",
                sin_cambio, listado, sin_cambio / listado);
    if (auto igual = b.rclone_subir(arbol, "Rclone")) {
        std::printf("rclone copy with nothing to send: %.2f s\n", *igual);
    }
    std::vector<fs::path> tocados;
    // Steps of 100 give 50 of the 5,000 files. They fall in only five folders (c0, c50, c100,
    // c150, c200), ten in each; f300, for instance, lies in c50.
    for (int i = 0; i < 5000; i += 100) {
        tocados.push_back(fs::path("c" + std::to_string(i % 250)) / ("f" + std::to_string(i)));
    }
    // A day ahead, so that it differs from the times the files were just written with.
    long nuevo = static_cast<long>(std::time(nullptr)) + 86400;
    m = b.marca();
    const double tocado = mediana3([&] {
        // The cache learns the new time in each round, so without this step the second and third
        // rounds would find nothing to send.
        nuevo += 10;
        for (const auto& rel : tocados) {
            struct timespec t[2] = {{nuevo, 0}, {nuevo, 0}};
            ::utimensat(AT_FDCWD, (arbol / rel).c_str(), t, 0);
        }
        // correr() stands first so that it runs even after a failure, and one failed round keeps
        // ok false through the rest.
        return segundos([&] { ok = b.correr(arbol, "Motor", cache) && ok; });
    });
    cuenta = b.contar(m);
    const double envio = mediana3([&] { return b.curl_subir(arbol, "Motor", tocados); });
    imprimir_cuenta("1 % touched (3 runs)", cuenta);
    std::printf("no-change run: %.2f s; 1 %% touched (%zu files): engine %.2f s %s; no-change + "
                "curl PUT of them %.2f s\n",
                sin_cambio, tocados.size(), tocado, ok ? "" : "(FAILED)", sin_cambio + envio);
    std::printf("ratio: %.2f (goal <= 1.3)\n", tocado / (sin_cambio + envio));
}

void sin_cambios(Banco& b, const fs::path& arbol) {
    // The tree is made once and kept: it lies in the work folder, not in the temporary one, and
    // later runs of the benchmark take it as it is.
    if (!fs::exists(arbol)) {
        std::printf("creating 100,000 files in 5,000 folders under %s\n", arbol.c_str());
        for (int c = 0; c < 5000; ++c) {
            // The 5,000 folders are spread over 70 parents, 71 or 72 in each; carpeta_75 lies in
            // g5. A file holds only its two numbers, such as "75:3".
            auto d = arbol / ("g" + std::to_string(c % 70)) / ("carpeta_" + std::to_string(c));
            fs::create_directories(d);
            for (int a = 0; a < 20; ++a) {
                std::ofstream(d / ("a" + std::to_string(a) + ".dat")) << c << ':' << a;
            }
        }
    }
    // The cache lies in the temporary folder, so it starts empty even when the tree is left from
    // an earlier run, and the first pass uploads all of it.
    GestorCache cache(b.dir / "c_grande.json", b.dir / "f_grande.json");
    double primera = segundos([&] { b.correr(arbol, "Arbol", cache); });
    std::printf("first upload of the 100,000-file tree: %.1f s\n", primera);

    // Rounds of the engine, curl in turn and curl 5 at a time, interleaved so that a change in
    // the machine's load moves all three; each figure is the median of its rounds.
    bool ok = true;
    std::string find = "find " + entre_comillas(arbol) + " -printf '%s %T@\\n' > /dev/null";
    std::vector<double> motores, bases, paralelas;
    std::map<std::string, std::size_t> cuenta;
    for (int ronda = 0; ronda < 3; ++ronda) {
        const auto m = b.marca();
        motores.push_back(segundos([&] { ok = b.correr(arbol, "Arbol", cache) && ok; }));
        // marca() and contar() enclose just the engine's run, so curl's own PROPFINDs stay out of
        // the counts, which add up over the three rounds.
        for (const auto& [metodo, n] : b.contar(m)) {
            cuenta[metodo] += n;
        }
        const double recorrido = segundos_comando(find);
        bases.push_back(recorrido + b.curl_listar(arbol, "Arbol"));
        paralelas.push_back(recorrido + b.curl_listar(arbol, "Arbol", true));
    }
    // Sorts a copy: motores and paralelas have to keep the order of their rounds for the ratios
    // printed one by one below.
    auto mediana = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double motor = mediana(motores);
    const double base = mediana(bases);
    const double base_paralela = mediana(paralelas);
    imprimir_cuenta("no-change (3 runs)", cuenta);
    std::printf("no-change engine : %.2f s (median of 3) %s\n", motor, ok ? "" : "(FAILED)");
    std::printf("stat walk + curl PROPFIND of every folder: %.2f s\n", base);
    std::printf("ratio: %.2f (goal <= 1.5)\n", motor / base);
    std::printf("stat walk + curl PROPFIND of every folder, 5 at a time: %.2f s\n", base_paralela);
    std::printf("ratio: %.2f (goal <= 1.0); per round:", motor / base_paralela);
    for (std::size_t i = 0; i < motores.size(); ++i) {
        std::printf(" %.2f", motores[i] / paralelas[i]);
    }
    std::printf("\n");

    // 1 % of the files get a new time (a new one on every run of the benchmark).
    std::vector<fs::path> cambiados;
    int i = 0;
    const long nuevo = static_cast<long>(std::time(nullptr)) + 86400;
    for (const auto& e : fs::recursive_directory_iterator(arbol)) {
        // The && keeps folders from advancing i, so files 0, 100, 200 and so on in the iterator's
        // order are taken: 1,000 of 100,000.
        if (e.is_regular_file() && i++ % 100 == 0) {
            struct timespec t[2] = {{nuevo, 0}, {nuevo, 0}};
            ::utimensat(AT_FDCWD, e.path().c_str(), t, 0);
            cambiados.push_back(fs::relative(e.path(), arbol));
        }
    }
    auto m = b.marca();
    double cambio = segundos([&] { ok = b.correr(arbol, "Arbol", cache); });
    cuenta = b.contar(m);
    double transferencia = b.curl_subir(arbol, "Arbol", cambiados);
    imprimir_cuenta("1 % changed", cuenta);
    std::printf("1 %% changed (%zu files): engine %.2f s; no-change + curl PUT of them %.2f s\n",
                cambiados.size(), cambio, motor + transferencia);
    std::printf("ratio: %.2f (goal <= 1.5)\n", cambio / (motor + transferencia));
}

void grande(Banco& b, std::int64_t tamano) {
    auto carpeta = b.dir / "grande";
    fs::create_directories(carpeta);
    { std::ofstream(carpeta / "uno.bin").put('x'); }
    fs::resize_file(carpeta / "uno.bin", static_cast<std::uintmax_t>(tamano));
    // Read once first so both sides find the file in the page cache (a sparse file's pages are
    // zero-filled on the first read, which would otherwise count against whoever reads first).
    segundos_comando("cat " + entre_comillas(carpeta / "uno.bin") + " > /dev/null");
    GestorCache cache(b.dir / "c_uno.json", b.dir / "f_uno.json");
    // A peak never goes down, so equal figures before and after mean the upload stayed within what
    // the process had already reached. After other benchmarks in the same run, the first figure
    // includes theirs.
    double antes = memoria_pico_mib();
    double motor = segundos([&] { b.correr(carpeta, "Grande", cache); });
    double pico = memoria_pico_mib();
    double curl =
        segundos_comando("curl -s -o /dev/null -u " +
                         entre_comillas(b.servidor.usuario() + ":" + b.servidor.contrasena()) +
                         " -T " + entre_comillas(carpeta / "uno.bin") + " " +
                         entre_comillas(b.servidor.url() + "/uno-curl.bin"));
    double mib = static_cast<double>(tamano) / 1048576.0;
    std::printf("one file of %.0f MiB: engine %.2f s (%.0f MiB/s), curl -T %.2f s (%.0f MiB/s)\n",
                mib, motor, mib / motor, curl, mib / curl);
    // Both sides send the same number of bytes, so the ratio of speeds is the inverse of the ratio
    // of times: 2.5 s for the engine and 2.0 s for curl give 0.80.
    std::printf("throughput ratio engine/curl: %.2f (goal >= 0.8)\n", curl / motor);
    std::printf("peak memory before/after the engine's upload: %.1f / %.1f MiB\n", antes, pico);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::string modo = argc > 1 ? argv[1] : "todo";
    fs::path trabajo =
        argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "tarvelin-bench-webdav";
    // Has to be asked before Banco is built, as its constructor already needs the server to
    // configure the account.
    if (!ServidorWebDAV::disponible()) {
        std::fprintf(stderr, "Apache httpd with mod_dav is not installed\n");
        return 1;
    }
    Banco b;
    if (modo == "mezcla" || modo == "todo") {
        mezcla(b);
    }
    if (modo == "sincambios" || modo == "todo") {
        sin_cambios(b, trabajo / "arbol100k");
    }
    if (modo == "grande" || modo == "todo") {
        grande(b, 1LL << 30);
    }
    return 0;
}
