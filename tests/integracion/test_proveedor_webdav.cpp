// The WebDAV provider against a real Apache mod_dav, plus a few canned servers for what Apache
// never answers (busy statuses, absolute-URL hrefs, quota). What every cloud shares (overwriting,
// awkward names, retries, threads) is in test_conformidad_nubes.cpp.
#include "core/motor/carpeta_proveedor.h"
#include "fixtures/directorio_temporal.h"
#include "fixtures/servidor_webdav.h"

#include "services/proveedores/gestor_proveedores.h"
#include "services/proveedores/webdav/proveedor_webdav.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cctype>
#include <deque>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <random>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace tarvelin;
namespace fs = std::filesystem;
using prueba::DirectorioTemporal;
using prueba::ServidorWebDAV;
using prueba::VariableEntorno;

namespace {

// Tests compare only the first characters of the settings file with this prefix. That is how they
// tell a sealed file from the older plain JSON, which starts with a brace.
constexpr std::string_view kPrefijoSellado = "TARV_SECURE_DPAPI_V1:";

// A fixed seed gives the same bytes on each run, so a failed transfer can be repeated exactly.
// Each byte is the low 8 bits of one generator value, so zeros, line breaks and bytes above 127
// all turn up, and code that treated the content as text would show.
std::string bytes_pseudoaleatorios(std::size_t tamano, unsigned semilla) {
    std::mt19937 generador(semilla);
    std::string datos(tamano, '\0');
    for (auto& c : datos) {
        c = static_cast<char>(generador() & 0xFF);
    }
    return datos;
}

// Returns a pointer into lista, so the caller must keep the list in a variable for as long as it
// uses the result. The first match wins when names repeat, and nullptr means the name is absent.
const Json* buscar_por_nombre(const ProveedorNube::Lista& lista, const std::string& nombre) {
    for (const auto& entrada : lista) {
        if (entrada["name"] == nombre) {
            return &entrada;
        }
    }
    return nullptr;
}

// Records the retry waits instead of sleeping.
struct Esperas {
    // Uploads from several threads can share one policy, so the callback locks before it appends.
    // Tests read registradas without the lock, which is only right once the provider calls have
    // returned.
    std::mutex mutex;
    std::vector<std::chrono::milliseconds> registradas;

    http::PoliticaReintentos politica() {
        http::PoliticaReintentos p;
        // Only the waiting is replaced; the other policy values keep their defaults, so tests see
        // the real number and length of the waits. The callback keeps a pointer to this object, so
        // an Esperas must outlive any provider that was given its policy.
        p.esperar = [this](std::chrono::milliseconds t) {
            std::lock_guard bloqueo(mutex);
            registradas.push_back(t);
        };
        return p;
    }
};

// Gives each test its own Apache, settings folder and key folder, with a provider that has already
// connected and saved its settings. Tests act through proveedor_ and check the effect on the
// server's disk through en_servidor, so a wrong answer from the provider cannot hide a wrong
// result. Members are destroyed in reverse order: the provider goes first, then the server, and
// the folders last.
class ProveedorWebDAVApache : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp also keeps the test body from running, so no test meets the null
        // servidor_ and proveedor_.
        if (!ServidorWebDAV::disponible()) {
            GTEST_SKIP() << "Apache httpd with mod_dav is not installed";
        }
        servidor_ = std::make_unique<ServidorWebDAV>();
        proveedor_ = nuevo_proveedor();
        // A fatal failure here stops the test body as well, so tests can count on a live session
        // and on a settings file already written. Apache's error log goes into the message because
        // the returned bool says nothing about the cause.
        ASSERT_TRUE(proveedor_->configurar_servidor(servidor_->url(), servidor_->usuario(),
                                                    servidor_->contrasena()))
            << servidor_->registro_errores();
    }

    // Each call gives a new instance over the same settings file. Tests use one to see what was
    // really saved, as opposed to what proveedor_ still holds in memory.
    std::unique_ptr<ProveedorWebDAV> nuevo_proveedor() {
        auto proveedor = std::make_unique<ProveedorWebDAV>(ruta_config());
        proveedor->establecer_politica_reintentos(esperas_.politica());
        return proveedor;
    }

    // The fixture never creates the "datos" folder, so the first successful configuration also
    // shows that saving works when the parent folder is missing.
    fs::path ruta_config() const { return dir_ / "datos" / "webdav_config.json"; }
    fs::path en_servidor(const fs::path& relativa) const { return servidor_->raiz() / relativa; }

    DirectorioTemporal dir_;
    DirectorioTemporal claves_;
    // Built from claves_, so it must stay declared after it. It also comes before proveedor_, so
    // the variable is set before any provider exists.
    VariableEntorno clave_{"TARVELIN_ARCHIVO_CLAVE", (claves_ / "clave").string()};
    Esperas esperas_;
    std::unique_ptr<ServidorWebDAV> servidor_;
    std::unique_ptr<ProveedorWebDAV> proveedor_;
};

// A one-connection-at-a-time HTTP server on 127.0.0.1 that answers from a queue of canned
// answers (then with a default one) and records what it received. Apache never says "busy",
// never writes absolute-URL hrefs and reports no quota; this does.
class ServidorEnlatado {
public:
    // Tests fill this by position as status, body, headers, so the order of the fields matters. An
    // answer left at its defaults is a 207 with an empty body.
    struct Respuesta {
        int estado = 207;
        std::string cuerpo;
        std::vector<std::pair<std::string, std::string>> cabeceras;
    };
    struct Recibida {
        std::string metodo;
        std::string ruta;
        std::map<std::string, std::string> cabeceras; // names in lower case
        std::string cuerpo;
    };

