// The engine's Google Drive path end to end against the cloud emulator.
#include "core/motor/drive_motor_google.h"
#include "core/motor/worker_thread.h"

#include "fixtures/ejecucion_motor.h"
#include "integracion/entorno_google.h"

#include <fcntl.h>
#include <map>
#include <sys/stat.h>

using namespace tarvelin;
using namespace tarvelin::prueba;
using Json = nlohmann::ordered_json;

namespace {

// Runs the sync worker over a temporary local tree and checks what the cloud emulator then holds,
// what the local cache remembers and which requests were sent. The constructor stores a token,
// builds the Drive service and describes one folder pair. Each call to correr makes a new worker
// over that same service and cache, so a later run starts from what an earlier one left. Tests
// write files, run, then read remote state through arbol_remoto and traffic through subidas, whose
// counts add up until the request log is cleared.
class MotorGoogleEmulador : public EntornoGoogle {
protected:
    MotorGoogleEmulador() {
        guardar_token(credenciales());
        servicio_ = crear_servicio();
        carpeta_.ruta_local = local_ruta().string();
        // No remote id is given, so a run has to find or create this folder by name under root.
        carpeta_.nombre_drive = "Destino";
        carpeta_.id_padre_drive = "root";
    }

    std::filesystem::path local_ruta() const { return dir_ / "arbol"; }

    SenalesMotor correr(bool espejo = false, int hilos = 4,
                        std::function<void(WorkerThread&)> durante = {}) {
        WorkerThread w({carpeta_}, ".git, node_modules, *.tmp, ~$*", espejo, hilos, std::nullopt,
                       &cache_, std::make_shared<DriveMotorGoogle>(servicio_));
        SenalesMotor s;
        // Connected before the start so that no early signal is missed; the result is returned
        // only after the wait, when the worker has ended.
        conectar(w, s);
        w.start();
        // Runs on the calling thread while the worker is active, which lets a test stop it midway.
        if (durante) {
            durante(w);
        }
        w.wait();
        return s;
    }

    // Remote path (below the destination folder) -> file record, non-trashed items only.
    std::map<std::string, Json> arbol_remoto() const {
        const auto todos = emulador_.archivos_google();
        // Indexed in full first, trashed items included, because a child may be listed before its
        // parent.
        std::map<std::string, Json> por_id;
        for (const auto& a : todos["archivos"]) {
            por_id[a["id"].get<std::string>()] = a;
        }
        std::map<std::string, Json> resultado;
        for (const auto& [id, a] : por_id) {
            if (a.value("trashed", false)) {
                continue;
            }
            std::string ruta = a["name"];
            std::string padre = a["parents"].empty() ? "" : a["parents"][0].get<std::string>();
            bool bajo_destino = false;
            // Climbs the parent ids and puts each folder name in front: hondo.txt becomes
            // c/hondo.txt, then b/c/hondo.txt, then a/b/c/hondo.txt, and stops at "Destino". That
            // folder counts only when its own parent is not a listed item, so a nested folder of
            // the same name does not end the climb.
            while (!padre.empty() && por_id.count(padre)) {
                const auto& p = por_id[padre];
                if (p["name"] == "Destino" &&
                    (p["parents"].empty() || !por_id.count(p["parents"][0].get<std::string>()))) {
                    bajo_destino = true;
                    break;
                }
                ruta = p["name"].get<std::string>() + "/" + ruta;
                padre = p["parents"].empty() ? "" : p["parents"][0].get<std::string>();
            }
            if (bajo_destino) {
                // Two items with the same path share one key and the later id wins, so duplicates
                // cannot be seen in this map.
                resultado[ruta] = a;
            }
        }
        return resultado;
    }

    // Counts requests, not files: a resumable upload adds its opening POST and each PUT that
    // follows.
    std::size_t subidas() const {
        return peticiones("POST", "/upload/").size() + peticiones("PATCH", "/upload/").size() +
               peticiones("PUT", "/upload/").size();
    }

    std::shared_ptr<google::ServicioGoogleDrive> servicio_;
    GestorCache cache_{dir_ / "sync_cache.json", dir_ / "sync_folders.json"};
    CarpetaSincronizada carpeta_;
};

} // namespace

