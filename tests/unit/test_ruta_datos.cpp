#include "core/aplicacion/ruta_datos.h"

#include "fixtures/directorio_temporal.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tarvelin;
using prueba::DirectorioTemporal;

namespace {
std::string leer(const std::filesystem::path& p) {
    return DirectorioTemporal::leer(p);
}
} // namespace

TEST(RutaDatos, SoloLaSegundaCarpetaAntiguaSeCopiaEntera) {
    DirectorioTemporal base;
    auto token = base.escribir("Sorvane Enterprise/token.pickle", "T");
    base.escribir("Sorvane Enterprise/sub/dentro/a.txt", "A");
    ::chmod(token.c_str(), 0640);
    std::filesystem::last_write_time(
        token, std::filesystem::file_time_type(std::chrono::seconds(1'600'000'000)));

    auto datos = _obtener_ruta_datos(base.ruta(), {});
    EXPECT_EQ(datos, base / "Tarvelin Enterprise");
    EXPECT_EQ(leer(datos / "token.pickle"), "T");
    EXPECT_EQ(leer(datos / "sub" / "dentro" / "a.txt"), "A");
    EXPECT_EQ(std::filesystem::last_write_time(datos / "token.pickle"),
              std::filesystem::last_write_time(token));
    struct stat st {};
    ::stat((datos / "token.pickle").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640);
    EXPECT_TRUE(std::filesystem::exists(token)) << "older folders stay untouched";
}

TEST(RutaDatos, PrimeraCarpetaGanaYNadaExistenteSeReemplaza) {
    DirectorioTemporal base;
    base.escribir("Brisendal Enterprise/config_sync.json", "brisendal");
    base.escribir("Brisendal Enterprise/solo_b.txt", "b");
    base.escribir("Sorvane Enterprise/config_sync.json", "sorvane");
    base.escribir("Sorvane Enterprise/solo_s.txt", "s");
    base.escribir("Sorvane Enterprise/token.pickle", "viejo");
    base.escribir("Tarvelin Enterprise/token.pickle", "actual");

    auto datos = _obtener_ruta_datos(base.ruta(), {});
    EXPECT_EQ(leer(datos / "config_sync.json"), "brisendal");
    EXPECT_EQ(leer(datos / "solo_b.txt"), "b");
    EXPECT_EQ(leer(datos / "solo_s.txt"), "s");
    EXPECT_EQ(leer(datos / "token.pickle"), "actual");

    // Every start runs the carry-over again; later changes in the data folder survive it.
    base.escribir("Tarvelin Enterprise/solo_b.txt", "cambiado");
    _obtener_ruta_datos(base.ruta(), {});
    EXPECT_EQ(leer(datos / "solo_b.txt"), "cambiado");
}

TEST(RutaDatos, ArchivosJuntoAlEjecutableSoloSiFaltan) {
    DirectorioTemporal base;
    DirectorioTemporal programa;
    programa.escribir("credentials.json", "cred-programa");
    programa.escribir("config_sync.json", "config-programa");
    programa.escribir("otro.json", "no");
    base.escribir("Tarvelin Enterprise/config_sync.json", "config-usuario");

    auto datos = _obtener_ruta_datos(base.ruta(), programa.ruta());
    EXPECT_EQ(leer(datos / "credentials.json"), "cred-programa");
    EXPECT_EQ(leer(datos / "config_sync.json"), "config-usuario");
    EXPECT_FALSE(std::filesystem::exists(datos / "otro.json"));
}

TEST(RutaDatos, BaseDeLaPlataforma) {
    DirectorioTemporal base;
    prueba::VariableEntorno local("LOCALAPPDATA", base.ruta().string());
    auto datos = _obtener_ruta_datos();
    EXPECT_EQ(datos, base / "Tarvelin Enterprise");
    EXPECT_TRUE(std::filesystem::is_directory(datos));
}