    // Listens before the thread starts, so a client can connect as soon as the constructor
    // returns; early connections wait in the backlog until accept takes them.
    ServidorEnlatado() {
        escucha_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zero initialisation leaves sin_port at 0, which asks the system for any free port.
        // getsockname then writes the chosen one back into the same structure, so parallel test
        // runs do not compete for a fixed port.
        sockaddr_in direccion{};
        direccion.sin_family = AF_INET;
        direccion.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t largo = sizeof(direccion);
        if (::bind(escucha_, reinterpret_cast<sockaddr*>(&direccion), sizeof(direccion)) != 0 ||
            ::getsockname(escucha_, reinterpret_cast<sockaddr*>(&direccion), &largo) != 0 ||
            ::listen(escucha_, 16) != 0) {
            throw std::runtime_error("canned server cannot listen");
        }
        puerto_ = ntohs(direccion.sin_port);
        // Started in the constructor body, when all members exist. Starting it in the initialiser
        // list would let the thread use mutex_ and cola_, which are declared after hilo_, before
        // they are built.
        hilo_ = std::thread([this] { atender(); });
    }
    // The shutdown comes first because it wakes an accept that is blocked in the other thread;
    // closing the descriptor alone may leave it waiting, and the join would then never return.
    ~ServidorEnlatado() {
        ::shutdown(escucha_, SHUT_RDWR);
        ::close(escucha_);
        hilo_.join();
    }

    int puerto() const { return puerto_; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(puerto_); }

    // One queued answer is used up per request received, in order, and a retry counts as a new
    // request. A test that expects two busy replies and then a listing must queue three answers.
    void encolar(Respuesta respuesta) {
        std::lock_guard bloqueo(mutex_);
        cola_.push_back(std::move(respuesta));
    }
    // Returns a copy taken under the lock, so a test can walk through it while the server thread
    // goes on recording.
    std::vector<Recibida> recibidas() {
        std::lock_guard bloqueo(mutex_);
        return recibidas_;
    }

private:
    // Runs in hilo_ and handles one request per connection from start to end: read the headers,
    // read the body, record the request, pick an answer, send it, close. A second client waits in
    // the backlog meanwhile.
    void atender() {
        while (true) {
            // The destructor's shutdown makes accept fail, and that is the loop's way out. Any
            // other accept error also ends the thread.
            const int conexion = ::accept(escucha_, nullptr, nullptr);
            if (conexion < 0) {
                return;
            }
            std::string datos;
            char bufer[65536];
            std::size_t fin_cabeceras = std::string::npos;
            // TCP may deliver the headers in pieces, so the blank line is searched for in
            // everything gathered so far, not in the latest piece: the four characters can be
            // split between two reads.
            while (fin_cabeceras == std::string::npos) {
                const auto n = ::recv(conexion, bufer, sizeof(bufer), 0);
                if (n <= 0) {
                    break;
                }
                datos.append(bufer, static_cast<std::size_t>(n));
                fin_cabeceras = datos.find("\r\n\r\n");
            }
            // The client closed before finishing its headers. Nothing is recorded and no queued
            // answer is spent, so a bare connection does not shift the answers meant for real
            // requests.
            if (fin_cabeceras == std::string::npos) {
                ::close(conexion);
                continue;
            }
            Recibida recibida;
            std::istringstream lineas(datos.substr(0, fin_cabeceras));
            std::string linea;
            std::getline(lineas, linea);
            std::istringstream primera(linea);
            // The path is kept exactly as it was sent, still percent-encoded, so tests can check
            // the provider's escaping. The HTTP version that follows is not read.
            primera >> recibida.metodo >> recibida.ruta;
            while (std::getline(lineas, linea)) {
                const auto dos_puntos = linea.find(':');
                if (dos_puntos == std::string::npos) {
                    continue;
                }
                std::string nombre = linea.substr(0, dos_puntos);
                // Header names ignore case in HTTP, so they are stored in lower case and tests
                // look them up as "depth" or "content-type". A repeated header keeps its last
                // value.
                std::transform(nombre.begin(), nombre.end(), nombre.begin(), ::tolower);
                std::string valor = linea.substr(dos_puntos + 1);
                valor.erase(0, valor.find_first_not_of(' '));
                // getline splits at the line feed, so each line still ends in a carriage return,
                // removed here: "Depth: 1\r" ends as "depth" with the value "1". For a blank value
                // find_last_not_of gives npos, npos + 1 wraps to 0, and the erase leaves an empty
                // string.
                valor.erase(valor.find_last_not_of("\r ") + 1);
                recibida.cabeceras[nombre] = valor;
            }
            // Without this header the length counts as 0 and no more is read for the body; it is
            // then just what arrived along with the headers.
            const std::size_t largo = recibida.cabeceras.count("content-length")
                                          ? std::stoul(recibida.cabeceras["content-length"])
                                          : 0;
            // Skips the four characters of the blank line. The reads above may already have taken
            // part of the body, or all of it, so the loop below only asks for the rest.
            recibida.cuerpo = datos.substr(fin_cabeceras + 4);
            while (recibida.cuerpo.size() < largo) {
                const auto n = ::recv(conexion, bufer, sizeof(bufer), 0);
                if (n <= 0) {
                    break;
                }
                recibida.cuerpo.append(bufer, static_cast<std::size_t>(n));
            }

            Respuesta respuesta;
            {
                // Recording and choosing the answer share one lock, and both happen before
                // anything is sent. By the time a provider call returns with its answer, its
                // request is therefore already in recibidas_.
                std::lock_guard bloqueo(mutex_);
                recibidas_.push_back(recibida);
                if (!cola_.empty()) {
                    respuesta = std::move(cola_.front());
                    cola_.pop_front();
                } else {
                    // With the queue empty, the default status 207 and this body form a valid
                    // listing with no entries, so unplanned requests succeed quietly. Tests that
                    // care about them check the number of requests received.
                    respuesta.cuerpo = R"(<?xml version="1.0"?><d:multistatus xmlns:d="DAV:"/>)";
                }
            }
            std::string salida = "HTTP/1.1 " + std::to_string(respuesta.estado) + " X\r\n";
            // The length is taken from the body, so even an answer whose XML breaks off halfway is
            // a complete HTTP message. What such a test exercises is the XML handling, not a
            // dropped connection.
            salida += "Content-Length: " + std::to_string(respuesta.cuerpo.size()) + "\r\n";
            // Tells the client not to reuse the connection. This loop reads a single request from
            // each one, so a second request sent on it would never be answered.
            salida += "Connection: close\r\n";
            for (const auto& [nombre, valor] : respuesta.cabeceras) {
                salida += nombre + ": " + valor + "\r\n";
            }
            salida += "\r\n" + respuesta.cuerpo;
            ::send(conexion, salida.data(), salida.size(), MSG_NOSIGNAL);
            ::shutdown(conexion, SHUT_WR);
            // Waits for the client to close its side before closing here. Closing a socket with
            // unread data can send a reset, which may destroy the answer before the client has
            // read it.
            while (::recv(conexion, bufer, sizeof(bufer), 0) > 0) {
            }
            ::close(conexion);
        }
    }

