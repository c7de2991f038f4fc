// The name rules of each cloud, and what the engine makes of one folder's names before sending
// them: Unicode case folding (full, not Qt's simple folding), OneDrive's refused characters,
// ends, reserved names and length, and case twins among siblings.
#include "core/gestor_cache.h"
#include "core/motor/control_ejecucion.h"
#include "core/motor/nombres_destino.h"
#include "core/motor/planificador.h"
#include "services/proveedores/gestor_proveedores.h"
#include "services/proveedores/plegado_mayusculas.h"
#include "services/proveedores/reglas_nombres.h"

#include "fixtures/directorio_temporal.h"
#include "fixtures/nube_memoria.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

using namespace tarvelin;

namespace {

struct CasoPlegado {
    std::string a;
    std::string b;
    bool mismo_nombre;
};

TEST(NombresDestino, PlegadoCompletoDeMayusculas) {
    const std::vector<CasoPlegado> casos = {
        {"Readme.txt", "README.TXT", true},
        {"Straße", "STRASSE", true}, // full folding: ß is "ss" (simple folding keeps ß)
        {"ẞ", "ss", true},           // capital sharp s
        {"Ǆ", "ǆ", true},            // the digraph's three forms
        {"ǅ", "Ǆ", true},
        {"ΟΔΟΣ", "οδος", true}, // capital sigma and final sigma both fold to σ
        {"ﬁn", "FIN", true},    // the ligature unfolds
        {"ÅNGSTRÖM", "ångström", true},
        {"Ԁ", "ԁ", true},         // beyond Latin, Greek and Cyrillic's first block
        {"𐐀", "𐐨", true},         // outside the basic plane (Deseret)
        {"é", "e\u0301", false},  // NFC and NFD stay two names
        {"İ.txt", "i.txt", true}, // Dropbox lower-cases İ to i
        {"ı.txt", "I.txt", true}, // Windows upper-cases ı to I
        {"a", "b", false},
    };
    const ReglasNombres dropbox = reglas_nombres_dropbox();
    const ReglasNombres onedrive = reglas_nombres_onedrive();
    const ReglasNombres distingue; // Google Drive, WebDAV
    for (const auto& c : casos) {
        EXPECT_EQ(clave_nombre(c.a, dropbox) == clave_nombre(c.b, dropbox), c.mismo_nombre)
            << c.a << " / " << c.b;
        EXPECT_EQ(clave_nombre(c.a, onedrive) == clave_nombre(c.b, onedrive), c.mismo_nombre)
            << c.a << " / " << c.b;
        EXPECT_EQ(clave_nombre(c.a, distingue) == clave_nombre(c.b, distingue), c.a == c.b)
            << c.a << " / " << c.b;
    }
    EXPECT_EQ(plegar_mayusculas("Straße"), "strasse");
    // Bytes that are not UTF-8 survive.
    EXPECT_EQ(plegar_mayusculas(std::string("A\xff\xc3", 3)), std::string("a\xff\xc3", 3));
}

struct CasoNombre {
    std::string local;
    std::string enviado; // "" when refused
    std::string causa;   // part of the substitution's or refusal's reason
};

TEST(NombresDestino, OneDriveSustituyeORechazaLoQueNoAdmite) {
    const std::vector<CasoNombre> casos = {
        {"normal.txt", "normal.txt", ""},
        {"a:b.txt", "a：b.txt", "el carácter «:»"},
        {"q?.txt", "q？.txt", "el carácter «?»"},
        {"<*>|\"\\.txt", "＜＊＞｜＂＼.txt", "el carácter «*»"},
        {"trailing .txt ", "trailing .txt␠", "un espacio al final"},
        {" inicio", "␠inicio", "un espacio al principio"},
        {"fin.", "fin．", "un punto al final"},
        {"a. ", "a.␠", "un espacio al final"},
        {"CON", "", "«CON» es un nombre reservado"},
        {"lpt1", "", "«LPT1» es un nombre reservado"},
        {"CON.txt", "CON.txt", ""},
        {"a_VTI_b", "", "«_vti_»"},
        {std::string(255, 'x'), std::string(255, 'x'), ""},
        {std::string(256, 'x'), "", "más de 255 caracteres"},
    };
    const ReglasNombres reglas = reglas_nombres_onedrive();
    for (const auto& c : casos) {
        const NombreDestino d = nombre_destino(c.local, reglas);
        if (c.enviado.empty()) {
            EXPECT_NE(d.motivo.find(c.causa), std::string::npos) << c.local << ": " << d.motivo;
            continue;
        }
        EXPECT_TRUE(d.motivo.empty()) << c.local;
        EXPECT_EQ(d.nombre, c.enviado) << c.local;
        EXPECT_EQ(d.sustituido.empty(), c.causa.empty()) << c.local;
        EXPECT_NE(d.sustituido.find(c.causa), std::string::npos) << c.local << ": " << d.sustituido;
        EXPECT_EQ(nombre_original(d.nombre, reglas), c.local);
    }
    // Dropbox takes all of these as they are.
    for (const char* nombre : {"a:b.txt", "q?.txt", "fin.", "CON"}) {
        EXPECT_EQ(nombre_destino(nombre, reglas_nombres_dropbox()).nombre, nombre);
    }
}

class AvisosGrabados : public AvisosEjecucion {
public:
    void aviso_mensaje(const std::string& linea) override {
        std::lock_guard bloqueo(mutex_);
        lineas.push_back(linea);
    }
    std::vector<std::string> lineas;

private:
    std::mutex mutex_;
};

TEST(NombresDestino, LosGemelosDeUnaCarpetaSeOmitenYSeDiceCuálSeEnvía) {
    prueba::DirectorioTemporal dir;
    GestorCache cache(dir / "cache.json", dir / "carpetas.json");
    // What an earlier run recorded for an entry that is left out now must not stand for the
    // sibling that is sent in its place (both twins recorded: byte order decides).
    cache.actualizar_archivo("/o/README.txt", EntradaCache{1.0, 16, "/o/readme.txt", {}, {}});
    cache.actualizar_archivo("/o/Readme.txt", EntradaCache{1.0, 16, "/o/readme.txt", {}, {}});
    cache.actualizar_archivo("/o/fotos/a.txt", EntradaCache{1.0, 1, "/o/fotos/a.txt", {}, {}});
    // Sent before its twin appeared: it keeps its place, though the newcomer sorts first.
    cache.actualizar_archivo("/o/zeta.txt", EntradaCache{1.0, 2, "/o/zeta.txt", {}, {}});
    std::vector<EntradaLocal> entradas;
    for (const char* nombre : {"README.txt", "Readme.txt", "a:b.txt", "a：b.txt", "CON", "otro.txt",
                               "ZETA.txt", "zeta.txt"}) {
        entradas.push_back({nombre, std::string("/o/") + nombre, false, false, std::nullopt});
    }
    for (const char* nombre : {"Fotos", "fotos"}) {
        entradas.push_back({nombre, std::string("/o/") + nombre, true, false, std::nullopt});
    }
    AvisosGrabados avisos;
    ControlEjecucion control(avisos);
    preparar_nombres_destino(entradas, {reglas_nombres_onedrive(), "Microsoft OneDrive"}, control,
                             &cache);

    std::vector<std::pair<std::string, std::string>> enviadas;
    for (const auto& e : entradas) {
        enviadas.emplace_back(e.nombre, e.ruta);
    }
    const std::vector<std::pair<std::string, std::string>> esperadas = {
        {"README.txt", "/o/README.txt"},
        {"a：b.txt", "/o/a:b.txt"},
        {"otro.txt", "/o/otro.txt"},
        {"zeta.txt", "/o/zeta.txt"},
        {"Fotos", "/o/Fotos"}};
    EXPECT_EQ(enviadas, esperadas);
    const std::vector<std::string> lineas = {
        "[Omitido] Archivo /o/Readme.txt: ocupa en Microsoft OneDrive el mismo nombre que "
        "/o/README.txt (Microsoft OneDrive no distingue mayúsculas de minúsculas); solo se "
        "sincroniza /o/README.txt.",
        "[Nombre] Archivo /o/a:b.txt se guarda en Microsoft OneDrive como «a：b.txt» (Microsoft "
        "OneDrive no admite el carácter «:»).",
        "[Omitido] Archivo /o/a：b.txt: ocupa en Microsoft OneDrive el mismo nombre que /o/a:b.txt "
        "(ambos se guardarían como «a：b.txt»); solo se sincroniza /o/a:b.txt.",
        "[Omitido] Archivo /o/CON: Microsoft OneDrive no admite este nombre («CON» es un nombre "
        "reservado).",
        "[Omitido] Archivo /o/ZETA.txt: ocupa en Microsoft OneDrive el mismo nombre que "
        "/o/zeta.txt (Microsoft OneDrive no distingue mayúsculas de minúsculas); solo se "
        "sincroniza /o/zeta.txt.",
        "[Omitido] Carpeta /o/fotos: ocupa en Microsoft OneDrive el mismo nombre que /o/Fotos "
        "(Microsoft OneDrive no distingue mayúsculas de minúsculas); solo se sincroniza /o/Fotos."};
    EXPECT_EQ(avisos.lineas, lineas);
    // Left out by design: skipped, not failed.
    EXPECT_EQ(control.resumen(), (ResumenEjecucion{0, 0, 0, 5}));
    EXPECT_FALSE(cache.obtener_archivo("/o/Readme.txt"));
    EXPECT_FALSE(cache.obtener_archivo("/o/fotos/a.txt"));
}

TEST(NombresDestino, OneDriveCuentaLaRutaEnteraHasta400) {
    // "Origen" + "/" + 200 + "/" + 192 = 400 characters: the limit itself still goes. The local
    // paths use the system's separator, as the scan's do.
    const char separador = static_cast<char>(std::filesystem::path::preferred_separator);
    const std::string carpeta = "/o" + std::string(1, separador) + std::string(200, 'y');
    std::vector<EntradaLocal> entradas;
    for (std::size_t n : {192, 193}) {
        const std::string nombre(n, 'z');
        entradas.push_back({nombre, carpeta + separador + nombre, false, false, std::nullopt});
    }
    AvisosGrabados avisos;
    ControlEjecucion control(avisos);
    preparar_nombres_destino(entradas, {reglas_nombres_onedrive(), "Microsoft OneDrive", "/o", 6},
                             control, nullptr);
    ASSERT_EQ(entradas.size(), 1u);
    EXPECT_EQ(entradas[0].nombre.size(), 192u);
    ASSERT_EQ(avisos.lineas.size(), 1u);
    EXPECT_NE(avisos.lineas[0].find("su ruta en la nube tendría 401 caracteres, más de 400"),
              std::string::npos)
        << avisos.lineas[0];
}

TEST(NombresDestino, SinReglasNadaCambia) {
    std::vector<EntradaLocal> entradas = {{"README.txt", "/o/README.txt", false, false, {}},
                                          {"Readme.txt", "/o/Readme.txt", false, false, {}},
                                          {"a:b.txt", "/o/a:b.txt", false, false, {}}};
    AvisosGrabados avisos;
    ControlEjecucion control(avisos);
    preparar_nombres_destino(entradas, {ReglasNombres{}, "WebDAV / Nextcloud"}, control, nullptr);
    EXPECT_EQ(entradas.size(), 3u);
    EXPECT_TRUE(avisos.lineas.empty());
}

// The same checks in a targeted run, which sees only the changed paths: the siblings on disk
// decide, and the folder chain is made under the names sent.
class OneDriveMemoria : public prueba::ProveedorMemoria {
public:
    OneDriveMemoria() : ProveedorMemoria("onedrive", "Microsoft OneDrive") {}
    ReglasNombres reglas_nombres() const override { return reglas_nombres_onedrive(); }
};

TEST(NombresDestino, EjecucionQuirurgicaAplicaLasMismasReglas) {
    prueba::DirectorioTemporal local;
    prueba::DirectorioTemporal datos;
    GestorCache cache(datos / "sync_cache.json", datos / "sync_folders.json");
    GestorProveedores registro;
    auto nube = std::make_shared<OneDriveMemoria>();
    registro.instalar_proveedor("onedrive", nube);
    local.escribir("README.txt", "A");
    local.escribir("Readme.txt", "b");
    if (std::distance(std::filesystem::directory_iterator(local.ruta()),
                      std::filesystem::directory_iterator()) != 2) {
        GTEST_SKIP() << "the local file system folds case (Windows): no local case twins exist";
    }
    local.escribir("Fotos/x.txt", "x");
    local.escribir("fotos/y.txt", "y");
    local.escribir("Notas:2024/n.txt", "n");
    std::vector<CarpetaSincronizada> carpetas(1);
    carpetas[0].ruta_local = local.ruta().string();
    carpetas[0].nombre_drive = "Destino";
    carpetas[0].id_drive = nube->almacen.agregar("Destino", "root", true);
    carpetas[0].proveedor = "onedrive";
    FiltroExclusiones filtro{separar_exclusiones("")};
    AvisosGrabados avisos;
    ControlEjecucion control(avisos);
    PlanificadorEjecucion planificador(
        carpetas, filtro, OpcionesPlan{},
        {&cache, std::make_shared<prueba::DriveMemoria>(), &registro}, control);
    std::vector<std::string> cambios;
    for (const char* r :
         {"README.txt", "Readme.txt", "Fotos/x.txt", "fotos/y.txt", "Notas:2024/n.txt"}) {
        cambios.push_back((local / r).string());
    }
    // Sent alone by an earlier run, before its twin appeared.
    cache.actualizar_archivo((local / "Readme.txt").string(),
                             EntradaCache{1.0, 1, "id-readme", {}, {}});
    PlanEjecucion plan = planificador.planificar(nullptr, cambios);

    std::vector<std::pair<std::string, std::string>> subidas;
    for (std::size_t i = 0; i < plan.tareas_pendientes.size(); ++i) {
        const TareaSubida t = plan.tareas_pendientes.tarea(i);
        subidas.emplace_back(t.nombre_archivo, t.ruta_local);
    }
    // The twin sent before keeps its place: the newcomer is never sent over it.
    const std::vector<std::pair<std::string, std::string>> esperadas = {
        {"Readme.txt", (local / "Readme.txt").string()},
        {"x.txt", (local / "Fotos" / "x.txt").string()},
        {"n.txt", (local / "Notas:2024" / "n.txt").string()}};
    EXPECT_EQ(subidas, esperadas);
    EXPECT_TRUE(nube->almacen.por_ruta("Destino/Notas：2024"));
    EXPECT_FALSE(nube->almacen.por_ruta("Destino/Notas:2024"));
    const auto dicho = [&avisos](const std::string& parte) {
        return std::any_of(avisos.lineas.begin(), avisos.lineas.end(), [&](const std::string& l) {
            return l.find(parte) != std::string::npos;
        });
    };
    EXPECT_TRUE(dicho("[Omitido] Archivo " + (local / "README.txt").string() +
                      ": ocupa en Microsoft OneDrive el mismo nombre que " +
                      (local / "Readme.txt").string()));
    EXPECT_TRUE(dicho("[Omitido] Carpeta " + (local / "fotos").string() +
                      ": ocupa en Microsoft OneDrive el mismo nombre que " +
                      (local / "Fotos").string()));
    EXPECT_FALSE(cache.obtener_archivo((local / "README.txt").string()))
        << "a later deletion of the left-out twin must not reach the remote file they share";
    EXPECT_EQ(control.resumen().omitidos, 2);
    EXPECT_EQ(control.resumen().fallidos, 0);
}

} // namespace
