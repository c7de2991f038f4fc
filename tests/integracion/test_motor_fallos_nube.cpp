// The engine against clouds that fail the way real ones do, on the local cloud emulator: a
// listing that keeps failing, a grant revoked by the user, an access token that dies early, a
// server asking to come back in ten minutes, and Google's sign-in renewal failing for a while.
// Also where the files go when the destination was chosen inside a sub-folder.
#include "core/motor/drive_motor_google.h"
#include "core/motor/worker_thread.h"
#include "services/oauth/tokens_oauth.h"
#include "services/proveedores/dropbox/proveedor_dropbox.h"
#include "services/proveedores/gestor_proveedores.h"
#include "services/proveedores/onedrive/proveedor_onedrive.h"
#include "services/proveedores/onedrive/sesion_onedrive.h"
#include "utils/reloj.h"

#include "fixtures/ejecucion_motor.h"
#include "integracion/entorno_google.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <thread>

using namespace tarvelin;
using namespace tarvelin::prueba;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// A browser that only leaves a mark: no test here may open one.
fs::path navegador_delator(DirectorioTemporal& dir) {
    auto guion = dir.escribir("navegador.sh", "#!/bin/sh\ntouch \"$(dirname \"$0\")/abierto\"\n");
    fs::permissions(guion, fs::perms::owner_all);
    return guion;
}

class MotorNubesEmuladas : public ::testing::Test {
protected:
    MotorNubesEmuladas()
        : local_("LOCALAPPDATA", (dir_ / "local").string()),
          clave_("TARVELIN_ARCHIVO_CLAVE", (dir_ / "clave" / "sello.key").string()),
          api_(ProveedorDropbox::VARIABLE_URL_API, emulador_.url_base() + "/2"),
          contenido_(ProveedorDropbox::VARIABLE_URL_CONTENT, emulador_.url_base() + "/2"),
          oauth_(ProveedorDropbox::VARIABLE_URL_OAUTH, emulador_.url_base() + "/oauth2"),
          graph_(onedrive::VARIABLE_URL_GRAPH, emulador_.url_base() + "/v1.0"),
          login_(onedrive::VARIABLE_URL_MS_LOGIN, emulador_.url_base()),
          navegador_(VARIABLE_NAVEGADOR, navegador_delator(dir_).string()) {}

    // Tokens the emulator issued, stored as a sign-in stores them; the access token is good
    // for `vida` more seconds as far as the program knows.
    std::shared_ptr<ProveedorNube> conectar(const std::string& id, double vida = 3600,
                                            bool esperas_reales = false) {
        const fs::path ruta = dir_ / "datos" / (id + "_token.json");
        fs::create_directories(ruta.parent_path());
        std::shared_ptr<ProveedorNube> p;
        if (id == ID_DROPBOX) {
            const auto t = emulador_.tokens_dropbox();
            EXPECT_TRUE(guardar_archivo_protegido(
                ruta,
                oauth::escribir_tokens({t.acceso, t.renovacion, segundos_desde_epoch() + vida})));
            AjustesDropbox a;
            a.app_key = EmuladorNube::kAppDropbox;
            if (!esperas_reales) {
                a.reintentos.esperar = [](std::chrono::milliseconds) {};
            }
            p = std::make_shared<ProveedorDropbox>(ruta, a);
        } else {
            const auto t = emulador_.tokens_graph();
            EXPECT_TRUE(guardar_archivo_protegido(
                ruta,
                oauth::escribir_tokens({t.acceso, t.renovacion, segundos_desde_epoch() + vida})));
            auto o = std::make_shared<ProveedorOneDrive>(
                ruta, onedrive::ClienteMs{EmuladorNube::kClienteMs, EmuladorNube::kSecretoMs});
            if (!esperas_reales) {
                o->establecer_politica_reintentos(
                    {5, true, [](std::chrono::milliseconds) {}, {}, {}});
            }
            p = o;
        }
        EXPECT_TRUE(p->esta_autenticado());
        registro_.instalar_proveedor(id, p);
        rutas_token_[id] = ruta;
        return p;
    }

