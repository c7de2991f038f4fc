// The command line: the desktop's `--hidden` and start path, and the command-line face's long
// options, read from real paths in a temporary folder.
#include "core/aplicacion/inicio/argumentos.h"
#include "fixtures/directorio_temporal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace tarvelin;
namespace fs = std::filesystem;

namespace {

struct Caso {
    const char* nombre;
    std::vector<std::string> argumentos; // {A} {B}: folders, {F}: a file, {N}: missing path
    OrdenConsola orden;
    bool oculto;
    std::string ruta_inicial; // placeholder or ""
    std::string proveedor;
    bool con_errores;
};

class Argumentos : public ::testing::TestWithParam<Caso> {
protected:
    Argumentos() {
        fs::create_directories(dir_ / "carpeta A");
        fs::create_directories(dir_ / "B");
        dir_.escribir("B/informe ñ.txt", "x");
    }

    std::string sustituir(const std::string& texto) const {
        if (texto == "{A}") {
            return (dir_ / "carpeta A").string();
        }
        if (texto == "{A/}") {
            return (dir_ / "carpeta A").string() + "/";
        }
        if (texto == "{A/..}") {
            return (dir_ / "carpeta A" / ".." / "B").string();
        }
        if (texto == "{B}") {
            return (dir_ / "B").string();
        }
        if (texto == "{F}") {
            return (dir_ / "B" / "informe ñ.txt").string();
        }
        if (texto == "{N}") {
            return (dir_ / "no existe").string();
        }
        return texto;
    }

