// Runs that read Dropbox's recursive list_folder cursor instead of listing every folder, against
// the cloud emulator: they must decide exactly what a run that lists everything decides.
#include "core/motor/worker_thread.h"
#include "services/proveedores/dropbox/proveedor_dropbox.h"
#include "services/proveedores/dropbox/tokens_dropbox.h"
#include "services/proveedores/gestor_proveedores.h"
#include "utils/almacenamiento_protegido.h"

#include "fixtures/directorio_temporal.h"
#include "fixtures/ejecucion_motor.h"
#include "fixtures/emulador.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

using namespace tarvelin;
using namespace tarvelin::prueba;
using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

// Each test gets a fresh emulator, temporary directory and provider registry. A test builds worlds
// with crear_mundo, runs them with correr, alters the remote side with cambiar and then compares
// what lineas, arbol and the cache report.
class MotorCambiosDropbox : public ::testing::Test {
protected:
    // The environment variables are set in the initializer list, so they already point at the
    // emulator and the temporary directory when the body writes the token file and creates the
    // provider.
    MotorCambiosDropbox()
        : local_("LOCALAPPDATA", (dir_ / "local").string()),
          clave_("TARVELIN_ARCHIVO_CLAVE", (dir_ / "clave" / "sello.key").string()),
          api_(ProveedorDropbox::VARIABLE_URL_API, emulador_.url_base() + "/2"),
          contenido_(ProveedorDropbox::VARIABLE_URL_CONTENT, emulador_.url_base() + "/2"),
          oauth_(ProveedorDropbox::VARIABLE_URL_OAUTH, emulador_.url_base() + "/oauth2") {
        const fs::path ruta = dir_ / "datos" / "dropbox_token.json";
        fs::create_directories(ruta.parent_path());
        const auto t = emulador_.tokens_dropbox();
        // The token's expiry is given in seconds since the epoch, one hour ahead of now, so it
        // does not run out during a test.
        const double ahora =
            std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        EXPECT_TRUE(guardar_archivo_protegido(
            ruta, dropbox::escribir_tokens({t.acceso, t.renovacion, ahora + 3600})));
        AjustesDropbox a;
        a.app_key = EmuladorNube::kAppDropbox;
        // Retries go through this callback to wait; an empty one keeps a retried request from
        // slowing the test.
        a.reintentos.esperar = [](std::chrono::milliseconds) {};
        proveedor_ = std::make_shared<ProveedorDropbox>(ruta, a);
        registro_.instalar_proveedor(std::string(ID_DROPBOX), proveedor_);
    }

    // One sync pair with its own local tree, cache and remote folder. The cache lives here and not
    // in correr because a later run must find what an earlier one stored.
    struct Mundo {
        std::string nombre;
        // Passed to the worker as the interval between full listings: with 1 every run lists in
        // full, with 10 the short sequences in these tests can stay on the cursor.
        int cada = 10;
        std::unique_ptr<GestorCache> cache;
        CarpetaSincronizada carpeta;
    };

    Mundo crear_mundo(const std::string& nombre, int cada) {
        Mundo m;
        m.nombre = nombre;
        m.cada = cada;
        // The text of each file depends only on its relative path, so two worlds start with
        // identical contents and can be compared.
        for (const char* ruta : {"uno.txt", "sub/dos.txt", "sub/tres.txt", "sub/hondo/cuatro.txt",
                                 "otra/cinco.txt"}) {
            dir_.escribir(fs::path(nombre) / "arbol" / ruta, std::string("contenido ") + ruta);
        }
        // The cache files sit beside the arbol directory, not inside it, so they are not part of
        // the tree being synchronized.
        m.cache = std::make_unique<GestorCache>(dir_ / nombre / "sync_cache.json",
                                                dir_ / nombre / "sync_folders.json");
        m.carpeta = CarpetaSincronizada{(dir_ / nombre / "arbol").string(), "D_" + nombre, "",
                                        "root",         std::nullopt,        std::string(ID_DROPBOX)};
        m.carpeta.ruta_drive_visual = "[Arbol]";
        return m;
    }

