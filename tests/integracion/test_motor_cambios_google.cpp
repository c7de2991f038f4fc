// Runs that read Google Drive's change feed instead of listing every folder, against the cloud
// emulator: they must decide exactly what a run that lists everything decides.
#include "core/motor/drive_motor_google.h"
#include "core/motor/worker_thread.h"
#include "services/proveedores/google/cliente_drive.h"

#include "fixtures/ejecucion_motor.h"
#include "fixtures/mundo_feed.h"
#include "integracion/entorno_google.h"

#include <algorithm>
#include <functional>
#include <map>

using namespace tarvelin;
using namespace tarvelin::prueba;
using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

using Mundo = MundoFeed;

// What a run decided: the console lines of each item and of each folder it created (sorted:
// the pool finishes items in any order), and the folder map as remote paths.
struct Decisiones {
    std::vector<std::string> lineas;
    // Local subfolder to the remote path of the id cached for it; ids differ between worlds, paths
    // do not.
    std::map<std::string, std::string> carpetas;
    std::map<std::string, std::string> arbol; // remote path -> md5 ("" for folders)
    bool operator==(const Decisiones&) const = default;
};

// The runs of a test share one Drive service, while correr gives each its own worker and engine.
// State from earlier runs comes back through the world's cache and the emulated account, and
// decisiones turns the outcome into values that can be compared between worlds.
class MotorCambiosGoogle : public EntornoGoogle {
protected:
    // The token is saved first, so it is already in place when the service is created.
    MotorCambiosGoogle() {
        guardar_token(credenciales());
        servicio_ = crear_servicio();
    }

    // Each world needs its own destination name, because arbol_remoto recognizes the destination
    // by name and would otherwise mix the trees of two worlds.
    Mundo crear_mundo(const std::string& nombre, int cada) {
        Mundo m = crear_mundo_feed(dir_, nombre, cada);
        m.carpeta.nombre_drive = "Destino_" + nombre;
        m.carpeta.id_padre_drive = "root";
        m.carpeta.ruta_drive_visual = "[Arbol]";
        return m;
    }

    // Mirror mode and the number of threads can be set for each run; the parallel listing test
    // compares one thread with five.
    EjecucionFeed correr(Mundo& m, bool espejo = true, int hilos = 3) {
        WorkerThread w({m.carpeta}, "", espejo, hilos, std::nullopt, m.cache.get(),
                       std::make_shared<DriveMotorGoogle>(servicio_));
        return ejecutar_mundo(w, m);
    }