    std::unique_ptr<WorkerThread> motor(const std::string& id,
                                        std::optional<CarpetaSincronizada> registro = {}) {
        CarpetaSincronizada carpeta = registro.value_or(CarpetaSincronizada{
            (local_dir_ / "arbol").string(), "Copia", "", "root", std::nullopt, id});
        return std::make_unique<WorkerThread>(std::vector<CarpetaSincronizada>{carpeta}, "", false,
                                              3, std::nullopt, &cache_, nullptr, 0, &registro_);
    }

    SenalesMotor correr(const std::string& id, std::optional<CarpetaSincronizada> registro = {}) {
        auto w = motor(id, std::move(registro));
        SenalesMotor s;
        ejecutar(*w, s);
        return s;
    }

    // Every remote path of the account ("/a/b"), sorted.
    std::vector<std::string> todos_remotos(const std::string& id) const {
        std::vector<std::string> r;
        if (id == ID_DROPBOX) {
            const Json estado_dropbox = emulador_.elementos_dropbox();
            for (const auto& e : estado_dropbox["elementos"]) {
                r.push_back(e["path_display"].get<std::string>());
            }
        } else {
            const Json estado_graph = emulador_.elementos_graph();
            for (const auto& e : estado_graph["elementos"]) {
                r.push_back(e["ruta"].get<std::string>());
            }
        }
        std::erase_if(r, [](const std::string& ruta) { return ruta.empty() || ruta == "/"; });
        std::sort(r.begin(), r.end());
        return r;
    }

    // Paths of every remote item of the copy ("/Copia/...").
    std::vector<std::string> remotos(const std::string& id) const {
        auto r = todos_remotos(id);
        std::erase_if(r, [](const std::string& ruta) { return ruta.rfind("/Copia", 0) != 0; });
        return r;
    }

    std::size_t peticiones_token(const std::string& id) const {
        const std::string ruta = id == ID_DROPBOX ? "/oauth2/token" : "/common/oauth2/v2.0/token";
        std::size_t n = 0;
        for (const auto& p : emulador_.peticiones()) {
            n += p["ruta"].get<std::string>().rfind(ruta, 0) == 0 ? 1 : 0;
        }
        return n;
    }

    static bool hay_linea_que_contiene(SenalesMotor& s, const std::string& texto) {
        std::lock_guard g(s.m);
        return std::any_of(s.mensajes.begin(), s.mensajes.end(), [&](const std::string& l) {
            return l.find(texto) != std::string::npos;
        });
    }

    EmuladorNube emulador_;
    DirectorioTemporal dir_;
    DirectorioTemporal local_dir_;
    VariableEntorno local_, clave_, api_, contenido_, oauth_, graph_, login_, navegador_;
    GestorProveedores registro_;
    GestorCache cache_{dir_ / "sync_cache.json", dir_ / "sync_folders.json"};
    std::map<std::string, fs::path> rutas_token_;
};

} // namespace

