// The update check and download against a local HTTPS server with its own self-signed
// certificate, trusted through the client's CA setting for these tests only.
#include "core/actualizador/hilo_descarga_actualizacion.h"
#include "core/actualizador/hilo_verificador_actualizaciones.h"
#include "core/actualizador/instalador.h"
#include "core/actualizador/version.h"
#include "fixtures/directorio_temporal.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <cstdlib>
#include <thread>

using namespace tarvelin;
using namespace tarvelin::actualizador;
namespace fs = std::filesystem;

namespace {

// QCoreApplication keeps a reference to argc and uses argv for its whole life, so both are static
// like the instance itself. The first call creates the application and later calls return the same
// one.
QCoreApplication& app() {
    static int argc = 1;
    static char nombre[] = "test_actualizador";
    static char* argv[] = {nombre, nullptr};
    static QCoreApplication instancia(argc, argv);
    return instancia;
}

// Runs the thread to its end, delivering its queued signals here.
void esperar(QThread& hilo) {
    QEventLoop bucle;
    // Connected before start(), so a thread that ends at once still has its finished signal queued
    // for this loop instead of being missed.
    QObject::connect(&hilo, &QThread::finished, &bucle, &QEventLoop::quit);
    hilo.start();
    // Bounds the event loop to 30 seconds. Whichever way the loop ends, the wait below returns
    // only after run() has, because destroying a QThread that is still running aborts the process.
    QTimer::singleShot(30000, &bucle, &QEventLoop::quit);
    bucle.exec();
    hilo.wait();
    // Delivers events that were posted to this thread but not yet handled when the loop quit,
    // while the caller's objects still exist.
    QCoreApplication::processEvents();
}

// Deterministic content of exactly n bytes: byte i holds i % 251, so index 250 holds 250 and index
// 251 starts again at 0. With n = 0 the result is an empty string.
std::string bytes(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) {
        s[i] = static_cast<char>(i % 251);
    }
    return s;
}