    // Drive items carry parent ids and no path, so each path is rebuilt by climbing from the item
    // to the destination folder. The keys are relative to the destination and have no leading
    // slash, as in sub/dos.txt.
    std::map<std::string, Json> arbol_remoto(const Mundo& m) const {
        const auto todos = emulador_.archivos_google();
        // All items are indexed before any path is built, since a child may be listed ahead of its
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
            // The climb starts at the parent, so the destination folder is not part of its own
            // tree. An item whose chain ends at an empty or unknown parent before reaching the
            // destination is dropped.
            while (!padre.empty() && por_id.count(padre)) {
                const auto& p = por_id[padre];
                if (p["name"] == m.carpeta.nombre_drive) {
                    bajo_destino = true;
                    break;
                }
                // An item under a trashed folder need not be marked itself, so the ancestors are
                // checked too and the whole branch is left out.
                if (p.value("trashed", false)) {
                    break;
                }
                // Names are put in front while climbing: cuatro.txt becomes hondo/cuatro.txt and
                // then sub/hondo/cuatro.txt.
                ruta = p["name"].get<std::string>() + "/" + ruta;
                padre = p["parents"].empty() ? "" : p["parents"][0].get<std::string>();
            }
            if (bajo_destino) {
                // Drive allows several files of the same name in one folder. They share a key
                // here, and since items are visited in order of id, the one with the greatest id
                // stays.
                resultado[ruta] = a;
            }
        }
        return resultado;
    }

    // A path that is not there records a failure and gives an empty string. The second count check
    // avoids reading an id from the null entry that arbol[ruta] would insert.
    std::string id_remoto(const Mundo& m, const std::string& ruta) const {
        auto arbol = arbol_remoto(m);
        EXPECT_TRUE(arbol.count(ruta)) << ruta;
        return arbol.count(ruta) ? arbol[ruta]["id"].get<std::string>() : std::string{};
    }

    // Reads the remote tree as it stands at the time of the call, so it must be called after the
    // run and before anything else changes the world.
    Decisiones decisiones(const Mundo& m, SenalesMotor& s) const {
        Decisiones d;
        for (const auto& linea : s.archivos) {
            d.lineas.push_back(linea);
        }
        for (const auto& linea : s.mensajes) {
            if (linea.find("Creando subcarpeta") != std::string::npos) {
                d.lineas.push_back(linea);
            }
        }
        std::sort(d.lineas.begin(), d.lineas.end());
        // Inverts the remote tree, so that the ids held in the cache can be shown as paths.
        std::map<std::string, std::string> ruta_de_id;
        for (const auto& [ruta, item] : arbol_remoto(m)) {
            ruta_de_id[item["id"].get<std::string>()] = ruta;
            d.arbol[ruta] = item.value("md5Checksum", "");
        }
        const std::string base = m.carpeta.ruta_local;
        // A subfolder with no cached id gets no entry, so an id kept in one world and forgotten in
        // the other shows up as a difference.
        for (const char* sub : {"", "/sub", "/sub/hondo", "/otra", "/nueva"}) {
            if (auto id = m.cache->obtener_id_carpeta(base + sub)) {
                // The destination folder has no path in arbol_remoto, so its id falls back to the
                // fixed mark, as does any id that is no longer in the tree.
                d.carpetas[sub] = ruta_de_id.count(*id) ? ruta_de_id[*id] : "(raíz)";
            }
        }
        return d;
    }

    // A void function of its own, because ASSERT_TRUE can only be used where nothing is returned.
    // The error is read only when the call has failed.
    static void hecho(const google::ResultadoDrive<Json>& r) {
        ASSERT_TRUE(r.ok()) << r.fallo().mensaje;
    }

    // A change made behind the program's back, through the Drive API itself.
    void cambiar(const Mundo& m, const std::string& caso) {
        google::ClienteDrive cliente(credenciales(), emulador_.url_base());
        if (caso == "archivo borrado") {
            hecho(cliente.eliminar_archivo(id_remoto(m, "sub/dos.txt")));
        } else if (caso == "carpeta borrada") {
            hecho(cliente.eliminar_archivo(id_remoto(m, "sub/hondo")));
        } else if (caso == "carpeta en la papelera") {
            // Trashing sets a flag and keeps the folder in Drive, unlike the deletions above, so
            // the run has to recognize a folder that still exists as gone.
            hecho(cliente.actualizar_archivo(id_remoto(m, "otra"), Json{{"trashed", true}}, "id"));
        } else if (caso == "archivo renombrado") {
            // The file keeps its id under the new name, so this is a change to a known item and
            // not a deletion plus a new file.
            hecho(cliente.actualizar_archivo(id_remoto(m, "sub/tres.txt"),
                                             Json{{"name", "tres.bak"}}, "id"));
        } else if (caso == "archivo agregado") {
            emulador_.sembrar_google(Json::array(
                {{{"name", "ajeno.txt"}, {"padre", id_remoto(m, "sub")}, {"tamano", 4}}}));
        } else if (caso == "copia del mismo nombre") {
            // Adds a second cuatro.txt beside the uploaded one; Drive tells them apart by id, so
            // one name then stands for two files.
            emulador_.sembrar_google(Json::array(
                {{{"name", "cuatro.txt"}, {"padre", id_remoto(m, "sub/hondo")}, {"tamano", 4}}}));
        } else {
            FAIL() << caso;
        }
    }

    // The question mark limits the count to listing requests; a request for a single file
    // continues the path with its id instead.
    std::size_t listados() const { return peticiones("GET", "/drive/v3/files?").size(); }

    std::shared_ptr<google::ServicioGoogleDrive> servicio_;
};

} // namespace

