/*
 * Checks how the sync configuration travels between memory, JSON and disk, with each file test
 * working in its own temporary directory. A configuration is built or loaded, saved with guardar,
 * then read back as raw text, as parsed JSON or through cargar. Loading never demands a complete
 * file: what is absent or of the wrong type falls back to defaults, and a file that cannot be used
 * yields a default configuration plus an optional flag. The last test needs no file and exercises
 * the settings merge alone.
 */
#include "core/aplicacion/configuracion_sync.h"

#include "fixtures/directorio_temporal.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tarvelin;
using prueba::DirectorioTemporal;

TEST(ConfiguracionSync, FormatoExactoDelArchivo) {
    DirectorioTemporal dir;
    ConfiguracionSync c;
    CarpetaSincronizada carpeta;
    carpeta.ruta_local = "/home/ana/Música";
    carpeta.nombre_drive = "Música";
    carpeta.id_drive = "1abc";
    carpeta.ruta_drive_visual = "Mi unidad / Música";
    c.carpetas.push_back(carpeta);
    // The trailing nullopt leaves no key in the expected text, whereas the folder's unset
    // id_padre_drive is written as null. The two kinds of entry treat absent values differently.
    c.archivos.push_back({"/home/ana/informe.pdf", "informe.pdf", "dropbox", 2048,
                          "15/12/2026 09:30", "Sincronizado", std::nullopt});
    c.cuenta = Json::parse(R"({"nombre": "Ana", "correo": "ana@example.com", "foto_url": "",
                               "limite_bytes": null, "uso_bytes": 10})");
    ASSERT_TRUE(c.guardar(dir / "config_sync.json"));
    EXPECT_FALSE(std::filesystem::exists(dir / "config_sync.json.tmp"));
    // The comparison is on whole text, so key order, four-space indentation and unescaped accents
    // all count. Adding, renaming or reordering a saved key breaks this test even when loading
    // still works.
    const char* esperado = R"J({
    "carpetas": [
        {
            "local": "/home/ana/Música",
            "drive": "Música",
            "id_drive": "1abc",
            "id_padre_drive": null,
            "ruta_drive_visual": "Mi unidad / Música",
            "proveedor": "google_drive"
        }
    ],
    "archivos": [
        {
            "local": "/home/ana/informe.pdf",
            "nombre": "informe.pdf",
            "proveedor": "dropbox",
            "tamano": 2048,
            "fecha": "15/12/2026 09:30",
            "estado": "Sincronizado"
        }
    ],
    "ajustes": {
        "auto_sync": false,
        "frecuencia": "1 hora",
        "notificaciones": true,
        "exclusiones": ".git, node_modules, env, venv, __pycache__, *.tmp, .sync_icon.ico, desktop.ini, Thumbs.db, ~$*",
        "modo_espejo": false,
        "hilos_velocidad": "x5 (Equilibrado)",
        "inicio_windows": false,
        "ancho_banda": "Sin límite",
        "tema": "sistema"
    },
    "cuenta": {
        "nombre": "Ana",
        "correo": "ana@example.com",
        "foto_url": "",
        "limite_bytes": null,
        "uso_bytes": 10
    },
    "idioma": "es"
})J";
    EXPECT_EQ(DirectorioTemporal::leer(dir / "config_sync.json"), esperado);
    EXPECT_EQ(ConfiguracionSync::cargar(dir / "config_sync.json").to_dict(), c.to_dict());
}

TEST(ConfiguracionSync, CargaConDefectosYFusionClavePorClave) {
    DirectorioTemporal dir;
    // The folder uses the keys ruta_local and nombre_drive instead of the local and drive that
    // saving writes, and cargar must accept them. The bare 7 is not an object, so it is dropped
    // without losing its neighbour: two elements in, one folder out.
    auto ruta = dir.escribir("config_sync.json", R"({
        "carpetas": [{"ruta_local": "/a", "nombre_drive": "A"}, 7],
        "ajustes": {"auto_sync": true, "frecuencia": "15 minutos", "modo_espejo": "si",
                    "clave_rara": 1},
        "extra": {"x": 1},
        "idioma": "en"})");
    auto c = ConfiguracionSync::cargar(ruta);
    ASSERT_EQ(c.carpetas.size(), 1u);
    EXPECT_EQ(c.carpetas[0].ruta_local, "/a");
    EXPECT_TRUE(c.archivos.empty());
    EXPECT_TRUE(c.ajustes.auto_sync);
    EXPECT_EQ(c.ajustes.frecuencia, "15 minutos");
    EXPECT_TRUE(c.ajustes.notificaciones) << "missing notificaciones loads as on";
    EXPECT_FALSE(c.ajustes.modo_espejo) << "a value of the wrong type keeps the default";
    EXPECT_EQ(c.ajustes.ancho_banda, "Sin límite");
    EXPECT_EQ(c.idioma, "en");

    ASSERT_TRUE(c.guardar(ruta));
    auto guardado = Json::parse(DirectorioTemporal::leer(ruta));
    EXPECT_FALSE(guardado.contains("extra")) << "unknown top-level keys go at the first save";
    EXPECT_FALSE(guardado["ajustes"].contains("clave_rara"));
    // Saving converts the entry to the current key: it came in as ruta_local and goes out as
    // local.
    EXPECT_EQ(guardado["carpetas"][0]["local"], "/a");
}

