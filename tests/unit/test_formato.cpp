/*
 * Checks the texts shown for byte counts and remaining time, including absent and out-of-range
 * values, and then the test for locked files against real files in a temporary folder.
 */
#include "utils/archivos.h"
#include "utils/formato.h"

#include "fixtures/directorio_temporal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <unistd.h>

using namespace tarvelin;

TEST(Formato, Bytes) {
    struct Caso {
        std::optional<double> entrada;
        const char* esperado;
    };
    // The unit is chosen before rounding: 1048575 / 1024 is 1023.999, still KB, and prints as
    // 1024.00 KB. TB is the last unit, so 2^51 bytes give 2048.00 TB.
    const Caso casos[] = {
        {std::nullopt, "0 B"},
        {0.0, "0.00 B"},
        {1023.0, "1023.00 B"},
        {1024.0, "1.00 KB"},
        {1536.0, "1.50 KB"},
        {1048575.0, "1024.00 KB"},
        {1048576.0, "1.00 MB"},
        {5.0 * 1024 * 1024 * 1024, "5.00 GB"},
        {std::ldexp(1.0, 51), "2048.00 TB"},
        {-5.0, "-5.00 B"},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(formatear_bytes(c.entrada), c.esperado)
            << (c.entrada ? std::to_string(*c.entrada) : "none");
    }
}

TEST(Formato, TiempoRestante) {
    struct Caso {
        std::optional<double> entrada;
        const char* esperado;
    };
    // Fractions of a second are cut, not rounded: 59.9 gives 59s. Seven days, 604800 seconds, is
    // the last value shown as a time.
    const Caso casos[] = {
        {std::nullopt, "--:--"}, {-1.0, "--:--"},         {0.0, "00m 00s"},
        {59.9, "00m 59s"},       {61.0, "01m 01s"},       {3599.0, "59m 59s"},
        {3600.0, "01h 00m 00s"}, {3725.5, "01h 02m 05s"}, {604800.0, "168h 00m 00s"},
        {604801.0, "--:--"},     {std::nan(""), "--:--"},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(formatear_tiempo_restante(c.entrada), c.esperado)
            << (c.entrada ? std::to_string(*c.entrada) : "none");
    }
}

TEST(ArchivoBloqueado, CasosLocales) {
    prueba::DirectorioTemporal dir;
    auto libre = dir.escribir("libre.txt", "hola");
    EXPECT_FALSE(archivo_esta_bloqueado(dir / "no_existe.txt"));
    EXPECT_FALSE(archivo_esta_bloqueado(libre));
    EXPECT_EQ(prueba::DirectorioTemporal::leer(libre), "hola") << "the check must write nothing";
    // A folder cannot be opened for appending.
    EXPECT_TRUE(archivo_esta_bloqueado(dir.ruta()));
    // Root passes the permission bits, so the read-only case would fail when the tests run as
    // root.
    if (::geteuid() != 0) {
        auto solo_lectura = dir.escribir("ro.txt", "x");
        std::filesystem::permissions(solo_lectura, std::filesystem::perms::owner_read);
        EXPECT_TRUE(archivo_esta_bloqueado(solo_lectura));
    }
}