TEST_F(MotorCambiosGoogle, ElFeedDecideLoMismoQueElListadoCompleto) {
    int n = 0;
    for (const std::string caso :
         {"archivo borrado", "carpeta borrada", "carpeta en la papelera", "archivo renombrado",
          "archivo agregado", "copia del mismo nombre"}) {
        SCOPED_TRACE(caso);
        ++n;
        Mundo feed = crear_mundo("feed" + std::to_string(n), 10);
        Mundo completo = crear_mundo("completo" + std::to_string(n), 1);
        for (Mundo* m : {&feed, &completo}) {
            correr(*m); // first upload
            correr(*m); // reads the changes of the first run
        }
        // Clears the requests of the two preparatory runs, so the counts below belong to the next
        // run alone.
        emulador_.borrar_peticiones();
        auto sin_cambios = correr(feed);
        EXPECT_EQ(sin_cambios.por_cambios, 1);
        EXPECT_TRUE(sin_cambios.senales.archivos.empty());
        EXPECT_LE(listados(), 1u) << "only the destination folder is looked up";
        EXPECT_EQ(peticiones("GET", "/drive/v3/changes?").size(), 1u);

        cambiar(feed, caso);
        cambiar(completo, caso);
        auto e_feed = correr(feed);
        auto e_completo = correr(completo);
        // These two checks prove that one world read the feed and the other listed in full,
        // without which the equal results below would say nothing.
        EXPECT_EQ(e_feed.por_cambios, 1);
        EXPECT_EQ(e_completo.por_cambios, 0);
        const Decisiones d_feed = decisiones(feed, e_feed.senales);
        const Decisiones d_completo = decisiones(completo, e_completo.senales);
        EXPECT_EQ(d_feed.lineas, d_completo.lineas);
        EXPECT_EQ(d_feed.carpetas, d_completo.carpetas);
        EXPECT_EQ(d_feed.arbol, d_completo.arbol);
        // Two empty lists would also compare equal, so the case must have produced lines.
        EXPECT_FALSE(d_feed.lineas.empty()) << "every case asks for some work";
    }
}

TEST_F(MotorCambiosGoogle, UnFeedReiniciadoVuelveAlListadoCompleto) {
    // With an interval of 3, a full listing is followed by two runs on the feed. The third run
    // below would therefore still use the feed if its position were not refused.
    Mundo m = crear_mundo("reinicio", 3);
    EXPECT_EQ(correr(m).por_cambios, 0);
    EXPECT_EQ(correr(m).por_cambios, 1);

    // The emulator forgets its change log: the stored position is refused.
    emulador_.control("POST", "/_control/google/olvidar_cambios");
    cambiar(m, "archivo borrado");
    auto e = correr(m);
    EXPECT_EQ(e.por_cambios, 0) << "a refused position means a full listing";
    EXPECT_TRUE(arbol_remoto(m).count("sub/dos.txt")) << "the deleted file went up again";

    // Every third run lists in full even when the feed works.
    EXPECT_EQ(correr(m).por_cambios, 1);
    // The count starts again at the full listing forced by the refusal: two runs on the feed, then
    // a full one, then the feed again.
    EXPECT_EQ(correr(m).por_cambios, 1);
    EXPECT_EQ(correr(m).por_cambios, 0);
    EXPECT_EQ(correr(m).por_cambios, 1);

    // A feed that fails outright (not a refusal) also means a full listing.
    emulador_.inyectar_fallo("GET", "/drive/v3/changes", 500, 20);
    // Only one feed run has followed the last full listing, so by the interval this one would read
    // the feed too; the zero comes from the injected error.
    EXPECT_EQ(correr(m).por_cambios, 0);
}

