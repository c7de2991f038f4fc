/*
 * Checks how synchronisation settings travel between a JSON file and memory. The tests fill a
 * ConfiguracionSync, or write a JSON text into a temporary directory and load it, then compare
 * fields, the JSON object or the raw bytes. Settings are merged key by key over a base, so a
 * mistyped or unknown value leaves that base in place, and writing turns the thread, frequency and
 * bandwidth numbers back into list texts. A broken file loads as defaults and raises an optional
 * flag, while a failed save shows only in the result of guardar.
 */
#include "core/aplicacion/configuracion_sync.h"

#include "fixtures/directorio_temporal.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tarvelin;
using prueba::DirectorioTemporal;

// Pins the written bytes: key order, four-space indentation, unescaped non-ASCII letters and no
// newline at the end. Missing optionals are not all treated alike: the folder's unset parent id
// appears as null, while the empty last member of the file entry produces no key. The provider was
// never set on the folder, so "google_drive" is its default.
TEST(ConfiguracionSync, FormatoExactoDelArchivo) {
    DirectorioTemporal dir;
    ConfiguracionSync c;
    CarpetaSincronizada carpeta;
    carpeta.ruta_local = "/home/ana/Música";
    carpeta.nombre_drive = "Música";
    carpeta.id_drive = "1abc";
    carpeta.ruta_drive_visual = "Mi unidad / Música";
    c.carpetas.push_back(carpeta);
    c.archivos.push_back({"/home/ana/informe.pdf", "informe.pdf", "dropbox", 2048,
                          "15/12/2026 09:30", "Sincronizado", std::nullopt});
    c.cuenta = Json::parse(R"({"nombre": "Ana", "correo": "ana@example.com", "foto_url": "",
                               "limite_bytes": null, "uso_bytes": 10})");
    ASSERT_TRUE(c.guardar(dir / "config_sync.json"));
    // A successful save must not leave its temporary neighbour behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "config_sync.json.tmp"));
    // The J delimiter is needed because the text itself contains a parenthesis followed by a
    // quote, as in "x5 (Equilibrado)", which would end a plain raw string early.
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
        "ancho_banda": "Sin límite (Máxima velocidad)",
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

// The folder uses the key "ruta_local" where the program writes "local"; both are read. The stray
// 7 in the list is not an object and is dropped without losing the entry before it, so one folder
// remains.
TEST(ConfiguracionSync, CargaConDefectosYFusionClavePorClave) {
    DirectorioTemporal dir;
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
    EXPECT_EQ(c.ajustes.frecuencia_minutos, 15);
    EXPECT_TRUE(c.ajustes.notificaciones) << "missing notificaciones loads as on";
    EXPECT_FALSE(c.ajustes.modo_espejo) << "a value of the wrong type keeps the default";
    EXPECT_EQ(c.ajustes.limite_subida_bytes_s, 0);
    EXPECT_EQ(c.idioma, "en");

    // Saving over the file just loaded shows what survives a round trip: the unknown keys are gone
    // and the folder comes back under "local", whichever key it was read from.
    ASSERT_TRUE(c.guardar(ruta));
    auto guardado = Json::parse(DirectorioTemporal::leer(ruta));
    EXPECT_FALSE(guardado.contains("extra")) << "unknown top-level keys go at the first save";
    EXPECT_FALSE(guardado["ajustes"].contains("clave_rara"));
    EXPECT_EQ(guardado["carpetas"][0]["local"], "/a");
}

