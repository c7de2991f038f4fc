// The engine's provider path against a real Apache WebDAV server.
#include "core/motor/worker_thread.h"
#include "services/http/cliente_http.h"
#include "services/proveedores/gestor_proveedores.h"
#include "services/proveedores/webdav/proveedor_webdav.h"
#include "services/proveedores/webdav/rutas_webdav.h"

#include "fixtures/directorio_temporal.h"
#include "fixtures/ejecucion_motor.h"
#include "fixtures/servidor_webdav.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

using namespace tarvelin;
using namespace tarvelin::prueba;
namespace fs = std::filesystem;

namespace {

class MotorWebDAV : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ServidorWebDAV::disponible()) {
            GTEST_SKIP() << "Apache httpd with mod_dav is not installed";
        }
        servidor_ = std::make_unique<ServidorWebDAV>();
        proveedor_ = std::make_shared<ProveedorWebDAV>(datos_ / "webdav_config.json");
        ASSERT_TRUE(proveedor_->configurar_servidor(servidor_->url(), servidor_->usuario(),
                                                    servidor_->contrasena()));
        registro_.instalar_proveedor("webdav", proveedor_);
        carpeta_ = {(local_ / "arbol").string(), "Copia", "", "root", std::nullopt, "webdav"};
    }

    SenalesMotor correr(std::optional<std::vector<std::string>> especificos = std::nullopt) {
        WorkerThread w({carpeta_}, ".git, *.tmp", false, 5, especificos, &cache_, nullptr, 0,
                       &registro_);
        SenalesMotor s;
        ejecutar(w, s);
        return s;
    }

    // Every file below the remote copy, relative path -> content.
    std::map<std::string, std::string> remoto() const {
        std::map<std::string, std::string> r;
        auto base = servidor_->raiz() / "Copia";
        if (!fs::exists(base)) {
            return r;
        }
        for (const auto& e : fs::recursive_directory_iterator(base)) {
            if (e.is_regular_file()) {
                r[fs::relative(e.path(), base).string()] = DirectorioTemporal::leer(e.path());
            }
        }
        return r;
    }

    std::map<std::string, std::string> local() const {
        std::map<std::string, std::string> r;
        for (const auto& e : fs::recursive_directory_iterator(local_ / "arbol")) {
            if (e.is_regular_file() && e.path().extension() != ".tmp") {
                r[fs::relative(e.path(), local_ / "arbol").string()] =
                    DirectorioTemporal::leer(e.path());
            }
        }
        return r;
    }

    DirectorioTemporal local_;
    DirectorioTemporal datos_;
    DirectorioTemporal claves_;
    VariableEntorno clave_{"TARVELIN_ARCHIVO_CLAVE", (claves_ / "k").string()};
    std::unique_ptr<ServidorWebDAV> servidor_;
    std::shared_ptr<ProveedorWebDAV> proveedor_;
    GestorProveedores registro_;
    GestorCache cache_{datos_ / "sync_cache.json", datos_ / "sync_folders.json"};
    CarpetaSincronizada carpeta_;
};

} // namespace

// Characters that end or cut a URL ("?" and "#") in folder and file names reach the server as
// names, at any depth. (The engine's first, unchanged, changed, mirror and targeted runs on
// every cloud are in test_conformidad_motor.cpp.)
TEST_F(MotorWebDAV, InterrogacionYAlmohadillaEnLaRuta) {
    local_.escribir("arbol/con espacio #1/ñandú ?.txt", "beta");
    local_.escribir("arbol/x/y/¿z?/vacío #.txt", "");

    auto s = correr();
    ASSERT_EQ(s.completado, std::vector<bool>{true});
    EXPECT_EQ(remoto(), local());

    // A targeted run for a file in a new nested folder of such names resolves the chain.
    auto nuevo = local_.escribir("arbol/nueva ?/sub #/d.txt", "delta");
    correr(std::vector<std::string>{nuevo.string()});
    EXPECT_EQ(remoto(), local());
}

