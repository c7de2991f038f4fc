// Faults a new user met through the command line, each shown with the real program binary
// against Apache WebDAV: credential file modes, a failed run announcing success, the network on
// the load path, unknown options, dangerous folders, special and unreadable files, a corrupt
// settings file, and mirror mode with its delete guard.
#include "fixtures/servidor_webdav.h"
#include "integracion/programa_tarvelin.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

using namespace tarvelin;
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

const char* const kLineaExito = "¡Estructura 100% sincronizada y al día!";

unsigned modo(const fs::path& ruta) {
    struct stat st {};
    if (::stat(ruta.c_str(), &st) != 0) {
        return 07777;
    }
    return st.st_mode & 07777;
}

bool contiene(const std::string& texto, const std::string& parte) {
    return texto.find(parte) != std::string::npos;
}

class LineaComandosFallos : public ::testing::Test {
protected:
    void SetUp() override {
        if (!prueba::ServidorWebDAV::disponible()) {
            GTEST_SKIP() << "Apache with mod_dav is not installed";
        }
        servidor_ = std::make_unique<prueba::ServidorWebDAV>();
        entorno_.fijar("TARVELIN_WEBDAV_PASSWORD", servidor_->contrasena());
    }

    int ejecutar(std::vector<std::string> argumentos, std::string* todo = nullptr) {
        return prueba::ejecutar_programa(entorno_, std::move(argumentos), todo);
    }

    void conectar() {
        std::string todo;
        ASSERT_EQ(ejecutar({"--connect", "webdav", "--url", servidor_->url(), "--user",
                            servidor_->usuario()},
                           &todo),
                  0)
            << todo;
    }

    // Connected, with `nombre` (below the test folder) added as a WebDAV folder.
    fs::path preparar_carpeta(const std::string& nombre) {
        conectar();
        const fs::path carpeta = entorno_.dir() / nombre;
        fs::create_directories(carpeta);
        std::string todo;
        EXPECT_EQ(ejecutar({"--add-folder", carpeta.string(), "--provider", "webdav"}, &todo), 0)
            << todo;
        return carpeta;
    }

    void activar_espejo() {
        const fs::path ruta = entorno_.carpeta_datos() / "config_sync.json";
        Json config = Json::parse(prueba::DirectorioTemporal::leer(ruta));
        config["ajustes"]["modo_espejo"] = true;
        entorno_.dir().escribir(ruta.lexically_relative(entorno_.dir().ruta()), config.dump(4));
    }

    std::size_t peticiones(const std::string& metodo) const {
        const auto todas = servidor_->peticiones_registradas();
        return static_cast<std::size_t>(
            std::count_if(todas.begin(), todas.end(), [&metodo](const std::string& p) {
                return p.rfind(metodo + " ", 0) == 0;
            }));
    }

    prueba::EntornoPrograma entorno_;
    std::unique_ptr<prueba::ServidorWebDAV> servidor_;
};

TEST_F(LineaComandosFallos, ArchivosDeCredencialesYCarpetaDeDatosSoloParaElPropietario) {
    conectar();
    EXPECT_EQ(modo(entorno_.carpeta_datos()), 0700u);
    EXPECT_EQ(modo(entorno_.carpeta_datos() / "webdav_config.json"), 0600u);

    // Files and a folder left by an older version with everyone's access are narrowed at the
    // next start, with a line for each.
    ::chmod(entorno_.carpeta_datos().c_str(), 0755);
    ::chmod((entorno_.carpeta_datos() / "webdav_config.json").c_str(), 0644);
    entorno_.dir().escribir("local/Tarvelin Enterprise/token.pickle", "antiguo");
    ::chmod((entorno_.carpeta_datos() / "token.pickle").c_str(), 0644);
    std::string todo;
    ASSERT_EQ(ejecutar({"--list-folders"}, &todo), 0) << todo;
    EXPECT_EQ(modo(entorno_.carpeta_datos()), 0700u);
    EXPECT_EQ(modo(entorno_.carpeta_datos() / "webdav_config.json"), 0600u);
    EXPECT_EQ(modo(entorno_.carpeta_datos() / "token.pickle"), 0600u);
    EXPECT_TRUE(contiene(todo, "[Seguridad] Acceso restringido al propietario: " +
                                   (entorno_.carpeta_datos() / "token.pickle").string()))
        << todo;
}

