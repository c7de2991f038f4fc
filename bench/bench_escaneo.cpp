// No-change full scan of a large tree with a warm cache, local side only: the provider's
// listings are answered from memory. Compared with a plain stat walk of the same tree
// (find -printf '%s %T@'), which is the floor for looking at every file once.
//
//   bench_escaneo [FOLDER [FILES [FOLDERS]]]   prepares the tree once, then measures
#include "core/gestor_cache.h"
#include "core/motor/worker_thread.h"
#include "medicion.h"
#include "proveedor_indexado.h"
#include "services/proveedores/gestor_proveedores.h"

#include <QCoreApplication>

#include <cmath>
#include <unistd.h>

using namespace tarvelin;
using namespace tarvelin::bench;
namespace fs = std::filesystem;

namespace {

int ejecutar_run(const CarpetaSincronizada& carpeta, GestorCache& cache,
                 GestorProveedores& registro) {
    WorkerThread w({carpeta}, ".git, node_modules, *.tmp", false, 5, std::nullopt, &cache, nullptr,
                   0, &registro);
    bool ok = false;
    QObject::connect(
        &w, &WorkerThread::completado, &w, [&](bool r) { ok = r; }, Qt::DirectConnection);
    w.start();
    w.wait();
    return ok ? w.archivos_procesados() : -1;
}

// Gives the in-memory provider the remote folders a first run made, by walking the tree (not by
// running the engine, whose cache would count in this process's peak memory).
void sembrar_remoto(ProveedorNube& nube, const fs::path& local, const std::string& id) {
    for (const auto& entrada : fs::directory_iterator(local)) {
        if (entrada.is_directory()) {
            auto nombre = entrada.path().filename().string();
            auto hijo = json_util::texto(nube.crear_carpeta(nombre, id), "id");
            sembrar_remoto(nube, entrada.path(), hijo);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    fs::path trabajo =
        argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "tarvelin-bench-escaneo";
    int archivos = argc > 2 ? std::atoi(argv[2]) : 100000;
    int carpetas = argc > 3 ? std::atoi(argv[3]) : 5000;
    const bool medir = argc > 4 && std::string(argv[4]) == "--medir";
    fs::path arbol = trabajo / "arbol";
    CarpetaSincronizada carpeta{arbol.string(), "Bench", "", "root", std::nullopt, "webdav"};

    if (!medir) {
        if (!fs::exists(arbol)) {
            std::setvbuf(stdout, nullptr, _IONBF, 0);
            std::printf("creating %d files in %d folders under %s\n", archivos, carpetas,
                        arbol.c_str());
            crear_arbol(arbol, archivos, carpetas);
        }
        // First run: fills the cache files that the measured run reads warm.
        GestorProveedores registro;
        auto nube = std::make_shared<ProveedorIndexado>();
        registro.instalar_proveedor("webdav", nube);
        GestorCache cache(trabajo / "sync_cache.json", trabajo / "sync_folders.json");
        cache.limpiar_memoria();
        ejecutar_run(carpeta, cache, registro);
        std::printf("first run uploaded %ld files\n", nube->subidas.load());

        // The measured run in a fresh process, so its peak memory is its own.
        std::string propio = fs::read_symlink("/proc/self/exe").string();
        std::string comando = entre_comillas(propio) + " " + entre_comillas(trabajo) + " " +
                              std::to_string(archivos) + " " + std::to_string(carpetas) +
                              " --medir";
        if (std::system(comando.c_str()) != 0) {
            return 1;
        }
        return 0;
    }

    GestorProveedores registro;
    auto nube = std::make_shared<ProveedorIndexado>();
    registro.instalar_proveedor("webdav", nube);
    sembrar_remoto(*nube, arbol, json_util::texto(nube->crear_carpeta("Bench", "root"), "id"));
    long subidas_semilla = nube->subidas.load();
    auto cache = std::unique_ptr<GestorCache>();
    const double carga = mediana3([&] {
        cache.reset();
        // The files are read on a thread of their own; the first question waits for them.
        return segundos([&] {
            cache = std::make_unique<GestorCache>(trabajo / "sync_cache.json",
                                                  trabajo / "sync_folders.json");
            cache->cantidad_archivos();
        });
    });

    std::string find = "find -H " + entre_comillas(arbol) + " -printf '%s %T@\\n' > /dev/null";
    segundos_comando(find); // warm the file-system cache for both
    long listados_antes = nube->listados.load();
    int procesados = 0;
    double motor = mediana3(
        [&] { return segundos([&] { procesados = ejecutar_run(carpeta, *cache, registro); }); });
    double base = mediana3([&] { return segundos_comando(find); });

    std::printf("files in cache: %zu, processed per run: %d, uploads: %ld, listings per run: %ld\n",
                cache->cantidad_archivos(), procesados, nube->subidas.load() - subidas_semilla,
                (nube->listados.load() - listados_antes) / 3);
    std::printf("cache load   : %.3f s (median of 3), %.2f of the stat walk\n", carga,
                carga / base);
    std::printf("engine scan  : %.3f s (median of 3)\n", motor);
    std::printf("find stat walk: %.3f s (median of 3)\n", base);
    std::printf("ratio engine/find: %.2f (goal <= 1.50)\n", motor / base);
    std::printf("peak memory  : %.1f MiB (goal <= 110)\n", memoria_pico_mib());
    return 0;
}
