#include "services/http/cliente_http.h"
#include "services/http/interrupcion_hilo.h"
#include "services/http/limitador_hilo.h"

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <thread>

using namespace tarvelin::http;
using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;
using Reloj = std::chrono::steady_clock;

namespace {

std::string patron(std::size_t tamano) {
    std::string datos(tamano, '\0');
    for (std::size_t i = 0; i < tamano; ++i) {
        datos[i] = static_cast<char>((i * 7) % 251);
    }
    return datos;
}

void escribir(const fs::path& ruta, const std::string& datos) {
    std::ofstream(ruta, std::ios::binary) << datos;
}

std::string leer(const fs::path& ruta) {
    std::ifstream entrada(ruta, std::ios::binary);
    return {std::istreambuf_iterator<char>(entrada), std::istreambuf_iterator<char>()};
}

struct Recibida {
    std::string metodo;
    httplib::Headers cabeceras;
    std::string cuerpo;
};

constexpr std::size_t kTamDescarga = 300000;

class ClienteHttpPrueba : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::path(::testing::TempDir()) /
               ("cliente_http_" + std::to_string(Reloj::now().time_since_epoch().count()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);

        const auto eco = [this](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard bloqueo(mutex_);
                recibidas_.push_back({req.method, req.headers, req.body});
            }
            res.status = req.has_param("estado") ? std::stoi(req.get_param_value("estado")) : 200;
            res.set_header("X-Respuesta", "Valor De Prueba");
            res.set_header("X-Puerto-Remoto", std::to_string(req.remote_port));
            res.set_content(req.method + " " + req.body, "text/plain");
        };
        servidor_.Get("/eco", eco);
        servidor_.Post("/eco", eco);
        servidor_.Put("/eco", eco);
        servidor_.Patch("/eco", eco);
        servidor_.Delete("/eco", eco);
        servidor_.Get("/lento", [this](const httplib::Request&, httplib::Response& res) {
            const auto fin = Reloj::now() + std::chrono::seconds(3);
            while (!parando_ && Reloj::now() < fin) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            res.set_content("tarde", "text/plain");
        });
        servidor_.Get("/descarga", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(patron(kTamDescarga), "application/octet-stream");
        });
        servidor_.Get("/descarga_falla", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("no existe", "text/plain");
        });
        // Announces a megabyte, sends a tenth of it and drops the connection.
        servidor_.Get("/descarga_cortada", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(
                1000000, "application/octet-stream",
                [](std::size_t desde, std::size_t, httplib::DataSink& sumidero) {
                    if (desde >= 100000) {
                        return false;
                    }
                    const std::string trozo = patron(100000);
                    return sumidero.write(trozo.data(), trozo.size());
                });
        });
        // An answer that never ends, as a hostile server would send it.
        servidor_.Get("/sin_fin", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider(
                "application/xml", [this](std::size_t, httplib::DataSink& sumidero) {
                    const std::string trozo(64 * 1024, '<');
                    return !parando_ && sumidero.write(trozo.data(), trozo.size());
                });
        });
        servidor_.Get("/redirige", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/eco");
        });
        servidor_.Post("/redirige", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/eco");
        });
        servidor_.set_keep_alive_max_count(100);
        servidor_.set_tcp_nodelay(true);

        puerto_ = servidor_.bind_to_any_port("127.0.0.1");
        ASSERT_GT(puerto_, 0);
        hilo_ = std::thread([this] { servidor_.listen_after_bind(); });
        while (!servidor_.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    void TearDown() override {
        parar_servidor();
        std::error_code ignorado;
        fs::remove_all(dir_, ignorado);
    }

    void parar_servidor() {
        parando_ = true;
        if (hilo_.joinable()) {
            servidor_.stop();
            hilo_.join();
        }
    }

    std::string url(const std::string& ruta) const {
        return "http://127.0.0.1:" + std::to_string(puerto_) + ruta;
    }

    std::vector<Recibida> recibidas() {
        std::lock_guard bloqueo(mutex_);
        return recibidas_;
    }

    httplib::Server servidor_;
    std::thread hilo_;
    int puerto_ = 0;
    std::atomic<bool> parando_{false};
    fs::path dir_;
    std::mutex mutex_;
    std::vector<Recibida> recibidas_;
};

