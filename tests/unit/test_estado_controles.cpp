// The list texts of the settings and schedule controls and what each stands for.
#include "core/aplicacion/estado_controles.h"

#include <gtest/gtest.h>

namespace tarvelin {
namespace {

TEST(EstadoControles, TextosDeHilosDanElTamanoDelPool) {
    const std::pair<const char*, int> casos[] = {
        {"x1 (Conservador)", 1},
        {"x4", 4},
        {"x5 (Equilibrado)", 5},
        {"x10 (Turbo Enterprise)", 10},
        // Texts of older settings files, or mistyped, run with the balanced default.
        {"x10", 5},
        {"x12 (Ultra)", 5},
        {"", 5}};
    for (const auto& [texto, hilos] : casos) {
        EXPECT_EQ(hilos_de_texto(texto), hilos) << texto;
    }
}

TEST(EstadoControles, AnchoDeBandaEnBytesPorSegundoConUnidadesDe1024) {
    const std::pair<const char*, std::int64_t> casos[] = {
        {"Sin límite (Máxima velocidad)", 0},
        {"10 MB/s", 10485760},
        {"5 MB/s", 5242880},
        {"2 MB/s", 2097152},
        {"1 MB/s", 1048576},
        {"500 KB/s", 512000},
        // The old short text and unknown texts: no limit.
        {"Sin límite", 0},
        {"3 MB/s", 0}};
    for (const auto& [texto, bytes] : casos) {
        EXPECT_EQ(bytes_de_ancho_banda(texto), bytes) << texto;
    }
}

TEST(EstadoControles, FrecuenciasEnMinutos) {
    EXPECT_EQ(minutos_de_frecuencia("5 minutos"), 5);
    EXPECT_EQ(minutos_de_frecuencia("15 minutos"), 15);
    EXPECT_EQ(minutos_de_frecuencia("1 hora"), 60);
    EXPECT_EQ(minutos_de_frecuencia("24 horas"), 1440);
    EXPECT_EQ(minutos_de_frecuencia("45 minutos"), std::nullopt);
}

} // namespace
} // namespace tarvelin
