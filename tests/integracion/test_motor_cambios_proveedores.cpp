// Runs that read the change feed of Dropbox (a recursive list_folder cursor) or OneDrive (the
// drive's delta) instead of listing every folder, against the cloud emulator: they must decide
// exactly what a run that lists everything decides.
#include "core/motor/worker_thread.h"
#include "services/oauth/tokens_oauth.h"
#include "services/proveedores/dropbox/proveedor_dropbox.h"
#include "services/proveedores/gestor_proveedores.h"
#include "services/proveedores/onedrive/peticiones_onedrive.h"
#include "services/proveedores/onedrive/proveedor_onedrive.h"
#include "services/proveedores/onedrive/sesion_onedrive.h"
#include "utils/almacenamiento_protegido.h"
#include "utils/reloj.h"

#include "fixtures/directorio_temporal.h"
#include "fixtures/ejecucion_motor.h"
#include "fixtures/emulador.h"
#include "fixtures/mundo_feed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>

using namespace tarvelin;
using namespace tarvelin::prueba;
using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

// Runs the same two scenarios for each provider, whose id is the test parameter. The fixture
// points the provider's URLs at the emulator, stores tokens the emulator issued and registers the
// provider; correr then builds a new engine per run over that registry and the world's own cache,
// which carries a world's state from run to run. One test keeps a world that reads the feed beside
// one that lists everything, makes the same remote change in both and compares the outcome. The
// other makes the emulator forget its changes and expects one full listing, then the feed again.
class MotorCambiosProveedores : public ::testing::TestWithParam<std::string> {
protected:
    // The URLs are redirected in the initializer list because the provider is only built in the
    // body and must find them in place.
    MotorCambiosProveedores()
        : local_("LOCALAPPDATA", (dir_ / "local").string()),
          clave_("TARVELIN_ARCHIVO_CLAVE", (dir_ / "clave" / "sello.key").string()),
          api_(ProveedorDropbox::VARIABLE_URL_API, emulador_.url_base() + "/2"),
          contenido_(ProveedorDropbox::VARIABLE_URL_CONTENT, emulador_.url_base() + "/2"),
          oauth_(ProveedorDropbox::VARIABLE_URL_OAUTH, emulador_.url_base() + "/oauth2"),
          graph_(onedrive::VARIABLE_URL_GRAPH, emulador_.url_base() + "/v1.0"),
          login_(onedrive::VARIABLE_URL_MS_LOGIN, emulador_.url_base()) {
        const fs::path ruta = dir_ / "datos" / (id() + "_token.json");
        fs::create_directories(ruta.parent_path());
        if (es_dropbox()) {
            const auto t = emulador_.tokens_dropbox();
            // The expiry lies an hour ahead, so the program takes the stored access token as valid
            // and no run has to begin with a renewal.
            EXPECT_TRUE(guardar_archivo_protegido(
                ruta,
                oauth::escribir_tokens({t.acceso, t.renovacion, segundos_desde_epoch() + 3600})));
            AjustesDropbox a;
            a.app_key = EmuladorNube::kAppDropbox;
            // A retry follows at once, since this wait returns without sleeping.
            a.reintentos.esperar = [](std::chrono::milliseconds) {};
            proveedor_ = std::make_shared<ProveedorDropbox>(ruta, a);
        } else {
            const auto t = emulador_.tokens_graph();
            EXPECT_TRUE(guardar_archivo_protegido(
                ruta,
                oauth::escribir_tokens({t.acceso, t.renovacion, segundos_desde_epoch() + 3600})));
            auto o = std::make_shared<ProveedorOneDrive>(
                ruta, onedrive::ClienteMs{EmuladorNube::kClienteMs, EmuladorNube::kSecretoMs});
            o->establecer_politica_reintentos({5, true, [](std::chrono::milliseconds) {}, {}, {}});
            proveedor_ = o;
        }
        registro_.instalar_proveedor(id(), proveedor_);
    }

    static std::string id() { return GetParam(); }
    static bool es_dropbox() { return id() == ID_DROPBOX; }

    using Mundo = MundoFeed;

