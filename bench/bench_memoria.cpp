// Peak memory and start time of the real program (`--sync-once`) on a large tree against Apache
// WebDAV on loopback, 20 small files per folder:
//   first run      every file uploaded: wall time and the process's peak resident memory
//   no-change run  wall time, peak memory, and the time from process start to the first request
//                  the server saw, against a stat walk of the tree (find -printf '%s %T@'),
//                  which is the work the loaded cache lets the run skip
//
//   bench_memoria [FILES [WORK_FOLDER]]   default 100,000 files; the tree is kept between runs
#include "fixtures/directorio_temporal.h"
#include "fixtures/servidor_webdav.h"
#include "integracion/programa_tarvelin.h"
#include "medicion.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

using namespace tarvelin;
using namespace tarvelin::bench;
using namespace tarvelin::prueba;
namespace fs = std::filesystem;

namespace {

constexpr int ARCHIVOS_POR_CARPETA = 20;

long long ahora_us() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

void crear(const fs::path& arbol, int archivos) {
    std::printf("creating %d files under %s\n", archivos, arbol.c_str());
    std::fflush(stdout);
    const int carpetas = (archivos + ARCHIVOS_POR_CARPETA - 1) / ARCHIVOS_POR_CARPETA;
    int creados = 0;
    for (int c = 0; c < carpetas; ++c) {
        auto d = arbol / ("g" + std::to_string(c % 100)) / ("carpeta_" + std::to_string(c));
        fs::create_directories(d);
        for (int a = 0; a < ARCHIVOS_POR_CARPETA && creados < archivos; ++a, ++creados) {
            std::ofstream(d / ("a" + std::to_string(a) + ".dat")) << c << ':' << a;
        }
    }
    fs::create_directories(arbol.parent_path());
    std::ofstream(arbol.parent_path() / (arbol.filename().string() + ".listo")) << archivos;
}

std::size_t puts_correctos(const ServidorWebDAV& servidor, std::size_t desde) {
    const auto lineas = servidor.peticiones_registradas();
    std::size_t n = 0;
    for (std::size_t i = desde; i < lineas.size(); ++i) {
        const auto& l = lineas[i];
        n += l.rfind("PUT ", 0) == 0 && (l.ends_with(" 201") || l.ends_with(" 204")) ? 1 : 0;
    }
    return n;
}

struct Corrida {
    double segundos = 0;
    double pico_mib = 0;
    double hasta_primera_s = -1; // process start to the first request the server received
    int codigo = -1;
    std::string salida;
};

Corrida correr(const EntornoPrograma& entorno, const ServidorWebDAV& servidor) {
    Corrida r;
    const std::size_t tiempos_antes = servidor.instantes_peticiones().size();
    const long long inicio = ahora_us();
    ProgramaTarvelin programa(entorno, {"--sync-once"});
    r.codigo = programa.esperar(std::chrono::hours(3)).value_or(-1);
    r.segundos = static_cast<double>(ahora_us() - inicio) / 1e6;
    r.pico_mib = static_cast<double>(programa.memoria_pico_kib()) / 1024.0;
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the log lags the answers
    const auto tiempos = servidor.instantes_peticiones();
    if (tiempos.size() > tiempos_antes) {
        const long long primera = *std::min_element(
            tiempos.begin() + static_cast<std::ptrdiff_t>(tiempos_antes), tiempos.end());
        r.hasta_primera_s = static_cast<double>(primera - inicio) / 1e6;
    }
    if (r.codigo != 0) {
        r.salida = programa.todo();
    }
    return r;
}

} // namespace

int main(int argc, char** argv) {
    const int archivos = argc > 1 ? std::atoi(argv[1]) : 100000;
    const fs::path trabajo =
        argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "tarvelin-bench-memoria";
    if (!ServidorWebDAV::disponible()) {
        std::fprintf(stderr, "Apache httpd with mod_dav is not installed\n");
        return 1;
    }
    const fs::path arbol = trabajo / ("arbol" + std::to_string(archivos));
    if (!fs::exists(trabajo / ("arbol" + std::to_string(archivos) + ".listo"))) {
        fs::remove_all(arbol);
        crear(arbol, archivos);
    }

    ServidorWebDAV servidor;
    EntornoPrograma entorno;
    entorno.fijar("TARVELIN_WEBDAV_PASSWORD", servidor.contrasena());
    auto paso = [&entorno](std::vector<std::string> args) {
        std::string todo;
        if (ejecutar_programa(entorno, std::move(args), &todo) != 0) {
            std::fprintf(stderr, "%s\n", todo.c_str());
            std::exit(1);
        }
    };
    paso({"--connect", "webdav", "--url", servidor.url(), "--user", servidor.usuario()});
    paso({"--add-folder", arbol.string(), "--provider", "webdav"});

    const std::string find =
        "find -H " + entre_comillas(arbol) + " -printf '%s %T@\\n' > /dev/null";
    segundos_comando(find); // the tree in the page cache for both sides

    const Corrida primera = correr(entorno, servidor);
    const std::size_t subidos = puts_correctos(servidor, 0);
    std::printf("first run of %d files: %.1f s, peak memory %.1f MiB (goal <= 110 for 100,000, "
                "<= 250 for 1,000,000), %zu files on the server%s\n",
                archivos, primera.segundos, primera.pico_mib, subidos,
                primera.codigo == 0 ? "" : " (FAILED)");
    if (primera.codigo != 0) {
        std::fprintf(stderr, "%s\n", primera.salida.substr(0, 4000).c_str());
    }
    std::fflush(stdout);

    const std::size_t marca = servidor.peticiones_registradas().size();
    // A first run of a million files pushes the tree out of the page cache (the server's copy
    // and its log take its place): warmed again, so that the run and the walk start alike.
    segundos_comando(find);
    const Corrida segunda = correr(entorno, servidor);
    const double recorrido = mediana3([&] { return segundos_comando(find); });
    std::printf("no-change run: %.2f s, peak memory %.1f MiB (goal <= 250 for 1,000,000), %zu "
                "requests, %zu PUT%s\n",
                segunda.segundos, segunda.pico_mib,
                servidor.peticiones_registradas().size() - marca, puts_correctos(servidor, marca),
                segunda.codigo == 0 ? "" : " (FAILED)");
    std::printf("process start to the first request: %.3f s; stat walk of the tree: %.3f s "
                "(ratio %.2f, goal <= 1.3)\n",
                segunda.hasta_primera_s, recorrido, segunda.hasta_primera_s / recorrido);
    return primera.codigo == 0 && segunda.codigo == 0 ? 0 : 1;
}