    struct Ejecucion {
        SenalesMotor senales;
        int por_cambios = 0;
    };

    // Builds a new worker for each run, so what one run learns reaches the next through the
    // world's cache. The count of folders handled by changes is read after the run has ended, and
    // a run that does not complete exactly once with success fails the test here.
    Ejecucion correr(Mundo& m) {
        WorkerThread w({m.carpeta}, "", /*espejo=*/true, 3, std::nullopt, m.cache.get(), nullptr,
                       0, &registro_);
        w.establecer_listado_completo_cada(m.cada);
        Ejecucion e;
        ejecutar(w, e.senales);
        EXPECT_EQ(e.senales.completado, std::vector<bool>{true}) << m.nombre;
        e.por_cambios = w.carpetas_por_cambios();
        return e;
    }

    // Remote paths below the world's folder, without the folder's own name.
    std::vector<std::string> arbol(const Mundo& m) const {
        std::vector<std::string> r;
        const std::string base = "/D_" + m.nombre;
        const Json estado = emulador_.elementos_dropbox();
        for (const auto& e : estado["elementos"]) {
            const std::string ruta = e["path_display"];
            // The added slash leaves out the world's folder itself and any folder whose name
            // merely begins the same way. With base /D_feed1, the path /D_feed1/sub/dos.txt is
            // kept as /sub/dos.txt.
            if (ruta.rfind(base + "/", 0) == 0) {
                r.push_back(ruta.substr(base.size()));
            }
        }
        std::sort(r.begin(), r.end());
        return r;
    }

    // Keeps the file lines and the folder creation lines, and drops the other messages. Sorting is
    // needed because three threads may finish items in a different order in each run.
    static std::vector<std::string> lineas(SenalesMotor& s) {
        std::vector<std::string> r = s.archivos;
        for (const auto& l : s.mensajes) {
            if (l.find("Creando subcarpeta") != std::string::npos) {
                r.push_back(l);
            }
        }
        std::sort(r.begin(), r.end());
        return r;
    }

    // Alters the remote side without going through a run, so the world's cache is not updated and
    // the next run has to discover the change. An unknown case name fails the test instead of
    // silently changing nothing.
    void cambiar(const Mundo& m, const std::string& caso) {
        const std::string base = "/D_" + m.nombre;
        if (caso == "archivo borrado") {
            ASSERT_TRUE(proveedor_->eliminar_elemento(base + "/sub/dos.txt"));
        } else if (caso == "carpeta borrada") {
            ASSERT_TRUE(proveedor_->eliminar_elemento(base + "/sub/hondo"));
        } else if (caso == "archivo agregado") {
            emulador_.sembrar_dropbox(Json::array({{{"ruta", base + "/sub/ajeno.txt"}}}));
        } else if (caso == "archivo renombrado") {
            // The rename is made of a deletion and a new file, so the next run meets a missing
            // tres.txt and an unknown tres.bak.
            ASSERT_TRUE(proveedor_->eliminar_elemento(base + "/sub/tres.txt"));
            emulador_.sembrar_dropbox(Json::array({{{"ruta", base + "/sub/tres.bak"}}}));
        } else if (caso == "carpeta agregada") {
            // The new folder is named only through the path of the file in it; z.txt adds a file
            // directly under the destination.
            emulador_.sembrar_dropbox(
                Json::array({{{"ruta", base + "/otra/nueva/x.txt"}}, {{"ruta", base + "/z.txt"}}}));
        } else {
            FAIL() << caso;
        }
    }

    // Counts requests since the last borrar_peticiones. The exact comparison leaves out
    // list_folder/continue, so reading on from a cursor is not counted as a listing.
    std::size_t listados() const {
        std::size_t n = 0;
        for (const auto& p : emulador_.peticiones()) {
            n += p["ruta"] == "/2/files/list_folder" ? 1 : 0;
        }
        return n;
    }