    int escucha_ = -1;
    int puerto_ = 0;
    std::thread hilo_;
    std::mutex mutex_; // guards cola_ and recibidas_
    std::deque<Respuesta> cola_;
    std::vector<Recibida> recibidas_;
};

// A provider configured (through a plain settings file, so without any request) for the canned
// server at "/remote.php/webdav", user "ana", password "clave".
class ProveedorWebDAVEnlatado : public ::testing::Test {
protected:
    // Writing the file by hand skips configurar_servidor, which would contact the server.
    // recibidas() therefore starts empty, and the first queued answer goes to the test's own first
    // request. The stored URL ends in a slash that url() does not have, so loading has to remove
    // it for the expected links to match.
    void SetUp() override {
        dir_.escribir("webdav_config.json",
                      R"({"url_servidor": ")" + url() +
                          R"(/", "usuario": "ana", "contrasena_b64": "Y2xhdmU="})");
        proveedor_ = std::make_unique<ProveedorWebDAV>(dir_ / "webdav_config.json");
        proveedor_->establecer_politica_reintentos(esperas_.politica());
    }

    std::string url() const { return servidor_.base() + "/remote.php/webdav"; }

    DirectorioTemporal dir_;
    ServidorEnlatado servidor_;
    Esperas esperas_;
    // Declared last so that it is destroyed first: its retry policy points into esperas_.
    std::unique_ptr<ProveedorWebDAV> proveedor_;
};

} // namespace

// --- Settings and connection ------------------------------------------------------------------

TEST_F(ProveedorWebDAVApache, ConfigurarGuardaSelladoYOtraInstanciaLoCarga) {
    // Spaces around the URL and the user, and all three extra slashes, must be gone from the
    // stored values. A trailing slash left in place would double up when item paths are appended.
    ASSERT_TRUE(proveedor_->configurar_servidor("  " + servidor_->url() + "///  ",
                                                " " + servidor_->usuario() + " ",
                                                servidor_->contrasena()));
    EXPECT_EQ(proveedor_->url_servidor(), servidor_->url());
    EXPECT_EQ(proveedor_->usuario(), servidor_->usuario());

    const std::string archivo = DirectorioTemporal::leer(ruta_config());
    EXPECT_EQ(archivo.substr(0, kPrefijoSellado.size()), kPrefijoSellado);
    EXPECT_EQ(archivo.find(servidor_->usuario()), std::string::npos) << "stored in the clear";

    // The new instance knows nothing but the file, so these checks show that the sealed settings
    // can be opened again and still work against the server.
    auto otro = nuevo_proveedor();
    EXPECT_TRUE(otro->esta_autenticado());
    EXPECT_EQ(otro->url_servidor(), servidor_->url());
    EXPECT_TRUE(otro->autenticar());
}

TEST_F(ProveedorWebDAVApache, ContrasenaIncorrectaDejaElArchivoComoEstaba) {
    const std::string antes = DirectorioTemporal::leer(ruta_config());
    // Guards the comparison below: two empty reads would be equal and prove nothing.
    ASSERT_FALSE(antes.empty());

    EXPECT_FALSE(
        proveedor_->configurar_servidor(servidor_->url(), servidor_->usuario(), "otra clave"));
    EXPECT_EQ(DirectorioTemporal::leer(ruta_config()), antes);
    // The values just typed stay in memory for this session; the server refused them, so the
    // account needs connecting again until they are corrected.
    EXPECT_FALSE(proveedor_->esta_autenticado());
    EXPECT_FALSE(proveedor_->autenticar());
    EXPECT_TRUE(esperas_.registradas.empty()) << "a 401 is not retried";

    // A fresh instance still finds the working settings.
    EXPECT_TRUE(nuevo_proveedor()->autenticar());
}

TEST_F(ProveedorWebDAVApache, SinArchivoPrevioUnFalloNoCreaNada) {
    // Removes what SetUp saved. A new instance is needed because proveedor_ already has the
    // settings in memory.
    fs::remove(ruta_config());
    auto proveedor = nuevo_proveedor();
    EXPECT_FALSE(proveedor->esta_autenticado());
    EXPECT_FALSE(proveedor->autenticar());
    EXPECT_FALSE(proveedor->configurar_servidor(servidor_->url(), "nadie", "x"));
    EXPECT_FALSE(fs::exists(ruta_config()));
}

TEST_F(ProveedorWebDAVApache, ArchivoJsonPlanoAnteriorSeCargaYSeSellaAlConfigurar) {
    // The older format holds the password only as Base64, so it must be encoded here to build a
    // file that the loader accepts.
    const QByteArray b64 = QByteArray::fromStdString(servidor_->contrasena()).toBase64();
    const std::string plano = "{\n  \"url_servidor\": \"" + servidor_->url() +
                              "/\",\n  \"usuario\": \"" + servidor_->usuario() +
                              "\",\n  \"contrasena_b64\": \"" + b64.toStdString() + "\"\n}";
    // escribir is given a path relative to the temporary folder, so the full settings path is
    // first cut down to "datos/webdav_config.json".
    dir_.escribir(ruta_config().lexically_relative(dir_.ruta()), plano);

    auto proveedor = nuevo_proveedor();
    EXPECT_EQ(proveedor->url_servidor(), servidor_->url());
    EXPECT_TRUE(proveedor->esta_autenticado());
    EXPECT_TRUE(proveedor->autenticar());
    EXPECT_EQ(DirectorioTemporal::leer(ruta_config()), plano) << "reading never rewrites";

    ASSERT_TRUE(proveedor->configurar_servidor(servidor_->url(), servidor_->usuario(),
                                               servidor_->contrasena()));
    const std::string sellado = DirectorioTemporal::leer(ruta_config());
    EXPECT_EQ(sellado.substr(0, kPrefijoSellado.size()), kPrefijoSellado);
}