// Valid JSON is not enough: the top level must be an object, so an array or a bare string counts
// as unreadable just like cut-off or empty text.
TEST(ConfiguracionSync, ArchivoInvalidoOFaltanteDaDefectos) {
    DirectorioTemporal dir;
    // 200,000 nested arrays: read like any other broken file, not by exhausting the stack.
    const std::string profundo =
        "{\"carpetas\": " + std::string(200000, '[') + std::string(200000, ']') + "}";
    const std::string contenidos[] = {"{ no es json", "[1, 2]", "\"texto\"", "", profundo};
    for (const std::string& contenido : contenidos) {
        // Declared inside the loop so that a true left by one content cannot hide a missing report
        // for the next.
        bool ilegible = false;
        auto c = ConfiguracionSync::cargar(dir.escribir("config_sync.json", contenido), &ilegible);
        EXPECT_TRUE(ilegible) << contenido.substr(0, 40);
        EXPECT_TRUE(c.carpetas.empty());
        EXPECT_EQ(c.ajustes, AjustesSync{});
        EXPECT_EQ(c.idioma, "es");
    }
    // A missing file also gives defaults. The flag argument is left out here, so callers that do
    // not need it may omit it.
    EXPECT_EQ(ConfiguracionSync::cargar(dir / "falta.json").ajustes, AjustesSync{});
}

// Two ways for a save to fail: the parent of the target is a regular file, so nothing can be
// created under it, and the target name is already taken by a directory. Both must return false,
// and the second must leave no temporary file.
TEST(ConfiguracionSync, GuardarFallidoNoTocaElArchivo) {
    DirectorioTemporal dir;
    auto archivo = dir.escribir("soy_un_archivo", "x");
    EXPECT_FALSE(ConfiguracionSync{}.guardar(archivo / "config_sync.json"));
    std::filesystem::create_directory(dir / "config_sync.json");
    EXPECT_FALSE(ConfiguracionSync{}.guardar(dir / "config_sync.json"));
    EXPECT_FALSE(std::filesystem::exists(dir / "config_sync.json.tmp"));
}

// The inode number tells whether the file was replaced: a new file renamed over the old one has
// another inode, because both exist at the same moment. The second save has identical content and
// must keep the inode; the change of language afterwards shows that a real difference is still
// written.
TEST(ConfiguracionSync, UnArchivoQueYaDiceLoMismoNoSeReescribe) {
    DirectorioTemporal dir;
    const auto ruta = dir / "config_sync.json";
    ConfiguracionSync c;
    c.idioma = "en";
    ASSERT_TRUE(c.guardar(ruta));
    struct stat antes {};
    ASSERT_EQ(::stat(ruta.c_str(), &antes), 0);
    ASSERT_TRUE(c.guardar(ruta));
    struct stat igual {};
    ASSERT_EQ(::stat(ruta.c_str(), &igual), 0);
    EXPECT_EQ(igual.st_ino, antes.st_ino) << "the unchanged file was replaced";

    c.idioma = "es";
    ASSERT_TRUE(c.guardar(ruta));
    EXPECT_EQ(ConfiguracionSync::cargar(ruta).idioma, "es");
}

// The key is written only when the value differs from the default of 10, so 3 appears in the
// output and 10 does not. A negative number has the right type and is therefore taken, but raised
// to 0.
TEST(ConfiguracionSync, IntervaloDeListadoCompletoSoloSeEscribeSiCambia) {
    AjustesSync a;
    EXPECT_EQ(a.listado_completo_cada, 10);
    EXPECT_FALSE(ConfiguracionSync::escribir_ajustes(a).contains("listado_completo_cada"))
        << "files keep their usual keys";
    // The second argument is the base of the merge, so each call here starts from the result of
    // the previous one.
    a = ConfiguracionSync::leer_ajustes(Json{{"listado_completo_cada", 3}}, a);
    EXPECT_EQ(a.listado_completo_cada, 3);
    EXPECT_EQ(ConfiguracionSync::escribir_ajustes(a)["listado_completo_cada"], 3);
    a = ConfiguracionSync::leer_ajustes(Json{{"listado_completo_cada", "cada vez"}}, a);
    EXPECT_EQ(a.listado_completo_cada, 3) << "a value of the wrong type keeps the current one";
    a = ConfiguracionSync::leer_ajustes(Json{{"listado_completo_cada", -5}}, a);
    EXPECT_EQ(a.listado_completo_cada, 0);
    EXPECT_EQ(ConfiguracionSync::leer_ajustes(ConfiguracionSync::escribir_ajustes(a)), a);
}

