// The time left on the activity tab, from what a run's transfers have done so far: bytes still
// to send at the byte rate, items at the item rate, and bytes of files still on their way
// counted as moved.
#include "core/motor/control_ejecucion.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace tarvelin;

namespace {

TEST(EstimacionRestante, TablaDeCasos) {
    struct Caso {
        const char* nombre;
        AvanceTransferencias avance;
        double esperado;
    };
    const Caso casos[] = {
        // A short run about to end: 9 of 10 small files in a second. The old estimate counted
        // 500,000 bytes for the last file at the speed of one finished file: hours.
        {"corta casi terminada", {1.0, 24, 3, 9, 1}, 3.0 / 24.0},
        // One large file half sent, none finished: its bytes on the way give the rate.
        {"archivo grande a medias", {10.0, 50'000'000, 50'000'000, 0, 1}, 10.0},
        // Many empty files: no bytes to go by, the item rate says how long.
        {"archivos vacíos", {2.0, 0, 0, 20, 80}, 8.0},
        // Small files cost requests more than bytes: the slower of the two estimates.
        {"muchos pequeños", {4.0, 4000, 1000, 40, 100}, 10.0},
        {"nada movido aún", {0.3, 0, 1'000'000, 0, 5}, 0.0},
        {"todo enviado", {5.0, 1'000'000, 0, 3, 0}, 0.0},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        EXPECT_NEAR(estimar_segundos_restantes(caso.avance), caso.esperado, 1e-9);
    }
}

struct Velocidades : AvisosEjecucion {
    std::vector<std::pair<double, double>> medidas;
    void aviso_velocidad(double bytes_por_segundo, double segundos_restantes) override {
        medidas.emplace_back(bytes_por_segundo, segundos_restantes);
    }
};

// A measurement while one large upload is on its way and nothing has finished yet: the bytes
// sent so far make a speed and a time left.
TEST(EstimacionRestante, LosBytesEnCaminoCuentan) {
    Velocidades avisos;
    ControlEjecucion control(avisos);
    control.establecer_totales(1);
    control.sumar_bytes_por_enviar(8'000'000);
    control.actualizar_progreso(0); // before the transfers: no speed yet
    control.iniciar_medicion();
    control.contadores_envio().movidos += 2'000'000;
    control.contadores_envio().avanzados += 2'000'000;
    std::this_thread::sleep_for(
        std::chrono::duration<double>(ControlEjecucion::VENTANA_MEDICION_S));
    control.medir_velocidad();
    ASSERT_EQ(avisos.medidas.size(), 1u);
    const auto [velocidad, restantes] = avisos.medidas[0];
    EXPECT_GT(velocidad, 0.0);
    // Three times as many bytes left as sent: three times the time taken so far.
    EXPECT_GT(restantes, 0.0);
    EXPECT_NEAR(restantes * velocidad, 6'000'000, 6'000'000 * 1e-6);
}

} // namespace