TEST_F(ProveedorWebDAVApache, CerrarSesionBorraElArchivoYOlvidaLaSesion) {
    ASSERT_TRUE(fs::exists(ruta_config()));
    EXPECT_TRUE(proveedor_->cerrar_sesion());
    EXPECT_FALSE(fs::exists(ruta_config()));
    EXPECT_FALSE(proveedor_->esta_autenticado());
    EXPECT_TRUE(proveedor_->listar_archivos_y_carpetas().empty());
    EXPECT_TRUE(proveedor_->crear_carpeta("X").empty());
    // An empty result alone could also come from a request that went out and failed; looking at
    // the server's disk shows that no folder was made after the session closed.
    EXPECT_FALSE(fs::exists(en_servidor("X")));
    EXPECT_EQ(proveedor_->obtener_perfil_usuario()["nombre"], "Usuario WebDAV");
    EXPECT_FALSE(nuevo_proveedor()->esta_autenticado());
}

// --- Profile -----------------------------------------------------------------------------------

TEST_F(ProveedorWebDAVApache, PerfilSinCuotaDelServidor) {
    // This Apache reports no quota, and unknown values come back as 0. A limit of 0 therefore
    // means "not known or unlimited", not "full".
    const Json perfil = proveedor_->obtener_perfil_usuario();
    EXPECT_EQ(perfil["nombre"], servidor_->usuario());
    EXPECT_EQ(perfil["correo"],
              servidor_->usuario() + "@127.0.0.1:" + std::to_string(servidor_->puerto()));
    EXPECT_EQ(perfil["uso_bytes"], 0);
    EXPECT_EQ(perfil["limite_bytes"], 0);
    EXPECT_EQ(perfil["autenticado"], true);
}

// --- Folders and listings ----------------------------------------------------------------------

TEST_F(ProveedorWebDAVApache, CrearCarpetaDosVecesDevuelveLaExistente) {
    // An item's id is its decoded path from the WebDAV root, with no slash at either end. Folders
    // carry the type that Google Drive uses for them, whatever the WebDAV server calls them.
    const Json esperado = {{"id", "Proyectos"},
                           {"name", "Proyectos"},
                           {"mimeType", "application/vnd.google-apps.folder"}};
    EXPECT_EQ(proveedor_->crear_carpeta("Proyectos"), esperado);
    EXPECT_TRUE(fs::is_directory(en_servidor("Proyectos")));
    EXPECT_EQ(proveedor_->crear_carpeta("Proyectos", "/"), esperado) << "405 means it exists";

    const Json hija = proveedor_->crear_carpeta("2024", "Proyectos");
    EXPECT_EQ(hija["id"], "Proyectos/2024");
    EXPECT_TRUE(fs::is_directory(en_servidor("Proyectos/2024")));
    // A missing parent (409) creates nothing.
    EXPECT_TRUE(proveedor_->crear_carpeta("x", "No/Existe").empty());
}

TEST_F(ProveedorWebDAVApache, ListadoDeLaRaizYFiltro) {
    proveedor_->crear_carpeta("Proyectos");
    proveedor_->crear_carpeta("Fotos");
    const auto archivo = dir_.escribir("informe.pdf", "contenido");
    ASSERT_EQ(proveedor_->subir_archivo(archivo, "informe.pdf", "root")["exito"], true);

    // Three spellings of the same root. The count of 3 is two folders and one file: a listing
    // request also returns the folder itself, and the provider must drop that entry.
    for (const char* raiz : {"root", "", "/"}) {
        const auto todo = proveedor_->listar_archivos_y_carpetas(raiz);
        ASSERT_EQ(todo.size(), 3u) << raiz;
        const Json* carpeta = buscar_por_nombre(todo, "Proyectos");
        ASSERT_NE(carpeta, nullptr);
        EXPECT_EQ((*carpeta)["id"], "Proyectos");
        EXPECT_EQ((*carpeta)["mimeType"], "application/vnd.google-apps.folder");
        EXPECT_TRUE((*carpeta)["size"].is_null());
        const Json* fichero = buscar_por_nombre(todo, "informe.pdf");
        ASSERT_NE(fichero, nullptr);
        EXPECT_EQ((*fichero)["mimeType"], "file");
        // "contenido" is 9 bytes long.
        EXPECT_EQ((*fichero)["size"], 9);
        EXPECT_TRUE((*fichero)["modifiedTime"].get<std::string>().ends_with(" GMT"));
        EXPECT_EQ((*fichero)["webViewLink"], servidor_->url() + "/informe.pdf");
    }

    const auto carpetas = proveedor_->listar_carpetas();
    ASSERT_EQ(carpetas.size(), 2u);
    for (const auto& c : carpetas) {
        EXPECT_EQ(c.size(), 4u);
        EXPECT_EQ(c["modifiedTime"], "");
    }
    // The filter matches part of a name and ignores case: "PROY" finds "Proyectos" but not
    // "Fotos".
    const auto filtradas = proveedor_->listar_carpetas("root", "PROY");
    ASSERT_EQ(filtradas.size(), 1u);
    EXPECT_EQ(filtradas[0]["name"], "Proyectos");
    // A folder that does not exist gives an empty list and no error, so callers cannot take an
    // empty list as proof that the folder is there.
    EXPECT_TRUE(proveedor_->listar_archivos_y_carpetas("NoExiste").empty());
}

