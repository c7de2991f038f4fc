// The engine against in-memory clouds: the decisions of the full scan and the targeted run.
#include "core/motor/listado_local.h"
#include "core/motor/worker_thread.h"
#include "services/proveedores/gestor_proveedores.h"

#include "fixtures/directorio_temporal.h"
#include "fixtures/ejecucion_motor.h"
#include "fixtures/nube_memoria.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

using namespace tarvelin;
using namespace tarvelin::prueba;

namespace {

// Runs the sync engine on temporary local folders against clouds held in memory, then checks the
// calls those clouds counted, the items they hold, the cache and the signals collected. One
// fixture goes through the provider registry and the other hands a Drive object straight to the
// worker. Both build a new WorkerThread for each run, so what one run passes to the next lives in
// the cache, the cloud and the local files. Tests therefore depend on the order of their runs, and
// the call counts add up across them. The last test leaves the engine aside and checks the stored
// form of a local listing.
const std::string EXCLUSIONES = ".git, node_modules, *.tmp, ~$*";

// Sets access and modification time to a whole second since the epoch. The system moves the change
// time to the present as it does so, which the change-time test relies on.
void tocar(const std::filesystem::path& ruta, long segundos) {
    struct timespec t[2] = {{segundos, 0}, {segundos, 0}};
    ::utimensat(AT_FDCWD, ruta.c_str(), t, 0);
}

// The local tree holds three files to upload, three that must be left out and an empty folder.
// Counts in the tests start from this tree, so a file added here changes most of them.
class MotorProveedor : public ::testing::Test {
protected:
    MotorProveedor() {
        registro.instalar_proveedor("webdav", nube);
        local.escribir("a.txt", "alfa");
        local.escribir("sub/b.txt", "beta");
        local.escribir("sub/hondo/c.txt", "");
        local.escribir("node_modules/x.js", "x");
        // No pattern in EXCLUSIONES matches Thumbs.db, so its absence from the cloud comes from
        // the engine's own exclusions.
        local.escribir("sub/Thumbs.db", "t");
        local.escribir("sub/~$doc.docx", "l");
        std::filesystem::create_directories(local / "vacia");
        carpeta.ruta_local = local.ruta().string();
        carpeta.nombre_drive = "Respaldo";
        // With no id stored, the destination has to be found or created by its name under the
        // parent, which is what lets the second run show that it is reused.
        carpeta.id_drive = "";
        carpeta.id_padre_drive = "root";
        carpeta.proveedor = "webdav";
    }

    // Without especificos the run is a full scan; with a list it handles just those paths. The
    // result holds the signals, resumen is overwritten, and retenidas, when given, receives the
    // reason deletions were held back, or an empty text.
    SenalesMotor correr(std::optional<std::vector<std::string>> especificos = std::nullopt,
                        bool espejo = false, bool confirmada = false,
                        std::string* retenidas = nullptr) {
        WorkerThread w({carpeta}, EXCLUSIONES, espejo, 3, especificos, &cache, nullptr, 0,
                       &registro);
        GuardiaEliminacion guardia;
        guardia.confirmada = confirmada;
        w.establecer_guardia_eliminacion(guardia);
        SenalesMotor s;
        ejecutar(w, s);
        if (retenidas != nullptr) {
            *retenidas = w.motivo_eliminaciones_retenidas();
        }
        resumen = w.resumen();
        return s;
    }
    // Uploaded, deleted, failed, skipped.
    static ResumenEjecucion cuentas(int subidos, int eliminados, int fallidos, int omitidos) {
        return {subidos, eliminados, fallidos, omitidos};
    }

    DirectorioTemporal local;
    DirectorioTemporal datos;
    // datos must be declared before this member, because members are built in declaration order
    // and the cache takes its file paths from it.
    GestorCache cache{datos / "sync_cache.json", datos / "sync_folders.json"};
    GestorProveedores registro;
    // The registry and the tests share this object, so a test can make the cloud fail or add items
    // to it between runs.
    std::shared_ptr<ProveedorMemoria> nube = std::make_shared<ProveedorMemoria>();
    CarpetaSincronizada carpeta;
    ResumenEjecucion resumen; // of the last run
};

} // namespace