    prueba::DirectorioTemporal dir_;
};

TEST_P(Argumentos, SeInterpretan) {
    const Caso& c = GetParam();
    std::vector<std::string> argumentos;
    for (const auto& a : c.argumentos) {
        argumentos.push_back(sustituir(a));
    }
    const ArgumentosInicio r = interpretar_argumentos(argumentos);

    EXPECT_EQ(r.orden, c.orden);
    EXPECT_EQ(r.iniciar_oculto, c.oculto);
    if (c.ruta_inicial.empty()) {
        EXPECT_FALSE(r.ruta_inicial) << r.ruta_inicial->string();
    } else {
        ASSERT_TRUE(r.ruta_inicial);
        std::string esperada = sustituir(c.ruta_inicial);
        if (c.ruta_inicial == "{A/..}") {
            esperada = sustituir("{B}");
        }
        EXPECT_EQ(r.ruta_inicial->string(), esperada);
        EXPECT_TRUE(r.ruta_inicial->is_absolute());
    }
    EXPECT_EQ(r.proveedor, c.proveedor);
    EXPECT_EQ(!r.errores.empty(), c.con_errores)
        << (r.errores.empty() ? std::string() : r.errores.front());
}

const OrdenConsola N = OrdenConsola::ninguna;

INSTANTIATE_TEST_SUITE_P(
    Tabla, Argumentos,
    ::testing::Values(
        Caso{"SinArgumentos", {}, N, false, "", "", false},
        Caso{"Oculto", {"--hidden"}, N, true, "", "", false},
        Caso{"Carpeta", {"{A}"}, N, false, "{A}", "", false},
        Caso{"Archivo", {"{F}"}, N, false, "{F}", "", false},
        Caso{"BarraFinalQuitada", {"{A/}"}, N, false, "{A}", "", false},
        Caso{"PuntosResueltos", {"{A/..}"}, N, false, "{A/..}", "", false},
        Caso{"GanaLaUltima", {"{A}", "{F}", "{B}"}, N, false, "{B}", "", false},
        Caso{"InexistenteIgnorada", {"{A}", "{N}"}, N, false, "{A}", "", false},
        Caso{"SoloInexistente", {"{N}"}, N, false, "", "", false},
        Caso{"OcultoConRuta", {"{F}", "--hidden"}, N, true, "{F}", "", false},
        // A typo of a command must not start the program: every unknown option is an error.
        Caso{"OpcionDesconocida", {"--otra", "{A}"}, N, false, "{A}", "", true},
        Caso{"OpcionCortaDesconocida", {"-x"}, N, false, "", "", true},
        Caso{"OrdenMalEscrita", {"--sync-one"}, N, false, "", "", true},
        Caso{"PermitirEliminacionConSincronizar",
             {"--sync-once", "--allow-mass-delete"},
             OrdenConsola::sincronizar_una_vez,
             false,
             "",
             "",
             false},
        Caso{"PermitirEliminacionSola", {"--allow-mass-delete"}, N, false, "", "", true},
        Caso{"PermitirPersonalSinAgregar", {"--allow-home"}, N, false, "", "", true},
        Caso{"Ayuda", {"--help"}, OrdenConsola::ayuda, false, "", "", false},
        Caso{"AyudaCorta", {"-h"}, OrdenConsola::ayuda, false, "", "", false},
        Caso{"SinVentanaConRuta",
             {"--headless", "{B}"},
             OrdenConsola::sin_ventana,
             false,
             "{B}",
             "",
             false},
        Caso{"ConectarWebdav",
             {"--connect", "webdav", "--url", "http://127.0.0.1:1/dav", "--user", "ana"},
             OrdenConsola::conectar,
             false,
             "",
             "webdav",
             false},
        Caso{"ConectarWebdavSinUsuario",
             {"--connect", "webdav", "--url", "http://h/dav"},
             OrdenConsola::conectar,
             false,
             "",
             "webdav",
             true},
        Caso{"ConectarGoogleConIgual",
             {"--connect=google"},
             OrdenConsola::conectar,
             false,
             "",
             "google_drive",
             false},
        Caso{"ConectarDropbox",
             {"--connect", "dropbox"},
             OrdenConsola::conectar,
             false,
             "",
             "dropbox",
             false},
        Caso{"ConectarDesconocido",
             {"--connect", "ftp"},
             OrdenConsola::conectar,
             false,
             "",
             "",
             true},
        Caso{"ConectarSinValor", {"--connect"}, OrdenConsola::conectar, false, "", "", true},
        Caso{"ConectarVacio", {"--connect", ""}, OrdenConsola::conectar, false, "", "", true},
        Caso{"ConectarVacioConIgual", {"--connect="}, OrdenConsola::conectar, false, "", "", true},
        // Basic authentication over plain http to another machine is a decision, not a default.
        Caso{"ConectarWebdavHttpRemoto",
             {"--connect", "webdav", "--url", "http://nube.ejemplo.com/dav", "--user", "ana"},
             OrdenConsola::conectar,
             false,
             "",
             "webdav",
             true},
        Caso{"ConectarWebdavHttpRemotoPermitido",
             {"--connect", "webdav", "--url", "HTTP://nube.ejemplo.com/dav", "--user", "ana",
              "--allow-http"},
             OrdenConsola::conectar,
             false,
             "",
             "webdav",
             false},
        Caso{"ConectarWebdavHttpsRemoto",
             {"--connect", "webdav", "--url", "https://nube.ejemplo.com/dav", "--user", "ana"},
             OrdenConsola::conectar,
             false,
             "",
             "webdav",
             false},
        Caso{"ConectarWebdavHttpLocal",
             {"--connect", "webdav", "--url", "http://localhost:8080/dav", "--user", "ana"},
             OrdenConsola::conectar,
             false,
             "",
             "webdav",
             false},
        Caso{"ConectarWebdavHttpLocalIpv6",
             {"--connect", "webdav", "--url", "http://[::1]:8080/dav", "--user", "ana"},
             OrdenConsola::conectar,
             false,
             "",
             "webdav",
             false},
        Caso{"ConectarWebdavHttpParecidoALocal",
             {"--connect", "webdav", "--url", "http://127.0.0.1.ejemplo.com/dav", "--user", "ana"},
             OrdenConsola::conectar,
             false,
             "",
             "webdav",
             true},
        Caso{"ConectarWebdavConCredencialesEnUrl",
             {"--connect", "webdav", "--url", "https://ana:clave@nube.ejemplo.com/dav", "--user",
              "ana"},
             OrdenConsola::conectar,
             false,
             "",
             "webdav",
             true},
        Caso{"PermitirHttpSinWebdav", {"--allow-http"}, N, false, "", "", true},
        Caso{"ConectarGoogleConUrl",
             {"--connect", "google", "--url", "http://h"},
             OrdenConsola::conectar,
             false,
             "",
             "google_drive",
             true},
        Caso{"AgregarCarpeta",
             {"--add-folder", "{A}", "--provider", "webdav", "--remote-name", "Copia"},
             OrdenConsola::agregar_carpeta,
             false,
             "",
             "webdav",
             false},
        Caso{"AgregarCarpetaSinProveedor",
             {"--add-folder", "{A}"},
             OrdenConsola::agregar_carpeta,
             false,
             "",
             "",
             true},
        Caso{"AgregarArchivoNoEsCarpeta",
             {"--add-folder", "{F}", "--provider", "google"},
             OrdenConsola::agregar_carpeta,
             false,
             "",
             "google_drive",
             true},
        Caso{"AgregarInexistente",
             {"--add-folder", "{N}", "--provider", "google"},
             OrdenConsola::agregar_carpeta,
             false,
             "",
             "google_drive",
             true},
        Caso{"ProveedorSinAgregar", {"--provider", "webdav"}, N, false, "", "", true},
        Caso{"UrlSinConectar", {"--url", "http://h"}, N, false, "", "", true},
        Caso{"DosOrdenes",
             {"--sync-once", "--list-accounts"},
             OrdenConsola::sincronizar_una_vez,
             false,
             "",
             "",
             true},
        Caso{"MismaOrdenDosVeces",
             {"--list-folders", "--list-folders"},
             OrdenConsola::listar_carpetas,
             false,
             "",
             "",
             false},
        // The value of --password must not become the start path either.
        Caso{"ContrasenaRechazada", {"--password", "{A}"}, N, false, "", "", true},
        Caso{"ContrasenaConIgualRechazada", {"--password=secreta"}, N, false, "", "", true}),
    [](const ::testing::TestParamInfo<Caso>& info) { return std::string(info.param.nombre); });

// An address with a password inside is refused without being repeated anywhere.
TEST(ArgumentosWebdav, UrlConContrasenaNoSeRepite) {
    const auto r =
        interpretar_argumentos({"--connect", "webdav", "--url",
                                "https://ana:s3creta@nube.ejemplo.com/dav", "--user", "ana"});
    ASSERT_FALSE(r.errores.empty());
    EXPECT_TRUE(r.url.empty());
    for (const auto& error : r.errores) {
        EXPECT_EQ(error.find("s3creta"), std::string::npos) << error;
    }
}

TEST(ArgumentosRuta, RelativaSeHaceAbsolutaDesdeElDirectorioActual) {
    prueba::DirectorioTemporal dir;
    fs::create_directories(dir / "sub");
    const fs::path previo = fs::current_path();
    fs::current_path(dir.ruta());
    const ArgumentosInicio r = interpretar_argumentos({"sub"});
    fs::current_path(previo);
    ASSERT_TRUE(r.ruta_inicial);
    EXPECT_EQ(*r.ruta_inicial, dir.ruta() / "sub");
}

TEST(ArgumentosRuta, ElValorDeAgregarCarpetaNoEsRutaDeInicio) {
    prueba::DirectorioTemporal dir;
    fs::create_directories(dir / "sub");
    const ArgumentosInicio r = interpretar_argumentos(
        {"--add-folder", (dir / "sub" / ".").string(), "--provider", "google_drive"});
    EXPECT_TRUE(r.errores.empty());
    EXPECT_FALSE(r.ruta_inicial);
    ASSERT_TRUE(r.carpeta);
    EXPECT_EQ(*r.carpeta, dir.ruta() / "sub");
    EXPECT_TRUE(r.nombre_remoto.empty());
}

} // namespace
