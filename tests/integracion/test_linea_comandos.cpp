// The command-line face end to end, with the real program binary: connect an account, add a
// folder, one synchronisation, headless mode with real-time uploads and a clean stop, and a run
// killed in the middle that the next run completes. WebDAV against Apache, Google Drive against
// the local cloud emulator.
#include "fixtures/emulador.h"
#include "fixtures/servidor_webdav.h"
#include "integracion/programa_tarvelin.h"

#include <QCryptographicHash>
#include <QFile>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <regex>
#include <string>
#include <thread>

using namespace tarvelin;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// Relative path -> content of every file below `raiz`.
std::map<std::string, std::string> arbol(const fs::path& raiz) {
    // Keys are relative and use forward slashes, so trees under different roots compare with a
    // plain ==. Only regular files are recorded: an empty file appears with empty content, but an
    // empty folder leaves no trace. A root that does not exist throws.
    std::map<std::string, std::string> archivos;
    for (const auto& e : fs::recursive_directory_iterator(raiz)) {
        if (e.is_regular_file()) {
            archivos[e.path().lexically_relative(raiz).generic_string()] =
                prueba::DirectorioTemporal::leer(e.path());
        }
    }
    return archivos;
}

// Lower-case hexadecimal, to compare directly with the checksums the emulator reports. The size is
// passed on, so content with zero bytes is hashed whole.
std::string md5(const std::string& contenido) {
    return QCryptographicHash::hash(QByteArray(contenido.data(), contenido.size()),
                                    QCryptographicHash::Md5)
        .toHex()
        .toStdString();
}

// Checks the syntax without throwing. An empty or cut-off file is not valid JSON, so a
// half-written save shows up here.
bool json_valido(const fs::path& ruta) {
    return Json::accept(prueba::DirectorioTemporal::leer(ruta));
}

// A small tree with a sub-folder, blanks and non-ASCII names.
void crear_arbol(const prueba::DirectorioTemporal& dir, const fs::path& carpeta) {
    // `escribir` takes paths relative to the test folder. Callers therefore pass the bare folder
    // name here and give the program the absolute path.
    dir.escribir(carpeta / "léeme.txt", "hola desde la línea de órdenes\n");
    dir.escribir(carpeta / "datos" / "tabla 1.csv", "a,b\n1,2\n");
    dir.escribir(carpeta / "datos" / "vacío.bin", "");
    std::string grande(300000, '\0');
    // Byte i is the letter number i % 26, so byte 27 is 'b' again: repeatable content of 300000
    // bytes without storing it.
    for (std::size_t i = 0; i < grande.size(); ++i) {
        grande[i] = static_cast<char>('a' + i % 26);
    }
    dir.escribir(carpeta / "grande.bin", grande);
}

class LineaComandosWebDAV : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in `SetUp` also skips the test body, so no test uses the null `servidor_`.
        if (!prueba::ServidorWebDAV::disponible()) {
            GTEST_SKIP() << "Apache with mod_dav is not installed";
        }
        servidor_ = std::make_unique<prueba::ServidorWebDAV>();
        // The password travels in the environment; the command line does not accept it as an
        // option.
        entorno_.fijar("TARVELIN_WEBDAV_PASSWORD", servidor_->contrasena());
    }

    // Runs the program to its end and returns its exit code. The tests below rely on 0 for done, 1
    // for a failed run, 2 for wrong usage and 3 for a command refused because an instance is
    // running.
    int ejecutar(std::vector<std::string> argumentos, std::string* todo = nullptr) {
        return prueba::ejecutar_programa(entorno_, std::move(argumentos), todo);
    }

    // Passes no password, so a test changes the outcome just by setting or removing the
    // environment variable beforehand.
    int conectar(std::string* todo) {
        return ejecutar(
            {"--connect", "webdav", "--url", servidor_->url(), "--user", servidor_->usuario()},
            todo);
    }

    prueba::EntornoPrograma entorno_;
    std::unique_ptr<prueba::ServidorWebDAV> servidor_;
};