// Plain http to another machine: refused unless --allow-http, and when allowed the console says
// once that the password travels unencrypted. "127.1" reaches the test server on 127.0.0.1, but
// is not written as a loopback address, so it counts as another machine.
TEST_F(LineaComandosFallos, HttpRemotoSoloConPermisoYConAviso) {
    std::string url = servidor_->url();
    url.replace(url.find("127.0.0.1"), 9, "127.1");
    const std::vector<std::string> base = {"--connect", "webdav", "--url",
                                           url,         "--user", servidor_->usuario()};
    const std::string aviso = "la contraseña y los archivos viajarán legibles por la red";
    std::string todo;
    EXPECT_NE(ejecutar(base, &todo), 0) << todo;
    EXPECT_TRUE(contiene(todo, "Refused: plain http://")) << todo;

    auto con_permiso = base;
    con_permiso.push_back("--allow-http");
    ASSERT_EQ(ejecutar(con_permiso, &todo), 0) << todo;
    const auto primera = todo.find(aviso);
    ASSERT_NE(primera, std::string::npos) << todo;
    EXPECT_EQ(todo.find(aviso, primera + 1), std::string::npos) << todo;

    // Loopback needs neither the option nor the warning.
    ASSERT_EQ(
        ejecutar({"--connect", "webdav", "--url", servidor_->url(), "--user", servidor_->usuario()},
                 &todo),
        0)
        << todo;
    EXPECT_FALSE(contiene(todo, aviso)) << todo;
}

TEST_F(LineaComandosFallos, UnaSubidaFallidaNoAnunciaElExito) {
    const fs::path carpeta = preparar_carpeta("Origen");
    entorno_.dir().escribir("Origen/a.txt", "a");
    // The server's folder cannot take files: the upload fails.
    servidor_->escribir("Origen", "un archivo donde iría la carpeta");
    std::string todo;
    EXPECT_EQ(ejecutar({"--sync-once"}, &todo), 1) << todo;
    EXPECT_FALSE(contiene(todo, kLineaExito)) << todo;
    EXPECT_TRUE(contiene(todo, "Sincronización interrumpida por error.")) << todo;

    // The same folder once it can be written: the success line comes back.
    fs::remove(servidor_->raiz() / "Origen");
    EXPECT_EQ(ejecutar({"--sync-once"}, &todo), 0) << todo;
    EXPECT_TRUE(contiene(todo, kLineaExito)) << todo;
}

TEST_F(LineaComandosFallos, CargarLosAjustesNoLlamaAlServidor) {
    preparar_carpeta("Origen");
    const auto antes = servidor_->peticiones_registradas().size();
    std::string todo;
    ASSERT_EQ(ejecutar({"--list-folders"}, &todo), 0) << todo;
    ASSERT_EQ(ejecutar({"--list-accounts"}, &todo), 0) << todo;
    // Apache may log a request a moment after answering it: a short settle, then compare.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(servidor_->peticiones_registradas().size(), antes);

    // With the server gone the listing still answers (no request, so no retry wait).
    servidor_.reset();
    ASSERT_EQ(ejecutar({"--list-folders"}, &todo), 0) << todo;
    EXPECT_TRUE(contiene(todo, "-> webdav:")) << todo;
}

TEST_F(LineaComandosFallos, UnaOpcionDesconocidaEsUnError) {
    std::string todo;
    EXPECT_EQ(ejecutar({"--sync-one"}, &todo), 2) << todo;
    EXPECT_TRUE(contiene(todo, "Unknown option '--sync-one'.")) << todo;
    EXPECT_TRUE(contiene(todo, "Usage: tarvelin-enterprise")) << todo;
    // It did not start the program: nothing is listening for later launches.
    EXPECT_FALSE(fs::exists(entorno_.socket_instancia()));
}