TEST_F(MotorGoogleEmulador, ArbolMixtoPrimeraYSegundaEjecucion) {
    dir_.escribir("arbol/vacío.txt", "");
    dir_.escribir("arbol/año/niño \"citado\" #1.txt", "contenido ñ");
    dir_.escribir("arbol/año/it's.txt", "apóstrofo");
    dir_.escribir("arbol/a/b/c/hondo.txt", "hondo");
    // 6291459 bytes, past the 5 MiB limit and not a multiple of 256 KiB.
    dir_.escribir("arbol/grande.bin", std::string(6 * 1024 * 1024 + 3, 'g'));
    dir_.escribir("arbol/node_modules/x.js", "no");
    dir_.escribir("arbol/~$bloqueo.docx", "no");
    dir_.escribir("arbol/temporal.tmp", "no");
    // Holds no file, so it must appear remotely without adding to the five files scanned.
    std::filesystem::create_directories(local_ruta() / "solo_carpeta" / "vacia");

    auto s = correr();
    ASSERT_EQ(s.completado, std::vector<bool>{true});
    EXPECT_TRUE(s.hay_mensaje("[Escaneo Local] Estructura escaneada: 5 archivos."));
    auto remoto = arbol_remoto();
    for (const char* ruta : {"vacío.txt", "año/niño \"citado\" #1.txt", "año/it's.txt",
                             "a/b/c/hondo.txt", "grande.bin", "solo_carpeta/vacia"}) {
        EXPECT_TRUE(remoto.count(ruta)) << ruta;
    }
    EXPECT_FALSE(remoto.count("node_modules"));
    EXPECT_FALSE(remoto.count("~$bloqueo.docx"));
    EXPECT_FALSE(remoto.count("temporal.tmp"));
    EXPECT_EQ(remoto["grande.bin"]["md5Checksum"], md5_local(local_ruta() / "grande.bin"));
    EXPECT_FALSE(peticiones("POST", "uploadType=resumable").empty())
        << "a file above 5 MiB goes resumable";
    auto entrada = cache_.obtener_archivo((local_ruta() / "año" / "it's.txt").string());
    ASSERT_TRUE(entrada);
    EXPECT_EQ(entrada->md5, md5_local(local_ruta() / "año" / "it's.txt"));

    // Not cleared again in this test, so the upload counts below are running totals: 0, 0, then 1.
    emulador_.borrar_peticiones();
    auto s2 = correr();
    ASSERT_EQ(s2.completado, std::vector<bool>{true});
    EXPECT_EQ(subidas(), 0u) << "an unchanged tree sends nothing";
    EXPECT_EQ(s2.progreso.back(), 100);

    // Touched with the same content: nothing sent, only the cached time moves.
    auto hondo = local_ruta() / "a" / "b" / "c" / "hondo.txt";
    struct timespec t[2] = {{1900000000, 5}, {1900000000, 5}};
    ::utimensat(AT_FDCWD, hondo.c_str(), t, 0);
    auto s3 = correr();
    EXPECT_EQ(subidas(), 0u);
    // Doubles near 1.9e9 lie about 2.4e-7 apart, so the 5 ns vanish and the expected value is
    // exactly 1900000000.0.
    EXPECT_EQ(cache_.obtener_archivo(hondo.string())->mtime, 1900000000.0 + 5e-9);

    // A real change goes up as an update of the same remote file.
    dir_.escribir("arbol/a/b/c/hondo.txt", "hondo y cambiado");
    correr();
    EXPECT_EQ(subidas(), 1u);
    EXPECT_EQ(arbol_remoto()["a/b/c/hondo.txt"]["md5Checksum"], md5_local(hondo));
}

TEST_F(MotorGoogleEmulador, EspejoYDuplicados) {
    dir_.escribir("arbol/sub/uno.txt", "1");
    ASSERT_EQ(correr().completado, std::vector<bool>{true});
    auto remoto = arbol_remoto();
    auto id_sub = remoto["sub"]["id"].get<std::string>();
    auto id_destino = remoto["sub"]["parents"][0].get<std::string>();
    // One item shares name and parent with the uploaded uno.txt; the other two have no local
    // counterpart, one inside "sub" and one directly in the destination.
    emulador_.sembrar_google(Json::array({
        {{"name", "uno.txt"}, {"padre", id_sub}, {"tamano", 3}},
        {{"name", "huerfano.txt"}, {"padre", id_sub}, {"tamano", 2}},
        {{"name", "en_raiz.txt"}, {"padre", id_destino}, {"tamano", 2}},
    }));

    correr(/*espejo=*/false);
    remoto = arbol_remoto();
    EXPECT_TRUE(remoto.count("sub/huerfano.txt")) << "outside mirror mode nothing is trashed";
    std::size_t copias = 0;
    const auto todos = emulador_.archivos_google();
    // Counted from the raw list because arbol_remoto would merge two files with the same path.
    for (const auto& a : todos["archivos"]) {
        copias += a["name"] == "uno.txt" && !a.value("trashed", false);
    }
    EXPECT_EQ(copias, 1u) << "a duplicate is removed in every mode";

    correr(/*espejo=*/true);
    remoto = arbol_remoto();
    EXPECT_FALSE(remoto.count("sub/huerfano.txt"));
    EXPECT_FALSE(remoto.count("en_raiz.txt")) << "the destination folder itself is below root";
    EXPECT_TRUE(remoto.count("sub/uno.txt"));
}

TEST_F(MotorGoogleEmulador, DetenerEnPlenaTransferencia) {
    for (int i = 0; i < 12; ++i) {
        dir_.escribir("arbol/f" + std::to_string(i) + ".txt", std::string(100, 'a' + i));
    }
    // Keeps uploads in flight long enough for the stop to arrive while tasks still wait; at full
    // speed twelve tiny files could all finish first.
    emulador_.agregar_retraso("/upload/", 700);
    auto s = correr(false, 2, [](WorkerThread& w) {
        // The isRunning check ends the loop if the worker finishes or fails before it has
        // processed anything.
        while (w.archivos_procesados() < 1 && w.isRunning()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        w.detener_sincronizacion();
    });
    ASSERT_EQ(s.completado, std::vector<bool>{true}) << "a stopped run still ends well";
    ASSERT_EQ(s.notificaciones.size(), 1u);
    // The total covers all twelve tasks, including those the stop kept from uploading.
    EXPECT_EQ(s.notificaciones[0].first, "Sincronización finalizada: 12 elementos procesados.");
    EXPECT_LT(subidas(), 12u) << "tasks that had not started send no request";
}