// Each command is a separate process, so the account, the folder and the cache reach the next one
// only through the files in the data folder.
TEST_F(LineaComandosWebDAV, ConectarAgregarYSincronizarDejaElMismoArbolEnElServidor) {
    std::string todo;
    ASSERT_EQ(conectar(&todo), 0) << todo;
    // The password is stored sealed, never in the clear.
    const std::string config =
        prueba::DirectorioTemporal::leer(entorno_.carpeta_datos() / "webdav_config.json");
    // Without this check an empty file would pass the next one, as it holds no password either.
    EXPECT_FALSE(config.empty());
    EXPECT_EQ(config.find(servidor_->contrasena()), std::string::npos);
    EXPECT_EQ(todo.find(servidor_->contrasena()), std::string::npos);

    ASSERT_EQ(ejecutar({"--list-accounts"}, &todo), 0) << todo;
    // The padding is part of the check: "not connected" would put another word after the blanks
    // and not match.
    EXPECT_NE(todo.find("webdav        connected"), std::string::npos) << todo;

    const fs::path carpeta = entorno_.dir() / "Proyecto Ñ";
    crear_arbol(entorno_.dir(), "Proyecto Ñ");
    // The remote name differs from the local one on purpose, so the comparison below also shows
    // that it is used.
    ASSERT_EQ(ejecutar({"--add-folder", carpeta.string(), "--provider", "webdav", "--remote-name",
                        "Copia remota"},
                       &todo),
              0)
        << todo;
    ASSERT_EQ(ejecutar({"--list-folders"}, &todo), 0) << todo;
    EXPECT_NE(todo.find(carpeta.string() + " -> webdav: WebDAV / Nextcloud / Copia remota"),
              std::string::npos)
        << todo;

    ASSERT_EQ(ejecutar({"--sync-once"}, &todo), 0) << todo << servidor_->registro_errores();
    // Reads the server's folder directly from disk and compares whole trees, so missing, extra and
    // altered files all count.
    EXPECT_EQ(arbol(servidor_->raiz() / "Copia remota"), arbol(carpeta));
    // Console lines carry the console's time prefix.
    EXPECT_TRUE(std::regex_search(todo, std::regex(R"(\n\[\d\d:\d\d:\d\d\] \[)"))) << todo;

    // A changed file goes up at the next run; the settings and cache files stay valid JSON.
    entorno_.dir().escribir("Proyecto Ñ/léeme.txt", "segunda versión\n");
    ASSERT_EQ(ejecutar({"--sync-once"}, &todo), 0) << todo;
    // Equality again requires the unchanged files to be still there, not only the new text.
    EXPECT_EQ(arbol(servidor_->raiz() / "Copia remota"), arbol(carpeta));
    for (const char* nombre : {"config_sync.json", "sync_cache.json"}) {
        EXPECT_TRUE(json_valido(entorno_.carpeta_datos() / nombre)) << nombre;
    }
}

// Rejected credentials end in 1 and wrong usage in 2, and after all three attempts there must be
// no stored account.
TEST_F(LineaComandosWebDAV, ContrasenaEquivocadaOAusenteNoConecta) {
    std::string todo;
    entorno_.fijar("TARVELIN_WEBDAV_PASSWORD", "otra cosa");
    EXPECT_EQ(conectar(&todo), 1) << todo;
    entorno_.quitar("TARVELIN_WEBDAV_PASSWORD");
    // No terminal to ask and no variable: a usage error, nothing stored.
    EXPECT_EQ(conectar(&todo), 2) << todo;
    // Even the right password is refused when given as an option.
    EXPECT_EQ(ejecutar({"--connect", "webdav", "--url", servidor_->url(), "--user",
                        servidor_->usuario(), "--password", servidor_->contrasena()},
                       &todo),
              2);
    EXPECT_FALSE(fs::exists(entorno_.carpeta_datos() / "webdav_config.json"));
    ASSERT_EQ(ejecutar({"--list-accounts"}, &todo), 0);
    EXPECT_NE(todo.find("webdav        not connected"), std::string::npos) << todo;
}