TEST_F(ProveedorWebDAVApache, NombresConCaracteresEspecialesVanYVuelvenIguales) {
    const std::string carpeta = "Año #1 100% ¿sí?";
    ASSERT_EQ(proveedor_->crear_carpeta(carpeta)["id"], carpeta);
    ASSERT_TRUE(fs::is_directory(en_servidor(carpeta)));

    // Each name breaks a different shortcut in URL handling. An unescaped "#" or "?" would cut the
    // path short, "100%.txt" is not a valid escape, a "+" must not turn into a space, and
    // "%41%2F.txt" decoded once too often would become "A/.txt", a file in another folder.
    const std::vector<std::string> nombres = {"a#b.txt",    "¿qué?.txt",       "100%.txt",
                                              "%41%2F.txt", "con espacio.txt", "niño ñ.txt",
                                              "l'été.txt",  "a+b=c&d;e.txt",   "日本.txt"};
    for (const auto& nombre : nombres) {
        const auto local = dir_.escribir("local.bin", "datos de " + nombre);
        const Json r = proveedor_->subir_archivo(local, nombre, carpeta);
        ASSERT_EQ(r["exito"], true) << nombre << ": " << r.dump();
        EXPECT_EQ(r["id"], carpeta + "/" + nombre);
        // Each file's content includes its own name, so two names that ended up at the same path
        // would be noticed.
        EXPECT_EQ(DirectorioTemporal::leer(en_servidor(fs::path(carpeta) / nombre)),
                  "datos de " + nombre);
    }

    const auto lista = proveedor_->listar_archivos_y_carpetas(carpeta);
    EXPECT_EQ(lista.size(), nombres.size()) << "the folder itself is never among its children";
    for (const auto& nombre : nombres) {
        const Json* entrada = buscar_por_nombre(lista, nombre);
        ASSERT_NE(entrada, nullptr) << nombre;
        EXPECT_EQ((*entrada)["id"], carpeta + "/" + nombre);
    }
    const auto raiz = proveedor_->listar_carpetas();
    ASSERT_EQ(raiz.size(), 1u);
    EXPECT_EQ(raiz[0]["name"], carpeta);

    // The listed identity addresses the item: it can be deleted with it.
    EXPECT_TRUE(proveedor_->eliminar_elemento(carpeta + "/a#b.txt"));
    EXPECT_FALSE(fs::exists(en_servidor(fs::path(carpeta) / "a#b.txt")));
}

// --- Transfers ---------------------------------------------------------------------------------

TEST_F(ProveedorWebDAVApache, SubidasVaciaYGrandeLleganIntactas) {
    proveedor_->crear_carpeta("Datos");
    const auto vacio = dir_.escribir("vacio.bin", "");
    Json r0 = proveedor_->subir_archivo(vacio, "vacio.bin", "Datos");
    // Apache answers a PUT without an ETag: the revision left comes from a HEAD after it.
    EXPECT_FALSE(r0.value("etag", std::string{}).empty()) << r0.dump();
    // The revision is chosen by the server and cannot be predicted, so it is taken out before the
    // remaining fields are compared exactly.
    r0.erase("etag");
    EXPECT_EQ(r0, (Json{{"exito", true},
                        {"id", "Datos/vacio.bin"},
                        {"name", "vacio.bin"},
                        {"md5Checksum", ""}}));
    EXPECT_TRUE(fs::exists(en_servidor("Datos/vacio.bin")));
    EXPECT_EQ(fs::file_size(en_servidor("Datos/vacio.bin")), 0u);

    // 5 MiB plus 17 bytes, 5242897 in all. The odd remainder means the last block is a partial one
    // for any even block size, where a copying loop would most easily lose data.
    const std::string grande = bytes_pseudoaleatorios(5 * 1024 * 1024 + 17, 7);
    const auto local = dir_.escribir("grande.bin", grande);
    ASSERT_EQ(proveedor_->subir_archivo(local, "grande.bin", "Datos", std::nullopt, 12)["exito"],
              true);
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both multi-megabyte strings on
    // failure.
    EXPECT_TRUE(DirectorioTemporal::leer(en_servidor("Datos/grande.bin")) == grande);

    const auto lista = proveedor_->listar_archivos_y_carpetas("Datos");
    ASSERT_NE(buscar_por_nombre(lista, "vacio.bin"), nullptr);
    EXPECT_EQ((*buscar_por_nombre(lista, "vacio.bin"))["size"], 0);
    EXPECT_EQ((*buscar_por_nombre(lista, "grande.bin"))["size"], grande.size());
}

TEST_F(ProveedorWebDAVApache, SubidasQueFallan) {
    const Json sin_archivo = proveedor_->subir_archivo(dir_ / "no_existe.txt", "x.txt", "root");
    EXPECT_EQ(sin_archivo["exito"], false);
    EXPECT_EQ(sin_archivo["error"], "No autenticado o archivo no existe");

    // The parent folder does not exist: Apache answers 409.
    const auto local = dir_.escribir("a.txt", "a");
    const Json sin_padre = proveedor_->subir_archivo(local, "a.txt", "Falta");
    EXPECT_EQ(sin_padre["exito"], false);
    // Only the start is fixed; what follows the colon is the server's own text.
    EXPECT_TRUE(sin_padre["error"].get<std::string>().starts_with("Error HTTP 409: "))
        << sin_padre.dump();
    EXPECT_FALSE(sin_padre.contains("id"));
}

TEST_F(ProveedorWebDAVApache, DescargarEscribeElContenidoYCreaLaCarpeta) {
    const std::string datos = bytes_pseudoaleatorios(300000, 3);
    servidor_->escribir("Docs/año.bin", datos);
    // Neither "bajadas" nor "nueva" exists yet, so the download has to create both levels. The
    // leading slash in the remote path must make no difference.
    const fs::path destino = dir_ / "bajadas" / "nueva" / "año.bin";
    EXPECT_TRUE(proveedor_->descargar_archivo("/Docs/año.bin", destino));
    EXPECT_TRUE(DirectorioTemporal::leer(destino) == datos);

    const fs::path otro = dir_ / "bajadas" / "falta.bin";
    EXPECT_FALSE(proveedor_->descargar_archivo("Docs/falta.bin", otro));
    // A failed download must leave no file behind, or an empty or partial one could later pass for
    // the real content.
    EXPECT_FALSE(fs::exists(otro));
}

TEST_F(ProveedorWebDAVApache, EliminarArchivoCarpetaYLoQueYaNoEsta) {
    servidor_->escribir("Viejo/sub/a.txt", "a");
    servidor_->escribir("b.txt", "b");
    EXPECT_TRUE(proveedor_->eliminar_elemento("b.txt"));
    EXPECT_FALSE(fs::exists(en_servidor("b.txt")));
    EXPECT_TRUE(proveedor_->eliminar_elemento("b.txt")) << "404: already gone";
    EXPECT_TRUE(proveedor_->eliminar_elemento("Viejo"));
    EXPECT_FALSE(fs::exists(en_servidor("Viejo")));

    // The server root itself is never deleted.
    servidor_->escribir("queda.txt", "q");
    // All three reduce to an empty path. A DELETE sent for it would address the whole WebDAV
    // folder, so the provider must refuse; queda.txt is the witness.
    for (const char* raiz : {"", "/", "//"}) {
        EXPECT_FALSE(proveedor_->eliminar_elemento(raiz)) << raiz;
    }
    EXPECT_TRUE(fs::exists(en_servidor("queda.txt")));
}