    // The order of these members matters: the variables are initialized from emulador_ and dir_,
    // which must therefore be declared, and so constructed, before them.
    EmuladorNube emulador_;
    DirectorioTemporal dir_;
    VariableEntorno local_, clave_, api_, contenido_, oauth_;
    GestorProveedores registro_;
    std::shared_ptr<ProveedorDropbox> proveedor_;
};

} // namespace

TEST_F(MotorCambiosDropbox, ElCursorDecideLoMismoQueElListadoCompleto) {
    // Numbers the worlds, so each case works on folders that no earlier case has touched.
    int n = 0;
    for (const std::string caso : {"archivo borrado", "carpeta borrada", "archivo agregado",
                                   "archivo renombrado", "carpeta agregada"}) {
        SCOPED_TRACE(caso);
        ++n;
        Mundo feed = crear_mundo("feed" + std::to_string(n), 10);
        Mundo completo = crear_mundo("completo" + std::to_string(n), 1);
        // The first run uploads the tree and the second absorbs the changes that upload caused,
        // which leaves the third with nothing to do.
        for (Mundo* m : {&feed, &completo}) {
            correr(*m);
            correr(*m);
        }
        emulador_.borrar_peticiones();
        auto sin_cambios = correr(feed);
        EXPECT_EQ(sin_cambios.por_cambios, 1);
        EXPECT_TRUE(sin_cambios.senales.archivos.empty());
        EXPECT_EQ(listados(), 1u) << "only the top level, to find the destination folder";

        cambiar(feed, caso);
        cambiar(completo, caso);
        auto e_feed = correr(feed);
        auto e_completo = correr(completo);
        // Without this check a fallback to full listing would go unnoticed, and the comparisons
        // below would set two full listings against each other.
        EXPECT_EQ(e_feed.por_cambios, 1);
        EXPECT_EQ(lineas(e_feed.senales), lineas(e_completo.senales));
        EXPECT_EQ(arbol(feed), arbol(completo));
        for (const char* sub : {"", "/sub", "/sub/hondo", "/otra"}) {
            auto a = feed.cache->obtener_id_carpeta(feed.carpeta.ruta_local + sub);
            auto b = completo.cache->obtener_id_carpeta(completo.carpeta.ruta_local + sub);
            // Fatal on a mismatch, because the comparison below dereferences b after testing only
            // a.
            ASSERT_EQ(a.has_value(), b.has_value()) << sub;
            // Dropbox ids are paths: compared below each world's own folder.
            auto bajo = [](const std::string& id) {
                // The search starts at 1 to skip the leading slash: /D_feed1/sub gives /sub, while
                // the destination /D_feed1 has no second slash and gives an empty string.
                const auto barra = id.find('/', 1);
                return barra == std::string::npos ? std::string{} : id.substr(barra);
            };
            if (a) {
                EXPECT_EQ(bajo(*a), bajo(*b)) << sub;
            }
        }
    }
}

TEST_F(MotorCambiosDropbox, UnCursorReiniciadoVuelveAlListadoCompleto) {
    Mundo m = crear_mundo("reinicio", 10);
    EXPECT_EQ(correr(m).por_cambios, 0);
    EXPECT_EQ(correr(m).por_cambios, 1);
    emulador_.control("POST", "/_control/dropbox/olvidar_cambios");
    // A remote file with no local counterpart makes the full listing visible in the result, since
    // mirror mode removes it.
    emulador_.sembrar_dropbox(Json::array({{{"ruta", "/D_reinicio/sub/ajeno.txt"}}}));
    emulador_.borrar_peticiones();
    auto e = correr(m);
    EXPECT_EQ(e.por_cambios, 0) << "a reset cursor means a full listing";
    // The tree has four folders counting its root, so listing them one by one takes more than
    // three requests, against the single one of a run that reads the cursor.
    EXPECT_GT(listados(), 3u);
    const auto tras = arbol(m);
    EXPECT_EQ(std::count(tras.begin(), tras.end(), "/sub/ajeno.txt"), 0)
        << "mirror mode saw the new remote file through the full listing";
    // The full listing leaves a usable cursor behind, so the next run goes back to reading
    // changes.
    EXPECT_EQ(correr(m).por_cambios, 1);
}