TEST_F(LineaComandosWebDAV, SincronizarSinCarpetasOConFalloNoTerminaConCero) {
    std::string todo;
    // Nothing to synchronise counts as a failure, so a script does not take an empty setup for a
    // finished backup.
    EXPECT_EQ(ejecutar({"--sync-once"}, &todo), 1) << todo;
    ASSERT_EQ(conectar(&todo), 0) << todo;
    const fs::path carpeta = entorno_.dir() / "Origen";
    crear_arbol(entorno_.dir(), "Origen");
    // No remote name is given, so the remote folder takes the local one's name; the blocking file
    // below has to be called "Origen" for that reason.
    ASSERT_EQ(ejecutar({"--add-folder", carpeta.string(), "--provider", "webdav"}, &todo), 0);
    // The server's folder cannot take files: every upload fails, and so does the run.
    servidor_->escribir("Origen", "un archivo donde iría la carpeta");
    EXPECT_EQ(ejecutar({"--sync-once"}, &todo), 1) << todo;
}

// --- Google Drive through the emulator -------------------------------------------------------

class LineaComandosGoogle : public ::testing::Test {
protected:
    LineaComandosGoogle() {
        // These variables point the program at the emulator and have to be set before its first
        // launch.
        for (const auto& [nombre, valor] : emulador_.variables_entorno()) {
            entorno_.fijar(nombre, valor);
        }
        entorno_.fijar("TARVELIN_GOOGLE_CLIENT_ID", prueba::EmuladorNube::kClienteGoogle);
        entorno_.fijar("TARVELIN_GOOGLE_CLIENT_SECRET", prueba::EmuladorNube::kSecretoGoogle);
        // The browser: follows the authorisation page's redirect with curl, as a user who
        // approves.
        auto guion = entorno_.dir().escribir(
            "navegador.sh",
            "#!/bin/sh\n(curl -s -L -o /dev/null --max-time 30 \"$1\") >/dev/null 2>&1 &\n");
        // The program launches this script as its browser, so it must be executable. Its curl runs
        // in the background: the script returns at once and leaves the program free to receive the
        // redirect.
        fs::permissions(guion, fs::perms::owner_all);
        entorno_.fijar("TARVELIN_NAVEGADOR", guion.string());
    }

    int ejecutar(std::vector<std::string> argumentos, std::string* todo = nullptr) {
        return prueba::ejecutar_programa(entorno_, std::move(argumentos), todo);
    }

    // Remote files below the synchronised folder "/<carpeta>/...": relative path -> md5.
    std::map<std::string, std::string> remotos(const std::string& carpeta) const {
        // Keeps files that are neither folders nor in the bin. For "Trabajo", the path
        // "/Trabajo/datos/tabla 1.csv" becomes "datos/tabla 1.csv"; the closing slash of the
        // prefix keeps "/Trabajo2/x" out. Two remote files with the same path share one key, so
        // duplicates do not show here.
        std::map<std::string, std::string> r;
        const std::string prefijo = "/" + carpeta + "/";
        // Held in a variable because the loop walks a reference into it, which a temporary would
        // not outlive.
        const Json todos = emulador_.archivos_google();
        for (const auto& a : todos["archivos"]) {
            const std::string ruta = a["ruta"].get<std::string>();
            if (a["mimeType"] != "application/vnd.google-apps.folder" &&
                !a.value("trashed", false) && ruta.rfind(prefijo, 0) == 0) {
                // A missing checksum becomes an empty string, which matches no local file: even
                // empty content has a non-empty md5.
                r[ruta.substr(prefijo.size())] = a.value("md5Checksum", "");
            }
        }
        return r;
    }

    // The local counterpart of `remotos`, with the same keys and checksums, so both sides compare
    // with ==.
    static std::map<std::string, std::string> md5_locales(const fs::path& raiz) {
        std::map<std::string, std::string> r;
        for (const auto& [ruta, contenido] : arbol(raiz)) {
            r[ruta] = md5(contenido);
        }
        return r;
    }