struct CasoMetodo {
    std::string metodo;
    std::string cuerpo;
    std::string content_type; // sent, and expected at the server; "" = none at all
    bool con_longitud;        // whether a Content-Length (the body's) must arrive
};

TEST_F(ClienteHttpPrueba, MetodosCuerposYCabecerasEnAmbosSentidos) {
    const std::vector<CasoMetodo> casos = {
        {"GET", "", "", false},
        {"POST", R"({"nombre":"ñandú"})", "application/json", true},
        {"POST", "", "", true},
        {"PUT", "", "", true},
        {"PATCH", "a=1&b=2", "application/x-www-form-urlencoded", true},
        {"DELETE", "", "", false},
    };
    ClienteHttp cliente;
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.metodo + " '" + caso.cuerpo + "'");
        Peticion peticion;
        peticion.metodo = caso.metodo;
        peticion.url = url("/eco?estado=201");
        peticion.cuerpo = caso.cuerpo;
        peticion.cabeceras = {{"X-Prueba", "uno dos"}};
        if (!caso.content_type.empty()) {
            peticion.cabeceras.emplace_back("Content-Type", caso.content_type);
        }
        const Respuesta respuesta = cliente.ejecutar(peticion);

        ASSERT_TRUE(respuesta.transporte_ok()) << respuesta.error;
        EXPECT_TRUE(respuesta.exito());
        EXPECT_EQ(respuesta.estado, 201);
        EXPECT_EQ(respuesta.cuerpo, caso.metodo + " " + caso.cuerpo);
        EXPECT_EQ(respuesta.cabecera("X-RESPUESTA"), "Valor De Prueba");
        for (const auto& cabecera : respuesta.cabeceras) {
            EXPECT_EQ(cabecera.first.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"),
                      std::string::npos);
        }
        EXPECT_THAT(respuesta.cabeceras,
                    ::testing::Contains(std::make_pair(std::string("x-respuesta"),
                                                       std::string("Valor De Prueba"))));

        const Recibida recibida = recibidas().back();
        EXPECT_EQ(recibida.metodo, caso.metodo);
        EXPECT_EQ(recibida.cuerpo, caso.cuerpo);
        const auto cabecera = [&](const std::string& nombre) -> std::string {
            const auto it = recibida.cabeceras.find(nombre);
            return it == recibida.cabeceras.end() ? "<none>" : it->second;
        };
        EXPECT_EQ(cabecera("X-Prueba"), "uno dos");
        EXPECT_EQ(cabecera("Content-Length"),
                  caso.con_longitud ? std::to_string(caso.cuerpo.size()) : "<none>");
        EXPECT_EQ(cabecera("Content-Type"),
                  caso.content_type.empty() ? "<none>" : caso.content_type);
        EXPECT_EQ(cabecera("Expect"), "<none>");
        EXPECT_EQ(cabecera("Authorization"), "<none>");
    }
}