// A sub-folder whose listing fails on every attempt is left out with a line: its own
// sub-folder is not made a second time ("hijo 1" beside "hijo"). The next run completes it.
TEST_F(MotorNubesEmuladas, ListadoFallidoDejaFueraElSubarbolSinDuplicar) {
    conectar(std::string(ID_ONEDRIVE));
    emulador_.sembrar_graph(Json::array({{{"ruta", "/Copia/sub/hijo"}, {"carpeta", true}}}));
    local_dir_.escribir("arbol/a.txt", "a");
    local_dir_.escribir("arbol/sub/hijo/x.txt", "equis");
    std::string id_sub;
    const Json estado_graph = emulador_.elementos_graph();
    for (const auto& e : estado_graph["elementos"]) {
        if (e["ruta"] == "/Copia/sub") {
            id_sub = e["id"];
        }
    }
    ASSERT_FALSE(id_sub.empty());
    // The id's "!" travels percent-encoded.
    std::string patron_id;
    for (char c : id_sub) {
        patron_id += c == '!' ? std::string("(!|%21)") : std::string(1, c);
    }
    // Exactly the attempts of one listing (the retry policy's five).
    emulador_.inyectar_fallo("GET", "^/v1\\.0/me/drive/items/" + patron_id + "/children", 500, 5);

    auto s = correr(std::string(ID_ONEDRIVE));
    EXPECT_TRUE(hay_linea_que_contiene(s, "No se pudo leer la carpeta remota, se omite: "));
    const std::vector<std::string> tras_fallo = {"/Copia", "/Copia/a.txt", "/Copia/sub",
                                                 "/Copia/sub/hijo"};
    EXPECT_EQ(remotos(std::string(ID_ONEDRIVE)), tras_fallo);

    auto s2 = correr(std::string(ID_ONEDRIVE));
    EXPECT_EQ(s2.completado, std::vector<bool>{true});
    const std::vector<std::string> completo = {"/Copia", "/Copia/a.txt", "/Copia/sub",
                                               "/Copia/sub/hijo", "/Copia/sub/hijo/x.txt"};
    EXPECT_EQ(remotos(std::string(ID_ONEDRIVE)), completo);
}

// A destination chosen inside a sub-folder (in the picker or the explorer) is where the files
// go, on OneDrive and Dropbox as on Google Drive: a new folder inside the chosen parent, or the
// chosen folder itself; never a folder of that name at the top of the account. A second run
// finds what the first made and adds nothing.
TEST_F(MotorNubesEmuladas, DestinoDentroDeUnaSubcarpetaSeRespeta) {
    struct Caso {
        std::string proveedor;
        bool directo; // straight into the chosen folder, or a new sub-folder inside it
        std::vector<std::string> esperado;
    };
    const std::vector<std::string> en_subcarpeta = {
        "/Trabajo",           "/Trabajo/Copia",           "/Trabajo/Copia/a.txt",
        "/Trabajo/Copia/sub", "/Trabajo/Copia/sub/b.txt", "/Trabajo/previo.txt"};
    const std::vector<std::string> directo = {"/Trabajo", "/Trabajo/a.txt", "/Trabajo/previo.txt",
                                              "/Trabajo/sub", "/Trabajo/sub/b.txt"};
    const std::vector<Caso> casos = {{std::string(ID_ONEDRIVE), false, en_subcarpeta},
                                     {std::string(ID_ONEDRIVE), true, directo},
                                     {std::string(ID_DROPBOX), false, en_subcarpeta},
                                     {std::string(ID_DROPBOX), true, directo}};
    local_dir_.escribir("arbol/a.txt", "a");
    local_dir_.escribir("arbol/sub/b.txt", "be");
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.proveedor + (caso.directo ? " directo" : " subcarpeta"));
        emulador_.reiniciar();
        cache_.olvidar_carpeta((local_dir_ / "arbol").string());
        auto prov = conectar(caso.proveedor);
        if (caso.proveedor == ID_DROPBOX) {
            emulador_.sembrar_dropbox(
                Json::array({{{"ruta", "/Trabajo/previo.txt"}, {"tamano", 3}}}));
        } else {
            emulador_.sembrar_graph(
                Json::array({{{"ruta", "/Trabajo/previo.txt"}, {"tamano", 3}}}));
        }
        // The id the picker hands over is the one the provider lists.
        std::string id_trabajo;
        for (const auto& c : prov->listar_carpetas()) {
            if (json_util::texto(c, "name") == "Trabajo") {
                id_trabajo = json_util::texto(c, "id");
            }
        }
        ASSERT_FALSE(id_trabajo.empty());
        const std::string local = (local_dir_ / "arbol").string();
        const CarpetaSincronizada registro =
            caso.directo ? CarpetaSincronizada{local,        "Trabajo",    id_trabajo,
                                               std::nullopt, std::nullopt, caso.proveedor}
                         : CarpetaSincronizada{local,      "Copia",      std::nullopt,
                                               id_trabajo, std::nullopt, caso.proveedor};
        auto s = correr(caso.proveedor, registro);
        EXPECT_EQ(s.completado, std::vector<bool>{true});
        EXPECT_EQ(todos_remotos(caso.proveedor), caso.esperado);
        correr(caso.proveedor, registro);
        EXPECT_EQ(todos_remotos(caso.proveedor), caso.esperado);
    }
}