    // Leaves the account and the folder stored on disk for the commands that follow. It returns
    // nothing because the ASSERT macros need a void function.
    void conectar_y_agregar(const fs::path& carpeta) {
        std::string todo;
        ASSERT_EQ(ejecutar({"--connect", "google"}, &todo), 0) << todo;
        // The printed address must begin with the emulator's, which shows that the sign-in does
        // not go to the real service.
        EXPECT_NE(todo.find("open this address to sign in:\n  " + emulador_.url_base()),
                  std::string::npos)
            << todo;
        ASSERT_EQ(ejecutar({"--add-folder", carpeta.string(), "--provider", "google"}, &todo), 0)
            << todo;
    }

    // Declared before `entorno_`, so it exists when the constructor copies its variables and is
    // destroyed last.
    prueba::EmuladorNube emulador_;
    prueba::EntornoPrograma entorno_;
};

TEST_F(LineaComandosGoogle, ConectarAgregarYSincronizar) {
    const fs::path carpeta = entorno_.dir() / "Fotos 2024";
    crear_arbol(entorno_.dir(), "Fotos 2024");
    conectar_y_agregar(carpeta);
    // The token is stored sealed.
    const std::string token =
        prueba::DirectorioTemporal::leer(entorno_.carpeta_datos() / "token.pickle");
    // The field name would be readable in a token stored as plain text.
    EXPECT_EQ(token.find("refresh_token"), std::string::npos);

    std::string todo;
    ASSERT_EQ(ejecutar({"--list-accounts"}, &todo), 0) << todo;
    EXPECT_NE(todo.find("google_drive  connected"), std::string::npos) << todo;
    ASSERT_EQ(ejecutar({"--sync-once"}, &todo), 0) << todo;
    // Compares paths and checksums in both directions, so an extra remote file in the folder fails
    // as well.
    EXPECT_EQ(remotos("Fotos 2024"), md5_locales(carpeta));
}