// Every text a list offers is read as its value and written back as the same text.
TEST(ConfiguracionSync, CadaTextoDeListaIdaYVuelta) {
    // One row per list text. Exactly one of the two member pointers is set, since the bandwidth
    // limit is a 64-bit field and the others are int; valor is wide enough for both.
    struct Caso {
        const char* clave;
        const char* texto;
        std::int64_t AjustesSync::*campo64;
        int AjustesSync::*campo;
        std::int64_t valor;
    };
    // Units are binary: "10 MB/s" stands for 10 * 1048576 = 10485760 bytes per second and "500
    // KB/s" for 512000.
    const std::int64_t kb = 1024;
    const std::int64_t mb = 1024 * 1024;
    const Caso casos[] = {
        {"hilos_velocidad", "x1 (Conservador)", nullptr, &AjustesSync::hilos, 1},
        {"hilos_velocidad", "x2", nullptr, &AjustesSync::hilos, 2},
        {"hilos_velocidad", "x3", nullptr, &AjustesSync::hilos, 3},
        {"hilos_velocidad", "x4", nullptr, &AjustesSync::hilos, 4},
        {"hilos_velocidad", "x5 (Equilibrado)", nullptr, &AjustesSync::hilos, 5},
        {"hilos_velocidad", "x6", nullptr, &AjustesSync::hilos, 6},
        {"hilos_velocidad", "x7", nullptr, &AjustesSync::hilos, 7},
        {"hilos_velocidad", "x8", nullptr, &AjustesSync::hilos, 8},
        {"hilos_velocidad", "x9", nullptr, &AjustesSync::hilos, 9},
        {"hilos_velocidad", "x10 (Turbo Enterprise)", nullptr, &AjustesSync::hilos, 10},
        {"frecuencia", "5 minutos", nullptr, &AjustesSync::frecuencia_minutos, 5},
        {"frecuencia", "15 minutos", nullptr, &AjustesSync::frecuencia_minutos, 15},
        {"frecuencia", "30 minutos", nullptr, &AjustesSync::frecuencia_minutos, 30},
        {"frecuencia", "1 hora", nullptr, &AjustesSync::frecuencia_minutos, 60},
        {"frecuencia", "2 horas", nullptr, &AjustesSync::frecuencia_minutos, 120},
        {"frecuencia", "6 horas", nullptr, &AjustesSync::frecuencia_minutos, 360},
        {"frecuencia", "12 horas", nullptr, &AjustesSync::frecuencia_minutos, 720},
        {"frecuencia", "24 horas", nullptr, &AjustesSync::frecuencia_minutos, 1440},
        {"ancho_banda", "Sin límite (Máxima velocidad)", &AjustesSync::limite_subida_bytes_s,
         nullptr, 0},
        {"ancho_banda", "10 MB/s", &AjustesSync::limite_subida_bytes_s, nullptr, 10 * mb},
        {"ancho_banda", "5 MB/s", &AjustesSync::limite_subida_bytes_s, nullptr, 5 * mb},
        {"ancho_banda", "2 MB/s", &AjustesSync::limite_subida_bytes_s, nullptr, 2 * mb},
        {"ancho_banda", "1 MB/s", &AjustesSync::limite_subida_bytes_s, nullptr, 1 * mb},
        {"ancho_banda", "500 KB/s", &AjustesSync::limite_subida_bytes_s, nullptr, 500 * kb},
    };
    // A start that differs from every value, so each case shows that its text was read.
    AjustesSync inicio;
    inicio.hilos = 0;
    inicio.frecuencia_minutos = 0;
    // Zero would not do here, because it is the value of "Sin límite"; an ignored text would then
    // look as if it had been read.
    inicio.limite_subida_bytes_s = -1;
    for (const Caso& c : casos) {
        const AjustesSync leido = ConfiguracionSync::leer_ajustes(Json{{c.clave, c.texto}}, inicio);
        // Reads whichever field the row names; an int is widened to 64 bits for the comparison.
        const std::int64_t valor = c.campo ? leido.*c.campo : leido.*c.campo64;
        EXPECT_EQ(valor, c.valor) << c.texto;
        EXPECT_EQ(ConfiguracionSync::escribir_ajustes(leido)[c.clave], c.texto) << c.texto;
    }
}