TEST_F(LineaComandosFallos, CarpetasPeligrosasSeRechazan) {
    conectar();
    std::string todo;
    struct Caso {
        fs::path carpeta;
        std::vector<std::string> extra;
        const char* motivo;
    };
    const std::vector<Caso> casos = {
        {"/", {}, "root of the file system"},
        {entorno_.dir().ruta(), {}, "the program's data folder"},
        {entorno_.carpeta_datos(), {}, "the program's data folder"},
        {entorno_.dir() / "clave", {}, "the folder of the sealing key"},
    };
    fs::create_directories(entorno_.dir() / "clave");
    for (const auto& c : casos) {
        std::vector<std::string> args = {"--add-folder", c.carpeta.string(), "--provider",
                                         "webdav"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        EXPECT_EQ(ejecutar(args, &todo), 2) << c.carpeta << todo;
        EXPECT_TRUE(contiene(todo, c.motivo)) << c.carpeta << todo;
    }
    ASSERT_EQ(ejecutar({"--list-folders"}, &todo), 0);
    EXPECT_TRUE(contiene(todo, "No folders.")) << todo;
}

TEST_F(LineaComandosFallos, ArchivosEspecialesEIlegiblesNoEsperanReintentos) {
    const fs::path carpeta = preparar_carpeta("Origen");
    entorno_.dir().escribir("Origen/normal.txt", "hola");
    ASSERT_EQ(::mkfifo((carpeta / "tubo").c_str(), 0600), 0);
    // A device behind a link would be read without end; a link out of the folder would send a
    // file the user never put there; a link that stays inside is an ordinary file.
    entorno_.dir().escribir("fuera.txt", "privado");
    fs::create_symlink("/dev/zero", carpeta / "ceros");
    fs::create_symlink(entorno_.dir() / "fuera.txt", carpeta / "fuera.txt");
    fs::create_symlink(carpeta / "normal.txt", carpeta / "dentro.txt");
    const bool puede_negar_lectura = ::geteuid() != 0;
    if (puede_negar_lectura) {
        entorno_.dir().escribir("Origen/secreto.txt", "x");
        ::chmod((carpeta / "secreto.txt").c_str(), 0000);
    }
    std::string todo;
    const int codigo = ejecutar({"--sync-once"}, &todo);
    EXPECT_TRUE(contiene(todo, "[Omitido] No es un archivo normal (FIFO, socket o dispositivo): " +
                                   (carpeta / "tubo").string()))
        << todo;
    EXPECT_TRUE(contiene(todo, "[Omitido] No es un archivo normal (FIFO, socket o dispositivo): " +
                                   (carpeta / "ceros").string()))
        << todo;
    EXPECT_TRUE(contiene(todo, "[Omitido] Enlace a un archivo fuera de la carpeta sincronizada: " +
                                   (carpeta / "fuera.txt").string()))
        << todo;
    EXPECT_TRUE(fs::exists(servidor_->raiz() / "Origen" / "normal.txt"));
    EXPECT_TRUE(fs::exists(servidor_->raiz() / "Origen" / "dentro.txt"));
    for (const char* omitido : {"tubo", "ceros", "fuera.txt"}) {
        EXPECT_FALSE(fs::exists(servidor_->raiz() / "Origen" / omitido)) << omitido;
    }
    // The unreadable file fails once, locally: no request reaches the server for it.
    if (puede_negar_lectura) {
        EXPECT_EQ(codigo, 1) << todo;
        EXPECT_TRUE(contiene(todo, "[Fallo] No se puede leer 'secreto.txt': permiso denegado"))
            << todo;
        EXPECT_EQ(peticiones("PUT"), 2u);
    } else {
        EXPECT_EQ(codigo, 0) << todo;
    }
}

// A full disk: the temporary file of each save leads to /dev/full, where every write fails.
// A chosen folder that is gone, or is now a file, makes the run fail: "100 %" with nothing sent
// is the answer a user cannot tell from success. The folders that can be read still go up.
TEST_F(LineaComandosFallos, UnaCarpetaQueNoSePuedeLeerEsUnFallo) {
    struct Caso {
        const char* nombre;
        void (*estropear)(const fs::path&);
    };
    const Caso casos[] = {
        {"borrada", [](const fs::path& c) { fs::remove_all(c); }},
        {"ahora un archivo",
         [](const fs::path& c) {
             fs::remove_all(c);
             std::ofstream(c) << "no soy una carpeta";
         }},
    };
    for (const auto& caso : casos) {
        prueba::EntornoPrograma entorno;
        entorno.fijar("TARVELIN_WEBDAV_PASSWORD", servidor_->contrasena());
        std::string todo;
        ASSERT_EQ(prueba::ejecutar_programa(entorno,
                                            {"--connect", "webdav", "--url", servidor_->url(),
                                             "--user", servidor_->usuario()},
                                            &todo),
                  0)
            << todo;
        const std::string nombre = std::string("Perdida ") + caso.nombre;
        entorno.dir().escribir(nombre + "/a.txt", "a");
        entorno.dir().escribir("Buena " + nombre + "/b.txt", "b");
        for (const std::string carpeta : {nombre, "Buena " + nombre}) {
            ASSERT_EQ(prueba::ejecutar_programa(entorno,
                                                {"--add-folder", (entorno.dir() / carpeta).string(),
                                                 "--provider", "webdav"},
                                                &todo),
                      0)
                << todo;
        }
        caso.estropear(entorno.dir() / nombre);
        EXPECT_EQ(prueba::ejecutar_programa(entorno, {"--sync-once"}, &todo), 1)
            << caso.nombre << todo;
        EXPECT_FALSE(contiene(todo, kLineaExito)) << caso.nombre << todo;
        EXPECT_TRUE(contiene(todo, "[Advertencia] No se encuentra la carpeta local: " +
                                       (entorno.dir() / nombre).string()))
            << caso.nombre << todo;
        EXPECT_TRUE(fs::is_regular_file(servidor_->raiz() / ("Buena " + nombre) / "b.txt"))
            << caso.nombre << todo;
    }
}

TEST_F(LineaComandosFallos, UnGuardadoFallidoNoSeAnunciaComoExito) {
    fs::create_directories(entorno_.carpeta_datos());
    fs::create_symlink("/dev/full", entorno_.carpeta_datos() / "webdav_config.json.tmp");
    std::string todo;
    EXPECT_EQ(
        ejecutar({"--connect", "webdav", "--url", servidor_->url(), "--user", servidor_->usuario()},
                 &todo),
        1)
        << todo;
    EXPECT_TRUE(contiene(todo, "The sign-in could not be saved")) << todo;
    // The failed attempt left neither a file nor the link behind.
    EXPECT_FALSE(
        fs::exists(fs::symlink_status(entorno_.carpeta_datos() / "webdav_config.json.tmp")));
    conectar();

    // A disk that stays full: every save of the settings fails (a folder where the temporary
    // file would go cannot be opened for writing nor removed).
    const fs::path carpeta = entorno_.dir() / "Datos";
    fs::create_directories(carpeta);
    fs::create_directories(entorno_.carpeta_datos() / "config_sync.json.tmp" / "lleno");
    EXPECT_EQ(ejecutar({"--add-folder", carpeta.string(), "--provider", "webdav"}, &todo), 1)
        << todo;
    EXPECT_TRUE(contiene(todo, "[Error] No se pudo guardar la configuración en")) << todo;
    EXPECT_TRUE(contiene(todo, "The folder could not be recorded")) << todo;
}

TEST_F(LineaComandosFallos, UnosAjustesIlegiblesSeGuardanAparte) {
    const fs::path config = entorno_.carpeta_datos() / "config_sync.json";
    const std::string roto = "{\"carpetas\": [{\"local\": \"/datos\",}]"; // a typo
    entorno_.dir().escribir("local/Tarvelin Enterprise/config_sync.json", roto);
    std::string todo;
    ASSERT_EQ(ejecutar({"--list-folders"}, &todo), 0) << todo;
    EXPECT_TRUE(contiene(todo, "[Ajustes] No se pudo leer config_sync.json; se ha guardado "
                               "aparte como config_sync.json.corrupt-"))
        << todo;
    std::vector<fs::path> apartados;
    for (const auto& e : fs::directory_iterator(entorno_.carpeta_datos())) {
        if (e.path().filename().string().rfind("config_sync.json.corrupt-", 0) == 0) {
            apartados.push_back(e.path());
        }
    }
    ASSERT_EQ(apartados.size(), 1u);
    EXPECT_EQ(prueba::DirectorioTemporal::leer(apartados.front()), roto);
    // The defaults were written in its place.
    EXPECT_TRUE(Json::accept(prueba::DirectorioTemporal::leer(config)));
}

// --- Mirror mode and its guard -------------------------------------------------------------

TEST_F(LineaComandosFallos, EspejoBorraLoQueFaltaYLaGuardiaDetieneLosBorradosMasivos) {
    const fs::path carpeta = preparar_carpeta("Espejo");
    for (int i = 0; i < 10; ++i) {
        entorno_.dir().escribir("Espejo/f" + std::to_string(i) + ".txt", std::to_string(i));
    }
    std::string todo;
    ASSERT_EQ(ejecutar({"--sync-once"}, &todo), 0) << todo;
    activar_espejo();
    const fs::path remota = servidor_->raiz() / "Espejo";

    // One file gone locally, one extra remotely: both leave the server.
    fs::remove(carpeta / "f0.txt");
    servidor_->escribir("Espejo/extra.txt", "solo en la nube");
    servidor_->entregar_al_servidor(remota / "extra.txt");
    ASSERT_EQ(ejecutar({"--sync-once"}, &todo), 0) << todo;
    EXPECT_FALSE(fs::exists(remota / "f0.txt")) << todo;
    EXPECT_FALSE(fs::exists(remota / "extra.txt")) << todo;
    EXPECT_TRUE(contiene(todo, "[Limpieza] Eliminado en la nube: f0.txt")) << todo;

    // Six of the nine remaining (67 %): nothing is deleted, the run says why and fails.
    for (int i = 1; i <= 6; ++i) {
        fs::remove(carpeta / ("f" + std::to_string(i) + ".txt"));
    }
    EXPECT_EQ(ejecutar({"--sync-once"}, &todo), 1) << todo;
    EXPECT_TRUE(contiene(todo, "Modo espejo: se eliminarían 6 de 9 elementos remotos")) << todo;
    EXPECT_TRUE(contiene(todo, "--allow-mass-delete")) << todo;
    for (int i = 1; i <= 6; ++i) {
        EXPECT_TRUE(fs::exists(remota / ("f" + std::to_string(i) + ".txt"))) << i;
    }
    // Confirmed on the command line: they go.
    ASSERT_EQ(ejecutar({"--sync-once", "--allow-mass-delete"}, &todo), 0) << todo;
    for (int i = 1; i <= 6; ++i) {
        EXPECT_FALSE(fs::exists(remota / ("f" + std::to_string(i) + ".txt"))) << i;
    }
    EXPECT_TRUE(fs::exists(remota / "f9.txt"));

    // The local folder vanishes (an unmounted disk): the remote copy stays whole, even with
    // the explicit option.
    fs::rename(carpeta, entorno_.dir() / "Espejo-desmontada");
    EXPECT_EQ(ejecutar({"--sync-once", "--allow-mass-delete"}, &todo), 1) << todo;
    EXPECT_TRUE(contiene(todo, "la carpeta local no existe")) << todo;
    EXPECT_TRUE(fs::exists(remota / "f9.txt"));
    // An empty local folder is treated alike.
    fs::create_directories(carpeta);
    EXPECT_EQ(ejecutar({"--sync-once", "--allow-mass-delete"}, &todo), 1) << todo;
    EXPECT_TRUE(fs::exists(remota / "f9.txt")) << todo;
}

} // namespace
