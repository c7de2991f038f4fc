// The Dropbox provider against the local cloud emulator: sign-in through the loopback receiver
// with a browser script, profile, folders, paged listings, uploads at the size boundaries with
// Dropbox's content hash, names outside ASCII, deletion, token renewal and retries. What every
// cloud shares (eight threads and one renewal among them) is in test_conformidad_nubes.cpp.
#include "fixtures/directorio_temporal.h"
#include "fixtures/emulador.h"
#include "services/oauth/navegador.h"
#include "services/oauth/tokens_oauth.h"
#include "services/proveedores/dropbox/hash_contenido_dropbox.h"
#include "services/proveedores/dropbox/proveedor_dropbox.h"
#include "services/proveedores/gestor_proveedores.h"
#include "utils/almacenamiento_protegido.h"
#include "utils/reloj.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>

using namespace tarvelin;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using prueba::DirectorioTemporal;
using prueba::EmuladorNube;
using prueba::VariableEntorno;

namespace {

constexpr std::int64_t MiB = 1024 * 1024;
// Start of a token file once it is sealed. The tests look for it with rfind(prefix, 0), which only
// matches at position 0.
constexpr std::string_view kPrefijoSellado = "TARV_SECURE_DPAPI_V1:";

// True when nothing listens on the loopback port (the receiver binds it with address reuse).
bool puerto_libre(std::uint16_t puerto) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    // Without address reuse, a port whose earlier connections are still in TIME_WAIT would look
    // taken although the receiver could bind it.
    int uno = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &uno, sizeof uno);
    sockaddr_in direccion{};
    direccion.sin_family = AF_INET;
    direccion.sin_port = htons(puerto);
    direccion.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Binding is the whole probe: the socket never listens and is closed right after, which leaves
    // the port to the receiver. If the socket could not be created, bind fails as well and the
    // port counts as taken.
    const bool libre = ::bind(s, reinterpret_cast<sockaddr*>(&direccion), sizeof direccion) == 0;
    ::close(s);
    return libre;
}

// The port field stays 0, which asks the kernel to choose a free port; getsockname then reads back
// which one it was.
std::uint16_t puerto_cualquiera() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in direccion{};
    direccion.sin_family = AF_INET;
    direccion.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&direccion), sizeof direccion);
    socklen_t largo = sizeof direccion;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&direccion), &largo);
    ::close(s);
    return ntohs(direccion.sin_port);
}

// A file whose every MiB differs, so that pieces sent out of place would change its hash.
fs::path escribir_archivo(const fs::path& ruta, std::int64_t tamano) {
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 generador(11);
    std::string mib(MiB, '\0');
    for (auto& c : mib) {
        c = static_cast<char>(generador() & 0xFF);
    }
    // Truncates, because a test may write the same name again with another size.
    std::ofstream salida(ruta, std::ios::binary | std::ios::trunc);
    for (std::int64_t hecho = 0, i = 0; hecho < tamano; ++i) {
        // Stamps the block number over the first eight bytes. The rest of the buffer is the same
        // in each block, so this alone makes the blocks differ.
        std::memcpy(mib.data(), &i, sizeof i);
        // The last block is cut to what is left: for 100 MiB + 1 byte, the 101st turn writes a
        // single byte. A size of 0 never enters the loop and leaves an empty file.
        const std::int64_t n = std::min<std::int64_t>(MiB, tamano - hecho);
        salida.write(mib.data(), n);
        hecho += n;
    }
    return ruta;
}