// The user revoked the app: the run ends early with one line naming the cloud and what to do,
// the account no longer counts as signed in, its token file stays, and no browser opens.
TEST_F(MotorNubesEmuladas, ConcesionRevocadaTerminaLaEjecucionYPideConectar) {
    for (const std::string& id : {std::string(ID_DROPBOX), std::string(ID_ONEDRIVE)}) {
        auto prov = conectar(id);
        local_dir_.escribir("arbol/" + id + ".txt", "uno");
        emulador_.revocar_tokens_dropbox();
        emulador_.revocar_tokens_graph();
        emulador_.expirar_tokens_dropbox();
        emulador_.expirar_tokens_graph();

        auto s = correr(id);
        EXPECT_EQ(s.completado, std::vector<bool>{false}) << id;
        EXPECT_TRUE(hay_linea_que_contiene(s, "[Error] " + prov->nombre_visual() + ": "));
        EXPECT_TRUE(hay_linea_que_contiene(s, "--connect " + id)) << id;
        EXPECT_FALSE(hay_linea_que_contiene(s, "se omite")) << id;
        EXPECT_FALSE(prov->esta_autenticado()) << id;
        EXPECT_TRUE(prov->requiere_nuevo_inicio_sesion()) << id;
        EXPECT_TRUE(fs::exists(rutas_token_[id])) << id;
        EXPECT_FALSE(fs::exists(dir_ / "abierto")) << id;
        for (const Json& r : registro_.listar_proveedores_disponibles()) {
            if (r["id"] == id) {
                EXPECT_EQ(r["requiere_sesion"], true) << id;
            }
        }
    }
}

// A token server that cannot be reached, or that stays busy, while an expired access token is
// renewed: the run fails, but the stored sign-in stays usable and nothing asks to connect
// again; the next run, with the server back, renews and completes.
TEST_F(MotorNubesEmuladas, RedCaidaAlRenovarConservaLaSesion) {
    for (const std::string& id : {std::string(ID_DROPBOX), std::string(ID_ONEDRIVE)}) {
        for (const bool caido : {true, false}) {
            const std::string caso = id + (caido ? " caído" : " ocupado");
            const std::string archivo = id + (caido ? "_caido.txt" : "_ocupado.txt");
            auto prov = conectar(id, -10);
            local_dir_.escribir("arbol/" + archivo, "uno");
            emulador_.expirar_tokens_dropbox();
            emulador_.expirar_tokens_graph();
            {
                VariableEntorno sin_red(id == ID_DROPBOX ? ProveedorDropbox::VARIABLE_URL_OAUTH
                                                         : onedrive::VARIABLE_URL_MS_LOGIN,
                                        "http://127.0.0.1:1/oauth2");
                std::optional<VariableEntorno> con_red;
                if (!caido) {
                    con_red.emplace(id == ID_DROPBOX ? ProveedorDropbox::VARIABLE_URL_OAUTH
                                                     : onedrive::VARIABLE_URL_MS_LOGIN,
                                    id == ID_DROPBOX ? emulador_.url_base() + "/oauth2"
                                                     : emulador_.url_base());
                    emulador_.inyectar_fallo(
                        "POST", id == ID_DROPBOX ? "/oauth2/token" : "/common/oauth2/v2.0/token",
                        503, 1000); // every attempt
                }
                auto s = correr(id);
                EXPECT_FALSE(hay_linea_que_contiene(s, "100% sincronizada")) << caso;
                const auto r = remotos(id);
                EXPECT_EQ(std::find(r.begin(), r.end(), "/Copia/" + archivo), r.end()) << caso;
            }
            emulador_.limpiar_fallos();
            EXPECT_TRUE(prov->esta_autenticado()) << caso;
            EXPECT_FALSE(prov->requiere_nuevo_inicio_sesion()) << caso;
            EXPECT_TRUE(fs::exists(rutas_token_[id])) << caso;
            EXPECT_FALSE(fs::exists(dir_ / "abierto")) << caso;

            auto s = correr(id);
            EXPECT_EQ(s.completado, std::vector<bool>{true}) << caso;
            const auto r = remotos(id);
            EXPECT_NE(std::find(r.begin(), r.end(), "/Copia/" + archivo), r.end()) << caso;
        }
    }
}