TEST_F(MotorWebDAV, SubcarpetaQueElServidorRechazaSeOmite) {
    local_.escribir("arbol/libre/c.txt", "c");
    local_.escribir("arbol/bloqueada/b.txt", "b");
    // The server may write into "libre" but not create anything else in the copy's top folder.
    auto copia = servidor_->raiz() / "Copia";
    fs::create_directories(copia / "libre");
    servidor_->entregar_al_servidor(copia);
    servidor_->entregar_al_servidor(copia / "libre");
    fs::permissions(copia, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                               fs::perms::group_exec | fs::perms::others_read |
                               fs::perms::others_exec);

    auto s = correr();
    ASSERT_EQ(s.completado, std::vector<bool>{true});
    EXPECT_TRUE(s.hay_mensaje("[WebDAV / Nextcloud] No se pudo crear la subcarpeta, se omite: "
                              "[WebDAV / Nextcloud] / Copia / bloqueada"));
    EXPECT_EQ(DirectorioTemporal::leer(copia / "libre" / "c.txt"), "c");
    EXPECT_FALSE(fs::exists(servidor_->raiz() / "b.txt")) << "nothing lands at the top";
    EXPECT_FALSE(cache_.obtener_archivo((local_ / "arbol" / "bloqueada" / "b.txt").string()));
    fs::permissions(copia, fs::perms::owner_all, fs::perm_options::add);
}

// The password was changed on the server: the run ends early with one line naming the account
// and what to do, instead of calling each folder a folder problem, and the account then needs
// connecting again.
TEST_F(MotorWebDAV, ContrasenaCambiadaTerminaConLineaDeAutenticacion) {
    local_.escribir("arbol/a.txt", "alfa");
    local_.escribir("arbol/sub/b.txt", "beta");
    webdav::escribir_configuracion(datos_ / "webdav_config.json",
                                   {servidor_->url(), servidor_->usuario(), "otra-contraseña"});
    proveedor_->cargar_configuracion();

    auto s = correr();
    EXPECT_EQ(s.completado, std::vector<bool>{false});
    EXPECT_TRUE(s.hay_mensaje("[Error] WebDAV / Nextcloud: el servidor " +
                              webdav::anfitrion_de_url(servidor_->url()) +
                              " rechazó el usuario y la contraseña de " + servidor_->usuario() +
                              " (HTTP 401). Vuelve a conectar la cuenta (ventana de cuentas o "
                              "--connect webdav) y sincroniza de nuevo."));
    for (const auto& linea : s.mensajes) {
        EXPECT_EQ(linea.find("se omite"), std::string::npos) << linea;
    }
    EXPECT_FALSE(proveedor_->esta_autenticado());
    EXPECT_TRUE(fs::exists(datos_ / "webdav_config.json")) << "kept for the user to correct";
}

// A destination chosen inside a sub-folder is honoured: a new folder inside the chosen parent,
// or the chosen folder itself; the top of the server gets nothing. Straight into the top in
// mirror mode trashes nothing there: the top holds everything else the user keeps.
TEST_F(MotorWebDAV, DestinoDentroDeUnaSubcarpetaSeRespeta) {
    struct Caso {
        const char* nombre;
        bool directo;
        std::string relativa; // where the copy's files land, below the DAV folder
    };
    const Caso casos[] = {{"Copia", false, "Trabajo/Copia"}, {"Trabajo", true, "Trabajo"}};
    local_.escribir("arbol/a.txt", "alfa");
    local_.escribir("arbol/sub/b.txt", "beta");
    servidor_->escribir("Trabajo/previo.txt", "p");
    servidor_->entregar_al_servidor(servidor_->raiz() / "Trabajo");
    std::string id_trabajo;
    for (const auto& c : proveedor_->listar_carpetas()) {
        if (json_util::texto(c, "name") == "Trabajo") {
            id_trabajo = json_util::texto(c, "id");
        }
    }
    ASSERT_FALSE(id_trabajo.empty());
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        cache_.olvidar_carpeta((local_ / "arbol").string());
        carpeta_.nombre_drive = caso.nombre;
        carpeta_.id_drive = caso.directo ? std::optional<std::string>(id_trabajo) : std::nullopt;
        carpeta_.id_padre_drive =
            caso.directo ? std::nullopt : std::optional<std::string>(id_trabajo);
        auto s = correr();
        ASSERT_EQ(s.completado, std::vector<bool>{true});
        const auto destino = servidor_->raiz() / caso.relativa;
        EXPECT_EQ(DirectorioTemporal::leer(destino / "a.txt"), "alfa");
        EXPECT_EQ(DirectorioTemporal::leer(destino / "sub" / "b.txt"), "beta");
        EXPECT_TRUE(fs::exists(servidor_->raiz() / "Trabajo" / "previo.txt"));
    }
    EXPECT_FALSE(fs::exists(servidor_->raiz() / "Copia"));
    EXPECT_FALSE(fs::exists(servidor_->raiz() / "a.txt"));

    cache_.olvidar_carpeta((local_ / "arbol").string());
    carpeta_.id_drive = "root";
    carpeta_.id_padre_drive = std::nullopt;
    WorkerThread espejo({carpeta_}, "", true, 5, std::nullopt, &cache_, nullptr, 0, &registro_);
    SenalesMotor s;
    ejecutar(espejo, s);
    EXPECT_EQ(s.completado, std::vector<bool>{true});
    EXPECT_EQ(DirectorioTemporal::leer(servidor_->raiz() / "a.txt"), "alfa");
    EXPECT_TRUE(fs::exists(servidor_->raiz() / "Trabajo" / "previo.txt"))
        << "mirror mode leaves the top of the server alone";
}