TEST_F(ProveedorWebDAVApache, VariosHilosSubenALaVezPorLaMismaInstancia) {
    proveedor_->crear_carpeta("Paralelo");
    constexpr int kHilos = 4;
    constexpr int kPorHilo = 6;
    std::atomic<int> exitos{0};
    std::vector<std::thread> hilos;
    for (int h = 0; h < kHilos; ++h) {
        // h is copied because the loop goes on changing it while the threads run. Everything else
        // is shared by reference, which holds because all threads are joined before these
        // variables go away.
        hilos.emplace_back([&, h] {
            for (int i = 0; i < kPorHilo; ++i) {
                const std::string nombre = "f" + std::to_string(h) + "_" + std::to_string(i);
                const auto local = dir_.escribir(nombre, nombre);
                if (proveedor_->subir_archivo(local, nombre, "Paralelo")["exito"] == true) {
                    ++exitos;
                }
            }
        });
    }
    for (auto& hilo : hilos) {
        hilo.join();
    }
    EXPECT_EQ(exitos.load(), kHilos * kPorHilo);
    // The 24 names, f0_0 to f3_5, are all different, so an equal count in the listing means that
    // no upload was lost or written over another.
    EXPECT_EQ(proveedor_->listar_archivos_y_carpetas("Paralelo").size(),
              static_cast<std::size_t>(kHilos * kPorHilo));
}

// --- Without a server ----------------------------------------------------------------------------

TEST(ProveedorWebDAVSinServidor, VerificarContraUnPuertoSinNadieFallaSinReintentos) {
    DirectorioTemporal dir;
    // A port that was just free and is closed again: nothing listens there.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in direccion{};
    direccion.sin_family = AF_INET;
    direccion.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t largo = sizeof(direccion);
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&direccion), sizeof(direccion)), 0);
    ASSERT_EQ(::getsockname(s, reinterpret_cast<sockaddr*>(&direccion), &largo), 0);
    ::close(s);
    const std::string url =
        "http://127.0.0.1:" + std::to_string(ntohs(direccion.sin_port)) + "/dav";

    Esperas esperas;
    ProveedorWebDAV proveedor(dir / "webdav_config.json");
    proveedor.establecer_politica_reintentos(esperas.politica());
    EXPECT_FALSE(proveedor.configurar_servidor(url, "ana", "clave"));
    EXPECT_FALSE(fs::exists(dir / "webdav_config.json"));
    EXPECT_TRUE(esperas.registradas.empty());

    // Other requests retry a failed connection, waiting 1, 2, 4, 8 s.
    EXPECT_TRUE(proveedor.listar_carpetas().empty());
    using std::chrono::milliseconds;
    // The refused settings stayed in memory; otherwise listar_carpetas would return at once and
    // record no wait. Four waits mean five attempts in total.
    EXPECT_EQ(esperas.registradas,
              (std::vector<milliseconds>{milliseconds(1000), milliseconds(2000), milliseconds(4000),
                                         milliseconds(8000)}));
}

TEST(ProveedorWebDAVSinServidor, SinConfigurarNadaSaleALaRed) {
    DirectorioTemporal dir;
    ProveedorWebDAV proveedor(dir / "webdav_config.json");
    EXPECT_FALSE(proveedor.esta_autenticado());
    EXPECT_FALSE(proveedor.autenticar());
    EXPECT_EQ(proveedor.obtener_perfil_usuario(), (Json{{"nombre", "Usuario WebDAV"},
                                                        {"correo", ""},
                                                        {"uso_bytes", 0},
                                                        {"limite_bytes", 0},
                                                        {"autenticado", false}}));
    EXPECT_TRUE(proveedor.listar_carpetas().empty());
    EXPECT_TRUE(proveedor.crear_carpeta("x").empty());
    EXPECT_FALSE(proveedor.eliminar_elemento("x"));
    EXPECT_FALSE(proveedor.descargar_archivo("x", dir / "x"));
    // The local file does exist here, so the shared error text can only come from the missing
    // session.
    EXPECT_EQ(proveedor.subir_archivo(dir.escribir("a", "a"), "a", "root")["error"],
              "No autenticado o archivo no existe");
    EXPECT_TRUE(proveedor.cerrar_sesion());
}

TEST(ProveedorWebDAVSinServidor, ElRegistroCreaElProveedorYAdoptaElArchivoDelProductoAnterior) {
    DirectorioTemporal base;
    DirectorioTemporal claves;
    // Both variables and the old settings file are put in place before the manager is created,
    // because the provider's folder and its adoption of the old file depend on them.
    VariableEntorno local("LOCALAPPDATA", base.ruta().string());
    VariableEntorno clave("TARVELIN_ARCHIVO_CLAVE", (claves / "clave").string());
    base.escribir("Sorvane Enterprise/webdav_config.json",
                  R"({"url_servidor": "https://nube.example/remote.php/webdav/",
                      "usuario": "ana", "contrasena_b64": "Y2xhdmU="})");

    GestorProveedores gestor;
    auto proveedor = std::dynamic_pointer_cast<ProveedorWebDAV>(gestor.obtener_proveedor("webdav"));
    ASSERT_NE(proveedor, nullptr);
    EXPECT_EQ(proveedor->ruta_config(), base / "Tarvelin Enterprise" / "webdav_config.json");
    EXPECT_TRUE(fs::exists(proveedor->ruta_config()));
    // The old file stays where it was: adopting it copies the settings and does not move them.
    EXPECT_TRUE(fs::exists(base / "Sorvane Enterprise" / "webdav_config.json"));
    // The "example" domain is reserved and has no real server, so this can only be true because of
    // the loaded settings, not because a server accepted them.
    EXPECT_TRUE(proveedor->esta_autenticado());
    EXPECT_EQ(proveedor->url_servidor(), "https://nube.example/remote.php/webdav");
    EXPECT_EQ(proveedor->id_proveedor(), "webdav");
    EXPECT_EQ(proveedor->nombre_visual(), "WebDAV / Nextcloud");
    EXPECT_EQ(proveedor->icono_nombre(), "webdav");
    EXPECT_EQ(proveedor->color_marca(), "#0082c9");
}