// An access token the cloud stopped taking before its stated expiry is renewed once, and the
// run completes.
TEST_F(MotorNubesEmuladas, TokenCaducadoAntesDeTiempoSeRenuevaUnaVez) {
    for (const std::string& id : {std::string(ID_DROPBOX), std::string(ID_ONEDRIVE)}) {
        auto prov = conectar(id);
        local_dir_.escribir("arbol/" + id + "/b.txt", "be");
        emulador_.expirar_tokens_dropbox();
        emulador_.expirar_tokens_graph();
        emulador_.borrar_peticiones();

        auto s = correr(id);
        EXPECT_EQ(s.completado, std::vector<bool>{true}) << id;
        EXPECT_EQ(peticiones_token(id), 1u) << id;
        EXPECT_TRUE(prov->esta_autenticado()) << id;
        const auto r = remotos(id);
        EXPECT_NE(std::find(r.begin(), r.end(), "/Copia/" + id + "/b.txt"), r.end())
            << id << ": " << ::testing::PrintToString(r);
    }
}

// A stop while the cloud asked to come back in ten minutes ends the run at once.
TEST_F(MotorNubesEmuladas, DetenerDuranteUnRetryAfterLargo) {
    conectar(std::string(ID_DROPBOX), 3600, true);
    local_dir_.escribir("arbol/c.txt", "ce");
    emulador_.inyectar_fallo("POST", "/2/files/upload", 429, 1, 600);

    auto w = motor(std::string(ID_DROPBOX));
    SenalesMotor s;
    prueba::conectar(*w, s);
    w->start();
    // Until the refused upload has been answered.
    for (int i = 0; i < 300; ++i) {
        bool visto = false;
        for (const auto& p : emulador_.peticiones()) {
            visto = visto || (p["ruta"] == "/2/files/upload" && p["estado"] == 429);
        }
        if (visto) {
            break;
        }
        std::this_thread::sleep_for(100ms);
    }
    w->detener_sincronizacion();
    EXPECT_TRUE(w->wait(30000)) << "the ten-minute wait held the run";
}

class SesionGoogle : public EntornoGoogle {
protected:
    SesionGoogle() : delator_(VARIABLE_NAVEGADOR, navegador_delator(dir_).string()) {}
    VariableEntorno delator_;
};