    // `cada` sets how often a run must list everything: with 1 every run does, with 10 the few
    // runs of a test after the first can use the feed. The destination has no id, only a name and
    // the parent "root", so each run looks it up at the top level, which costs one listing.
    Mundo crear_mundo(const std::string& nombre, int cada) {
        Mundo m = crear_mundo_feed(dir_, nombre, cada);
        m.carpeta.nombre_drive = "D_" + nombre;
        m.carpeta.id_drive = "";
        m.carpeta.id_padre_drive = "root";
        m.carpeta.ruta_drive_visual = "[Arbol]";
        m.carpeta.proveedor = id();
        return m;
    }

    // The engine is new each time and works in mirror mode, so a remote item with no local
    // counterpart is deleted and a missing one is uploaded again.
    EjecucionFeed correr(Mundo& m) {
        WorkerThread w({m.carpeta}, "", /*espejo=*/true, 3, std::nullopt, m.cache.get(), nullptr, 0,
                       &registro_);
        return ejecutar_mundo(w, m);
    }

    // Remote path below the world's folder -> the provider's id of the item.
    std::map<std::string, std::string> arbol(const Mundo& m) const {
        std::map<std::string, std::string> r;
        const std::string base = "/D_" + m.nombre;
        if (es_dropbox()) {
            const Json estado = emulador_.elementos_dropbox();
            for (const auto& e : estado["elementos"]) {
                const std::string ruta = e["path_display"];
                // The slash after the base keeps "/D_feed1" from matching a longer name such as
                // "/D_feed10", and leaves the destination folder itself out.
                // "/D_feed1/sub/dos.txt" gets the key "/sub/dos.txt".
                if (ruta.rfind(base + "/", 0) == 0) {
                    // For Dropbox the lower-case path serves as the id that eliminar_elemento
                    // takes.
                    r[ruta.substr(base.size())] = e["path_lower"];
                }
            }
        } else {
            const Json estado = emulador_.elementos_graph();
            for (const auto& e : estado["elementos"]) {
                const std::string ruta = e["ruta"];
                if (ruta.rfind(base + "/", 0) == 0) {
                    r[ruta.substr(base.size())] = e["id"];
                }
            }
        }
        return r;
    }

    // Reduces a run to what it decided: the file entries plus the folder creations. Other messages
    // are left out, and sorting takes the order of the work out of the comparison.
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

    // The folder map as remote paths.
    std::map<std::string, std::string> carpetas(const Mundo& m) const {
        // Ids differ between two worlds, so they are turned back into paths before the maps are
        // compared. An id that arbol doesn't list reads "(destino)", as the destination's own
        // does; a folder the cache has no id for gets no entry.
        std::map<std::string, std::string> ruta_de_id;
        for (const auto& [ruta, id_item] : arbol(m)) {
            ruta_de_id[id_item] = ruta;
        }
        std::map<std::string, std::string> r;
        for (const char* sub : {"", "/sub", "/sub/hondo", "/otra"}) {
            if (auto id_carpeta = m.cache->obtener_id_carpeta(m.carpeta.ruta_local + sub)) {
                r[sub] = ruta_de_id.count(*id_carpeta) ? ruta_de_id[*id_carpeta] : "(destino)";
            }
        }
        return r;
    }

    // The emulator makes the missing parent folders of a seeded path, so one call can add a folder
    // together with its file.
    void sembrar(const std::string& ruta) {
        if (es_dropbox()) {
            emulador_.sembrar_dropbox(Json::array({{{"ruta", ruta}}}));
        } else {
            emulador_.sembrar_graph(Json::array({{{"ruta", ruta}}}));
        }
    }

    // A change made behind the program's back.
    void cambiar(const Mundo& m, const std::string& caso) {
        const std::string base = "/D_" + m.nombre;
        // Taken before the change, while the items still exist. A path the earlier runs failed to
        // upload makes at() throw, which fails the test.
        auto item = arbol(m);
        if (caso == "archivo borrado") {
            ASSERT_TRUE(proveedor_->eliminar_elemento(item.at("/sub/dos.txt")));
        } else if (caso == "carpeta borrada") {
            ASSERT_TRUE(proveedor_->eliminar_elemento(item.at("/sub/hondo")));
        } else if (caso == "archivo agregado") {
            sembrar(base + "/sub/ajeno.txt");
        } else if (caso == "archivo renombrado") {
            // The rename is played as a deletion plus a new file under the other name, so the run
            // meets a missing "tres.txt" and an unknown "tres.bak".
            ASSERT_TRUE(proveedor_->eliminar_elemento(item.at("/sub/tres.txt")));
            sembrar(base + "/sub/tres.bak");
        } else if (caso == "carpeta agregada") {
            // Covers a new folder inside a known one, and a new file directly in the destination.
            sembrar(base + "/otra/nueva/x.txt");
            sembrar(base + "/z.txt");
        } else {
            FAIL() << caso;
        }
    }

