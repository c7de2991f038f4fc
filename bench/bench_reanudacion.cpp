// Progress kept across a kill: the real program (`--sync-once`) uploads 5,000 files of 4 KiB to
// Apache WebDAV with the "1 MB/s" bandwidth choice (so a run lasts about 20 s, like a slow
// uplink); it is killed with SIGKILL once half of the files reached the server, then run again.
// The re-run should send only what the first run had not finished: the figure is how many
// more it sends than that remainder, as a share of it.
//
//   bench_reanudacion [FILES]
#include "fixtures/directorio_temporal.h"
#include "fixtures/servidor_webdav.h"
#include "integracion/programa_tarvelin.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

using namespace tarvelin;
using namespace tarvelin::prueba;
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

std::size_t puts_correctos(const ServidorWebDAV& servidor) {
    const auto lineas = servidor.peticiones_registradas();
    return static_cast<std::size_t>(std::count_if(lineas.begin(), lineas.end(), [](const auto& l) {
        return l.rfind("PUT ", 0) == 0 && (l.ends_with(" 201") || l.ends_with(" 204"));
    }));
}

} // namespace

int main(int argc, char** argv) {
    const int archivos = argc > 1 ? std::atoi(argv[1]) : 5000;
    ServidorWebDAV servidor;
    EntornoPrograma entorno;
    entorno.fijar("TARVELIN_WEBDAV_PASSWORD", servidor.contrasena());

    const fs::path carpeta = entorno.dir() / "Lote";
    const std::string contenido(4096, 'x');
    for (int i = 0; i < archivos; ++i) {
        entorno.dir().escribir("Lote/c" + std::to_string(i / 100) + "/f" + std::to_string(i) +
                                   ".bin",
                               contenido + std::to_string(i));
    }
    auto paso = [&entorno](std::vector<std::string> args) {
        std::string todo;
        if (ejecutar_programa(entorno, std::move(args), &todo) != 0) {
            std::fprintf(stderr, "%s\n", todo.c_str());
            std::exit(1);
        }
    };
    paso({"--connect", "webdav", "--url", servidor.url(), "--user", servidor.usuario()});
    paso({"--add-folder", carpeta.string(), "--provider", "webdav"});
    const fs::path config = entorno.carpeta_datos() / "config_sync.json";
    Json ajustes = Json::parse(DirectorioTemporal::leer(config));
    ajustes["ajustes"]["ancho_banda"] = "1 MB/s";
    entorno.dir().escribir(config.lexically_relative(entorno.dir().ruta()), ajustes.dump(4));

    const auto inicio = std::chrono::steady_clock::now();
    std::size_t al_matar = 0;
    {
        ProgramaTarvelin primera(entorno, {"--sync-once"});
        while (puts_correctos(servidor) < static_cast<std::size_t>(archivos / 2)) {
            if (primera.ha_terminado()) {
                std::fprintf(stderr, "the first run ended before half\n%s\n",
                             primera.todo().c_str());
                return 1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        primera.senal(SIGKILL);
        primera.esperar();
    }
    const double segundos_primera =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    // Requests the server was finishing when the client died are logged a moment later.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    al_matar = puts_correctos(servidor);

    paso({"--sync-once"});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::size_t segunda = puts_correctos(servidor) - al_matar;
    const std::size_t restantes = static_cast<std::size_t>(archivos) - al_matar;
    const double exceso =
        restantes == 0 ? 0.0
                       : 100.0 * (static_cast<double>(segunda) - static_cast<double>(restantes)) /
                             static_cast<double>(restantes);
    std::printf("files %d; killed after %.1f s with %zu on the server; re-run sent %zu for the "
                "%zu left: %+.1f %% of the remainder (%zu sent again)\n",
                archivos, segundos_primera, al_matar, segunda, restantes, exceso,
                segunda > restantes ? segunda - restantes : 0);
    return 0;
}