// cpp-httplib refuses methods it does not know (PROPFIND, MKCOL), so those go to a bare server
// that keeps each raw request and answers 207.
class ServidorCrudo {
public:
    ServidorCrudo() {
        std::promise<quint16> listo;
        hilo_.reset(QThread::create([this, &listo] { atender(listo); }));
        hilo_->start();
        puerto_ = listo.get_future().get();
    }
    ~ServidorCrudo() {
        parar_ = true;
        hilo_->wait();
    }
    int puerto() const { return puerto_; }
    std::vector<std::string> peticiones() {
        std::lock_guard bloqueo(mutex_);
        return peticiones_;
    }

private:
    void atender(std::promise<quint16>& listo) {
        QTcpServer servidor;
        servidor.listen(QHostAddress::LocalHost, 0);
        listo.set_value(servidor.serverPort());
        while (!parar_) {
            if (!servidor.waitForNewConnection(20)) {
                continue;
            }
            std::unique_ptr<QTcpSocket> conexion(servidor.nextPendingConnection());
            QByteArray datos;
            while (!datos.contains("\r\n\r\n") && conexion->waitForReadyRead(2000)) {
                datos += conexion->readAll();
            }
            const auto fin_cabeceras = datos.indexOf("\r\n\r\n") + 4;
            const QByteArray cabeceras = datos.left(fin_cabeceras).toLower();
            qsizetype longitud = 0;
            if (const auto pos = cabeceras.indexOf("\r\ncontent-length:"); pos >= 0) {
                const auto fin = cabeceras.indexOf("\r\n", pos + 2);
                longitud = cabeceras.mid(pos + 17, fin - pos - 17).trimmed().toLongLong();
            }
            while (datos.size() < fin_cabeceras + longitud && conexion->waitForReadyRead(2000)) {
                datos += conexion->readAll();
            }
            {
                std::lock_guard bloqueo(mutex_);
                peticiones_.push_back(datos.toStdString());
            }
            conexion->write("HTTP/1.1 207 Multi-Status\r\nContent-Type: application/xml\r\n"
                            "Content-Length: 14\r\nConnection: close\r\n\r\n<multistatus/>");
            conexion->waitForBytesWritten(2000);
            conexion->disconnectFromHost();
            if (conexion->state() != QAbstractSocket::UnconnectedState) {
                conexion->waitForDisconnected(2000);
            }
        }
    }

    std::unique_ptr<QThread> hilo_;
    std::atomic<bool> parar_{false};
    int puerto_ = 0;
    std::mutex mutex_;
    std::vector<std::string> peticiones_;
};

TEST(ClienteHttpWebdav, MetodosPropiosConCuerpoYAutenticacionBasica) {
    ServidorCrudo servidor;
    const std::string base = "http://127.0.0.1:" + std::to_string(servidor.puerto());
    ClienteHttp cliente;

    Peticion propfind;
    propfind.metodo = "PROPFIND";
    propfind.url = base + "/dav/carpeta/";
    propfind.cabeceras = {{"Depth", "1"}, {"Content-Type", "application/xml"}};
    propfind.cuerpo = "<propfind/>";
    propfind.basica = std::make_pair("usuario", "clave secreta");
    const Respuesta r1 = cliente.ejecutar(propfind);
    ASSERT_TRUE(r1.transporte_ok()) << r1.error;
    EXPECT_EQ(r1.estado, 207);
    EXPECT_EQ(r1.cuerpo, "<multistatus/>");

    Peticion mkcol;
    mkcol.metodo = "MKCOL";
    mkcol.url = base + "/dav/nueva";
    const Respuesta r2 = cliente.ejecutar(mkcol);
    ASSERT_TRUE(r2.transporte_ok()) << r2.error;
    EXPECT_EQ(r2.estado, 207);

    const auto peticiones = servidor.peticiones();
    ASSERT_EQ(peticiones.size(), 2u);
    EXPECT_THAT(peticiones[0], ::testing::StartsWith("PROPFIND /dav/carpeta/ HTTP/1.1\r\n"));
    EXPECT_THAT(peticiones[0], HasSubstr("\r\nDepth: 1\r\n"));
    EXPECT_THAT(peticiones[0], HasSubstr("\r\nContent-Length: 11\r\n"));
    // base64("usuario:clave secreta")
    EXPECT_THAT(peticiones[0],
                HasSubstr("\r\nAuthorization: Basic dXN1YXJpbzpjbGF2ZSBzZWNyZXRh\r\n"));
    EXPECT_THAT(peticiones[0], ::testing::EndsWith("\r\n\r\n<propfind/>"));
    EXPECT_THAT(peticiones[0], Not(HasSubstr("Expect:")));
    EXPECT_THAT(peticiones[1], ::testing::StartsWith("MKCOL /dav/nueva HTTP/1.1\r\n"));
    EXPECT_THAT(peticiones[1], Not(HasSubstr("Content-Length")));
    // Credentials are per request: the second one carried none.
    EXPECT_THAT(peticiones[1], Not(HasSubstr("Authorization")));
}

