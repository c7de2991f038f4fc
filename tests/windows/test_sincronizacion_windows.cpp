// Names outside ASCII through the Windows build: folders and files named in Spanish, Greek and
// emoji reach Apache WebDAV and the emulator's OneDrive with the right names and bytes, in a full
// run of the Windows program (--sync-once) and in a targeted run of the engine; a chosen folder
// that cannot be read fails the run. The servers stay on the Linux side and are reached over
// 127.0.0.1: scripts/windows/probar_sincronizacion starts both and passes their addresses in
// TARVELIN_PRUEBA_WEBDAV_* and TARVELIN_NUBE_LOCAL_URL (scripts/windows/probar starts only the
// emulator); a test whose server is missing is skipped.
#include "core/gestor_cache.h"
#include "core/motor/worker_thread.h"
#include "services/oauth/tokens_oauth.h"
#include "services/proveedores/gestor_proveedores.h"
#include "services/proveedores/webdav/proveedor_webdav.h"
#include "utils/almacenamiento_protegido.h"
#include "utils/reloj.h"
#include "utils/rutas_utf8.h"

#include "fixtures/directorio_temporal.h"
#include "fixtures/ejecucion_motor.h"
#include "fixtures/emulador.h"
#include "fixtures/entorno_programa.h"

#include <QCryptographicHash>
#include <QUrl>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace tarvelin;
namespace fs = std::filesystem;

namespace {

const char* const kLineaExito = "¡Estructura 100% sincronizada y al día!";

struct Archivo {
    std::string ruta; // below the test folder, UTF-8, '/' between parts
    std::string contenido;
};

// Each top folder is one synchronised folder.
const std::vector<std::string> CARPETAS = {"Proyecto Ñ", "Φάκελος Ω", "Fotos 📷"};
const std::vector<Archivo> ARBOL = {
    {"Proyecto Ñ/año/niño.txt", "niño\n"},
    {"Proyecto Ñ/léeme.txt", "¿Qué tal, señor?\n"},
    {"Φάκελος Ω/έγγραφα/αρχείο.txt", "καλημέρα\n"},
    {"Fotos 📷/viaje 🌍/playa 🏖️.txt", "🌊 y ñ\n"},
};

// The environment as the Windows API has it (UTF-16): getenv would give the ANSI code page.
std::string variable(const char* nombre) {
    return qEnvironmentVariable(nombre).toStdString();
}

bool contiene(const std::string& texto, const std::string& parte) {
    return texto.find(parte) != std::string::npos;
}

std::string sha1(const std::string& contenido) {
    return QCryptographicHash::hash(QByteArray::fromStdString(contenido), QCryptographicHash::Sha1)
        .toHex()
        .toUpper()
        .toStdString();
}

class SincronizacionWindows : public ::testing::Test {
protected:
    void SetUp() override {
        // The program beside the test programs (scripts/windows/compilar's folder) unless named.
        programa_ = ruta_qt(qEnvironmentVariable("TARVELIN_PRUEBA_PROGRAMA"));
        if (programa_.empty()) {
            programa_ = fs::current_path() / "tarvelin-enterprise.exe";
        }
        url_webdav_ = variable("TARVELIN_PRUEBA_WEBDAV_URL");
        usuario_ = variable("TARVELIN_PRUEBA_WEBDAV_USUARIO");
        contrasena_ = variable("TARVELIN_PRUEBA_WEBDAV_CONTRASENA");
        url_nube_ = variable("TARVELIN_NUBE_LOCAL_URL");
        if (!fs::is_regular_file(programa_)) {
            GTEST_SKIP() << "no Windows program at " << texto_utf8(programa_);
        }
        entorno_.fijar("TARVELIN_WEBDAV_PASSWORD", contrasena_);
    }

    // Each test needs its server on the Linux side.
    bool sin_webdav() const { return url_webdav_.empty(); }
    bool sin_emulador() const { return url_nube_.empty(); }

    int ejecutar(const std::vector<std::string>& argumentos, std::string* todo) {
        return prueba::ejecutar_programa_en(entorno_, programa_, argumentos, todo);
    }

    fs::path local(const std::string& relativa) const {
        return entorno_.dir() / ruta_utf8(relativa);
    }