// What the lists cannot show, or a value of the wrong JSON type, keeps the value it merges over.
TEST(ConfiguracionSync, TextosQueNingunaListaOfreceConservanElValor) {
    // These values differ from the defaults of 5 threads, 60 minutes and no limit, so falling back
    // to a default cannot pass for keeping the base.
    AjustesSync base;
    base.hilos = 8;
    base.frecuencia_minutos = 15;
    base.limite_subida_bytes_s = 500 * 1024;
    // Three groups: well-formed texts for values outside the lists, wrong JSON types, and near
    // misses. "Sin límite" without its suffix must not be read as 0, or the base limit of 512000
    // would be lost.
    const Json ajenos[] = {
        {{"hilos_velocidad", "x42 (Hiper)"},
         {"frecuencia", "45 minutos"},
         {"ancho_banda", "3 MB/s"}},
        {{"hilos_velocidad", 8}, {"frecuencia", true}, {"ancho_banda", nullptr}},
        {{"hilos_velocidad", "x8 "}, {"frecuencia", ""}, {"ancho_banda", "Sin límite"}},
    };
    for (const Json& d : ajenos) {
        // Comparing whole objects also catches a change to a setting the input never mentions.
        EXPECT_EQ(ConfiguracionSync::leer_ajustes(d, base), base) << d.dump();
    }
    // A value no item stands for, set past the core, is written as its default's text.
    AjustesSync fuera;
    fuera.hilos = 42;
    fuera.frecuencia_minutos = 45;
    fuera.limite_subida_bytes_s = 3;
    const Json escrito = ConfiguracionSync::escribir_ajustes(fuera);
    EXPECT_EQ(escrito["hilos_velocidad"], "x5 (Equilibrado)");
    EXPECT_EQ(escrito["frecuencia"], "1 hora");
    EXPECT_EQ(escrito["ancho_banda"], "Sin límite (Máxima velocidad)");
}

// A file as the program writes it is written back byte for byte after being read.
TEST(ConfiguracionSync, UnArchivoExistenteSeGuardaIgualByteAByte) {
    // The sample holds the awkward cases together: null ids, an empty file list, an empty account
    // and "listado_completo_cada", which is present because 3 is not the default and comes last
    // among the settings.
    DirectorioTemporal dir;
    const std::string existente = R"J({
    "carpetas": [
        {
            "local": "/home/ana/Fotos",
            "drive": "Fotos",
            "id_drive": null,
            "id_padre_drive": "root",
            "ruta_drive_visual": null,
            "proveedor": "webdav"
        }
    ],
    "archivos": [],
    "ajustes": {
        "auto_sync": true,
        "frecuencia": "6 horas",
        "notificaciones": false,
        "exclusiones": "*.tmp, ~$*, ñandú",
        "modo_espejo": true,
        "hilos_velocidad": "x10 (Turbo Enterprise)",
        "inicio_windows": true,
        "ancho_banda": "500 KB/s",
        "tema": "oscuro",
        "listado_completo_cada": 3
    },
    "cuenta": {},
    "idioma": "en"
})J";
    const auto ruta = dir.escribir("config_sync.json", existente);
    const ConfiguracionSync c = ConfiguracionSync::cargar(ruta);
    EXPECT_EQ(c.ajustes.hilos, 10);
    EXPECT_EQ(c.ajustes.frecuencia_minutos, 360);
    EXPECT_EQ(c.ajustes.limite_subida_bytes_s, 500 * 1024);
    EXPECT_EQ(c.serializar(), existente);
    // Saved under another name on purpose: an unchanged file is not rewritten, so saving over the
    // original would match even if nothing had been written.
    const auto otra = dir / "copia.json";
    ASSERT_TRUE(c.guardar(otra));
    EXPECT_EQ(DirectorioTemporal::leer(otra), existente);
}