TEST_F(ClienteHttpPrueba, CuerpoDesdeUnTramoDeArchivo) {
    const std::string contenido = patron(300000);
    const fs::path archivo = dir_ / "origen.bin";
    escribir(archivo, contenido);
    struct Caso {
        std::int64_t desplazamiento;
        std::int64_t longitud;
        std::string esperado;
    };
    const std::vector<Caso> casos = {
        {0, -1, contenido},
        {1000, 5000, contenido.substr(1000, 5000)},
        {299999, -1, contenido.substr(299999)},
        {300000, 0, ""},
    };
    ClienteHttp cliente;
    for (const auto& caso : casos) {
        SCOPED_TRACE(std::to_string(caso.desplazamiento) + "+" + std::to_string(caso.longitud));
        Peticion peticion;
        peticion.metodo = "PUT";
        peticion.url = url("/eco");
        peticion.archivo_cuerpo = archivo;
        peticion.desplazamiento = caso.desplazamiento;
        peticion.longitud = caso.longitud;
        const Respuesta respuesta = cliente.ejecutar(peticion);
        ASSERT_TRUE(respuesta.exito()) << respuesta.error;
        EXPECT_TRUE(recibidas().back().cuerpo == caso.esperado);
    }

    // A range past the end is refused before anything is sent.
    const auto enviadas = recibidas().size();
    for (const auto& [desplazamiento, longitud] :
         std::vector<std::pair<std::int64_t, std::int64_t>>{{299999, 2}, {300001, -1}, {-1, 5}}) {
        Peticion peticion;
        peticion.metodo = "PUT";
        peticion.url = url("/eco");
        peticion.archivo_cuerpo = archivo;
        peticion.desplazamiento = desplazamiento;
        peticion.longitud = longitud;
        EXPECT_FALSE(cliente.ejecutar(peticion).transporte_ok());
    }
    EXPECT_EQ(recibidas().size(), enviadas);
}

TEST_F(ClienteHttpPrueba, DescargaAArchivoSoloCuandoLlegaEntera) {
    ClienteHttp cliente;
    const fs::path destino = dir_ / "bajada.bin";
    fs::path parcial = destino;
    parcial += ".part";

    Peticion bien;
    bien.url = url("/descarga");
    bien.archivo_destino = destino;
    std::int64_t ultimo_recibido = 0;
    bien.progreso_descarga = [&](std::int64_t recibidos, std::int64_t) {
        ultimo_recibido = recibidos;
        return true;
    };
    const Respuesta r1 = cliente.ejecutar(bien);
    ASSERT_TRUE(r1.exito()) << r1.error;
    EXPECT_TRUE(r1.cuerpo.empty());
    EXPECT_TRUE(leer(destino) == patron(kTamDescarga));
    EXPECT_EQ(ultimo_recibido, static_cast<std::int64_t>(kTamDescarga));
    EXPECT_FALSE(fs::exists(parcial));

    // A refused download leaves no file; its error text comes back as the body.
    Peticion falla;
    falla.url = url("/descarga_falla");
    falla.archivo_destino = dir_ / "nunca.bin";
    const Respuesta r2 = cliente.ejecutar(falla);
    ASSERT_TRUE(r2.transporte_ok()) << r2.error;
    EXPECT_EQ(r2.estado, 404);
    EXPECT_EQ(r2.cuerpo, "no existe");
    EXPECT_FALSE(fs::exists(dir_ / "nunca.bin"));

    // A 200 cut halfway fails and keeps the previous file as it was.
    escribir(destino, "anterior");
    Peticion cortada;
    cortada.url = url("/descarga_cortada");
    cortada.archivo_destino = destino;
    const Respuesta r3 = cliente.ejecutar(cortada);
    EXPECT_FALSE(r3.transporte_ok());
    EXPECT_EQ(r3.estado, 0);
    EXPECT_EQ(leer(destino), "anterior");
    EXPECT_FALSE(fs::exists(parcial));

    // Empty folder apart from the two files above: nothing half-written remains.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(ClienteHttpPrueba, CuerpoSinFinTerminaConErrorAlLlegarAlLimite) {
    ClienteHttp cliente;
    struct Caso {
        std::int64_t maximo;
        const char* texto;
    };
    for (const Caso& caso : {Caso{CUERPO_MAXIMO_PREDETERMINADO, "larger than 64 MiB"},
                             Caso{100000, "larger than 100000 bytes"}}) {
        Peticion p;
        p.url = url("/sin_fin");
        p.cuerpo_maximo = caso.maximo;
        const Respuesta r = cliente.ejecutar(p);
        EXPECT_FALSE(r.transporte_ok());
        EXPECT_THAT(r.error, HasSubstr(caso.texto));
        EXPECT_TRUE(r.cuerpo.empty());
    }
    // The client stays usable.
    Peticion eco;
    eco.url = url("/eco");
    EXPECT_EQ(cliente.ejecutar(eco).cuerpo, "GET ");
}