    void conectar_webdav() {
        std::string todo;
        ASSERT_EQ(
            ejecutar({"--connect", "webdav", "--url", url_webdav_, "--user", usuario_}, &todo), 0)
            << todo;
    }

    void agregar(const std::string& carpeta, const std::string& proveedor) {
        std::string todo;
        ASSERT_EQ(
            ejecutar({"--add-folder", texto_utf8(local(carpeta)), "--provider", proveedor}, &todo),
            0)
            << todo;
    }

    void escribir_arbol() const {
        for (const auto& a : ARBOL) {
            entorno_.dir().escribir(ruta_utf8(a.ruta), a.contenido);
        }
    }

    // The tree written, each top folder added for `proveedor`, and one full run of the program
    // that finds every file and reports success. Returns what the run printed.
    std::string sincronizar_arbol(const std::string& proveedor) {
        escribir_arbol();
        for (const auto& carpeta : CARPETAS) {
            agregar(carpeta, proveedor);
        }
        std::string todo;
        EXPECT_EQ(ejecutar({"--sync-once"}, &todo), 0) << todo;
        EXPECT_TRUE(contiene(todo, "[Escaneo Local] Estructura escaneada: " +
                                       std::to_string(ARBOL.size()) + " archivos."))
            << todo;
        EXPECT_TRUE(contiene(todo, kLineaExito)) << todo;
        return todo;
    }

    // The file at `relativa` below the DAV root, as the server sends it; none unless 200.
    std::optional<std::string> en_webdav(const std::string& relativa) const {
        const QUrl base(QString::fromStdString(url_webdav_));
        std::string ruta = base.path().toStdString();
        for (const auto& parte : QString::fromStdString(relativa).split(QLatin1Char('/'))) {
            ruta += "/" + QUrl::toPercentEncoding(parte).toStdString();
        }
        httplib::Client cliente(base.host().toStdString(), base.port());
        cliente.set_basic_auth(usuario_.c_str(), contrasena_.c_str());
        const auto r = cliente.Get(ruta.c_str());
        if (!r || r->status != 200) {
            return std::nullopt;
        }
        return r->body;
    }