// --- Canned answers ------------------------------------------------------------------------------

TEST_F(ProveedorWebDAVEnlatado, ListadoTrasServidorOcupadoConHrefsAbsolutos) {
    using std::chrono::milliseconds;
    // The server's "3" wins over the normal first wait and gives 3000 ms. The 429 has no such
    // header, so the schedule applies, and as this is the second retry the wait is 2000 ms, not
    // 1000: the first retry still counts.
    servidor_.encolar({503, "ocupado", {{"Retry-After", "3"}}});
    servidor_.encolar({429, "despacio", {}});
    const std::string b = url();
    // Four entries of which two must survive. The first is the requested folder itself, recognised
    // although its address lacks the final slash that the request had, and the last has no href
    // and so no identity.
    servidor_.encolar({207,
                       R"(<?xml version="1.0" encoding="utf-8"?>
<multistatus xmlns="DAV:">
 <response><href>)" + b + R"(/Docs</href>
  <propstat><prop><resourcetype><collection/></resourcetype></prop></propstat></response>
 <response><href>)" + b + R"(/Docs/Informe%20final%3f%23.pdf</href>
  <propstat><prop><resourcetype/><getcontentlength>1234</getcontentlength>
   <getlastmodified>Wed, 20 Jul 2022 05:12:23 GMT</getlastmodified></prop></propstat></response>
 <response><href>)" + b + R"(/Docs/c%c3%a1rpeta/</href>
  <propstat><prop><resourcetype><collection/></resourcetype>
   <displayname>Cárpeta visible</displayname></prop></propstat></response>
 <response><propstat><prop><displayname>sin href</displayname></prop></propstat></response>
</multistatus>)",
                       {}});

    const auto lista = proveedor_->listar_archivos_y_carpetas("/Docs/");
    EXPECT_EQ(esperas_.registradas,
              (std::vector<milliseconds>{milliseconds(3000), milliseconds(2000)}));
    ASSERT_EQ(lista.size(), 2u);
    // The path is decoded for the id and encoded afresh for the link, which is why the server's
    // "%3f%23" comes back as "%3F%23".
    EXPECT_EQ(lista[0], (Json{{"id", "Docs/Informe final?#.pdf"},
                              {"name", "Informe final?#.pdf"},
                              {"mimeType", "file"},
                              {"size", 1234},
                              {"modifiedTime", "Wed, 20 Jul 2022 05:12:23 GMT"},
                              {"webViewLink", b + "/Docs/Informe%20final%3F%23.pdf"}}));
    // The display name is shown; the identity still addresses the item by its path.
    EXPECT_EQ(lista[1]["name"], "Cárpeta visible");
    EXPECT_EQ(lista[1]["id"], "Docs/cárpeta");
    EXPECT_TRUE(lista[1]["size"].is_null());

    const auto recibidas = servidor_.recibidas();
    // Two busy answers and the listing make three requests, and each must be complete: a retry
    // that lost its headers or its body would fail in this loop.
    ASSERT_EQ(recibidas.size(), 3u);
    for (const auto& r : recibidas) {
        EXPECT_EQ(r.metodo, "PROPFIND");
        EXPECT_EQ(r.ruta, "/remote.php/webdav/Docs/");
        EXPECT_EQ(r.cabeceras.at("depth"), "1");
        EXPECT_EQ(r.cabeceras.at("content-type"), "application/xml; charset=utf-8");
        // Basic authentication sends the user and password joined by a colon, in Base64. It is
        // present from the first request on, without waiting for the server to ask with a 401.
        EXPECT_EQ(r.cabeceras.at("authorization"), "Basic YW5hOmNsYXZl");
        EXPECT_NE(r.cuerpo.find("<d:getcontentlength/>"), std::string::npos);
    }
}

// A display name is the server's choice: the folder for "Fotos" is the one whose path says
// "Fotos", never another one shown under that name.
TEST_F(ProveedorWebDAVEnlatado, LaCarpetaDestinoSeEncuentraPorSuRuta) {
    servidor_.encolar({207,
                       R"(<?xml version="1.0" encoding="utf-8"?>
<multistatus xmlns="DAV:">
 <response><href>/remote.php/webdav/</href>
  <propstat><prop><resourcetype><collection/></resourcetype></prop></propstat></response>
 <response><href>/remote.php/webdav/Otra/</href>
  <propstat><prop><resourcetype><collection/></resourcetype>
   <displayname>Fotos</displayname></prop></propstat></response>
</multistatus>)",
                       {}});
    // Answers the folder creation that must follow the listing. A search by display name would
    // have returned "Otra" and stopped after one request, and the count of 2 below would fail.
    servidor_.encolar({201, "", {}});

    EXPECT_EQ(buscar_o_crear_carpeta(*proveedor_, "Fotos", "root"), "Fotos");
    const auto recibidas = servidor_.recibidas();
    ASSERT_EQ(recibidas.size(), 2u);
    EXPECT_EQ(recibidas[1].metodo, "MKCOL");
    EXPECT_EQ(recibidas[1].ruta, "/remote.php/webdav/Fotos/");
}

TEST_F(ProveedorWebDAVEnlatado, RespuestaCortadaNoPasaPorListadoCompleto) {
    // One entry is complete before the text breaks off. Returning just that one would tell the
    // caller that the folder holds a single file, so the whole listing has to be given up.
    servidor_.encolar(
        {207,
         R"(<d:multistatus xmlns:d="DAV:"><d:response><d:href>/remote.php/webdav/a.txt</d:href></d:response><d:response><d:hr)",
         {}});
    EXPECT_TRUE(proveedor_->listar_archivos_y_carpetas().empty());
    servidor_.encolar({404, "", {}});
    EXPECT_TRUE(proveedor_->listar_archivos_y_carpetas("falta").empty());
    // Neither broken XML nor a 404 counts as a busy server, so both fail at the first attempt.
    EXPECT_TRUE(esperas_.registradas.empty());
}