// An exception thrown by an observer must not cross libcurl: the transfer ends, the program goes
// on.
TEST_F(ClienteHttpPrueba, ExcepcionEnUnaLlamadaDeCurlTerminaLaTransferencia) {
    ClienteHttp cliente;
    Peticion p;
    p.url = url("/descarga");
    p.progreso_descarga = [](std::int64_t, std::int64_t) -> bool { throw std::bad_alloc(); };
    const Respuesta r = cliente.ejecutar(p);
    EXPECT_FALSE(r.transporte_ok());
}

TEST_F(ClienteHttpPrueba, TiempoLimiteDevuelveErrorPronto) {
    ClienteHttp cliente;
    Peticion peticion;
    peticion.url = url("/lento");
    peticion.tiempo_limite = std::chrono::milliseconds(300);
    const auto inicio = Reloj::now();
    const Respuesta respuesta = cliente.ejecutar(peticion);
    const auto transcurrido = Reloj::now() - inicio;

    EXPECT_EQ(respuesta.error, "timed out after 300 ms");
    EXPECT_EQ(respuesta.estado, 0);
    EXPECT_FALSE(respuesta.exito());
    // The handler holds the answer for 3 s; the client must not wait for it.
    EXPECT_LT(transcurrido, std::chrono::milliseconds(2500));
}

