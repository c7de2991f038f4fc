// The exit after a successful run, many times over: the real program (`--sync-once`) runs
// RUNS times against the Google Drive emulator over a small tree, a few of whose files change
// before each run (so each run uploads on the pool and lists the cloud), and every ending is
// counted: exit 0, another exit code, or a signal (a crash). It is a loop, not a timing: it
// prints the counts and, for the first crashes, what the program wrote.
//
//   bucle_salida [RUNS]
#include "fixtures/directorio_temporal.h"
#include "fixtures/emulador.h"
#include "integracion/programa_tarvelin.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

using namespace tarvelin;
using namespace tarvelin::prueba;
namespace fs = std::filesystem;

int main(int argc, char** argv) {
    const int ejecuciones = argc > 1 ? std::atoi(argv[1]) : 1000;
    EmuladorNube emulador;
    EntornoPrograma entorno;
    for (const auto& [nombre, valor] : emulador.variables_entorno()) {
        entorno.fijar(nombre, valor);
    }
    entorno.fijar("TARVELIN_GOOGLE_CLIENT_ID", EmuladorNube::kClienteGoogle);
    entorno.fijar("TARVELIN_GOOGLE_CLIENT_SECRET", EmuladorNube::kSecretoGoogle);
    // The browser approves the sign-in by following the page's redirect.
    const auto guion = entorno.dir().escribir(
        "navegador.sh",
        "#!/bin/sh\n(curl -s -L -o /dev/null --max-time 30 \"$1\") >/dev/null 2>&1 &\n");
    fs::permissions(guion, fs::perms::owner_all);
    entorno.fijar("TARVELIN_NAVEGADOR", guion.string());

    for (int i = 0; i < 40; ++i) {
        entorno.dir().escribir("Bucle/c" + std::to_string(i % 4) + "/f" + std::to_string(i) +
                                   ".txt",
                               "contenido " + std::to_string(i));
    }
    std::string todo;
    if (ejecutar_programa(entorno, {"--connect", "google"}, &todo) != 0 ||
        ejecutar_programa(
            entorno, {"--add-folder", (entorno.dir() / "Bucle").string(), "--provider", "google"},
            &todo) != 0) {
        std::fprintf(stderr, "set-up failed\n%s\n", todo.c_str());
        return 1;
    }

    std::map<int, int> finales; // exit code (negative: signal) -> runs
    int mostradas = 0;
    for (int n = 0; n < ejecuciones; ++n) {
        for (int k = 0; k < 3; ++k) {
            entorno.dir().escribir("Bucle/c" + std::to_string(k) + "/cambia" + std::to_string(k) +
                                       ".txt",
                                   "ejecución " + std::to_string(n));
        }
        const int codigo = ejecutar_programa(entorno, {"--sync-once"}, &todo);
        ++finales[codigo];
        if (codigo != 0 && mostradas < 3) {
            ++mostradas;
            std::fprintf(stderr, "run %d ended with %d\n%s\n", n + 1, codigo, todo.c_str());
        }
        if ((n + 1) % 100 == 0) {
            std::fprintf(stderr, "%d runs\n", n + 1);
        }
    }
    int malas = 0;
    std::printf("%d runs of --sync-once:", ejecuciones);
    for (const auto& [codigo, veces] : finales) {
        std::printf(" %s %d: %d;", codigo < 0 ? "signal" : "exit", codigo < 0 ? -codigo : codigo,
                    veces);
        if (codigo != 0) {
            malas += veces;
        }
    }
    std::printf(" not 0: %d\n", malas);
    return malas == 0 ? 0 : 1;
}
