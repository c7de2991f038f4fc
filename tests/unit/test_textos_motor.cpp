#include "core/aplicacion/textos_motor.h"
#include "utils/i18n.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvelin {
namespace {

class TextosMotor : public ::testing::Test {
protected:
    void TearDown() override { establecer_idioma_global("es"); }
};

// Every status line and notice the engine words is shown as it came in Spanish and in English
// in an English window; anything else goes through untouched.
TEST_F(TextosMotor, LasLineasDelMotorSiguenElIdiomaDeLaVentana) {
    struct Caso {
        std::string es;
        std::string en;
    };
    const std::vector<Caso> casos = {
        {"Analizando árbol de archivos local...", "Analyzing the local file tree..."},
        {"Comparando estructura con la nube...", "Comparing structure with the cloud..."},
        {"¡Estructura 100% sincronizada y al día!", "Structure 100% synced and up to date!"},
        {"Sincronización interrumpida por error.", "Sync interrupted by an error."},
        {"Sincronización interrumpida", "Sync interrupted"},
        {"Sincronizando: 12 subidas y 3 limpiezas (Hilos: x5)",
         "Syncing: 12 uploads and 3 clean-ups (Threads: x5)"},
        {"Sincronización finalizada: 15 elementos procesados.",
         "Sync finished: 15 items processed."},
        {"[Fallo] No fue posible subir 'a.txt'", "[Fallo] No fue posible subir 'a.txt'"},
    };
    for (const auto& c : casos) {
        establecer_idioma_global("es");
        EXPECT_EQ(texto_motor_en_idioma(c.es), c.es);
        establecer_idioma_global("en");
        EXPECT_EQ(texto_motor_en_idioma(c.es), c.en);
    }
}

} // namespace
} // namespace tarvelin