bool solo_ascii(const std::string& texto) {
    // The cast matters where char is signed: a byte such as 0xC3 would be negative there and pass
    // as ASCII.
    return std::all_of(texto.begin(), texto.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Returns the first element with that name, or null. The pointer goes into the caller's list, so
// that list has to stay alive and unchanged while the pointer is used.
const Json* buscar(const ProveedorNube::Lista& lista, const std::string& nombre) {
    for (const auto& e : lista) {
        if (e["name"] == nombre) {
            return &e;
        }
    }
    return nullptr;
}

// Runs the real provider with its surroundings replaced through environment variables: the token
// folder and the sealing key lie in a temporary directory, and the four Dropbox addresses point at
// the emulator. A test usually seeds the emulator, gets a provider from conectado(), and then
// checks the recorded requests and the stored elements.
class ProveedorDropboxEmulado : public ::testing::Test {
protected:
    // The variables are set before a test body runs, so a provider created there already sees
    // them. The browser is /bin/true, which opens nothing; the sign-in test puts its own script in
    // its place.
    ProveedorDropboxEmulado()
        : local_("LOCALAPPDATA", (dir_ / "local").string()),
          clave_("TARVELIN_ARCHIVO_CLAVE", (dir_ / "clave" / "sello.key").string()),
          api_(ProveedorDropbox::VARIABLE_URL_API, emulador_.url_base() + "/2"),
          contenido_(ProveedorDropbox::VARIABLE_URL_CONTENT, emulador_.url_base() + "/2"),
          oauth_(ProveedorDropbox::VARIABLE_URL_OAUTH, emulador_.url_base() + "/oauth2"),
          autorizacion_(ProveedorDropbox::VARIABLE_URL_AUTORIZACION,
                        emulador_.url_base() + "/oauth2/authorize"),
          navegador_(VARIABLE_NAVEGADOR, "/bin/true") {}

    // Lies below the directory that LOCALAPPDATA points to, so no test touches the tokens of a
    // real installation.
    fs::path ruta_token() const {
        return dir_ / "local" / "Tarvelin Enterprise" / dropbox::NOMBRE_ARCHIVO_TOKEN;
    }

    AjustesDropbox ajustes() {
        AjustesDropbox a;
        a.app_key = EmuladorNube::kAppDropbox;
        a.espera_navegador = 30s;
        // Replaces the pause between attempts: nothing sleeps, and the length asked for is noted
        // in esperas_. That keeps the retry tests fast and lets them check the exact waits. The
        // function holds a pointer to the fixture, so a provider using it must not outlive the
        // test.
        a.reintentos.esperar = [this](std::chrono::milliseconds t) {
            // The provider may be retrying in more than one thread, and each of them would append
            // to the same vector.
            std::lock_guard bloqueo(mutex_esperas_);
            esperas_.push_back(t);
        };
        return a;
    }

    // Tokens issued by the emulator, stored as a sign-in would store them.
    std::unique_ptr<ProveedorDropbox> conectado(double segundos_restantes = 14400.0,
                                                AjustesDropbox a = {}) {
        const auto tokens = emulador_.tokens_dropbox();
        // An expiry of 0 means that the time is not known, and zero or negative seconds ask for
        // that. The default of 14400 seconds is four hours, far enough away for no renewal to
        // happen by itself.
        const double expira =
            segundos_restantes > 0 ? segundos_desde_epoch() + segundos_restantes : 0.0;
        // An EXPECT, because GoogleTest's fatal assertions only work in functions that return
        // void.
        EXPECT_TRUE(guardar_archivo_protegido(
            ruta_token(), oauth::escribir_tokens({tokens.acceso, tokens.renovacion, expira})));
        // A default argument cannot call a member function of the fixture, so an empty app_key
        // stands for "use ajustes()". A test that really wants no key has to construct the
        // provider itself.
        if (a.app_key.empty()) {
            a = ajustes();
        }
        return std::make_unique<ProveedorDropbox>(ruta_token(), std::move(a));
    }

    // Requests whose path starts with `prefijo` (or is `ruta` exactly), oldest first.
    std::vector<Json> peticiones(const std::string& prefijo, bool exacta = false) const {
        std::vector<Json> elegidas;
        for (const auto& p : emulador_.peticiones()) {
            const std::string ruta = p["ruta"];
            // The exact comparison is needed for "/2/files/upload", which is also the beginning of
            // every "/2/files/upload_session/..." path.
            if (exacta ? ruta == prefijo : ruta.rfind(prefijo, 0) == 0) {
                elegidas.push_back(p);
            }
        }
        return elegidas;
    }

    // Dropbox's content calls carry their parameters as JSON text in this header, since the body
    // holds the file's bytes.
    static Json argumento(const Json& peticion) {
        return Json::parse(peticion["cabeceras"]["Dropbox-API-Arg"].get<std::string>());
    }

    // The content hash the emulator stored for a path.
    std::string hash_remoto(const std::string& ruta_lower) const {
        // Held in a named object so that the elements are still alive while the loop runs over
        // them.
        const Json estado = emulador_.elementos_dropbox();
        for (const auto& e : estado["elementos"]) {
            if (e["path_lower"] == ruta_lower) {
                return e.value("content_hash", "");
            }
        }
        // A path that is not there gives an empty string, just like an entry without a hash, so
        // comparing the result with a real hash fails in both cases.
        return "";
    }

    // The emulator and the directory come before the variables because members are initialised in
    // declaration order and the variables are built from their address and paths. Destruction runs
    // backwards, so the variables go first.
    EmuladorNube emulador_;
    DirectorioTemporal dir_;
    VariableEntorno local_, clave_, api_, contenido_, oauth_, autorizacion_, navegador_;
    std::mutex mutex_esperas_;
    std::vector<std::chrono::milliseconds> esperas_;
};

// --- Sign-in ---------------------------------------------------------------------------------

TEST_F(ProveedorDropboxEmulado, InicioDeSesionPorElReceptorRechazosYCierre) {
    // The browser follows the authorisation page's redirect to the receiver, as a user's would.
    const auto guion = dir_.escribir(
        "navegador.sh",
        "#!/bin/bash\n(curl -s -L -o /dev/null --max-time 30 \"$1\") >/dev/null 2>&1 &\n");
    // The script is started as a program, so it needs execute permission.
    fs::permissions(guion, fs::perms::owner_all);
    // The script leaves curl running in the background and ends at once, so starting the "browser"
    // does not hold up the provider while the redirect is still on its way to the receiver.
    VariableEntorno navegador(VARIABLE_NAVEGADOR, guion.string());
    AjustesDropbox a = ajustes();
    // The registered port when it is free; another only when something else holds it.
    if (!puerto_libre(a.puerto_receptor)) {
        a.puerto_receptor = puerto_cualquiera();
    }

    // The user says no: the receiver reports Dropbox's description.
    emulador_.control("POST", "/_control/dropbox/autorizacion", {{"denegar", true}});
    // Each attempt uses a new provider on the same token path, so that an error or a token kept in
    // memory by one cannot affect the next.
    ProveedorDropbox negado(ruta_token(), a);
    EXPECT_FALSE(negado.autenticar());
    EXPECT_EQ(negado.ultimo_error(),
              "Error durante la vinculación de Dropbox: The user chose not to give your app "
              "access to their Dropbox account.");
    // The refusal is a lasting setting of the emulator, so it has to be taken back before the next
    // sign-in.
    emulador_.control("POST", "/_control/dropbox/autorizacion", {{"denegar", false}});

    // The token endpoint refuses the code.
    emulador_.inyectar_fallo(
        "POST", "/oauth2/token", 400, 1, std::nullopt,
        R"({"error": "invalid_grant", "error_description": "code doesn't exist or has expired"})");
    // This time the user agrees and the receiver gets a code; the failure comes one step later,
    // when the code is exchanged for tokens.
    ProveedorDropbox rechazado(ruta_token(), a);
    EXPECT_FALSE(rechazado.autenticar());
    // The message joins the HTTP status with the server's error_description, not its short error
    // code.
    EXPECT_EQ(rechazado.ultimo_error(),
              "Dropbox rechazó el canje de token (400): code doesn't exist or has expired");
    // Neither failed attempt may leave a token file behind, or the next provider would take itself
    // for signed in.
    EXPECT_FALSE(fs::exists(ruta_token()));

    // Forgets the two failed attempts, so that the counts below cover the successful sign-in only.
    emulador_.borrar_peticiones();
    ProveedorDropbox proveedor(ruta_token(), a);
    std::vector<std::string> avisos;
    ASSERT_TRUE(proveedor.autenticar([&](const std::string& t) { avisos.push_back(t); }))
        << proveedor.ultimo_error().value_or("");
    // The first notice comes before the browser opens and the second once the code has arrived;
    // the comparison also fixes their order and that there are no others.
    EXPECT_EQ(avisos, (std::vector<std::string>{"Abriendo navegador para iniciar sesión en "
                                                "Dropbox...",
                                                "Finalizando vinculación de Dropbox..."}));
    EXPECT_FALSE(proveedor.ultimo_error());
    EXPECT_TRUE(proveedor.esta_autenticado());
    EXPECT_GT(proveedor.expiracion_token(), segundos_desde_epoch());

    const auto autorizaciones = peticiones("/oauth2/authorize");
    // Fatal, because the next line reads the first element.
    ASSERT_EQ(autorizaciones.size(), 1u);
    const std::string url = autorizaciones[0]["ruta"];
    // The offline access type is what makes Dropbox hand out a refresh token. The S256 challenge
    // ties the code to this provider, and the state lets the receiver match the answer to its own
    // request.
    for (const char* parte :
         {"client_id=nubelocaldropbx", "response_type=code", "token_access_type=offline",
          "code_challenge_method=S256", "code_challenge=", "&state="}) {
        EXPECT_NE(url.find(parte), std::string::npos) << parte << " in " << url;
    }
    // The verifier is the secret half of the challenge: it belongs in the token exchange and must
    // not appear in an address that passes through the browser.
    EXPECT_EQ(url.find("code_verifier"), std::string::npos);
    EXPECT_EQ(peticiones("/oauth2/token").size(), 1u);

    // Sealed on disk; another instance reads it and the account answers.
    const std::string guardado = DirectorioTemporal::leer(ruta_token());
    EXPECT_EQ(guardado.rfind(kPrefijoSellado, 0), 0u);
    // The field name would be readable in plain JSON, so its absence shows that the content is
    // sealed and not just prefixed.
    EXPECT_EQ(guardado.find("access_token"), std::string::npos);
    ProveedorDropbox otro(ruta_token(), a);
    EXPECT_TRUE(otro.esta_autenticado());
    EXPECT_TRUE(otro.autenticar()); // stored tokens: no browser
    EXPECT_EQ(otro.obtener_perfil_usuario()["nombre"], "Usuario Nube Local");

    // Signing out deletes the file as well as the tokens in memory. From then on the profile is a
    // fixed placeholder with autenticado set to false, not an error.
    EXPECT_TRUE(otro.cerrar_sesion());
    EXPECT_FALSE(fs::exists(ruta_token()));
    EXPECT_FALSE(otro.esta_autenticado());
    EXPECT_EQ(otro.obtener_perfil_usuario(), (Json{{"nombre", "Usuario Dropbox"},
                                                   {"correo", ""},
                                                   {"uso_bytes", 0},
                                                   {"limite_bytes", 0},
                                                   {"autenticado", false}}));
}

// The missing key must be noticed before the browser or the network is used, which the empty
// request list proves. The provider is built directly because conectado() would fill in a key.
TEST_F(ProveedorDropboxEmulado, SinClaveDeAplicacionFallaSinRed) {
    AjustesDropbox a = ajustes();
    a.app_key.clear();
    ProveedorDropbox proveedor(ruta_token(), a);
    EXPECT_FALSE(proveedor.autenticar());
    EXPECT_EQ(proveedor.ultimo_error(), ProveedorDropbox::ERROR_SIN_APP_KEY);
    EXPECT_TRUE(emulador_.peticiones().empty());
}

// --- Profile ---------------------------------------------------------------------------------

TEST_F(ProveedorDropboxEmulado, PerfilConCuotaYCache) {
    emulador_.cuenta_dropbox({{"nombre", "Ana Pérez"},
                              {"correo", "ana@example.com"},
                              {"asignado", 5000000000LL},
                              {"tipo", "individual"}});
    // The only content of the account, so the used space reported below must be exactly 1000
    // bytes.
    emulador_.sembrar_dropbox({{"ruta", "/datos.bin"}, {"tamano", 1000}});
    auto proveedor = conectado();
    emulador_.borrar_peticiones();

    const Json perfil = proveedor->obtener_perfil_usuario();
    EXPECT_EQ(perfil, (Json{{"nombre", "Ana Pérez"},
                            {"correo", "ana@example.com"},
                            {"uso_bytes", 1000},
                            {"limite_bytes", 5000000000LL},
                            {"autenticado", true}}));
    // A fresh profile costs two calls, one for the account and one for its space. The second read
    // comes from the cache, so the count stays at 2.
    EXPECT_EQ(peticiones("/2/users/").size(), 2u);
    EXPECT_EQ(proveedor->obtener_perfil_usuario(), perfil);
    EXPECT_EQ(peticiones("/2/users/").size(), 2u);

    // A team allocation gives its limit too; an unknown kind leaves it at 0.
    emulador_.cuenta_dropbox({{"tipo", "team"}, {"asignado", 7000}});
    // Passing true goes past the cache, which would still hold the individual limit of 5000000000.
    EXPECT_EQ(proveedor->obtener_perfil_usuario(true)["limite_bytes"], 7000);
    emulador_.cuenta_dropbox({{"tipo", "other"}, {"nombre", ""}});
    const Json otro = proveedor->obtener_perfil_usuario(true);
    EXPECT_EQ(otro["limite_bytes"], 0);
    EXPECT_EQ(otro["nombre"], "ana@example.com"); // no display name: the address
    // Three fresh reads at two calls each; the cached one added none.
    EXPECT_EQ(peticiones("/2/users/").size(), 6u);
}

// --- Folders and listings --------------------------------------------------------------------

TEST_F(ProveedorDropboxEmulado, CrearCarpetaYListadoDeVariasPaginas) {
    // An element is identified by its path in lower case, while its name keeps the case it was
    // created with. The checks on ids and names below rest on that.
    auto proveedor = conectado();
    const Json creada = proveedor->crear_carpeta("Proyectos");
    EXPECT_EQ(creada, registro_carpeta_creada("/proyectos", "Proyectos"));
    EXPECT_EQ(proveedor->crear_carpeta("Proyectos"), Json::object()); // exists: nothing created
    // Dropbox paths ignore case, so this is the same folder again and nothing is created either.
    EXPECT_EQ(proveedor->crear_carpeta("proyectos", "/"), Json::object());
    // A parent id without its leading "/" gets one.
    EXPECT_EQ(proveedor->crear_carpeta("Sub", "proyectos")["id"], "/proyectos/sub");

    // With the folder Sub made above, these two folders and seven files give /proyectos ten
    // elements.
    Json semillas = Json::array();
    semillas.push_back({{"ruta", "/Proyectos/Zeta"}, {"carpeta", true}});
    semillas.push_back({{"ruta", "/Proyectos/Alfa"}, {"carpeta", true}});
    for (int i = 0; i < 7; ++i) {
        semillas.push_back({{"ruta", "/Proyectos/f" + std::to_string(i) + ".txt"}, {"tamano", i}});
    }
    emulador_.sembrar_dropbox(semillas);
    // Ten elements at three a page come as 3 + 3 + 3 + 1: one first call and three continuations.
    emulador_.paginas_dropbox(3);
    emulador_.borrar_peticiones();

    const auto todo = proveedor->listar_archivos_y_carpetas("/proyectos");
    EXPECT_EQ(todo.size(), 10u);
    EXPECT_EQ(peticiones("/2/files/list_folder/continue").size(), 3u);
    const Json* archivo = buscar(todo, "f5.txt");
    ASSERT_NE(archivo, nullptr);
    EXPECT_EQ((*archivo)["id"], "/proyectos/f5.txt");
    EXPECT_EQ((*archivo)["mimeType"], "file");
    // File number i was seeded with i bytes, so f5.txt must report 5.
    EXPECT_EQ((*archivo)["size"], 5);
    EXPECT_FALSE((*archivo)["modifiedTime"].get<std::string>().empty());
    // The link uses the path as displayed, with its capital letter, although the id is in lower
    // case.
    EXPECT_EQ((*archivo)["webViewLink"], "https://www.dropbox.com/home/Proyectos/f5.txt");
    const Json* carpeta = buscar(todo, "Zeta");
    ASSERT_NE(carpeta, nullptr);
    EXPECT_TRUE(es_carpeta(*carpeta));
    // A folder has no size, and null keeps that apart from an empty file of 0 bytes.
    EXPECT_TRUE((*carpeta)["size"].is_null());

    const auto carpetas = proveedor->listar_carpetas("proyectos");
    // Sub, Zeta and Alfa: the seven files in the same folder are left out. The parent is given
    // without its leading "/" here as well.
    ASSERT_EQ(carpetas.size(), 3u);
    for (const auto& c : carpetas) {
        EXPECT_EQ(c["mimeType"], TIPO_CARPETA);
        // Dropbox gives no modification time for folders, so the field is there but empty.
        EXPECT_EQ(c["modifiedTime"], "");
    }
    // The filter ignores case: "SUB" finds Sub.
    const auto filtradas = proveedor->listar_carpetas("/proyectos", "SUB");
    ASSERT_EQ(filtradas.size(), 1u);
    EXPECT_EQ(filtradas[0]["id"], "/proyectos/sub");

    // Three spellings of the top of the account, which must all give the same listing.
    for (const char* raiz : {"root", "", "/"}) {
        const auto arriba = proveedor->listar_carpetas(raiz);
        ASSERT_EQ(arriba.size(), 1u) << raiz;
        EXPECT_EQ(arriba[0]["id"], "/proyectos");
    }
    // An unknown folder gives an empty list, not an exception.
    EXPECT_TRUE(proveedor->listar_archivos_y_carpetas("/no-existe").empty());
}

// --- Uploads ---------------------------------------------------------------------------------

TEST_F(ProveedorDropboxEmulado, SubidasEnElLimiteDirectoYPorSesion) {
    auto proveedor = conectado();
    for (const std::int64_t tamano :
         {dropbox::LIMITE_SUBIDA_DIRECTA, dropbox::LIMITE_SUBIDA_DIRECTA + 1}) {
        // Both rounds use the same name, so the second also replaces the file that the first one
        // uploaded.
        const fs::path local = escribir_archivo(dir_ / "grande.bin", tamano);
        emulador_.borrar_peticiones();
        const Json r = proveedor->subir_archivo(local, "grande.bin", "root", std::nullopt, tamano);
        ASSERT_TRUE(r["exito"].get<bool>()) << r.dump();
        EXPECT_EQ(r["id"], "/grande.bin");
        // The field is called md5Checksum for every cloud, but here it carries Dropbox's content
        // hash. It is compared with the emulator's hash of what arrived and with one computed from
        // the local file, so damage on the way would show.
        EXPECT_EQ(r["md5Checksum"], hash_remoto("/grande.bin"));
        EXPECT_EQ(r["md5Checksum"], dropbox::hash_contenido_dropbox_archivo(local));

        const auto directas = peticiones("/2/files/upload", true);
        const auto inicios = peticiones("/2/files/upload_session/start");
        const auto anexos = peticiones("/2/files/upload_session/append_v2");
        const auto finales = peticiones("/2/files/upload_session/finish");
        if (tamano == dropbox::LIMITE_SUBIDA_DIRECTA) {
            ASSERT_EQ(directas.size(), 1u);
            // The body is the bare file: its length equals the file's, with nothing wrapped around
            // it.
            EXPECT_EQ(directas[0]["tamano_cuerpo"], tamano);
            EXPECT_EQ(argumento(directas[0]), (Json{{"path", "/grande.bin"},
                                                    {"mode", "overwrite"},
                                                    {"autorename", false},
                                                    {"mute", false},
                                                    {"strict_conflict", false}}));
            EXPECT_TRUE(inicios.empty());
        } else {
            EXPECT_TRUE(directas.empty());
            ASSERT_EQ(inicios.size(), 1u);
            // Pieces are 4 MiB: the start carries the first, and 24 appends carry another 96 MiB,
            // which makes 100 MiB.
            EXPECT_EQ(anexos.size(), 24u);
            ASSERT_EQ(finales.size(), 1u);
            EXPECT_EQ(finales[0]["tamano_cuerpo"], 1);
            // The single byte left goes with the finish call, so its offset is the 100 MiB already
            // sent.
            EXPECT_EQ(argumento(finales[0])["cursor"]["offset"], 100 * MiB);
        }
    }
}

// Follows one small session piece by piece: 9 MiB are sent as 4 with the start, 4 with an append
// and 1 with the finish.
TEST_F(ProveedorDropboxEmulado, NueveMiBPorSesionEnTresPiezas) {
    AjustesDropbox a = ajustes();
    a.limite_subida_directa = MiB; // forces the session path for a small file
    auto proveedor = conectado(14400.0, a);
    const fs::path local = escribir_archivo(dir_ / "nueve.bin", 9 * MiB);
    // The first append meets a server error and goes again.
    emulador_.inyectar_fallo("POST", "/2/files/upload_session/append_v2", 500);
    // Clears the record of requests only; the failure set above is still pending, and the failed
    // append appears in the count below.
    emulador_.borrar_peticiones();

    const Json r = proveedor->subir_archivo(local, "nueve.bin", "/");
    ASSERT_TRUE(r["exito"].get<bool>()) << r.dump();
    EXPECT_EQ(r["md5Checksum"], hash_remoto("/nueve.bin"));
    EXPECT_EQ(r["md5Checksum"], dropbox::hash_contenido_dropbox_archivo(local));
    // Only one attempt failed, so there is only the first wait of one second.
    EXPECT_EQ(esperas_, (std::vector<std::chrono::milliseconds>{1000ms}));

    const auto inicio = peticiones("/2/files/upload_session/start");
    const auto anexos = peticiones("/2/files/upload_session/append_v2");
    const auto final = peticiones("/2/files/upload_session/finish");
    ASSERT_EQ(inicio.size(), 1u);
    ASSERT_EQ(anexos.size(), 2u); // the failed one and its retry
    ASSERT_EQ(final.size(), 1u);
    EXPECT_EQ(inicio[0]["tamano_cuerpo"], 4 * MiB);
    EXPECT_EQ(argumento(inicio[0]), (Json{{"close", false}}));
    // Taken from the repeated append and expected again in the finish, which shows that both
    // belong to the same session.
    const std::string id_sesion = argumento(anexos[1])["cursor"]["session_id"];
    EXPECT_EQ(anexos[1]["estado"], 200);
    EXPECT_EQ(anexos[1]["tamano_cuerpo"], 4 * MiB);
    // The offset is what the session already holds: 4194304 is the 4 MiB of the start. The failed
    // append stored nothing, so its retry sends the same piece at the same offset.
    EXPECT_EQ(
        argumento(anexos[1]),
        (Json{{"cursor", {{"session_id", id_sesion}, {"offset", 4194304}}}, {"close", false}}));
    EXPECT_EQ(final[0]["tamano_cuerpo"], 1 * MiB);
    // 8388608 is 8 MiB, the start and one append. The destination path and the overwrite mode
    // appear only here, because the finish is the step that creates the file.
    EXPECT_EQ(argumento(final[0]),
              (Json{{"cursor", {{"session_id", id_sesion}, {"offset", 8388608}}},
                    {"commit",
                     {{"path", "/nueve.bin"},
                      {"mode", "overwrite"},
                      {"autorename", false},
                      {"mute", false}}}}));
}

// Dropbox says "too many writes" as a 429 or as a 409 write error: both wait and go again.
TEST_F(ProveedorDropboxEmulado, DemasiadasEscriturasSeReintentan) {
    auto proveedor = conectado();
    const fs::path local = escribir_archivo(dir_ / "tres.bin", 1000);
    emulador_.inyectar_fallo("POST", "/2/files/upload", 409, 2, std::nullopt,
                             R"({"error_summary": "path/too_many_write_operations/..", )"
                             R"("error": {".tag": "path", "path": )"
                             R"({".tag": "too_many_write_operations"}}})");
    // Used up after the two 409 answers, so this is the third failure, and it asks for a wait of 3
    // seconds.
    emulador_.inyectar_fallo("POST", "/2/files/upload", 429, 1, 3,
                             R"({"error_summary": "too_many_write_operations/...", )"
                             R"("error": {"reason": {".tag": "too_many_write_operations"}, )"
                             R"("retry_after": 3}})");
    const Json r = proveedor->subir_archivo(local, "tres.bin", "/");
    ASSERT_TRUE(r["exito"].get<bool>()) << r.dump();
    EXPECT_EQ(hash_remoto("/tres.bin"), dropbox::hash_contenido_dropbox_archivo(local));
    // The wait doubles with each failure, 1, 2 and then 4 seconds. The third answer asked for only
    // 3, so the longer wait of 4 stands.
    EXPECT_EQ(esperas_, (std::vector<std::chrono::milliseconds>{1000ms, 2000ms, 4000ms}));
}

// The finish committed the file but its answer was lost: the retry finds the session gone, and
// the file at the path with this content hash is the upload. No second copy is made.
TEST_F(ProveedorDropboxEmulado, FinalizacionSinRespuestaCuentaComoSubida) {
    AjustesDropbox a = ajustes();
    // Puts the 5 MiB file on the session path: 4 MiB with the start and 1 MiB with the finish,
    // with no append between them.
    a.limite_subida_directa = MiB;
    auto proveedor = conectado(14400.0, a);
    const fs::path local = escribir_archivo(dir_ / "cinco.bin", 5 * MiB);
    // The emulator carries out the request and drops only the answer, so the provider cannot tell
    // it from a finish that never arrived.
    emulador_.perder_respuesta("POST", "/2/files/upload_session/finish");

    const Json r = proveedor->subir_archivo(local, "cinco.bin", "/");
    ASSERT_TRUE(r["exito"].get<bool>()) << r.dump();
    EXPECT_EQ(r["md5Checksum"], dropbox::hash_contenido_dropbox_archivo(local));
    std::vector<std::string> rutas;
    const Json estado_dropbox = emulador_.elementos_dropbox();
    for (const auto& e : estado_dropbox["elementos"]) {
        rutas.push_back(e["path_lower"]);
    }
    // Compares the whole list of stored paths, so a renamed second copy would fail the test as
    // well.
    EXPECT_EQ(rutas, std::vector<std::string>{"/cinco.bin"});
    EXPECT_EQ(hash_remoto("/cinco.bin"), dropbox::hash_contenido_dropbox_archivo(local));
}

// The same name passes through a request header, a stored path, a listing and a download, and must
// come out unchanged.
TEST_F(ProveedorDropboxEmulado, NombresConLetrasNoAsciiIdaYVuelta) {
    auto proveedor = conectado();
    const Json carpeta = proveedor->crear_carpeta("Año Ñandú");
    // Lower case has to cover letters outside ASCII too: Ñ becomes ñ.
    ASSERT_EQ(carpeta["id"], "/año ñandú");
    const std::string nombre = "café ☕ Ü.txt";
    const std::string contenido = "contenido con eñe\n";
    const fs::path local = dir_.escribir("local.txt", contenido);
    emulador_.borrar_peticiones();

    const Json r = proveedor->subir_archivo(local, nombre, carpeta["id"]);
    ASSERT_TRUE(r["exito"].get<bool>()) << r.dump();
    EXPECT_EQ(r["name"], nombre);
    EXPECT_EQ(r["id"], "/año ñandú/café ☕ ü.txt");
    const auto subida = peticiones("/2/files/upload", true);
    ASSERT_EQ(subida.size(), 1u);
    const std::string cabecera = subida[0]["cabeceras"]["Dropbox-API-Arg"];
    EXPECT_TRUE(solo_ascii(cabecera)) << cabecera;
    // The parent is named by its identity (lower case); the new name keeps its own case.
    EXPECT_NE(cabecera.find(R"("path":"/a\u00f1o \u00f1and\u00fa/caf\u00e9 \u2615 \u00dc.txt")"),
              std::string::npos)
        << cabecera;
    const Json estado = emulador_.elementos_dropbox();
    ASSERT_EQ(estado["elementos"].size(), 2u);
    // The request named the folder in lower case, yet the displayed path shows it as it was
    // created, because the folder already existed.
    EXPECT_EQ(estado["elementos"][1]["path_display"], "/Año Ñandú/café ☕ Ü.txt");

    const auto lista = proveedor->listar_archivos_y_carpetas(carpeta["id"]);
    ASSERT_EQ(lista.size(), 1u);
    EXPECT_EQ(lista[0]["name"], nombre);
    EXPECT_EQ(lista[0]["id"], r["id"]);

    // The folder "bajadas" is not created by the test, so the download has to make it.
    const fs::path bajado = dir_ / "bajadas" / "copia.txt";
    ASSERT_TRUE(proveedor->descargar_archivo(r["id"], bajado));
    EXPECT_EQ(DirectorioTemporal::leer(bajado), contenido);
    EXPECT_FALSE(proveedor->descargar_archivo("/año ñandú/otro.txt", dir_ / "no.txt"));
    // A failed download must not leave an empty or partial file at the destination.
    EXPECT_FALSE(fs::exists(dir_ / "no.txt"));
}

TEST_F(ProveedorDropboxEmulado, SubidaSinSesionOSinArchivo) {
    // Has to come before conectado(), which writes a token file to the same path and would make
    // this provider signed in.
    ProveedorDropbox sin_sesion(ruta_token(), ajustes());
    const fs::path local = dir_.escribir("a.txt", "a");
    const Json esperado = resultado_subida_fallida("No autenticado o archivo no existe");
    EXPECT_EQ(sin_sesion.subir_archivo(local, "a.txt", "root"), esperado);
    auto proveedor = conectado();
    // Both causes give the same result object, so a caller cannot tell them apart by the message.
    EXPECT_EQ(proveedor->subir_archivo(dir_ / "falta.txt", "a.txt", "root"), esperado);
}

// --- Deletion --------------------------------------------------------------------------------

TEST_F(ProveedorDropboxEmulado, EliminarArchivosYCarpetas) {
    // Only the files are seeded; the folders above a.txt exist because of its path.
    emulador_.sembrar_dropbox(Json::array({{{"ruta", "/Viejo/dentro/a.txt"}, {"tamano", 3}},
                                           {{"ruta", "/suelto.txt"}, {"tamano", 1}}}));
    auto proveedor = conectado();
    EXPECT_TRUE(proveedor->eliminar_elemento("/suelto.txt"));
    // Deleting something that is already gone reports failure.
    EXPECT_FALSE(proveedor->eliminar_elemento("/suelto.txt"));
    // Given without its "/" and in lower case, it still finds /Viejo, and what is inside goes with
    // it: the account is empty afterwards.
    EXPECT_TRUE(proveedor->eliminar_elemento("viejo"));
    EXPECT_TRUE(emulador_.elementos_dropbox()["elementos"].empty());
    emulador_.borrar_peticiones();
    // Every spelling of the top folder is refused before a request is sent, so a wrong id cannot
    // wipe the whole account.
    for (const char* raiz : {"root", "", "/"}) {
        EXPECT_FALSE(proveedor->eliminar_elemento(raiz));
    }
    EXPECT_TRUE(emulador_.peticiones().empty());
}

// --- Renewal and retries ---------------------------------------------------------------------

TEST_F(ProveedorDropboxEmulado, RenovacionAntesDeCaducar) {
    struct Caso {
        double restantes;
        std::size_t renovaciones;
    };
    // With 100 seconds left the token is renewed, and with 200 it is not, so the margin lies
    // between the two. The 0 stands for an unknown expiry: the token is used as it is.
    for (const Caso caso : {Caso{100.0, 1}, Caso{200.0, 0}, Caso{0.0, 0}}) {
        auto proveedor = conectado(caso.restantes);
        const double antes = proveedor->expiracion_token();
        emulador_.borrar_peticiones();
        EXPECT_EQ(proveedor->listar_carpetas().size(), 0u);
        EXPECT_EQ(peticiones("/oauth2/token").size(), caso.renovaciones) << caso.restantes;
        // One listing request, answered with 200: the renewal came first, and no attempt was
        // wasted on the old token.
        EXPECT_EQ(peticiones("/2/files/list_folder").size(), 1u);
        EXPECT_EQ(peticiones("/2/files/list_folder")[0]["estado"], 200);
        if (caso.renovaciones == 1) {
            // The old expiry was 100 seconds away, so a gain of over 1000 can only come from a new
            // token.
            EXPECT_GT(proveedor->expiracion_token(), antes + 1000);
            // The renewed token was written back, sealed.
            ProveedorDropbox releido(ruta_token(), ajustes());
            // A second provider knows only what is on disk, so equal expiry times prove that the
            // renewed token was saved.
            EXPECT_EQ(releido.expiracion_token(), proveedor->expiracion_token());
        } else {
            EXPECT_EQ(proveedor->expiracion_token(), antes);
        }
        EXPECT_TRUE(proveedor->esta_autenticado());
    }
}

TEST_F(ProveedorDropboxEmulado, RespuestasOcupadasSeReintentanConRetryAfter) {
    emulador_.sembrar_dropbox({{"ruta", "/Una"}, {"carpeta", true}});
    auto proveedor = conectado();
    // The two failures are used in the order they were set: first the 429 that asks for 3 seconds,
    // then the 503 that names no time.
    emulador_.inyectar_fallo("POST", "/2/files/list_folder", 429, 1, 3);
    emulador_.inyectar_fallo("POST", "/2/files/list_folder", 503, 1);
    EXPECT_EQ(proveedor->listar_carpetas().size(), 1u);
    // The first wait would be 1 second, but the server asked for 3, and the longer one is used.
    // The second failure goes back to the usual doubling, which gives 2 seconds.
    EXPECT_EQ(esperas_, (std::vector<std::chrono::milliseconds>{3000ms, 2000ms}));

    // After five attempts the failure stands.
    esperas_.clear();
    // Five failures use up all the attempts, with four waits between them; the caller then gets an
    // empty object.
    emulador_.inyectar_fallo("POST", "/2/files/create_folder_v2", 502, 5);
    EXPECT_EQ(proveedor->crear_carpeta("Otra"), Json::object());
    EXPECT_EQ(esperas_.size(), 4u);
}

// A token Dropbox stopped taking before its time is renewed once and the call repeated; a
// grant the user revoked makes the account need a new sign-in, keeping the token file.
TEST_F(ProveedorDropboxEmulado, TokenCaducadoEnElServidorSeRenuevaYConcesionRevocadaPideEntrar) {
    auto proveedor = conectado();
    emulador_.sembrar_dropbox({{"ruta", "/Hay"}, {"carpeta", true}});
    // Only the server knows that the token has ended: the stored expiry is still hours away, so
    // the renewal must be set off by the refused call.
    emulador_.expirar_tokens_dropbox();
    emulador_.borrar_peticiones();
    EXPECT_EQ(proveedor->listar_archivos_y_carpetas().size(), 1u);
    // A call that succeeds after the renewal must not leave a failure noted for this thread.
    EXPECT_FALSE(fallo_proveedor_hilo());
    EXPECT_EQ(peticiones("/oauth2/token").size(), 1u);

    // Both steps are needed: the expired access token forces a renewal, and the revoked grant
    // makes that renewal fail.
    emulador_.revocar_tokens_dropbox();
    emulador_.expirar_tokens_dropbox();
    EXPECT_EQ(proveedor->crear_carpeta("X"), Json::object());
    // crear_carpeta gives the same empty object for any failure; the kind of failure is read from
    // the record kept for the thread.
    EXPECT_TRUE(fallo_proveedor_hilo().es_autenticacion());
    EXPECT_FALSE(proveedor->esta_autenticado());
    EXPECT_TRUE(fs::exists(ruta_token()));
    EXPECT_EQ(proveedor->obtener_perfil_usuario(true)["autenticado"], false);
    // The user signs in again (here: the file replaced by a new sign-in's tokens).
    const auto nuevos = emulador_.tokens_dropbox();
    ASSERT_TRUE(guardar_archivo_protegido(
        ruta_token(),
        oauth::escribir_tokens({nuevos.acceso, nuevos.renovacion, segundos_desde_epoch() + 3600})));
    // The provider has already given up the old tokens, so it has to read the file again to take
    // up the new ones.
    proveedor->cargar_tokens();
    EXPECT_TRUE(proveedor->esta_autenticado());
}

TEST_F(ProveedorDropboxEmulado, ArchivoDeTokensSinSellarDeUnaVersionAnterior) {
    const auto tokens = emulador_.tokens_dropbox();
    // Written as plain JSON at the path that ruta_token() gives, without the sealing step that
    // conectado() uses.
    dir_.escribir("local/Tarvelin Enterprise/dropbox_token.json",
                  oauth::escribir_tokens({tokens.acceso, tokens.renovacion, 0.0}));
    ProveedorDropbox proveedor(ruta_token(), ajustes());
    EXPECT_TRUE(proveedor.esta_autenticado());
    EXPECT_EQ(proveedor.obtener_perfil_usuario()["correo"], "dropbox@nube-local.invalid");
    // The next save seals it.
    proveedor.guardar_tokens();
    EXPECT_EQ(DirectorioTemporal::leer(ruta_token()).rfind(kPrefijoSellado, 0), 0u);
    // A new provider can still read the file after it has been sealed.
    EXPECT_TRUE(ProveedorDropbox(ruta_token(), ajustes()).esta_autenticado());
}

// The registry builds the provider from the identifier "dropbox" alone.
TEST_F(ProveedorDropboxEmulado, ElRegistroCreaElProveedorDropbox) {
    auto proveedor = GestorProveedores().obtener_proveedor("dropbox");
    EXPECT_NE(dynamic_cast<ProveedorDropbox*>(proveedor.get()), nullptr);
    EXPECT_EQ(proveedor->nombre_visual(), "Dropbox");
    EXPECT_EQ(proveedor->color_marca(), "#0061ff");
    // The temporary directory holds no token file, so a provider made this way starts signed out.
    EXPECT_FALSE(proveedor->esta_autenticado());
}

} // namespace