TEST_F(ClienteHttpPrueba, UnaSenalQueCortaTerminaLaPeticionEnCurso) {
    // A run's signal lets its transfer end; a background query's signal cuts it.
    for (const bool corta : {false, true}) {
        auto senal = std::make_shared<SenalInterrupcion>(corta);
        Respuesta respuesta;
        std::thread hilo([&] {
            establecer_interrupcion_hilo(senal);
            Peticion peticion;
            peticion.url = url("/lento"); // answers after 3 s
            respuesta = cliente_del_hilo().ejecutar(peticion);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        senal->detener();
        hilo.join();
        if (corta) {
            EXPECT_THAT(respuesta.error,
                        ::testing::AnyOf("transfer cancelled", "request cancelled"));
        } else {
            EXPECT_EQ(respuesta.cuerpo, "tarde");
        }
    }
    // Stopped before it starts: nothing is sent.
    auto detenida = std::make_shared<SenalInterrupcion>(true);
    detenida->detener();
    std::thread hilo([&] {
        establecer_interrupcion_hilo(detenida);
        Peticion peticion;
        peticion.url = url("/eco");
        EXPECT_EQ(cliente_del_hilo().ejecutar(peticion).error, "request cancelled");
    });
    hilo.join();
    EXPECT_TRUE(recibidas().empty());
}

TEST_F(ClienteHttpPrueba, ConexionRechazadaSinConsultaNiCredenciales) {
    parar_servidor();
    ClienteHttp cliente;
    Peticion peticion;
    peticion.url = "http://usuario:clave@127.0.0.1:" + std::to_string(puerto_) +
                   "/ruta?access_token=secreto123&x=1";
    peticion.cabeceras = {{"Authorization", "Bearer portador456"}};
    const Respuesta respuesta = cliente.ejecutar(peticion);

    EXPECT_EQ(respuesta.estado, 0);
    EXPECT_THAT(respuesta.error,
                HasSubstr("could not connect to 127.0.0.1:" + std::to_string(puerto_) + ": "));
    for (const char* secreto : {"secreto123", "access_token", "portador456", "clave", "?"}) {
        EXPECT_THAT(respuesta.error, Not(HasSubstr(secreto)));
    }
}

TEST_F(ClienteHttpPrueba, CabeceraConSaltoDeLineaNoSeEnvia) {
    ClienteHttp cliente;
    Peticion peticion;
    peticion.url = url("/eco");
    peticion.cabeceras = {{"X-Prueba", "a\r\nX-Inyectada: 1"}};
    EXPECT_FALSE(cliente.ejecutar(peticion).transporte_ok());
    EXPECT_TRUE(recibidas().empty());
}

TEST_F(ClienteHttpPrueba, UnClienteReutilizaSuConexion) {
    const fs::path archivo = dir_ / "trozo.bin";
    escribir(archivo, patron(70000));
    const auto puerto_remoto = [](const Respuesta& r) {
        EXPECT_TRUE(r.transporte_ok()) << r.error;
        return r.cabecera("x-puerto-remoto").value_or("?");
    };

    ClienteHttp cliente;
    std::set<std::string> puertos;
    for (int i = 0; i < 2; ++i) {
        Peticion get;
        get.url = url("/eco");
        puertos.insert(puerto_remoto(cliente.ejecutar(get)));
        Peticion post;
        post.metodo = "POST";
        post.url = url("/eco?estado=404");
        post.cuerpo = R"({"a":1})";
        puertos.insert(puerto_remoto(cliente.ejecutar(post)));
        Peticion put;
        put.metodo = "PUT";
        put.url = url("/eco");
        put.archivo_cuerpo = archivo;
        puertos.insert(puerto_remoto(cliente.ejecutar(put)));
    }
    EXPECT_EQ(puertos.size(), 1u);

    // A second client has its own connection, so the check above can tell them apart.
    ClienteHttp otro;
    Peticion get;
    get.url = url("/eco");
    EXPECT_EQ(puertos.count(puerto_remoto(otro.ejecutar(get))), 0u);
}

TEST_F(ClienteHttpPrueba, RedireccionesSoloParaGet) {
    ClienteHttp cliente;
    Peticion get;
    get.url = url("/redirige");
    const Respuesta r1 = cliente.ejecutar(get);
    ASSERT_TRUE(r1.exito()) << r1.error;
    EXPECT_EQ(r1.cuerpo, "GET ");
    EXPECT_FALSE(r1.cabecera("location")); // headers of the final answer only

    Peticion post;
    post.metodo = "POST";
    post.url = url("/redirige");
    post.cuerpo = "x";
    const Respuesta r2 = cliente.ejecutar(post);
    ASSERT_TRUE(r2.transporte_ok()) << r2.error;
    EXPECT_EQ(r2.estado, 302);
    EXPECT_EQ(r2.cabecera("Location"), "/eco");
}

TEST_F(ClienteHttpPrueba, ProgresoDeSubidaYCancelacion) {
    const std::string cuerpo = patron(1 << 20);
    ClienteHttp cliente;

    Peticion completa;
    completa.metodo = "POST";
    completa.url = url("/eco");
    completa.cuerpo = cuerpo;
    std::int64_t ultimo = -1;
    bool retrocede = false;
    completa.progreso_subida = [&](std::int64_t enviados) {
        retrocede = retrocede || enviados < ultimo;
        ultimo = enviados;
        return true;
    };
    ASSERT_TRUE(cliente.ejecutar(completa).exito());
    EXPECT_EQ(ultimo, static_cast<std::int64_t>(cuerpo.size()));
    EXPECT_FALSE(retrocede);

    const auto enviadas = recibidas().size();
    Peticion cancelada = completa;
    cancelada.progreso_subida = [](std::int64_t) { return false; };
    const Respuesta respuesta = cliente.ejecutar(cancelada);
    EXPECT_EQ(respuesta.error, "transfer cancelled");
    EXPECT_EQ(recibidas().size(), enviadas);
}

// Two clients on two threads share one limiter: together they must stay at its rate. An upper
// bound on the rate only (a slow machine makes the run slower, never faster).
TEST_F(ClienteHttpPrueba, LimitadorCompartidoFrenaLaSuma) {
    constexpr std::int64_t kLimite = 2000000;
    constexpr std::size_t kPorHilo = 1600000;
    const fs::path archivo = dir_ / "grande.bin";
    const std::string contenido = patron(kPorHilo);
    escribir(archivo, contenido);
    auto limitador = std::make_shared<LimitadorVelocidad>(kLimite);

    const auto subir = [&](bool desde_archivo) {
        ClienteHttp cliente;
        Peticion peticion;
        peticion.metodo = "PUT";
        peticion.url = url("/eco");
        peticion.limitador = limitador;
        if (desde_archivo) {
            peticion.archivo_cuerpo = archivo;
        } else {
            peticion.cuerpo = contenido;
        }
        return cliente.ejecutar(peticion);
    };
    const auto inicio = Reloj::now();
    auto desde_archivo = std::async(std::launch::async, subir, true);
    auto desde_memoria = std::async(std::launch::async, subir, false);
    const Respuesta r1 = desde_archivo.get();
    const Respuesta r2 = desde_memoria.get();
    const std::chrono::duration<double> transcurrido = Reloj::now() - inicio;

    ASSERT_TRUE(r1.exito()) << r1.error;
    ASSERT_TRUE(r2.exito()) << r2.error;
    for (const auto& recibida : recibidas()) {
        EXPECT_TRUE(recibida.cuerpo == contenido);
    }
    EXPECT_LE(2.0 * kPorHilo / transcurrido.count(), 1.2 * kLimite);
}

// Without a limiter of its own, a request draws from its thread's one; its own limiter wins.
TEST_F(ClienteHttpPrueba, SinLimitadorPropioUsaElDelHilo) {
    auto del_hilo = std::make_shared<LimitadorVelocidad>(1024);
    del_hilo->consumir(std::int64_t{1024} * 1024); // about a thousand seconds of debt at 1 KiB/s
    const auto subir = [&](std::shared_ptr<LimitadorVelocidad> propio) {
        establecer_limitador_hilo(del_hilo);
        ClienteHttp cliente;
        Peticion peticion;
        peticion.metodo = "POST";
        peticion.url = url("/eco");
        peticion.cuerpo = "datos";
        peticion.limitador = std::move(propio);
        return cliente.ejecutar(peticion);
    };

    auto con_propio =
        std::async(std::launch::async, subir, std::make_shared<LimitadorVelocidad>(0));
    ASSERT_EQ(con_propio.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(con_propio.get().exito());

    auto sin_propio = std::async(std::launch::async, subir, nullptr);
    EXPECT_EQ(sin_propio.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    del_hilo->establecer_limite(0);
    ASSERT_EQ(sin_propio.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(sin_propio.get().exito());
}

TEST(CodificacionUrl, ComponentesYFormularios) {
    const std::vector<std::pair<std::string, std::string>> casos = {
        {"", ""},
        {"AZaz09-._~", "AZaz09-._~"},
        {"a b+c/d?e=f&g#h", "a%20b%2Bc%2Fd%3Fe%3Df%26g%23h"},
        {"ñ", "%C3%B1"},
        {std::string("\0\xff", 2), "%00%FF"},
    };
    for (const auto& [texto, codificado] : casos) {
        EXPECT_EQ(codificar_componente(texto), codificado);
        EXPECT_EQ(decodificar_componente(codificado), texto);
    }
    EXPECT_EQ(decodificar_componente("a+b%2b%2B"), "a+b++");
    EXPECT_EQ(decodificar_componente("%zz%4%"), "%zz%4%");
    EXPECT_EQ(codificar_formulario({{"grant_type", "refresh_token"},
                                    {"redirect_uri", "http://127.0.0.1:53682/"},
                                    {"vacío", ""}}),
              "grant_type=refresh_token&redirect_uri=http%3A%2F%2F127.0.0.1%3A53682%2F&"
              "vac%C3%ADo=");
}

} // namespace