    fs::path programa_;
    std::string url_webdav_;
    std::string usuario_;
    std::string contrasena_;
    std::string url_nube_;
    prueba::EntornoPrograma entorno_;
};

TEST_F(SincronizacionWindows, EjecucionCompletaDelProgramaAWebDAV) {
    if (sin_webdav()) {
        GTEST_SKIP() << "no Linux-side Apache (scripts/windows/probar_sincronizacion starts one)";
    }
    // A user whose name is not ASCII has such a data folder too.
    entorno_.fijar("LOCALAPPDATA", texto_utf8(local("Perfil de José Ω")));
    conectar_webdav();
    const std::string todo = sincronizar_arbol("webdav");
    for (const auto& a : ARBOL) {
        EXPECT_EQ(en_webdav(a.ruta), a.contenido) << a.ruta << "\n" << todo;
    }
    EXPECT_TRUE(
        fs::is_regular_file(local("Perfil de José Ω/Tarvelin Enterprise/config_sync.json")));
}

TEST_F(SincronizacionWindows, EjecucionCompletaDelProgramaAOneDriveDelEmulador) {
    if (sin_emulador()) {
        GTEST_SKIP() << "no Linux-side emulator (TARVELIN_NUBE_LOCAL_URL)";
    }
    const prueba::EmuladorNube emulador(prueba::EmuladorNube::EnMarcha{url_nube_});
    for (const auto& [nombre, valor] : emulador.variables_entorno()) {
        entorno_.fijar(nombre, valor);
    }
    entorno_.fijar("TARVELIN_MS_CLIENT_ID", prueba::EmuladorNube::kClienteMs);
    entorno_.fijar("TARVELIN_MS_CLIENT_SECRET", prueba::EmuladorNube::kSecretoMs);
    // Signed in as --connect leaves it: the account's tokens sealed in the data folder.
    const auto tokens = emulador.tokens_graph();
    fs::create_directories(entorno_.carpeta_datos());
    ASSERT_TRUE(guardar_archivo_protegido(
        entorno_.carpeta_datos() / "onedrive_token.json",
        oauth::escribir_tokens({tokens.acceso, tokens.renovacion, segundos_desde_epoch() + 3600})));
    const std::string todo = sincronizar_arbol("onedrive");

    std::map<std::string, std::string> remotos; // "/a/b.txt" -> SHA-1
    const auto elementos = emulador.elementos_graph();
    for (const auto& e : elementos["elementos"]) {
        if (!e.value("folder", false)) {
            remotos[e.value("ruta", "")] = e.value("sha1Hash", "");
        }
    }
    for (const auto& a : ARBOL) {
        const auto it = remotos.find("/" + a.ruta);
        ASSERT_NE(it, remotos.end()) << a.ruta << "\n" << elementos.dump(1) << todo;
        EXPECT_EQ(QString::fromStdString(it->second).toUpper().toStdString(), sha1(a.contenido))
            << a.ruta;
    }
}

// The engine of the Windows build, as the watcher drives it: a full run, then a targeted run
// of a changed file and of a new one in new folders.
TEST_F(SincronizacionWindows, EjecucionDirigidaDelMotorAWebDAV) {
    if (sin_webdav()) {
        GTEST_SKIP() << "no Linux-side Apache (scripts/windows/probar_sincronizacion starts one)";
    }
    prueba::DirectorioTemporal datos;
    auto proveedor = std::make_shared<ProveedorWebDAV>(datos / "webdav_config.json");
    ASSERT_TRUE(proveedor->configurar_servidor(url_webdav_, usuario_, contrasena_));
    GestorProveedores registro;
    registro.instalar_proveedor("webdav", proveedor);
    GestorCache cache{datos / "sync_cache.json", datos / "sync_folders.json"};
    escribir_arbol();
    const CarpetaSincronizada carpeta = {
        texto_utf8(local("Proyecto Ñ")), "Dirigida Ñ", "", "root", std::nullopt, "webdav"};
    auto correr = [&](std::optional<std::vector<std::string>> especificos) {
        WorkerThread w({carpeta}, "", false, 5, especificos, &cache, nullptr, 0, &registro);
        prueba::SenalesMotor s;
        prueba::ejecutar(w, s);
        return s.completado;
    };
    ASSERT_EQ(correr(std::nullopt), std::vector<bool>{true});
    EXPECT_EQ(en_webdav("Dirigida Ñ/año/niño.txt"), "niño\n");

    const Archivo cambiado = {"Proyecto Ñ/léeme.txt", "segunda versión ü\n"};
    const Archivo nuevo = {"Proyecto Ñ/año/más ñ/Ω 😀.txt", "nuevo ß\n"};
    for (const auto& a : {cambiado, nuevo}) {
        entorno_.dir().escribir(ruta_utf8(a.ruta), a.contenido);
    }
    ASSERT_EQ(correr(std::vector<std::string>{texto_utf8(local(cambiado.ruta)),
                                              texto_utf8(local(nuevo.ruta))}),
              std::vector<bool>{true});
    EXPECT_EQ(en_webdav("Dirigida Ñ/léeme.txt"), cambiado.contenido);
    EXPECT_EQ(en_webdav("Dirigida Ñ/año/más ñ/Ω 😀.txt"), nuevo.contenido);
}

// A folder that was chosen and is gone is a failed run, not "100 %" with nothing sent; the
// folders that can be read still go up.
TEST_F(SincronizacionWindows, UnaCarpetaQueNoSePuedeLeerEsUnFallo) {
    if (sin_webdav()) {
        GTEST_SKIP() << "no Linux-side Apache (scripts/windows/probar_sincronizacion starts one)";
    }
    conectar_webdav();
    entorno_.dir().escribir(ruta_utf8("Buena ñ/b.txt"), "b");
    entorno_.dir().escribir(ruta_utf8("Perdida Ω/a.txt"), "a");
    agregar("Buena ñ", "webdav");
    agregar("Perdida Ω", "webdav");
    fs::remove_all(local("Perdida Ω"));
    std::string todo;
    EXPECT_EQ(ejecutar({"--sync-once"}, &todo), 1) << todo;
    EXPECT_FALSE(contiene(todo, kLineaExito)) << todo;
    EXPECT_TRUE(contiene(todo, "[Advertencia] No se encuentra la carpeta local: ")) << todo;
    EXPECT_TRUE(contiene(todo, "Perdida Ω")) << todo;
    EXPECT_EQ(en_webdav("Buena ñ/b.txt"), "b") << todo;
}

} // namespace
