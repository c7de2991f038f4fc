// One instance per user: the payload rules, the server's dispatch, and the real program as first
// and second instance in separate processes (headless, data and socket in a temporary folder).
#include "core/aplicacion/inicio/instancia_unica.h"
#include "fixtures/directorio_temporal.h"
#include "integracion/programa_tarvelin.h"
#include "plataforma/proceso.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>

#include <gtest/gtest.h>

#include <atomic>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>

using namespace tarvelin;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Checks the handover between program launches from the inside out. Table tests pin how received
// bytes become text and how an optional path becomes bytes; then a server object in this process
// is fed by a client thread while the test pumps the Qt event loop. The remaining tests launch the
// real program, with one environment per test giving its processes the same data folder and
// socket. In those, whoever plays the first instance must be listening before the next launch
// starts, because a launch that finds nobody there becomes the first instance itself.
struct CasoCarga {
    const char* nombre;
    std::string bytes;
    std::string esperado;
};

class DecodificacionCarga : public ::testing::TestWithParam<CasoCarga> {};

TEST_P(DecodificacionCarga, SeLimpia) {
    const auto& c = GetParam();
    EXPECT_EQ(decodificar_carga_instancia(QByteArray(c.bytes.data(), c.bytes.size())), c.esperado);
}

// Malformed UTF-8 is dropped, not replaced: e2 82 is a euro sign cut after two of its three bytes,
// c0 af an overlong slash and ed a0 80 a surrogate. Trimming has to work on what is left, so ff fe
// followed by a space ends up empty. The literal is split before "b" because b is a hex digit and
// would otherwise be read as part of the \xfe escape.
INSTANTIATE_TEST_SUITE_P(
    Tabla, DecodificacionCarga,
    ::testing::Values(CasoCarga{"Activar", "ACTIVATE", "ACTIVATE"}, CasoCarga{"Vacia", "", ""},
                      CasoCarga{"EspaciosAlrededor", " \t/home/ana/Fotos\r\n", "/home/ana/Fotos"},
                      CasoCarga{"EspaciosInternosQuedan", "/a/b c/d", "/a/b c/d"},
                      CasoCarga{"Utf8Valido", "/fotos/a\xc3\xb1o \xe2\x82\xac", "/fotos/año €"},
                      CasoCarga{"BytesInvalidosFuera",
                                "/a\xff/\xfe"
                                "b",
                                "/a/b"},
                      CasoCarga{"SecuenciaCortada", "/a\xe2\x82", "/a"},
                      CasoCarga{"FormaLargaFuera",
                                "/\xc0\xaf"
                                "x",
                                "/x"},
                      CasoCarga{"SustitutoFuera",
                                "/\xed\xa0\x80"
                                "x",
                                "/x"},
                      CasoCarga{"SoloBasura", "\xff\xfe ", ""}),
    [](const ::testing::TestParamInfo<CasoCarga>& i) { return std::string(i.param.nombre); });

TEST(CargaInstancia, RutaOActivar) {
    EXPECT_EQ(carga_instancia(std::nullopt), QByteArray("ACTIVATE"));
    EXPECT_EQ(carga_instancia(fs::path("/home/ana/año")), QByteArray("/home/ana/año"));
}

// The server of this process against a client thread: bring to front on every connection, the
// dispatch only for an existing path that is not "ACTIVATE".
TEST(ServidorInstancia, DespachaSoloRutasExistentes) {
    int argc = 1;
    char nombre[] = "prueba";
    char* argv[] = {nombre, nullptr};
    // Socket notifications reach the server through this application's event loop. It keeps
    // references to argc and argv, so both are locals that outlive it.
    QCoreApplication app(argc, argv);
    prueba::DirectorioTemporal dir;
    fs::create_directories(dir / "Carpeta ñ");
    const QString canal = QString::fromStdString((dir / "canal").string());

    int al_frente = 0;
    std::vector<std::string> despachadas;
    // The callbacks write plain variables that the loop below reads, so they have to run in this
    // thread; only hecho is shared with the client thread and therefore atomic.
    ServidorInstanciaUnica servidor(
        [&al_frente] { ++al_frente; },
        [&despachadas](const std::string& r) { despachadas.push_back(r); });
    ASSERT_TRUE(servidor.escuchar(canal));

    const std::string existente = (dir / "Carpeta ñ").string();
    // Four connections, one dispatch: the first payload equals the existing folder once the
    // spaces, the ff byte and the newline are gone. The keyword, the missing path and the empty
    // payload only bring the window to front.
    const std::vector<std::string> cargas = {"  " + existente + "\xff\n", "ACTIVATE",
                                             (dir / "no existe").string(), ""};
    std::atomic<bool> hecho{false};
    std::thread cliente([&] {
        for (const auto& carga : cargas) {
            QLocalSocket s;
            s.connectToServer(canal);
            if (s.waitForConnected(5000)) {
                s.write(carga.data(), static_cast<qint64>(carga.size()));
                s.waitForBytesWritten(1000);
                s.disconnectFromServer();
                // The disconnection may already be complete here, and waiting on an unconnected
                // socket is an error in Qt.
                if (s.state() != QLocalSocket::UnconnectedState) {
                    s.waitForDisconnected(5000);
                }
            }
        }
        hecho = true;
    });
    QElapsedTimer reloj;
    reloj.start();
    // Both conditions are needed: the client can finish while its last connection is still waiting
    // to be handled. The 30 s limit turns a lost activation into a failed expectation instead of a
    // hang.
    while ((!hecho || al_frente < 4) && reloj.elapsed() < 30000) {
        app.processEvents(QEventLoop::AllEvents, 50);
    }
    // Joined before any assertion can return, since destroying a joinable thread terminates the
    // process.
    cliente.join();

    EXPECT_EQ(al_frente, 4);
    ASSERT_EQ(despachadas.size(), 1u);
    EXPECT_EQ(despachadas[0], existente);
}