TEST_F(MotorProveedor, PrimeraSegundaYCambio) {
    auto s = correr();
    ASSERT_EQ(s.completado, std::vector<bool>{true});
    // Six files lie on disk; the three under excluded names are not counted.
    EXPECT_TRUE(s.hay_mensaje("[Escaneo Local] Estructura escaneada: 3 archivos."));
    EXPECT_EQ(nube->almacen.contar("subir_archivo"), 3u);
    EXPECT_TRUE(nube->almacen.por_ruta("Respaldo/sub/hondo/c.txt"));
    EXPECT_TRUE(nube->almacen.por_ruta("Respaldo/vacia")) << "empty folders are mirrored too";
    EXPECT_FALSE(nube->almacen.por_ruta("Respaldo/node_modules"));
    EXPECT_FALSE(nube->almacen.por_ruta("Respaldo/sub/Thumbs.db"));
    EXPECT_EQ(s.progreso.back(), 100);
    EXPECT_EQ(s.estados.back(), "¡Estructura 100% sincronizada y al día!");
    ASSERT_EQ(s.notificaciones.size(), 1u);
    EXPECT_EQ(s.notificaciones[0].first, "Sincronización finalizada: 3 elementos procesados.");
    EXPECT_EQ(resumen, cuentas(3, 0, 0, 0));
    EXPECT_TRUE(std::filesystem::exists(datos / "sync_cache.json"));
    auto entrada = cache.obtener_archivo((local / "sub" / "b.txt").string());
    ASSERT_TRUE(entrada);
    EXPECT_EQ(entrada->size, 4);
    EXPECT_EQ(entrada->md5, "987bcab01b929eb2c07877b224215c92");

    // Counts are cumulative, so the value before the second run is kept to show that it adds none.
    auto carpetas_creadas = nube->almacen.contar("crear_carpeta");
    auto s2 = correr();
    EXPECT_EQ(s2.completado, std::vector<bool>{true});
    EXPECT_EQ(nube->almacen.contar("subir_archivo"), 3u) << "nothing changed, nothing sent";
    EXPECT_EQ(nube->almacen.contar("crear_carpeta"), carpetas_creadas)
        << "the top folder and sub-folders are found by name";
    EXPECT_EQ(s2.progreso.back(), 100);
    EXPECT_EQ(resumen, cuentas(0, 0, 0, 0));

    // The content is still "beta" and only the time moves, yet the file is sent again and uploads
    // go from 3 to 4. Through this interface a new modification time is enough; the hash decides
    // when only the change time differs.
    tocar(local / "sub" / "b.txt", 1800000000);
    auto s3 = correr();
    EXPECT_EQ(nube->almacen.contar("subir_archivo"), 4u);
    EXPECT_EQ(cache.obtener_archivo((local / "sub" / "b.txt").string())->mtime, 1800000000.0);
    EXPECT_EQ(resumen, cuentas(1, 0, 0, 0));
}

// A FIFO is left out by design (the run is complete); a sub-folder that cannot be made is a
// failure, whatever its line says.
TEST_F(MotorProveedor, ElResumenCuentaLoOmitidoYLoFallido) {
    ASSERT_EQ(::mkfifo((local / "tubo").c_str(), 0600), 0);
    auto s = correr();
    EXPECT_TRUE(s.hay_mensaje("[Omitido] No es un archivo normal (FIFO, socket o dispositivo): " +
                              (local / "tubo").string()));
    EXPECT_EQ(resumen, cuentas(3, 0, 0, 1));
    EXPECT_EQ(s.estados.back(), "¡Estructura 100% sincronizada y al día!");

    // The first run has already uploaded the rest, so this one has just the new folder to deal
    // with.
    local.escribir("otra/d.txt", "delta");
    nube->almacen.carpetas_que_fallan.insert("otra");
    correr();
    // The folder counts as one failure and the file inside it adds no second one. The FIFO is
    // still there, so it is counted as skipped again.
    EXPECT_EQ(resumen, cuentas(0, 0, 1, 1));
}