// Runs an HTTPS server on its own thread for each test, with one certificate shared by the whole
// suite and a new port and TMPDIR each time. The helpers `verificar` and `descargar` run the
// client threads against it and gather their signals in a struct. Handlers run on server threads
// and read `manifiesto_` and `cuerpo_` without a lock, so a test sets them before its request and
// reads `agente_` only after the client thread has ended.
class ServidorHttps : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        app();
        certificados_ = new prueba::DirectorioTemporal();
        const std::string orden =
            "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
            "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
            (*certificados_ / "clave.pem").string() + "' -out '" +
            (*certificados_ / "cert.pem").string() + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(orden.c_str()), 0) << "openssl is needed for the test certificate";
    }
    static void TearDownTestSuite() {
        delete certificados_;
        certificados_ = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(fs::exists(*certificados_ / "cert.pem"));
        ::setenv("TMPDIR", tmp_.ruta().c_str(), 1);
        servidor_ = std::make_unique<httplib::SSLServer>((*certificados_ / "cert.pem").c_str(),
                                                         (*certificados_ / "clave.pem").c_str());
        ASSERT_TRUE(servidor_->is_valid());
        auto& s = *servidor_;
        // Reads `manifiesto_` at request time, so a test can change the manifest between checks
        // without restarting the server.
        s.Get("/api/version.json", [this](const httplib::Request& pet, httplib::Response& r) {
            agente_ = pet.get_header_value("User-Agent");
            r.set_content(manifiesto_, "application/json");
        });
        s.Get("/no-existe", [](const httplib::Request&, httplib::Response& r) { r.status = 404; });
        // 2 MiB of blanks, twice the 1 MiB limit named in the error that the check must report.
        s.Get("/enorme", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(std::string(2 * 1024 * 1024, ' '), "application/json");
        });
        // Sends an https request on to plain http. `puerto_` is still 0 when this handler is
        // registered; it is read through `this` at request time, after the port has been bound.
        s.Get("/a-http", [this](const httplib::Request&, httplib::Response& r) {
            r.set_redirect("http://127.0.0.1:" + std::to_string(puerto_) + "/api/version.json");
        });
        s.Get("/instalador", [this](const httplib::Request& pet, httplib::Response& r) {
            agente_ = pet.get_header_value("User-Agent");
            r.set_content(cuerpo_, "application/octet-stream");
        });
        s.Get("/instalador-sin-longitud", [this](const httplib::Request&, httplib::Response& r) {
            // The provider below runs after this handler has returned, so it shares ownership of
            // its own copy of the body.
            auto datos = std::make_shared<std::string>(cuerpo_);
            r.set_chunked_content_provider(
                "application/octet-stream", [datos](std::size_t desde, httplib::DataSink& sink) {
                    // Sends at most 64 KiB per call, starting at the offset already sent. A body
                    // of 3145745 bytes goes out as 48 full pieces and a last one of 17 bytes; an
                    // empty body writes nothing and goes straight to done().
                    const std::size_t n = std::min<std::size_t>(65536, datos->size() - desde);
                    if (n > 0) {
                        sink.write(datos->data() + desde, n);
                    }
                    if (desde + n >= datos->size()) {
                        sink.done();
                    }
                    return true;
                });
        });
        // Never calls done(), so the body has no end of its own: the transfer lasts until the
        // client leaves or `parando_` makes the provider return false.
        s.Get("/lento", [this](const httplib::Request&, httplib::Response& r) {
            r.set_chunked_content_provider(
                "application/octet-stream", [this](std::size_t, httplib::DataSink& sink) {
                    const std::string trozo(4096, 'x');
                    sink.write(trozo.data(), trozo.size());
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    return !parando_.load();
                });
        });
        // Binding before the thread starts makes the port known to the tests and the handlers
        // before any request can arrive.
        puerto_ = s.bind_to_any_port("127.0.0.1");
        ASSERT_GT(puerto_, 0);
        hilo_ = std::thread([this] { servidor_->listen_after_bind(); });
        // Waits for the accept loop, so that neither a request nor the stop() in TearDown can come
        // before the server is listening.
        while (!servidor_->is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    void TearDown() override {
        // The flag goes first: a worker still inside /lento would otherwise keep sending and hold
        // up the join. The join has to happen before the fixture is destroyed, since destroying a
        // joinable std::thread terminates the process.
        parando_ = true;
        servidor_->stop();
        hilo_.join();
        ::unsetenv("TMPDIR");
    }

    std::string url(const std::string& ruta) const {
        return "https://127.0.0.1:" + std::to_string(puerto_) + ruta;
    }
    // A self-signed certificate is its own issuer, so the same file serves as the CA.
    fs::path ca() const { return *certificados_ / "cert.pem"; }

    // One optional per signal, so a test can tell a signal that never came from one that carried
    // an empty value.
    struct ResultadoVerificacion {
        std::optional<Json> disponible;
        std::optional<QString> sin;
        std::optional<QString> error;
    };
    ResultadoVerificacion verificar(const std::string& direccion) {
        ResultadoVerificacion r;
        HiloVerificadorActualizaciones hilo(nullptr, direccion);
        hilo.establecer_archivo_ca(ca());
        // These lambdas are connected without a receiver object, so Qt calls them directly in the
        // thread that emits. `r` is therefore read only after `esperar` has waited for the thread.
        QObject::connect(&hilo, &HiloVerificadorActualizaciones::actualizacion_disponible,
                         [&](const Json& d) { r.disponible = d; });
        QObject::connect(&hilo, &HiloVerificadorActualizaciones::sin_actualizaciones,
                         [&](const QString& v) { r.sin = v; });
        QObject::connect(&hilo, &HiloVerificadorActualizaciones::error_verificacion,
                         [&](const QString& e) { r.error = e; });
        esperar(hilo);
        return r;
    }

    struct ResultadoDescarga {
        // One row per progress signal: percentage, bytes received, total bytes and speed.
        std::vector<std::array<double, 4>> progresos;
        std::optional<QString> ruta;
        std::optional<QString> error;
    };
    ResultadoDescarga descargar(const std::string& direccion, bool cancelar_pronto = false) {
        ResultadoDescarga r;
        HiloDescargaActualizacion hilo(direccion, "Tarvelin_Enterprise_Setup_v2.0.0.exe");
        hilo.establecer_archivo_ca(ca());
        QObject::connect(&hilo, &HiloDescargaActualizacion::progreso_descarga,
                         [&](int p, qint64 rec, qint64 tot, double vel) {
                             r.progresos.push_back({double(p), double(rec), double(tot), vel});
                             // Cancels from within the progress signal, so at least one has been
                             // recorded before the download is told to stop.
                             if (cancelar_pronto) {
                                 hilo.cancelar();
                             }
                         });
        QObject::connect(&hilo, &HiloDescargaActualizacion::descarga_completada,
                         [&](const QString& ruta) { r.ruta = ruta; });
        QObject::connect(&hilo, &HiloDescargaActualizacion::error_descarga,
                         [&](const QString& e) { r.error = e; });
        esperar(hilo);
        return r;
    }

    static prueba::DirectorioTemporal* certificados_;
    prueba::DirectorioTemporal tmp_;
    std::unique_ptr<httplib::SSLServer> servidor_;
    std::thread hilo_;
    int puerto_ = 0;
    // Atomic because the /lento provider polls it on a server thread while TearDown sets it.
    std::atomic<bool> parando_{false};
    std::string manifiesto_;
    std::string cuerpo_;
    std::string agente_;
};