// --- Two real processes ---------------------------------------------------------------------

class InstanciaUnicaProcesos : public ::testing::Test {
protected:
    prueba::EntornoPrograma entorno_;
};

TEST_F(InstanciaUnicaProcesos, SegundoArranqueConCarpetaLlegaAlPrimeroSinElegirDestino) {
    const fs::path carpeta = entorno_.dir() / "Documentos del equipo";
    fs::create_directories(carpeta);

    prueba::ProgramaTarvelin primero(entorno_, {"--headless"});
    // The second launch must wait for this line, or the two would race to be first.
    ASSERT_TRUE(primero.esperar_salida("En ejecución")) << primero.todo();

    std::string segundo;
    EXPECT_EQ(prueba::ejecutar_programa(entorno_, {carpeta.string()}, &segundo), 0) << segundo;
    EXPECT_NE(segundo.find("Handed " + carpeta.string()), std::string::npos) << segundo;

    // Without a window nobody confirms a destination: a folder that is not synchronised yet is
    // said and left alone (another process must not choose what gets uploaded where).
    ASSERT_TRUE(primero.esperar_salida("Petición de otro arranque ignorada (no está en una "
                                       "carpeta sincronizada; añádela con --add-folder): " +
                                       carpeta.string()))
        << primero.todo();

    primero.senal(SIGTERM);
    EXPECT_EQ(primero.esperar(), 0) << primero.todo();
    EXPECT_NE(primero.salida().find("Detenido."), std::string::npos);
}

// The first instance is played by a plain local server, which sees the exact bytes.
struct CasoCliente {
    const char* nombre;
    bool existente;
};

// The base fixture is already a gtest Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ClienteInstancia : public InstanciaUnicaProcesos,
                         public ::testing::WithParamInterface<CasoCliente> {};

TEST_P(ClienteInstancia, EnviaLaRutaOActivarYTerminaConCero) {
    int argc = 1;
    char nombre[] = "prueba";
    char* argv[] = {nombre, nullptr};
    QCoreApplication app(argc, argv);
    QLocalServer servidor;
    ASSERT_TRUE(servidor.listen(QString::fromStdString(entorno_.socket_instancia().string())));

    const fs::path archivo = entorno_.dir().escribir("informe final.txt", "x");
    const std::string argumento =
        GetParam().existente ? archivo.string() : (entorno_.dir() / "no existe.txt").string();
    prueba::ProgramaTarvelin cliente(entorno_, {argumento});

    ASSERT_TRUE(servidor.waitForNewConnection(30000)) << cliente.todo();
    QLocalSocket* s = servidor.nextPendingConnection();
    QByteArray datos;
    // The wait returns false on disconnection as well as on timeout. If the client wrote and
    // closed before the loop began, the body never runs and the readAll after it collects the
    // buffered bytes.
    while (s->state() == QLocalSocket::ConnectedState && s->waitForReadyRead(10000)) {
        datos += s->readAll();
    }
    datos += s->readAll();

    EXPECT_EQ(cliente.esperar(), 0) << cliente.todo();
    EXPECT_EQ(datos.toStdString(), GetParam().existente ? archivo.string() : "ACTIVATE");
    // It never became an instance of its own.
    EXPECT_EQ(cliente.salida().find("En ejecución"), std::string::npos) << cliente.todo();
}

INSTANTIATE_TEST_SUITE_P(Tabla, ClienteInstancia,
                         ::testing::Values(CasoCliente{"RutaExistente", true},
                                           CasoCliente{"RutaInexistenteActiva", false}),
                         [](const auto& i) { return std::string(i.param.nombre); });