// Only Google's invalid_grant drops the stored sign-in; a network failure or a busy token
// server keeps it (retried with the back-off first). Neither opens a browser from a run.
TEST_F(SesionGoogle, SoloInvalidGrantBorraLaSesion) {
    struct Caso {
        const char* nombre;
        std::function<void(oauth::CredencialesGoogle&)> preparar;
        bool conserva_token;
    };
    const std::vector<Caso> casos = {
        {"servidor de tokens caído",
         [](oauth::CredencialesGoogle& c) { c.token_uri = "http://127.0.0.1:1/token"; }, true},
        {"servidor de tokens ocupado",
         [this](oauth::CredencialesGoogle&) {
             emulador_.inyectar_fallo("POST", "/token", 503, 5); // every attempt
         },
         true},
        {"concesión revocada",
         [this](oauth::CredencialesGoogle&) { emulador_.revocar_tokens_google(); }, false},
    };
    for (const auto& caso : casos) {
        auto c = credenciales(oauth::ALCANCES_GOOGLE, -1h);
        caso.preparar(c);
        guardar_token(c);
        esperas_.clear();
        auto servicio = crear_servicio();

        WorkerThread w(
            {{(dir_ / "arbol").string(), "Copia", std::nullopt, std::nullopt, std::nullopt}}, "",
            false, 2, std::nullopt, nullptr, std::make_shared<DriveMotorGoogle>(servicio));
        dir_.escribir("arbol/a.txt", "a");
        SenalesMotor s;
        ejecutar(w, s);
        EXPECT_EQ(s.completado, std::vector<bool>{false}) << caso.nombre;
        EXPECT_EQ(fs::exists(ruta_token()), caso.conserva_token) << caso.nombre;
        EXPECT_EQ(servicio->esta_autenticado(), caso.conserva_token) << caso.nombre;
        EXPECT_EQ(esperas_.size(), caso.conserva_token ? 4u : 0u) << caso.nombre;
        EXPECT_FALSE(fs::exists(dir_ / "abierto")) << caso.nombre;
    }
}

// The sign-in the user asks for names the loopback address the receiver listens on.
TEST_F(SesionGoogle, InicioDeSesionRedirigeA127001) {
    escribir_credentials_json();
    usar_navegador_que_aprueba();
    auto servicio = crear_servicio();
    ASSERT_TRUE(servicio->autenticar());
    const auto autorizaciones = peticiones("GET", "/o/oauth2/auth");
    ASSERT_FALSE(autorizaciones.empty());
    EXPECT_NE(autorizaciones.front()["ruta"].get<std::string>().find(
                  "redirect_uri=http%3A%2F%2F127.0.0.1%3A"),
              std::string::npos)
        << autorizaciones.front()["ruta"];
}

// A Drive folder whose listing keeps failing is left out with a line: its files are not
// uploaded a second time beside the ones already there (Drive allows two of one name).
TEST_F(SesionGoogle, ListadoFallidoDeDriveNoDuplicaArchivos) {
    guardar_token(credenciales());
    auto servicio = crear_servicio();
    dir_.escribir("arbol/sub/x.txt", "equis");
    emulador_.sembrar_google(Json{{"ruta", "/Copia/sub/x.txt"}, {"tamano", 5}});
    std::string id_sub;
    const Json antes = emulador_.archivos_google();
    for (const auto& a : antes["archivos"]) {
        if (a["ruta"] == "/Copia/sub") {
            id_sub = a["id"].get<std::string>();
        }
    }
    ASSERT_FALSE(id_sub.empty());
    // Every attempt of the one listing of "sub".
    emulador_.inyectar_fallo("GET", "^/drive/v3/files\\?.*" + id_sub, 500, 5);

    CarpetaSincronizada carpeta{(dir_ / "arbol").string(), "Copia", std::nullopt, "root",
                                std::nullopt};
    WorkerThread w({carpeta}, "", false, 2, std::nullopt, nullptr,
                   std::make_shared<DriveMotorGoogle>(servicio));
    SenalesMotor s;
    ejecutar(w, s);
    bool linea = false;
    for (const auto& m : s.mensajes) {
        linea =
            linea || m.find("No se pudo leer la carpeta remota, se omite: ") != std::string::npos;
    }
    EXPECT_TRUE(linea);
    std::size_t copias = 0;
    const Json despues = emulador_.archivos_google();
    for (const auto& a : despues["archivos"]) {
        copias += a["name"] == "x.txt" && !a.value("trashed", false);
    }
    EXPECT_EQ(copias, 1u);
}