TEST_F(MotorProveedor, SubcarpetaInalcanzableSeOmite) {
    // Set before the first run, so nothing below sub has ever had a remote parent.
    nube->almacen.carpetas_que_fallan.insert("sub");
    auto s = correr();
    ASSERT_EQ(s.completado, std::vector<bool>{true});
    EXPECT_TRUE(s.hay_mensaje(
        "[WebDAV / Nextcloud] No se pudo crear la subcarpeta, se omite: [WebDAV / Nextcloud] / "
        "Respaldo / sub"));
    EXPECT_EQ(nube->almacen.contar("subir_archivo"), 1u) << "only a.txt; nothing lands at the top";
    EXPECT_FALSE(nube->almacen.buscar("root", "b.txt"));
    // A cache entry here would record a copy that was never made.
    EXPECT_FALSE(cache.obtener_archivo((local / "sub" / "b.txt").string()));
}

TEST_F(MotorProveedor, SinConexionSeOmiteConAviso) {
    nube->autenticado = false;
    auto s = correr();
    EXPECT_TRUE(s.hay_mensaje(
        "[Multi-Nube] El proveedor WebDAV / Nextcloud no está conectado. Omitiendo: Respaldo"));
    EXPECT_EQ(nube->almacen.contar("subir_archivo"), 0u);
    // A disconnected provider skips its folder but the run still completes, unlike the Google
    // sign-in failure tested further down, which ends with false.
    EXPECT_EQ(s.completado, std::vector<bool>{true});
}

TEST_F(MotorProveedor, QuirurgicaResuelveCadenaYBorraEnEspejo) {
    ASSERT_EQ(correr().completado, std::vector<bool>{true});
    // A new nested folder the map does not know yet, with a file inside.
    auto nuevo = local.escribir("sub/nueva/otra/d.txt", "delta");
    // Only the file is listed, so the run must create both missing parents, nueva and then otra,
    // before it can upload.
    auto s = correr(std::vector<std::string>{nuevo.string()});
    ASSERT_EQ(s.completado, std::vector<bool>{true});
    EXPECT_EQ(s.estados.back(), "Actualización quirúrgica finalizada instantáneamente.");
    EXPECT_TRUE(nube->almacen.por_ruta("Respaldo/sub/nueva/otra/d.txt"));

    auto b = local / "sub" / "b.txt";
    std::filesystem::remove(b);
    // A listed path that no longer exists is read as a deletion, and in mirror mode it removes the
    // remote copy and its cache entry.
    auto s2 = correr(std::vector<std::string>{b.string()}, /*espejo=*/true);
    EXPECT_EQ(nube->almacen.contar("eliminar_elemento"), 1u);
    EXPECT_FALSE(nube->almacen.por_ruta("Respaldo/sub/b.txt"));
    EXPECT_FALSE(cache.obtener_archivo(b.string()));
}