TEST_F(MotorCambiosGoogle, UnCambioDeDestinoDescartaElEstadoDelFeed) {
    Mundo m = crear_mundo("destino", 10);
    correr(m);
    EXPECT_EQ(correr(m).por_cambios, 1);
    const std::string raiz = m.carpeta.ruta_local;
    auto estado = m.cache->estado_cambios().obtener(raiz);
    ASSERT_TRUE(estado);
    EXPECT_EQ(estado->proveedor, "google_drive");
    EXPECT_FALSE(estado->listados.empty());

    // Another destination: the state taken for the old one is not used...
    m.carpeta.nombre_drive = "Otro_destino";
    EXPECT_EQ(correr(m).por_cambios, 0);
    EXPECT_TRUE(arbol_remoto(m).count("sub/hondo/cuatro.txt"));
    // The full listing stored a state for the new destination, which this run can already use.
    EXPECT_EQ(correr(m).por_cambios, 1);

    // ...and forgetting the folder, as a destination change does, drops it, also on disk.
    EXPECT_TRUE(m.cache->estado_cambios().obtener(raiz));
    m.cache->olvidar_carpeta(raiz);
    EXPECT_FALSE(m.cache->estado_cambios().obtener(raiz));
    ASSERT_TRUE(m.cache->guardar_todo());
    // A second object reads the file saved just before, so this checks what is on disk and not
    // what the cache holds in memory.
    EstadoCambios leido(dir_ / "destino" / "sync_changes.json");
    EXPECT_FALSE(leido.obtener(raiz));
}

// Folders are listed ahead on the pool's threads, but the scan still walks them in order: the
// console lines and the decisions are those of a scan that lists one folder at a time.
TEST_F(MotorCambiosGoogle, ListadoEnParaleloConservaElOrdenDeLasLineas) {
    // An interval of 1 makes both worlds list in full on every run, which leaves the number of
    // threads as the only intended difference.
    Mundo uno = crear_mundo("uno", 1);
    Mundo cinco = crear_mundo("cinco", 1);
    for (Mundo* m : {&uno, &cinco}) {
        // Adds c0 to c11, each with one subfolder chosen by i % 3: c3 and c9 get d0, c5 gets d2.
        // The deletions below rely on c3/d0 and c9 being there.
        for (int i = 0; i < 12; ++i) {
            dir_.escribir(fs::path(m->nombre) / "arbol" / ("c" + std::to_string(i)) /
                              ("d" + std::to_string(i % 3)) / "f.txt",
                          "x");
        }
    }
    for (Mundo* m : {&uno, &cinco}) {
        correr(*m, true, m == &uno ? 1 : 5);
    }
    // New local folders between existing ones, and remote folders gone: creation lines come
    // in the middle of the walk.
    for (Mundo* m : {&uno, &cinco}) {
        dir_.escribir(fs::path(m->nombre) / "arbol" / "c5" / "nueva" / "g.txt", "y");
        // By name c0b falls between c0 and c1, so its creation belongs inside the walk and not at
        // its end.
        dir_.escribir(fs::path(m->nombre) / "arbol" / "c0b" / "h.txt", "z");
        google::ClienteDrive cliente(credenciales(), emulador_.url_base());
        hecho(cliente.eliminar_archivo(id_remoto(*m, "c3/d0")));
        hecho(cliente.eliminar_archivo(id_remoto(*m, "c9")));
    }
    auto e_uno = correr(uno, true, 1);
    auto e_cinco = correr(cinco, true, 5);
    // Compared without sorting, because the order of the messages is what this test protects. The
    // file lines are compared through decisiones, which sorts them.
    EXPECT_EQ(e_uno.senales.mensajes, e_cinco.senales.mensajes);
    const Decisiones d_uno = decisiones(uno, e_uno.senales);
    const Decisiones d_cinco = decisiones(cinco, e_cinco.senales);
    EXPECT_EQ(d_uno.lineas, d_cinco.lineas);
    EXPECT_EQ(d_uno.arbol, d_cinco.arbol);
    // Five folders are missing remotely: c5/nueva, c0b, c3/d0, c9 and c9/d0. Asking for more than
    // three creation lines ensures that the order compared above included some.
    EXPECT_GT(std::count_if(e_cinco.senales.mensajes.begin(), e_cinco.senales.mensajes.end(),
                            [](const std::string& l) {
                                return l.find("Creando subcarpeta") != std::string::npos;
                            }),
              3);
}