    // Counts folder listings only. The Dropbox path must match exactly, so continuing a cursor
    // under "/2/files/list_folder/continue" doesn't count; for OneDrive a listing is a request for
    // "/children", which a delta request is not.
    std::size_t listados() const {
        std::size_t n = 0;
        for (const auto& p : emulador_.peticiones()) {
            const std::string ruta = p["ruta"];
            n += ruta == "/2/files/list_folder" || ruta.find("/children") != std::string::npos;
        }
        return n;
    }

    // Order matters: the variables' initializers use emulador_ and dir_, so those two are declared
    // first. Destruction goes the other way, so the provider goes before the variables and the
    // emulator last.
    EmuladorNube emulador_;
    DirectorioTemporal dir_;
    VariableEntorno local_, clave_, api_, contenido_, oauth_, graph_, login_;
    GestorProveedores registro_;
    std::shared_ptr<ProveedorNube> proveedor_;
};

} // namespace

TEST_P(MotorCambiosProveedores, ElFeedDecideLoMismoQueElListadoCompleto) {
    int n = 0;
    for (const std::string caso : {"archivo borrado", "carpeta borrada", "archivo agregado",
                                   "archivo renombrado", "carpeta agregada"}) {
        SCOPED_TRACE(caso);
        // All cases share one emulator account, so each gets its own pair of remote folders.
        ++n;
        Mundo feed = crear_mundo("feed" + std::to_string(n), 10);
        Mundo completo = crear_mundo("completo" + std::to_string(n), 1);
        // The first run uploads the tree and the second starts from a stored position, so both
        // worlds are settled before anything is measured.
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
        EXPECT_EQ(e_feed.por_cambios, 1);
        EXPECT_EQ(e_completo.por_cambios, 0);
        EXPECT_EQ(lineas(e_feed.senales), lineas(e_completo.senales));
        std::vector<std::string> rutas_feed, rutas_completo;
        // Only the paths are compared, as the ids belong to each world.
        for (const auto& [ruta, _] : arbol(feed)) {
            rutas_feed.push_back(ruta);
        }
        for (const auto& [ruta, _] : arbol(completo)) {
            rutas_completo.push_back(ruta);
        }
        EXPECT_EQ(rutas_feed, rutas_completo);
        EXPECT_EQ(carpetas(feed), carpetas(completo));
    }
}

TEST_P(MotorCambiosProveedores, UnFeedReiniciadoVuelveAlListadoCompleto) {
    Mundo m = crear_mundo("reinicio", 10);
    // The first run has no position to read from and lists everything; the second already uses the
    // feed.
    EXPECT_EQ(correr(m).por_cambios, 0);
    EXPECT_EQ(correr(m).por_cambios, 1);
    emulador_.control("POST", es_dropbox() ? "/_control/dropbox/olvidar_cambios"
                                           : "/_control/graph/olvidar_cambios");
    // Added after the emulator forgot its changes, so the stored position can't lead to this file.
    sembrar("/D_reinicio/sub/ajeno.txt");
    emulador_.borrar_peticiones();
    auto e = correr(m);
    EXPECT_EQ(e.por_cambios, 0) << "a refused position means a full listing";
    // A feed run makes one listing; reading the destination and its sub-folders one by one takes
    // more than three.
    EXPECT_GT(listados(), 3u);
    EXPECT_FALSE(arbol(m).count("/sub/ajeno.txt"))
        << "mirror mode saw the new remote file through the full listing";
    // The full listing left a new position behind, so the fallback lasts a single run.
    EXPECT_EQ(correr(m).por_cambios, 1);
}

// The id becomes the test's name suffix, which GoogleTest requires to be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Nubes, MotorCambiosProveedores,
                         ::testing::Values(std::string(ID_DROPBOX), std::string(ID_ONEDRIVE)),
                         [](const auto& info) { return info.param; });