// Mirror mode through the provider interface (OneDrive, Dropbox and WebDAV alike).
TEST_F(MotorProveedor, EspejoBorraEnCualquierNubeConGuardia) {
    for (int i = 0; i < 4; ++i) {
        local.escribir("lote/f" + std::to_string(i) + ".txt", std::to_string(i));
    }
    ASSERT_EQ(correr().completado, std::vector<bool>{true});
    auto lote = nube->almacen.por_ruta("Respaldo/lote");
    ASSERT_TRUE(lote);
    // Added straight to the cloud, so neither the local tree nor the cache has ever known it.
    nube->almacen.agregar("ajeno.txt", lote->id, false);

    // Outside mirror mode nothing is deleted.
    std::filesystem::remove(local / "lote" / "f0.txt");
    correr();
    EXPECT_EQ(nube->almacen.contar("eliminar_elemento"), 0u);

    // Mirror mode: the file gone locally and the one that was never local both go.
    auto s = correr(std::nullopt, /*espejo=*/true);
    EXPECT_EQ(nube->almacen.contar("eliminar_elemento"), 2u);
    EXPECT_FALSE(nube->almacen.por_ruta("Respaldo/lote/f0.txt"));
    EXPECT_FALSE(nube->almacen.por_ruta("Respaldo/lote/ajeno.txt"));
    EXPECT_EQ(resumen, cuentas(0, 2, 0, 0));
    // Seven files were uploaded at first and f0.txt has since been removed, which leaves six.
    EXPECT_TRUE(s.hay_mensaje("[Escaneo Local] Estructura escaneada: 6 archivos."));
    EXPECT_EQ(s.estados.back(), "¡Estructura 100% sincronizada y al día!");

    // A whole sub-folder and most files gone: more than half of the remote items would go (the
    // sub-folder's deletion counts what lies below it), so nothing does, until confirmed.
    std::filesystem::remove_all(local / "sub");
    std::filesystem::remove_all(local / "vacia");
    std::filesystem::remove(local / "lote" / "f1.txt");
    std::filesystem::remove(local / "lote" / "f2.txt");
    std::string retenidas;
    auto s2 = correr(std::nullopt, true, false, &retenidas);
    EXPECT_EQ(nube->almacen.contar("eliminar_elemento"), 2u);
    // The ten remote items are a.txt, sub, b.txt, hondo, c.txt, vacia, lote, f1, f2 and f3. Seven
    // would go: sub with the three items below it, vacia, f1 and f2.
    EXPECT_NE(retenidas.find("Modo espejo: se eliminarían 7 de 10 elementos remotos"),
              std::string::npos)
        << retenidas;
    EXPECT_EQ(s2.estados.back(), "Sincronización interrumpida por error.");
    correr(std::nullopt, true, /*confirmada=*/true, &retenidas);
    EXPECT_TRUE(retenidas.empty());
    // Four more calls remove those seven items, since deleting sub takes its contents along: sub,
    // vacia, f1 and f2, on top of the earlier two.
    EXPECT_EQ(nube->almacen.contar("eliminar_elemento"), 6u);
    EXPECT_FALSE(nube->almacen.por_ruta("Respaldo/sub"));
    EXPECT_TRUE(nube->almacen.por_ruta("Respaldo/lote/f3.txt"));
}

TEST_F(MotorProveedor, EspejoNoVaciaUnaCarpetaLocalVaciaOAusente) {
    ASSERT_EQ(correr().completado, std::vector<bool>{true});
    // The folder itself stays and only its contents go, so the engine finds it present but empty.
    for (const auto& e : std::filesystem::directory_iterator(local.ruta())) {
        std::filesystem::remove_all(e.path());
    }
    // A second folder with files, so the scan goes on to compare.
    DirectorioTemporal otra;
    otra.escribir("x.txt", "x");
    CarpetaSincronizada segunda = carpeta;
    segunda.ruta_local = otra.ruta().string();
    segunda.nombre_drive = "Otra";
    // The worker is built by hand because correr passes a single folder.
    WorkerThread w({carpeta, segunda}, EXCLUSIONES, true, 3, std::nullopt, &cache, nullptr, 0,
                   &registro);
    GuardiaEliminacion confirmada;
    // Even a confirmed guard does not let an empty local folder wipe its remote copy; confirmation
    // lifts the proportion limit, not this rule.
    confirmada.confirmada = true;
    w.establecer_guardia_eliminacion(confirmada);
    SenalesMotor s;
    ejecutar(w, s);
    EXPECT_EQ(nube->almacen.contar("eliminar_elemento"), 0u);
    EXPECT_TRUE(nube->almacen.por_ruta("Respaldo/sub/b.txt"));
    EXPECT_TRUE(s.hay_mensaje("[Advertencia] Modo espejo: la carpeta local está vacía, no se "
                              "elimina nada de su copia en la nube: " +
                              local.ruta().string()));
}