prueba::DirectorioTemporal* ServidorHttps::certificados_ = nullptr;

} // namespace

TEST(Version, ParseoYComparacion) {
    struct Caso {
        std::string texto;
        TriploVersion esperado;
    };
    // Missing parts count as 0 and a fourth part is dropped. A part that is not wholly numeric
    // becomes 0 without affecting the others: "1.2.5-rc1" gives 1.2.0, not 1.2.5, and "1.x.2"
    // keeps its final 2.
    for (const Caso& c : {Caso{"v1.2", {1, 2, 0}}, Caso{"1.2.3.4", {1, 2, 3}}, Caso{"", {0, 0, 0}},
                          Caso{" 1.1.10 ", {1, 1, 10}}, Caso{"1.2.5-rc1", {1, 2, 0}},
                          Caso{"vv3", {3, 0, 0}}, Caso{"1.x.2", {1, 0, 2}}}) {
        EXPECT_EQ(parsear_version(c.texto), c.esperado) << c.texto;
    }
    // Parts compare as numbers: as text, "1.1.10" would sort before "1.1.9".
    EXPECT_TRUE(es_version_mas_nueva("1.1.10", "1.1.9"));
    EXPECT_FALSE(es_version_mas_nueva("1.1.9", "1.1.9"));
    EXPECT_TRUE(es_version_mas_nueva("v1.2", "1.1.9"));
    EXPECT_FALSE(es_version_mas_nueva("1.1.8", "1.1.9"));
    // Pins the version because other tests here spell out 1.1.9, in the user agents and as the
    // version reported for a manifest without one. Raising it means changing those as well.
    EXPECT_STREQ(VERSION_ACTUAL, "1.1.9");
}

TEST(Version, ManifiestoNombreYCambios) {
    // Empty values count as absent: the empty installer address gives way to `download_url`, and
    // the empty changelog to `notes`, whose number 2 is turned into text.
    const Json m = Json::parse(R"({"version":"2.0.0","download_url":"https://x/b.exe",
        "download_url_installer":"","notes":["uno",2],"changelog":[]})");
    EXPECT_EQ(url_instalador_manifiesto(m), "https://x/b.exe");
    EXPECT_EQ(cambios_manifiesto(m), (std::vector<std::string>{"uno", "2"}));
    // A manifest without a version counts as the current one, so it never offers an update.
    EXPECT_EQ(version_manifiesto(Json::object()), VERSION_ACTUAL);
    EXPECT_EQ(nombre_archivo_instalador("2.0.1-rc"), "Tarvelin_Enterprise_Setup_v2.0.1-rc.exe");
    // The version becomes part of a file name, so one that holds a path, or nothing, yields a
    // fixed name instead.
    EXPECT_EQ(nombre_archivo_instalador("../x"), "Tarvelin_Enterprise_Update.exe");
    EXPECT_EQ(nombre_archivo_instalador(""), "Tarvelin_Enterprise_Update.exe");
}

TEST(Instalador, RutaEnElGuionConComillasBlancosYNoAscii) {
    struct Caso {
        std::string ruta;
        std::string literal;
    };
    // Inside a PowerShell single-quoted string only quotes are special, and they are escaped by
    // doubling. PowerShell also takes the typographic quote U+2019 (bytes E2 80 99) as a single
    // quote, so it is doubled too. `$(...)` and backticks stay as they are, because nothing is
    // expanded there.
    for (const Caso& c : {Caso{"C:\\Users\\O'Brien\\Tarvelin_Enterprise_Setup_v2.0.0.exe",
                               "'C:\\Users\\O''Brien\\Tarvelin_Enterprise_Setup_v2.0.0.exe'"},
                          Caso{"C:\\Users\\José María\\AppData\\Local\\Temp\\a b\\setup.exe",
                               "'C:\\Users\\José María\\AppData\\Local\\Temp\\a b\\setup.exe'"},
                          Caso{"C:\\Temp\\it\xE2\x80\x99s ''x''\\s.exe",
                               "'C:\\Temp\\it\xE2\x80\x99\xE2\x80\x99s ''''x''''\\s.exe'"},
                          Caso{"C:\\日本\\$(Remove-Item x); `whoami`.exe",
                               "'C:\\日本\\$(Remove-Item x); `whoami`.exe'"}}) {
        const std::string guion = guion_lanzador(fs::u8path(c.ruta));
        EXPECT_NE(guion.find("$instalador = " + c.literal + "; "), std::string::npos) << guion;
    }
    const std::string guion = guion_lanzador("C:\\a.exe");
    for (const char* parte :
         {"Start-Sleep -Milliseconds 800",
          "'Tarvelin Enterprise','Brisendal Enterprise',"
          "'Sorvane Enterprise'",
          "(Join-Path $env:LOCALAPPDATA 'Programs'), $env:ProgramFiles, "
          "${env:ProgramFiles(x86)}",
          "/VERYSILENT /SUPPRESSMSGBOXES /NORESTART /CLOSEAPPLICATIONS "
          "/FORCECLOSEAPPLICATIONS",
          "Brisendal Enterprise.lnk", "Tarvelin Enterprise\\Tarvelin Enterprise.exe"}) {
        EXPECT_NE(guion.find(parte), std::string::npos) << parte;
    }
    EXPECT_EQ(guion.find("RunAs"), std::string::npos); // a per-user installer is never elevated
}