TEST_F(LineaComandosGoogle, SinVentanaSubeLosCambiosYSeDetieneLimpiamente) {
    const fs::path carpeta = entorno_.dir() / "Trabajo";
    crear_arbol(entorno_.dir(), "Trabajo");
    conectar_y_agregar(carpeta);

    // Started without waiting for its end: it keeps running in the background while the test
    // changes files and launches other commands.
    prueba::ProgramaTarvelin programa(entorno_, {"--headless"});
    ASSERT_TRUE(programa.esperar_salida("[Watchdog] Escudo de monitoreo en tiempo real activado."))
        << programa.todo();
    // The catch-up run at start uploads the tree.
    const auto locales = md5_locales(carpeta);
    // Asks up to 600 times with 100 ms between, so at least a minute before giving up, and leaves
    // as soon as both sides match. The check after the loop gives the verdict.
    for (int i = 0; i < 600 && remotos("Trabajo") != locales; ++i) {
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_EQ(remotos("Trabajo"), locales) << programa.todo();

    // While it runs, commands that would rewrite its files are refused.
    std::string todo;
    // The refused command must not touch the settings or the cache, which the running instance
    // also writes.
    EXPECT_EQ(ejecutar({"--sync-once"}, &todo), 3) << todo;

    // One existing file changes and one new file appears, so both kinds of event have to lead to
    // an upload.
    entorno_.dir().escribir("Trabajo/datos/tabla 1.csv", "a,b\n1,2\n3,4\n");
    entorno_.dir().escribir("Trabajo/nuevo.txt", "recién creado");
    const auto cambiados = md5_locales(carpeta);
    for (int i = 0; i < 600 && remotos("Trabajo") != cambiados; ++i) {
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(remotos("Trabajo"), cambiados) << programa.todo();
    // Shows that the change went up through the real-time path, not through another complete run.
    EXPECT_TRUE(programa.esperar_salida("Disparando actualización quirúrgica")) << programa.todo();

    programa.senal(SIGTERM);
    // Checked after the signal: exit code 0 means the program handled it and left by itself.
    EXPECT_EQ(programa.esperar(), 0) << programa.todo();
    EXPECT_NE(programa.salida().find("[Sin ventana] Detenido."), std::string::npos);
}

TEST_F(LineaComandosGoogle, UnaEjecucionMatadaEnMedioSeCompletaEnLaSiguiente) {
    const fs::path carpeta = entorno_.dir() / "Archivo grande";
    // Makes 120 files in three sub-folders of 40. File 85 goes to "parte 2" (85 / 40 = 2) with
    // 20085 letters 'h' (85 % 26 = 7). Every size differs, so no two files share a checksum and a
    // mix-up would be noticed.
    for (int i = 0; i < 120; ++i) {
        entorno_.dir().escribir("Archivo grande/parte " + std::to_string(i / 40) + "/f" +
                                    std::to_string(i) + ".dat",
                                std::string(20000 + i, static_cast<char>('a' + i % 26)));
    }
    conectar_y_agregar(carpeta);
    // The first 70 uploads wait, so the run is still going when it is killed.
    emulador_.agregar_retraso("/upload/drive/v3/files", 400, "*", 70);

    {
        prueba::ProgramaTarvelin programa(entorno_, {"--sync-once"});
        // Waits for real progress instead of a fixed time, so the kill lands after some uploads on
        // slow and fast machines alike.
        for (int i = 0; i < 600 && remotos("Archivo grande").size() < 20; ++i) {
            std::this_thread::sleep_for(50ms);
        }
        ASSERT_GE(remotos("Archivo grande").size(), 20u) << programa.todo();
        // With the check above it proves an unfinished run: at least 20 files are up and at least
        // one is missing.
        ASSERT_LT(remotos("Archivo grande").size(), 120u) << "the run ended before the kill";
        // This signal cannot be caught, so the program gets no chance to save or tidy up.
        // `esperar` reports a death by signal as the negative signal number.
        programa.senal(SIGKILL);
        EXPECT_EQ(programa.esperar(), -SIGKILL);
    }

    // Whatever the kill interrupted, the files left behind are whole.
    for (const char* nombre : {"config_sync.json", "sync_cache.json", "sync_folders.json"}) {
        const fs::path ruta = entorno_.carpeta_datos() / nombre;
        // A file the killed run had not written yet may be absent here; after the complete runs at
        // the end all three are required.
        if (fs::exists(ruta)) {
            EXPECT_TRUE(json_valido(ruta)) << nombre;
        }
    }
    const Json config = Json::parse(
        prueba::DirectorioTemporal::leer(entorno_.carpeta_datos() / "config_sync.json"));
    // The folder added before the kill must still be recorded, or the next run would have nothing
    // to resume.
    ASSERT_EQ(config["carpetas"].size(), 1u);

    std::string todo;
    ASSERT_EQ(ejecutar({"--sync-once"}, &todo), 0) << todo;
    // The second run has to supply whatever the killed one left out, without any repair command in
    // between.
    EXPECT_EQ(remotos("Archivo grande"), md5_locales(carpeta));
    // Uploads the kill interrupted may still have completed on the server, unknown to the cache;
    // the next full run leaves one remote copy per name.
    ASSERT_EQ(ejecutar({"--sync-once"}, &todo), 0) << todo;
    EXPECT_EQ(remotos("Archivo grande"), md5_locales(carpeta));
    // Counted from the raw list because `remotos` merges equal paths: a second copy of one file
    // would leave its map unchanged but bring this total to 121.
    std::size_t total = 0;
    const Json todos = emulador_.archivos_google();
    for (const auto& a : todos["archivos"]) {
        if (a["mimeType"] != "application/vnd.google-apps.folder" && !a.value("trashed", false)) {
            ++total;
        }
    }
    EXPECT_EQ(total, 120u);
    for (const char* nombre : {"config_sync.json", "sync_cache.json", "sync_folders.json"}) {
        // No existence check this time: after two completed runs each file must be there and be
        // valid.
        EXPECT_TRUE(json_valido(entorno_.carpeta_datos() / nombre)) << nombre;
    }
}

} // namespace