// A rewrite of the same size whose modification time was put back still moves the change
// time: the hash decides, so an unchanged content only updates the cache.
TEST_F(MotorProveedor, MismoTamanoYHoraConCambioDeContenidoSeSube) {
    const auto b = local / "sub" / "b.txt";
    // A fixed time is set before the first upload so that the same value can be put back after the
    // rewrite.
    tocar(b, 1700000000);
    ASSERT_EQ(correr().completado, std::vector<bool>{true});
    const auto subidas = nube->almacen.contar("subir_archivo");
    // Without a recorded change time the later runs would have nothing to compare against.
    ASSERT_TRUE(cache.obtener_archivo(b.string())->ctime);

    // The pause lets the file system's clock move on, so that the new change time differs from the
    // cached one.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::chmod(b.c_str(), 0640); // only the change time moves
    correr();
    EXPECT_EQ(nube->almacen.contar("subir_archivo"), subidas);

    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // "BETA" has the same four bytes of length as "beta", and the next line restores the time, so
    // size and modification time both match the cache.
    local.escribir("sub/b.txt", "BETA");
    tocar(b, 1700000000);
    correr();
    EXPECT_EQ(nube->almacen.contar("subir_archivo"), subidas + 1);
    EXPECT_EQ(nube->almacen.por_ruta("Respaldo/sub/b.txt")->md5,
              calcular_md5_local(b.string()).value_or(""));
}

// Both cases end with completado false: one has no folder to work on, the other a Drive without a
// session. The second folder leaves its provider at the default, which leads to the Google path.
TEST(MotorGeneral, SinCarpetasOSinGoogle) {
    SenalesMotor s;
    WorkerThread vacio({}, "", false);
    ejecutar(vacio, s);
    EXPECT_TRUE(s.hay_mensaje("[Configuración] No hay carpetas configuradas para sincronizar."));
    EXPECT_EQ(s.completado, std::vector<bool>{false});

    DirectorioTemporal local;
    CarpetaSincronizada c;
    c.ruta_local = local.ruta().string();
    c.nombre_drive = "X";
    auto drive = std::make_shared<DriveMemoria>();
    drive->autenticado = false;
    SenalesMotor s2;
    WorkerThread sin_sesion({c}, "", false, 5, std::nullopt, nullptr, drive);
    ejecutar(sin_sesion, s2);
    EXPECT_TRUE(s2.hay_mensaje(
        "[Auth] No fue posible autenticar con Google Drive. Revisa tu conexión o sesión."));
    EXPECT_EQ(s2.completado, std::vector<bool>{false});
}

namespace {

// Here the destination already exists and is linked by its id. No registry and no deletion guard
// are passed, so these runs use the worker's defaults.
class MotorGoogle : public ::testing::Test {
protected:
    MotorGoogle() {
        raiz_remota = drive->almacen.agregar("Destino", "root", true);
        carpeta.ruta_local = local.ruta().string();
        carpeta.nombre_drive = "Destino";
        carpeta.id_drive = raiz_remota;
    }

    SenalesMotor correr(bool espejo, std::optional<std::vector<std::string>> especificos = {}) {
        WorkerThread w({carpeta}, EXCLUSIONES, espejo, 4, especificos, &cache, drive);
        SenalesMotor s;
        ejecutar(w, s);
        return s;
    }

    DirectorioTemporal local;
    DirectorioTemporal datos;
    GestorCache cache{datos / "sync_cache.json", datos / "sync_folders.json"};
    std::shared_ptr<DriveMemoria> drive = std::make_shared<DriveMemoria>();
    std::string raiz_remota;
    CarpetaSincronizada carpeta;
};

} // namespace