TEST(ConfiguracionSync, ArchivoInvalidoOFaltanteDaDefectos) {
    DirectorioTemporal dir;
    // 200,000 nested arrays: read like any other broken file, not by exhausting the stack.
    const std::string profundo =
        "{\"carpetas\": " + std::string(200000, '[') + std::string(200000, ']') + "}";
    // Well-formed JSON whose root is an array or a string counts as unreadable too, just like
    // broken text or an empty file.
    const std::string contenidos[] = {"{ no es json", "[1, 2]", "\"texto\"", "", profundo};
    for (const std::string& contenido : contenidos) {
        // Reset on each pass, so every content has to raise the flag itself.
        bool ilegible = false;
        auto c = ConfiguracionSync::cargar(dir.escribir("config_sync.json", contenido), &ilegible);
        EXPECT_TRUE(ilegible) << contenido.substr(0, 40);
        EXPECT_TRUE(c.carpetas.empty());
        EXPECT_EQ(c.ajustes, AjustesSync{});
        EXPECT_EQ(c.idioma, "es");
    }
    EXPECT_EQ(ConfiguracionSync::cargar(dir / "falta.json").ajustes, AjustesSync{});
}

TEST(ConfiguracionSync, GuardarFallidoNoTocaElArchivo) {
    DirectorioTemporal dir;
    // A regular file stands where the parent directory should be, so nothing can be created
    // beneath it.
    auto archivo = dir.escribir("soy_un_archivo", "x");
    EXPECT_FALSE(ConfiguracionSync{}.guardar(archivo / "config_sync.json"));
    // Here the destination name is taken by a directory. The save must report failure and also
    // leave no temporary file behind.
    std::filesystem::create_directory(dir / "config_sync.json");
    EXPECT_FALSE(ConfiguracionSync{}.guardar(dir / "config_sync.json"));
    EXPECT_FALSE(std::filesystem::exists(dir / "config_sync.json.tmp"));
}

TEST(ConfiguracionSync, UnArchivoQueYaDiceLoMismoNoSeReescribe) {
    DirectorioTemporal dir;
    const auto ruta = dir / "config_sync.json";
    ConfiguracionSync c;
    c.idioma = "en";
    ASSERT_TRUE(c.guardar(ruta));
    struct stat antes {};
    // Both stat calls must succeed, since two zeroed structures would have equal inode numbers and
    // the comparison would prove nothing.
    ASSERT_EQ(::stat(ruta.c_str(), &antes), 0);
    ASSERT_TRUE(c.guardar(ruta));
    struct stat igual {};
    ASSERT_EQ(::stat(ruta.c_str(), &igual), 0);
    EXPECT_EQ(igual.st_ino, antes.st_ino) << "the unchanged file was replaced";

    // A real change must still reach the disk after a skipped save.
    c.idioma = "es";
    ASSERT_TRUE(c.guardar(ruta));
    EXPECT_EQ(ConfiguracionSync::cargar(ruta).idioma, "es");
}

TEST(ConfiguracionSync, IntervaloDeListadoCompletoSoloSeEscribeSiCambia) {
    AjustesSync a;
    EXPECT_EQ(a.listado_completo_cada, 10);
    EXPECT_FALSE(a.to_dict().contains("listado_completo_cada")) << "files keep their usual keys";
    // Merging touches just the keys present. 3 differs from the default 10, so to_dict now
    // includes the key.
    a.fusionar(Json{{"listado_completo_cada", 3}});
    EXPECT_EQ(a.listado_completo_cada, 3);
    EXPECT_EQ(a.to_dict()["listado_completo_cada"], 3);
    a.fusionar(Json{{"listado_completo_cada", "cada vez"}});
    EXPECT_EQ(a.listado_completo_cada, 3) << "a value of the wrong type keeps the current one";
    // Negative numbers are clamped rather than rejected: -5 gives 0, not the previous 3.
    a.fusionar(Json{{"listado_completo_cada", -5}});
    EXPECT_EQ(a.listado_completo_cada, 0);
    // 0 is not the default, so it is written out, and b goes from 10 to 0. Were it omitted like
    // the default, b would stay at 10 and differ from a.
    AjustesSync b;
    b.fusionar(a.to_dict());
    EXPECT_EQ(b, a);
}