TEST(Instalador, FueraDeWindowsNoArrancaNada) {
    prueba::DirectorioTemporal dir;
    EXPECT_FALSE(ejecutar_instalador_y_reiniciar(dir / "no-existe.exe"));
    // A file that does exist shows that the refusal does not depend on the path being missing.
    const fs::path archivo = dir.escribir("Tarvelin_Enterprise_Setup_v2.0.0.exe", bytes(4096));
    EXPECT_FALSE(ejecutar_instalador_y_reiniciar(archivo));
}

TEST_F(ServidorHttps, VersionesDelManifiesto) {
    struct Caso {
        std::string manifiesto;
        bool disponible;
        std::string sin; // offered version reported when there is none
        bool error;
    };
    // The version is reported as the manifest wrote it, "v" included. The last two cases are
    // errors for different reasons: one object is never closed, while the array is valid JSON but
    // not an object.
    for (const Caso& c :
         {Caso{R"({"version":"1.2.0","changelog":["a"]})", true, "", false},
          Caso{R"({"version":"v1.1.9"})", false, "v1.1.9", false},
          Caso{R"({"version":"1.0.5"})", false, "1.0.5", false},
          Caso{R"({"build_date":"2026-01-01"})", false, "1.1.9", false},
          Caso{R"({"version": 1.2)", false, "", true}, Caso{R"(["1.2.0"])", false, "", true}}) {
        SCOPED_TRACE(c.manifiesto);
        manifiesto_ = c.manifiesto;
        const auto r = verificar(url("/api/version.json"));
        EXPECT_EQ(r.disponible.has_value(), c.disponible);
        EXPECT_EQ(r.error.has_value(), c.error);
        if (!c.sin.empty()) {
            ASSERT_TRUE(r.sin);
            EXPECT_EQ(r.sin->toStdString(), c.sin);
        }
        EXPECT_EQ(agente_, "Tarvelin-Enterprise-Client/1.1.9");
    }
}

TEST_F(ServidorHttps, FallosDeLaComprobacion) {
    struct Caso {
        std::string direccion;
        std::string contiene;
    };
    // A version newer than the current one, so a check that wrongly got through would show up as
    // an available update.
    manifiesto_ = R"({"version":"9.0.0"})";
    for (const Caso& c :
         {Caso{url("/no-existe"), "Servidor respondió con código 404"},
          Caso{url("/enorme"), "larger than 1 MiB"}, Caso{url("/a-http"), "only https"},
          Caso{"http://127.0.0.1:" + std::to_string(puerto_) + "/api/version.json",
               "only https"}}) {
        SCOPED_TRACE(c.direccion);
        const auto r = verificar(c.direccion);
        ASSERT_TRUE(r.error);
        EXPECT_NE(r.error->toStdString().find(c.contiene), std::string::npos)
            << r.error->toStdString();
        EXPECT_FALSE(r.disponible);
    }
}

// The same request succeeds elsewhere once `establecer_archivo_ca` is called; leaving that call
// out is the only difference, so the error comes from certificate verification.
TEST_F(ServidorHttps, ElCertificadoPropioNoValeSinElAjusteDeCA) {
    manifiesto_ = R"({"version":"9.0.0"})";
    HiloVerificadorActualizaciones hilo(nullptr, url("/api/version.json"));
    std::optional<QString> error;
    QObject::connect(&hilo, &HiloVerificadorActualizaciones::error_verificacion,
                     [&](const QString& e) { error = e; });
    esperar(hilo);
    EXPECT_TRUE(error);
}

