// Progress kept across a kill: the real program (`--sync-once`) uploads FILES files of 4 KiB to
// Apache WebDAV and is killed with SIGKILL once a share of them reached the server, then run
// again. The re-run should send only what the first run had not finished, plus at most the files
// that were in flight and the last batch of the cache's journal: the figure is how many files the
// re-run sends that were already on the server ("sent again"). ROUNDS rounds, each killed at
// another share (1/(ROUNDS+1), 2/(ROUNDS+1), ...), each on a fresh data folder and remote folder.
// LIMIT: a bandwidth choice of the settings ("1 MB/s"), or "sin" for full speed (the default).
//
//   bench_reanudacion [FILES [ROUNDS [LIMIT]]]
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

// Successful PUTs into the remote folder `carpeta`.
std::size_t puts_correctos(const ServidorWebDAV& servidor, const std::string& carpeta) {
    const auto lineas = servidor.peticiones_registradas();
    const std::string dentro = "/" + carpeta + "/";
    return static_cast<std::size_t>(
        std::count_if(lineas.begin(), lineas.end(), [&dentro](const auto& l) {
            return l.rfind("PUT ", 0) == 0 && l.find(dentro) != std::string::npos &&
                   (l.ends_with(" 201") || l.ends_with(" 204"));
        }));
}

struct Ronda {
    std::size_t al_matar = 0;
    std::size_t segunda = 0;
    double segundos = 0.0;
};

Ronda una_ronda(ServidorWebDAV& servidor, int archivos, double fraccion, const std::string& limite,
                int numero) {
    EntornoPrograma entorno;
    entorno.fijar("TARVELIN_WEBDAV_PASSWORD", servidor.contrasena());
    const std::string nombre = "Lote" + std::to_string(numero);
    const fs::path carpeta = entorno.dir() / nombre;
    const std::string contenido(4096, 'x');
    for (int i = 0; i < archivos; ++i) {
        entorno.dir().escribir(nombre + "/c" + std::to_string(i / 100) + "/f" + std::to_string(i) +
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
    if (limite != "sin") {
        const fs::path config = entorno.carpeta_datos() / "config_sync.json";
        Json ajustes = Json::parse(DirectorioTemporal::leer(config));
        ajustes["ajustes"]["ancho_banda"] = limite;
        entorno.dir().escribir(config.lexically_relative(entorno.dir().ruta()), ajustes.dump(4));
    }

    Ronda r;
    const auto objetivo = static_cast<std::size_t>(archivos * fraccion);
    const auto inicio = std::chrono::steady_clock::now();
    {
        ProgramaTarvelin primera(entorno, {"--sync-once"});
        while (puts_correctos(servidor, nombre) < objetivo) {
            if (primera.ha_terminado()) {
                std::fprintf(stderr, "the first run ended before the kill\n%s\n",
                             primera.todo().c_str());
                std::exit(1);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        primera.senal(SIGKILL);
        primera.esperar();
    }
    r.segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    // Requests the server was finishing when the client died are logged a moment later.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    r.al_matar = puts_correctos(servidor, nombre);

    paso({"--sync-once"});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    r.segunda = puts_correctos(servidor, nombre) - r.al_matar;
    return r;
}

} // namespace

int main(int argc, char** argv) {
    const int archivos = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int rondas = argc > 2 ? std::atoi(argv[2]) : 3;
    const std::string limite = argc > 3 ? argv[3] : "sin";
    ServidorWebDAV servidor;
    std::size_t peor = 0;
    for (int i = 0; i < rondas; ++i) {
        const double fraccion = static_cast<double>(i + 1) / (rondas + 1);
        const Ronda r = una_ronda(servidor, archivos, fraccion, limite, i);
        const std::size_t restantes = static_cast<std::size_t>(archivos) - r.al_matar;
        const std::size_t otra_vez = r.segunda > restantes ? r.segunda - restantes : 0;
        peor = std::max(peor, otra_vez);
        std::printf("files %d (%s); killed after %.2f s with %zu on the server; the re-run sent "
                    "%zu for the %zu left: %zu sent again\n",
                    archivos, limite == "sin" ? "full speed" : limite.c_str(), r.segundos,
                    r.al_matar, r.segunda, restantes, otra_vez);
    }
    std::printf("most sent again in one re-run: %zu of %d\n", peor, archivos);
    return 0;
}
