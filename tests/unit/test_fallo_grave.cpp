// A fault no code handles ends the process with a failure status at once, even while another
// thread is on its way out of `main`; where the program reports such faults itself, the report
// names the fault and is in the report file.
#include "plataforma/fallo_grave.h"

#include "fixtures/directorio_temporal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>

using namespace tarvelin;

namespace {

[[noreturn]] void leer_direccion_imposible() {
    volatile int* imposible = reinterpret_cast<volatile int*>(~std::uintptr_t{0});
    std::exit(*imposible);
}

bool termino_con_fallo(int estado) {
    return estado != 0;
}

} // namespace

TEST(FalloGrave, TerminaElProcesoConFalloAunqueOtroHiloEsteSaliendoConCero) {
    // Where a death test's child is a new run of the program (Windows), it runs this body again
    // from the start: it writes to the file its parent named, found in the environment.
    constexpr const char* kVariable = "TARVELIN_PRUEBA_REGISTRO_FALLOS";
    const char* heredado = std::getenv(kVariable);
    prueba::DirectorioTemporal dir;
    const std::filesystem::path registro =
        heredado != nullptr ? std::filesystem::path(heredado) : dir / "datos" / "crash.log";
    prueba::VariableEntorno variable(kVariable, registro.string());
    const bool informa = plataforma::instalar_fin_por_fallo_grave(registro);
    EXPECT_EXIT(
        {
            plataforma::instalar_fin_por_fallo_grave(registro);
            std::thread([] {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                leer_direccion_imposible();
            }).detach();
            // The main thread leaves with 0 while the fault happens.
            std::atexit([] { std::this_thread::sleep_for(std::chrono::seconds(5)); });
            std::exit(0);
        },
        termino_con_fallo, "");
    if (informa) {
        const std::string texto = prueba::DirectorioTemporal::leer(registro);
        EXPECT_NE(texto.find("--- REPORTE DE EXCEPCIÓN "), std::string::npos) << texto;
        EXPECT_NE(texto.find("acceso no válido a memoria"), std::string::npos) << texto;
        EXPECT_NE(texto.find("lectura de la dirección 0xFFFFFFFFFFFFFFFF"), std::string::npos)
            << texto;
    }
}
