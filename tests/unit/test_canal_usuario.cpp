// Where the single-instance channel lives: never a place another user can take first.
#include "fixtures/directorio_temporal.h"
#include "plataforma/proceso.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

using namespace tarvelin;
namespace fs = std::filesystem;

namespace {

unsigned modo(const fs::path& ruta) {
    struct stat st {};
    return ::lstat(ruta.c_str(), &st) == 0 ? (st.st_mode & 07777) : 07777;
}

} // namespace

TEST(CanalUsuario, SinCarpetaDeEjecucionPrivadaVaALaCarpetaDeDatos) {
    prueba::DirectorioTemporal dir;
    fs::create_directories(dir / "datos");
    // A runtime folder others may enter is not used, nor is the shared temporary folder.
    fs::create_directories(dir / "compartida");
    fs::permissions(dir / "compartida", fs::perms::all);
    for (const std::string& runtime : {std::string(), (dir / "compartida").string()}) {
        prueba::VariableEntorno variable("XDG_RUNTIME_DIR", runtime);
        const std::string nombre = plataforma::nombre_canal_usuario("canal-prueba", dir / "datos");
        EXPECT_EQ(nombre, (dir / "datos" / "canal" / "canal-prueba").string()) << runtime;
        EXPECT_EQ(modo(dir / "datos" / "canal"), 0700u);
    }
    // A private runtime folder is the first choice.
    fs::create_directories(dir / "run");
    fs::permissions(dir / "run", fs::perms::owner_all);
    prueba::VariableEntorno variable("XDG_RUNTIME_DIR", (dir / "run").string());
    EXPECT_EQ(plataforma::nombre_canal_usuario("canal-prueba", dir / "datos"),
              (dir / "run" / "canal-prueba").string());
}

TEST(CanalUsuario, UnaCarpetaPreparadaPorOtroNoSeUsa) {
    prueba::DirectorioTemporal dir;
    prueba::VariableEntorno variable("XDG_RUNTIME_DIR", "");
    fs::create_directories(dir / "datos" / "canal");
    // Open to everyone: not private, never trusted.
    fs::permissions(dir / "datos" / "canal", fs::perms::all);
    EXPECT_EQ(plataforma::nombre_canal_usuario("canal-prueba", dir / "datos"), "");
    if (::geteuid() == 0) {
        // Private, but another user's.
        fs::permissions(dir / "datos" / "canal", fs::perms::owner_all);
        ASSERT_EQ(::chown((dir / "datos" / "canal").c_str(), 65534, 65534), 0);
        EXPECT_EQ(plataforma::nombre_canal_usuario("canal-prueba", dir / "datos"), "");
    }
    // A link in its place, even to a private folder of ours, is not a folder.
    fs::remove(dir / "datos" / "canal");
    fs::create_directories(dir / "mia");
    fs::permissions(dir / "mia", fs::perms::owner_all);
    fs::create_directory_symlink(dir / "mia", dir / "datos" / "canal");
    EXPECT_EQ(plataforma::nombre_canal_usuario("canal-prueba", dir / "datos"), "");
}

// A data folder deep enough that its channel path cannot be bound: a short private folder of
// this user under /tmp, named after the data folder, holds the channel instead.
TEST(CanalUsuario, UnaRutaDemasiadoLargaVaAUnaCarpetaCortaPrivada) {
    prueba::DirectorioTemporal dir;
    const fs::path datos = dir / std::string(120, 'd') / "Tarvelin Enterprise";
    const fs::path otros_datos = dir / std::string(121, 'd') / "Tarvelin Enterprise";
    fs::create_directories(datos);
    fs::create_directories(otros_datos);
    fs::create_directories(dir / std::string(110, 'r'));
    fs::permissions(dir / std::string(110, 'r'), fs::perms::owner_all);
    const std::string prefijo = "/tmp/tarvelin-" + std::to_string(::getuid()) + "-";
    // Without a runtime folder, and with a private one that is itself too long.
    for (const std::string& runtime : {std::string(), (dir / std::string(110, 'r')).string()}) {
        prueba::VariableEntorno variable("XDG_RUNTIME_DIR", runtime);
        const std::string nombre = plataforma::nombre_canal_usuario("canal-prueba", datos);
        ASSERT_EQ(nombre.rfind(prefijo, 0), 0u) << nombre;
        EXPECT_LT(nombre.size(), 108u);
        EXPECT_EQ(fs::path(nombre).filename(), "canal-prueba");
        const fs::path carpeta = fs::path(nombre).parent_path();
        EXPECT_EQ(modo(carpeta), 0700u);
        EXPECT_EQ(plataforma::nombre_canal_usuario("canal-prueba", datos), nombre);
        const std::string otro = plataforma::nombre_canal_usuario("canal-prueba", otros_datos);
        EXPECT_NE(otro, nombre);
        fs::remove(fs::path(otro).parent_path());
        if (::geteuid() == 0) {
            // Made first by another user: refused, so there is no channel at all.
            ASSERT_EQ(::chown(carpeta.c_str(), 65534, 65534), 0);
            EXPECT_EQ(plataforma::nombre_canal_usuario("canal-prueba", datos), "");
            ASSERT_EQ(::chown(carpeta.c_str(), ::getuid(), ::getgid()), 0);
        }
        // Open to others: refused as well.
        fs::permissions(carpeta, fs::perms::all);
        EXPECT_EQ(plataforma::nombre_canal_usuario("canal-prueba", datos), "");
        fs::remove(carpeta);
    }
}