TEST_F(InstanciaUnicaProcesos, ServidorObsoletoSeEliminaYElArranqueEsLaPrimeraInstancia) {
    // What a crashed instance leaves: the socket file with nobody listening.
    const std::string ruta = entorno_.socket_instancia().string();
    // bind creates the socket file, and closing the descriptor does not remove it. As listen is
    // never called, the file exists but connections to it are refused.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un direccion{};
    direccion.sun_family = AF_UNIX;
    // Strictly less, so that the zeroed structure still holds a terminating null after the copy.
    ASSERT_LT(ruta.size(), sizeof(direccion.sun_path));
    std::copy(ruta.begin(), ruta.end(), direccion.sun_path);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&direccion), sizeof(direccion)), 0);
    ::close(fd);
    ASSERT_TRUE(fs::exists(ruta));

    prueba::ProgramaTarvelin primero(entorno_, {"--headless"});
    ASSERT_TRUE(primero.esperar_salida("En ejecución")) << primero.todo();
    EXPECT_EQ(primero.salida().find("No fue posible escuchar"), std::string::npos)
        << primero.todo();

    // It now answers: a plain second launch only activates it.
    std::string segundo;
    EXPECT_EQ(prueba::ejecutar_programa(entorno_, {}, &segundo), 0) << segundo;
    EXPECT_NE(segundo.find("already running"), std::string::npos) << segundo;

    primero.senal(SIGINT);
    EXPECT_EQ(primero.esperar(), 0) << primero.todo();
}

// A data folder too deep for a socket path and no runtime folder: the channel moves to a short
// private folder, so the first instance listens, a plain second launch only activates it and a
// command that writes the settings refuses to run beside it.
TEST_F(InstanciaUnicaProcesos, ConRutaDeDatosMuyLargaYSinCarpetaDeEjecucionSigueSiendoUna) {
    // The two names alone add 160 characters, beyond the 107 that fit in a Linux socket path with
    // its terminator, while each stays below the 255-byte limit for a file name.
    const fs::path local = entorno_.dir() / std::string(100, 'l') / std::string(60, 'm');
    fs::create_directories(local);
    entorno_.fijar("LOCALAPPDATA", local.string());
    entorno_.quitar("XDG_RUNTIME_DIR");
    const fs::path datos = local / "Tarvelin Enterprise";
    ASSERT_GT((datos / "canal" / NOMBRE_SERVIDOR_INSTANCIA).string().size(), 107u);
    fs::create_directories(datos);
    std::string canal;
    {
        // The name is computed in this process, whose own runtime folder may be set; emptying the
        // variable reproduces the launched program's conditions, so both arrive at the same
        // channel.
        prueba::VariableEntorno sin_runtime("XDG_RUNTIME_DIR", "");
        canal = plataforma::nombre_canal_usuario(NOMBRE_SERVIDOR_INSTANCIA, datos);
    }
    // The short folder is outside the test's own: removed at the end.
    struct Limpieza {
        fs::path carpeta;
        // Runs even when an ASSERT leaves the test early. The error_code overload keeps a failed
        // removal from throwing out of a destructor. Being declared before primero, it is
        // destroyed after it.
        ~Limpieza() {
            std::error_code ec;
            fs::remove_all(carpeta, ec);
        }
    } limpieza{fs::path(canal).parent_path()};
    ASSERT_FALSE(limpieza.carpeta.empty());

    prueba::ProgramaTarvelin primero(entorno_, {"--headless"});
    ASSERT_TRUE(primero.esperar_salida("En ejecución")) << primero.todo();
    EXPECT_EQ(primero.salida().find("No fue posible escuchar"), std::string::npos)
        << primero.todo();

    std::string segundo;
    EXPECT_EQ(prueba::ejecutar_programa(entorno_, {}, &segundo), 0) << segundo;
    EXPECT_NE(segundo.find("already running"), std::string::npos) << segundo;
    EXPECT_EQ(segundo.find("En ejecución"), std::string::npos) << segundo;

    const fs::path carpeta = entorno_.dir() / "Fotos";
    fs::create_directories(carpeta);
    std::string agregar;
    // Unlike the plain launch, which hands over and returns 0, a refused settings command must be
    // recognisable by its exit code, 3.
    EXPECT_EQ(prueba::ejecutar_programa(
                  entorno_, {"--add-folder", carpeta.string(), "--provider", "webdav"}, &agregar),
              3)
        << agregar;
    EXPECT_NE(agregar.find("already running"), std::string::npos) << agregar;

    primero.senal(SIGTERM);
    EXPECT_EQ(primero.esperar(), 0) << primero.todo();
}

} // namespace