TEST_F(ServidorHttps, DescargaConYSinLongitud) {
    // 3145745 bytes: the extra 17 keep the size from being a multiple of the 64 KiB pieces.
    cuerpo_ = bytes(3 * 1024 * 1024 + 17);
    for (const std::string ruta : {"/instalador", "/instalador-sin-longitud"}) {
        SCOPED_TRACE(ruta);
        const bool con_longitud = ruta == "/instalador";
        const auto r = descargar(url(ruta));
        ASSERT_TRUE(r.ruta) << (r.error ? r.error->toStdString() : "");
        EXPECT_FALSE(r.error);
        const fs::path archivo = fs::path(r.ruta->toStdString());
        EXPECT_EQ(archivo.filename(), "Tarvelin_Enterprise_Setup_v2.0.0.exe");
        EXPECT_EQ(fs::file_size(archivo), cuerpo_.size());
        EXPECT_FALSE(fs::exists(archivo.string() + ".part"));
        // A fresh folder of its own, that only this user can enter.
        EXPECT_EQ(archivo.parent_path().parent_path(), tmp_.ruta());
        // Keeps only the group and others bits; the owner's own permissions are not checked.
        EXPECT_EQ(fs::status(archivo.parent_path()).permissions() &
                      (fs::perms::group_all | fs::perms::others_all),
                  fs::perms::none);
        ASSERT_FALSE(r.progresos.empty());
        const auto& ultimo = r.progresos.back();
        if (con_longitud) {
            EXPECT_EQ(ultimo[0], 100);
            EXPECT_EQ(ultimo[1], double(cuerpo_.size()));
            EXPECT_EQ(ultimo[2], double(cuerpo_.size()));
            EXPECT_EQ(agente_, "Tarvelin-Enterprise-AutoUpdater/1.1.9");
        } else {
            // Without a Content-Length the total is unknown, so percentage and total stay at 0 in
            // every signal, the last one included.
            for (const auto& p : r.progresos) {
                EXPECT_EQ(p[0], 0);
                EXPECT_EQ(p[2], 0);
            }
        }
        // Holds from the first signal on, when hardly any time has passed to measure a speed over.
        for (const auto& p : r.progresos) {
            EXPECT_GT(p[3], 0.0);
        }
    }
}

TEST_F(ServidorHttps, ArchivosDemasiadoPequenosYErrores) {
    struct Caso {
        std::string ruta;
        std::size_t tamano;
        std::string error; // "" = accepted
    };
    // The limit lies between 1000 bytes, refused, and 1001, accepted. The size means nothing for
    // the last two routes, which fail before any body is saved.
    for (const Caso& c :
         {Caso{"/instalador", 1000, "El archivo descargado está vacío o corrupto."},
          Caso{"/instalador", 0, "El archivo descargado está vacío o corrupto."},
          Caso{"/instalador", 1001, ""},
          Caso{"/no-existe", 0, "El servidor de descargas respondió con código HTTP 404"},
          Caso{"/a-http", 0, "only https"}}) {
        SCOPED_TRACE(c.ruta + " " + std::to_string(c.tamano));
        cuerpo_ = bytes(c.tamano);
        const auto r = descargar(url(c.ruta));
        if (c.error.empty()) {
            EXPECT_TRUE(r.ruta);
            continue;
        }
        ASSERT_TRUE(r.error);
        EXPECT_NE(r.error->toStdString().find(c.error), std::string::npos)
            << r.error->toStdString();
        EXPECT_FALSE(r.ruta);
    }
    // Nothing left behind by the failures: only the accepted download's folder.
    int carpetas = 0;
    for (const auto& e : fs::directory_iterator(tmp_.ruta())) {
        (void)e;
        ++carpetas;
    }
    // Five downloads ran and one was accepted. `tmp_` belongs to this test alone, so folders from
    // other tests cannot add to the count.
    EXPECT_EQ(carpetas, 1);
}

TEST_F(ServidorHttps, DescargaCanceladaNoAvisaNiDejaArchivo) {
    // /lento has no end of its own, so the download can only stop through the cancellation.
    const auto r = descargar(url("/lento"), true);
    EXPECT_FALSE(r.ruta);
    EXPECT_FALSE(r.error);
    // Shows that data had already arrived, so the empty folder checked next means the partial
    // download was removed, not that nothing was ever received.
    EXPECT_FALSE(r.progresos.empty());
    EXPECT_TRUE(fs::is_empty(tmp_.ruta()));
}
