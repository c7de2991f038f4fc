// A fault no code handles ends the process with a failure status at once, even while another
// thread is on its way out of `main`; where the program reports such faults itself, the report
// names the fault and is in the report file.
#include "plataforma/fallo_grave.h"
#include "utils/rutas_utf8.h"

#include <QTemporaryDir>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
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

std::string leer(const std::filesystem::path& ruta) {
    std::ifstream entrada(ruta, std::ios::binary);
    std::ostringstream texto;
    texto << entrada.rdbuf();
    return texto.str();
}

} // namespace

TEST(FalloGrave, TerminaElProcesoConFalloAunqueOtroHiloEsteSaliendoConCero) {
    // Where a death test's child is a new run of the program (Windows), it runs this body again
    // from the start: it writes to the file its parent named, found in the environment.
    constexpr const char* kVariable = "TARVELIN_PRUEBA_REGISTRO_FALLOS";
    std::optional<QTemporaryDir> dir;
    std::filesystem::path registro;
    if (qEnvironmentVariableIsSet(kVariable)) {
        registro = ruta_utf8(qEnvironmentVariable(kVariable).toStdString());
    } else {
        dir.emplace();
        ASSERT_TRUE(dir->isValid());
        registro = ruta_utf8((dir->path() + "/datos/crash.log").toStdString());
        qputenv(kVariable, QByteArray::fromStdString(texto_utf8(registro)));
    }
    const bool informa = plataforma::instalar_fin_por_fallo_grave(registro);
    EXPECT_EXIT(
        {
            plataforma::instalar_fin_por_fallo_grave(registro);
            // The main thread is already leaving with 0 when the fault happens.
            std::atexit([] {
                std::thread(leer_direccion_imposible).detach();
                std::this_thread::sleep_for(std::chrono::seconds(10));
            });
            std::exit(0);
        },
        termino_con_fallo, "");
    qunsetenv(kVariable);
    if (informa) {
        const std::string texto = leer(registro);
        EXPECT_NE(texto.find("--- REPORTE DE EXCEPCIÓN "), std::string::npos) << texto;
        EXPECT_NE(texto.find("acceso no válido a memoria"), std::string::npos) << texto;
        EXPECT_NE(texto.find("lectura de la dirección 0xFFFFFFFFFFFFFFFF"), std::string::npos)
            << texto;
    }
}