TEST_F(MotorGoogle, EspejoDuplicadosYContenidoIgual) {
    local.escribir("doc.txt", "uno");
    local.escribir("sub/b.txt", "dos");
    ASSERT_EQ(correr(false).completado, std::vector<bool>{true});
    EXPECT_EQ(drive->almacen.contar("crear"), 2u);
    auto sub = drive->almacen.por_ruta("Destino/sub")->id;

    // Remote-only content and a duplicate appear.
    drive->almacen.agregar("huerfano.txt", sub, false, "x");
    // The memory Drive, like the real one, lets two items in a folder share a name, so this adds a
    // second b.txt instead of replacing the first.
    drive->almacen.agregar("b.txt", sub, false, "y");        // duplicate of a local name
    auto ajena = drive->almacen.agregar("ajena", sub, true); // never synced by us
    drive->almacen.agregar("desktop.ini", sub, false, "z");  // excluded locally = absent
    drive->almacen.agregar("raiz_huerfano.txt", "root", false, "r");

    auto s = correr(false);
    EXPECT_EQ(drive->almacen.contar("papelera"), 1u) << "duplicates go in every mode";

    // Mirror mode trashes files in sub that have no local counterpart to sync, desktop.ini
    // included. The folder ajena has no entry in the cache and stays, and raiz_huerfano.txt lies
    // outside the destination.
    auto s2 = correr(true);
    EXPECT_FALSE(drive->almacen.buscar(sub, "huerfano.txt"));
    EXPECT_FALSE(drive->almacen.buscar(sub, "desktop.ini"));
    EXPECT_TRUE(drive->almacen.buscar(sub, "ajena")) << "unknown folders are never trashed";
    EXPECT_TRUE(drive->almacen.buscar("root", "raiz_huerfano.txt"));
    (void)ajena;

    // Touched with the same content: no upload, only the cache time changes.
    auto creados = drive->almacen.contar("crear") + drive->almacen.contar("actualizar");
    tocar(local / "doc.txt", 1900000000);
    // The entry keeps the right size, 3 for "uno", but has an old time and neither id nor hash.
    // The cache therefore cannot show that the content is the same; that has to come from
    // comparing with the remote file.
    cache.actualizar_archivo((local / "doc.txt").string(), {1.0, 3, std::nullopt, std::nullopt});
    correr(false);
    EXPECT_EQ(drive->almacen.contar("crear") + drive->almacen.contar("actualizar"), creados);
    // The cache must still take the new time, or the file would look changed on every later run.
    EXPECT_EQ(cache.obtener_archivo((local / "doc.txt").string())->mtime, 1900000000.0);
}

TEST_F(MotorGoogle, EspejoEnLaRaizNoBorraNada) {
    // Linked to the top of the Drive, the destination would include whatever else the user keeps
    // there, so mirror mode deletes nothing.
    carpeta.id_drive = "root";
    local.escribir("a.txt", "a");
    drive->almacen.agregar("ajeno.txt", "root", false, "q");
    auto s = correr(true);
    EXPECT_EQ(drive->almacen.contar("papelera"), 0u);
}

TEST_F(MotorGoogle, QuirurgicaVerificaEnNubeYCarpetaNueva) {
    local.escribir("a.txt", "a");
    ASSERT_EQ(correr(false).completado, std::vector<bool>{true});
    // A file that exists remotely but not in the cache is updated, not duplicated.
    drive->almacen.agregar("nuevo.txt", raiz_remota, false, "viejo");
    auto nuevo = local.escribir("nuevo.txt", "contenido");
    auto carpeta_nueva = local / "carpeta_nueva";
    std::filesystem::create_directory(carpeta_nueva);
    // The list mixes a file and an empty folder, and both kinds must be handled in one targeted
    // run.
    auto s = correr(false, std::vector<std::string>{nuevo.string(), carpeta_nueva.string()});
    ASSERT_EQ(s.completado, std::vector<bool>{true});
    // The cache does not know nuevo.txt, so the engine asks the cloud once and finds the existing
    // item, which turns a creation into an update.
    EXPECT_EQ(drive->almacen.contar("buscar_archivo"), 1u);
    EXPECT_EQ(drive->almacen.contar("actualizar"), 1u);
    EXPECT_TRUE(s.hay_mensaje("[Directorio] Carpeta creada en Drive: carpeta_nueva"));
    EXPECT_TRUE(cache.obtener_id_carpeta(carpeta_nueva.string()));

    // Deleted file in mirror mode: trashed and forgotten; without mirror mode left alone.
    std::filesystem::remove(nuevo);
    correr(false, std::vector<std::string>{nuevo.string()});
    EXPECT_EQ(drive->almacen.contar("papelera"), 0u);
    // The earlier run without mirror mode left enough behind for this one to find the remote copy
    // and trash it.
    correr(true, std::vector<std::string>{nuevo.string()});
    EXPECT_EQ(drive->almacen.contar("papelera"), 1u);
    EXPECT_FALSE(cache.obtener_archivo(nuevo.string()));
}