TEST_F(ProveedorWebDAVEnlatado, PerfilConCuotaEnCualquierOrden) {
    struct Caso {
        const char* nombre;
        const char* prop;
        std::int64_t uso;
        std::int64_t limite;
        const char* nombre_perfil;
    };
    // The limit is used plus available, 100 + 900 = 1000, in either order. A negative available
    // amount is not added, as 5000 - 3 would give a limit of 4997; the limit becomes 0 and the use
    // is kept. The last case has no available amount at all and also gives 0.
    const Caso casos[] = {
        {"usados primero",
         "<d:quota-used-bytes>100</d:quota-used-bytes>"
         "<d:quota-available-bytes>900</d:quota-available-bytes>",
         100, 1000, "ana"},
        {"disponibles primero",
         "<d:quota-available-bytes>900</d:quota-available-bytes>"
         "<d:quota-used-bytes>100</d:quota-used-bytes>",
         100, 1000, "ana"},
        {"disponibles negativos (ilimitado)",
         "<d:quota-available-bytes>-3</d:quota-available-bytes>"
         "<d:quota-used-bytes>5000</d:quota-used-bytes>",
         5000, 0, "ana"},
        {"nombre visible",
         "<d:displayname>Ana Pérez</d:displayname>"
         "<d:quota-used-bytes>7</d:quota-used-bytes>",
         7, 0, "Ana Pérez"},
    };
    for (const auto& caso : casos) {
        servidor_.encolar({207,
                           std::string(R"(<?xml version="1.0"?><d:multistatus xmlns:d="DAV:">)"
                                       R"(<d:response><d:href>/remote.php/webdav/</d:href>)"
                                       R"(<d:propstat><d:prop>)") +
                               caso.prop + "</d:prop></d:propstat></d:response></d:multistatus>",
                           {}});
        // Passing true skips the cached profile. Without it, the cases after the first would get
        // the first one's values and leave their own answers in the queue.
        const Json perfil = proveedor_->obtener_perfil_usuario(true);
        EXPECT_EQ(perfil["uso_bytes"], caso.uso) << caso.nombre;
        EXPECT_EQ(perfil["limite_bytes"], caso.limite) << caso.nombre;
        EXPECT_EQ(perfil["nombre"], caso.nombre_perfil) << caso.nombre;
        // A display name replaces the user in "nombre" only; "correo" is still built from the
        // login and the host.
        EXPECT_EQ(perfil["correo"], "ana@127.0.0.1:" + std::to_string(servidor_.puerto()))
            << caso.nombre;
    }
    const auto recibidas = servidor_.recibidas();
    ASSERT_EQ(recibidas.size(), std::size(casos));
    EXPECT_EQ(recibidas[0].ruta, "/remote.php/webdav/");
    // Depth 0 asks about the root folder alone, as its children are not needed for a profile.
    EXPECT_EQ(recibidas[0].cabeceras.at("depth"), "0");
    EXPECT_NE(recibidas[0].cuerpo.find("<d:quota-available-bytes/><d:quota-used-bytes/>"
                                       "<d:displayname/>"),
              std::string::npos);

    // Within the cache period no request goes out; the copy handed out cannot change it.
    Json copia = proveedor_->obtener_perfil_usuario();
    copia["nombre"] = "otro";
    EXPECT_EQ(proveedor_->obtener_perfil_usuario()["nombre"], "Ana Pérez");
    EXPECT_EQ(servidor_.recibidas().size(), std::size(casos));
}

TEST_F(ProveedorWebDAVEnlatado, SubidaSiempreOcupadaFallaTrasCincoIntentos) {
    // Exactly as many busy answers as attempts allowed. A sixth attempt would get the default 207
    // and turn the expected failure into something else.
    for (int i = 0; i < 5; ++i) {
        servidor_.encolar({503, "en mantenimiento", {}});
    }
    const auto local = dir_.escribir("a.txt", "abc");
    const Json r = proveedor_->subir_archivo(local, "a.txt", "root");
    EXPECT_EQ(r, (Json{{"exito", false}, {"error", "Error HTTP 503: en mantenimiento"}}));
    EXPECT_EQ(esperas_.registradas.size(), 4u);
    const auto recibidas = servidor_.recibidas();
    ASSERT_EQ(recibidas.size(), 5u);
    for (const auto& recibida : recibidas) {
        EXPECT_EQ(recibida.metodo, "PUT");
        EXPECT_EQ(recibida.ruta, "/remote.php/webdav/a.txt");
        // The whole file must go out on each attempt. If a retry carried on from where the
        // previous read ended, the later bodies would be empty.
        EXPECT_EQ(recibida.cuerpo, "abc");
    }
}

TEST_F(ProveedorWebDAVEnlatado, LosErroresNoLlevanLaContrasena) {
    servidor_.encolar({500, "fallo interno", {}});
    const auto local = dir_.escribir("a.txt", "abc");
    const Json r = proveedor_->subir_archivo(local, "a.txt", "root");
    EXPECT_EQ(r["error"], "Error HTTP 500: fallo interno");
    EXPECT_TRUE(esperas_.registradas.empty()) << "500 is not a busy answer";

    // A transport failure's text names neither the user's password nor its Base64 form.
    ProveedorWebDAV sin_servidor(dir_ / "otro.json");
    sin_servidor.establecer_politica_reintentos(esperas_.politica());
    // The result is ignored because the call is expected to fail: nothing should be listening on
    // port 1. It still leaves the values in memory, so the upload below gets as far as the
    // connection instead of stopping at the missing session.
    sin_servidor.configurar_servidor("http://127.0.0.1:1/dav", "ana", "clave-secreta");
    const Json fallo = sin_servidor.subir_archivo(local, "a.txt", "root");
    ASSERT_EQ(fallo["exito"], false);
    const std::string texto = fallo["error"];
    // An empty text would pass both searches below without showing anything.
    EXPECT_FALSE(texto.empty());
    EXPECT_EQ(texto.find("clave-secreta"), std::string::npos);
    EXPECT_EQ(texto.find("YW5hOmNsYXZlLXNlY3JldGE"), std::string::npos);
}