// Apache offers no change feed: it does not answer the sync-collection report, and the getetag
// of a collection follows only its own entries, so an unchanged folder ETag says nothing about
// the folders below it. Every run lists every folder and keeps no feed state.
TEST_F(MotorWebDAV, ApacheNoTieneFeedYCadaEjecucionListaTodo) {
    local_.escribir("arbol/a/b/uno.txt", "1");
    ASSERT_EQ(correr().completado, std::vector<bool>{true});
    ASSERT_EQ(correr().completado, std::vector<bool>{true});
    EXPECT_FALSE(cache_.estado_cambios().obtener((local_ / "arbol").string()));

    http::ClienteHttp cliente;
    auto pedir = [&](const std::string& metodo, const std::string& ruta,
                     const std::string& profundidad, const std::string& cuerpo) {
        http::Peticion p;
        p.metodo = metodo;
        p.url = servidor_->url() + ruta;
        p.basica = std::make_pair(servidor_->usuario(), servidor_->contrasena());
        p.cabeceras = {{"Depth", profundidad}, {"Content-Type", "application/xml"}};
        p.cuerpo = cuerpo;
        return cliente.ejecutar(p);
    };
    const std::string propfind = R"(<?xml version="1.0" encoding="utf-8"?>)"
                                 R"(<D:propfind xmlns:D="DAV:"><D:prop><D:getetag/></D:prop>)"
                                 R"(</D:propfind>)";
    auto etag = [&](const std::string& ruta) {
        auto r = pedir("PROPFIND", ruta, "0", propfind);
        EXPECT_EQ(r.estado, 207) << r.cuerpo;
        const auto inicio = r.cuerpo.find("getetag>");
        const auto fin = r.cuerpo.find("</", inicio);
        return inicio == std::string::npos ? std::string{} : r.cuerpo.substr(inicio, fin - inicio);
    };
    const std::string antes = etag("/Copia/");
    ASSERT_FALSE(antes.empty());
    const std::string antes_b = etag("/Copia/a/b/");
    auto nuevo = servidor_->escribir("Copia/a/b/dos.txt", "2");
    servidor_->entregar_al_servidor(nuevo);
    EXPECT_EQ(etag("/Copia/"), antes) << "the top folder's ETag ignores a change two levels down";
    EXPECT_NE(etag("/Copia/a/b/"), antes_b) << "the folder holding the new file has a new ETag";

    auto informe = pedir("REPORT", "/Copia/", "1",
                         R"(<?xml version="1.0" encoding="utf-8"?>)"
                         R"(<D:sync-collection xmlns:D="DAV:"><D:sync-token/>)"
                         R"(<D:sync-level>infinite</D:sync-level><D:prop><D:getetag/></D:prop>)"
                         R"(</D:sync-collection>)");
    EXPECT_NE(informe.estado, 207) << "no sync-collection report";
}