// The path of Fotos is a plain text prefix of the path of Fotos2/x.jpg, and its record comes first
// in the list. Matching without regard to the separator would send the file to F1.
TEST(MotorQuirurgico, HermanoConPrefijoPerteneceASuRegistro) {
    DirectorioTemporal base;
    auto fotos = base / "Fotos";
    auto fotos2 = base / "Fotos2";
    auto archivo = base.escribir("Fotos2/x.jpg", "x");
    std::filesystem::create_directories(fotos);
    auto drive = std::make_shared<DriveMemoria>();
    auto id1 = drive->almacen.agregar("F1", "root", true);
    auto id2 = drive->almacen.agregar("F2", "root", true);
    CarpetaSincronizada a{fotos.string(), "F1", id1, std::nullopt, std::nullopt, "google_drive"};
    CarpetaSincronizada b{fotos2.string(), "F2", id2, std::nullopt, std::nullopt, "google_drive"};
    DirectorioTemporal datos;
    GestorCache cache(datos / "c.json", datos / "f.json");
    WorkerThread w({a, b}, "", false, 2, std::vector<std::string>{archivo.string()}, &cache, drive);
    SenalesMotor s;
    ejecutar(w, s);
    EXPECT_TRUE(drive->almacen.buscar(id2, "x.jpg"));
    EXPECT_FALSE(drive->almacen.buscar(id1, "x.jpg"));
}

// What the count walk keeps of each folder until the comparison takes it gives back the very
// entries it was given: names the destination renamed, paths that do not extend the folder's,
// entries without a state, special files, a folder given with its separator.
TEST(ListadoGuardado, DevuelveLasMismasEntradas) {
    DirectorioTemporal dir;
    dir.escribir("b.txt", "beta");
    dir.escribir("a/dentro.txt", "");
    std::filesystem::create_symlink(dir / "b.txt", dir / "enlace");
    const std::string carpeta = dir.ruta().string();
    auto entradas = listar_local(carpeta, true).value();
    ASSERT_EQ(entradas.size(), 3u);
    // From here name and path disagree, so the name cannot be rebuilt from the last part of the
    // path.
    entradas[1].nombre = "b (sustituido).txt";
    plataforma::EstadoArchivo especial;
    especial.es_especial = true;
    // One tebibyte does not fit in 32 bits, which shows that the stored size is not cut.
    especial.tamano = 1LL << 40;
    especial.mtime = 1700000000.123456789;
    entradas.push_back({"fifo", carpeta + "/fifo", false, false, especial});
    // This path does not start with the folder's, so it has to be kept whole.
    entradas.push_back({"fuera", "/otra/parte/fuera", false, false, std::nullopt});
    entradas.push_back({"sin estado", carpeta + "/sin estado", true, false, std::nullopt});

    // Times are compared exactly, so a stored form that rounds them would fail. The states are
    // read only after both sides agree on having one.
    auto igual = [](const EntradaLocal& a, const EntradaLocal& b) {
        const bool estados = a.estado.has_value() == b.estado.has_value() &&
                             (!a.estado || (a.estado->tamano == b.estado->tamano &&
                                            a.estado->mtime == b.estado->mtime &&
                                            a.estado->es_directorio == b.estado->es_directorio &&
                                            a.estado->es_especial == b.estado->es_especial &&
                                            a.estado->ctime == b.estado->ctime));
        return a.nombre == b.nombre && a.ruta == b.ruta && a.es_directorio == b.es_directorio &&
               a.es_enlace == b.es_enlace && estados;
    };
    // The entries' paths were built without the extra separator, so giving the folder with one
    // must not double it or drop a character from the paths returned.
    for (const std::string& dada : {carpeta, carpeta + "/"}) {
        const ListadoGuardado guardado(entradas, dada);
        const auto vueltas = guardado.entradas(dada);
        ASSERT_EQ(vueltas.size(), entradas.size()) << dada;
        // Comparing by index also requires the original order to be kept.
        for (std::size_t i = 0; i < entradas.size(); ++i) {
            EXPECT_TRUE(igual(vueltas[i], entradas[i])) << dada << ": " << entradas[i].ruta;
        }
    }
    EXPECT_TRUE(ListadoGuardado({}, carpeta).entradas(carpeta).empty());
}
