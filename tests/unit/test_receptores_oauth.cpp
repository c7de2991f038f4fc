/*
 * Runs the sign-in receivers against real loopback connections, with a shell script in the
 * browser's place. A test picks a port, then passes the receiver the very redirect address as the
 * page to open, so the script's curl comes straight back with the code or error. Requests that
 * must not count are put in the script ahead of the proper one. The NavegadorDePrueba has to be
 * alive before the receiver is called, since its constructor sets the variable that names the
 * script. Many tests finish by listening on the port again, which shows that the receiver let go
 * of it.
 */
#include "fixtures/directorio_temporal.h"
#include "services/oauth/navegador.h"
#include "services/oauth/receptores_oauth.h"

#include <QHostAddress>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

using namespace tarvelin;
using namespace tarvelin::oauth;
using namespace std::chrono_literals;

namespace {

// Port 0 makes the system choose a free port. The server closes on return, so the number is only
// found here, not reserved, and the receiver can bind it.
std::uint16_t puerto_libre() {
    QTcpServer servidor;
    EXPECT_TRUE(servidor.listen(QHostAddress(QHostAddress::LocalHost), 0));
    return servidor.serverPort();
}

// The trial listener closes on return, so asking does not itself keep the port taken.
bool se_puede_escuchar(std::uint16_t puerto) {
    QTcpServer servidor;
    return servidor.listen(QHostAddress(QHostAddress::LocalHost), puerto);
}

// Stands in for the browser: a script, named by TARVELIN_NAVEGADOR, that first runs `antes`
// (shell lines written by the test) and then fetches the address it was given, in the
// background, as a browser following the sign-in's redirect would.
class NavegadorDePrueba {
public:
    // The group in parentheses ends in "&", so the script returns at once while curl runs on.
    // `antes` runs inside that group, ahead of curl: "exit 0" there ends the group before anything
    // is fetched, which is how the tests get a browser that never comes back.
    explicit NavegadorDePrueba(const std::string& antes = "") {
        auto guion = dir_.escribir("navegador.sh", "#!/bin/bash\n(\n" + antes +
                                                       "curl -s -o /dev/null --max-time 20 \"$1\"\n"
                                                       ") >/dev/null 2>&1 &\n");
        std::filesystem::permissions(guion, std::filesystem::perms::owner_all);
        // Built here and not in the initialiser list because its value is the script's path. As it
        // is declared after dir_, it is destroyed before the folder that holds the script.
        variable_ = std::make_unique<prueba::VariableEntorno>(VARIABLE_NAVEGADOR, guion.string());
    }

    // The single quotes stop the shell from reading the "&" of a query as its own operator, so url
    // must not contain one. The final newline lets several requests be joined into one script.
    static std::string pedir(const std::string& url) {
        return "curl -s -o /dev/null --max-time 20 '" + url + "'\n";
    }

private:
    prueba::DirectorioTemporal dir_;
    std::unique_ptr<prueba::VariableEntorno> variable_;
};

using Receptor =
    std::function<Resultado<std::string>(const std::string& url, const std::string& estado,
                                         std::uint16_t puerto, std::chrono::milliseconds espera)>;

// Gives the receiver the common Receptor signature with the host fixed, so that CasoError can hold
// either provider.
Resultado<std::string> onedrive(const std::string& url, const std::string& estado,
                                std::uint16_t puerto, std::chrono::milliseconds espera) {
    return ejecutar_servidor_oauth_onedrive(url, estado, "localhost", puerto, espera);
}

Resultado<std::string> dropbox(const std::string& url, const std::string& estado,
                               std::uint16_t puerto, std::chrono::milliseconds espera) {
    return ejecutar_servidor_oauth_dropbox(url, estado, "localhost", puerto, espera);
}

TEST(ReceptorDropbox, DevuelveElCodigoDeLaRedireccion) {
    NavegadorDePrueba navegador;
    // The provider's own port is used when it is free; another process holding it only moves the
    // test to a different port.
    std::uint16_t puerto = se_puede_escuchar(PUERTO_DROPBOX) ? PUERTO_DROPBOX : puerto_libre();
    std::string redireccion = uri_redireccion("localhost", puerto) + "?code=c%2F123&state=E1";

    auto r = dropbox(redireccion, "E1", puerto, 30s);

    ASSERT_TRUE(r.ok()) << r.error;
    // The code arrives percent-encoded and is returned decoded: c%2F123 becomes c/123.
    EXPECT_EQ(*r.valor, "c/123");
    EXPECT_TRUE(se_puede_escuchar(puerto));
}

TEST(ReceptorDropbox, IgnoraRedireccionesDeOtroInicioDeSesion) {
    std::uint16_t puerto = puerto_libre();
    std::string base = uri_redireccion("localhost", puerto);
    // Three requests come first, one after another: a code with another state, a code with no
    // state and an error with no state. None may end the wait, not even the error.
    NavegadorDePrueba navegador(NavegadorDePrueba::pedir(base + "?code=ajeno&state=OTRO") +
                                NavegadorDePrueba::pedir(base + "?code=sin-estado") +
                                NavegadorDePrueba::pedir(base + "?error=access_denied"));

    auto r = dropbox(base + "?code=propio&state=MIO", "MIO", puerto, 30s);

    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(*r.valor, "propio");
}

TEST(ReceptorDropbox, UnaConexionMudaNoRetienePeticionesPosteriores) {
    // Browsers open spare connections that send nothing; the real request must still be served.
    std::uint16_t puerto = puerto_libre();
    // Bash opens the TCP connection through /dev/tcp and holds it on descriptor 3 while curl runs,
    // so the silent connection is still open when the real request comes. The pause lets the
    // silent one arrive first.
    NavegadorDePrueba navegador("exec 3<>/dev/tcp/127.0.0.1/" + std::to_string(puerto) +
                                "\nsleep 0.3\n");

    auto r = dropbox(uri_redireccion("localhost", puerto) + "?state=E&code=k", "E", puerto, 30s);

    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(*r.valor, "k");
}

// Another local user can read the sign-in address (state included) from the browser's command
// line and follow it first: that connection is refused and the wait goes on for ours.
TEST(ReceptorDropbox, UnaConexionDeOtroUsuarioNoTerminaLaEspera) {
    // Only root can switch to another user, so elsewhere the test is skipped rather than failed.
    if (::geteuid() != 0 || !std::filesystem::exists("/usr/bin/setpriv")) {
        GTEST_SKIP() << "needs root and setpriv to connect as another user (nobody)";
    }
    std::uint16_t puerto = puerto_libre();
    const std::string base = uri_redireccion("localhost", puerto);
    // setpriv applies to this first curl alone; the script's own curl runs as the test's user.
    // Both requests carry the right state, so the user is the only ground for refusing the first,
    // and "robado" would show up as the result if it were accepted.
    NavegadorDePrueba navegador("setpriv --reuid=65534 --regid=65534 --clear-groups " +
                                NavegadorDePrueba::pedir(base + "?code=robado&state=E1"));

    auto r = dropbox(base + "?code=propio&state=E1", "E1", puerto, 30s);

    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(*r.valor, "propio");
}

// One row of the error table: consulta is appended to the redirect, texto is the exact error
// expected, and nombre becomes part of the test's name.
struct CasoError {
    const char* nombre;
    Receptor receptor;
    std::string consulta;
    std::string texto;
};

class ReceptorConError : public ::testing::TestWithParam<CasoError> {};

TEST_P(ReceptorConError, DevuelveLaDescripcionOElTextoPropio) {
    NavegadorDePrueba navegador;
    std::uint16_t puerto = puerto_libre();

    // The state matches here, so the error belongs to this sign-in and ends the wait, unlike the
    // stateless error in the Dropbox test above.
    auto r = GetParam().receptor(
        uri_redireccion("localhost", puerto) + "?state=E&" + GetParam().consulta, "E", puerto, 30s);

    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.error, GetParam().texto);
    EXPECT_TRUE(se_puede_escuchar(puerto));
}

// Without a description each provider gives its own fixed text; with one, the description replaces
// it after decoding: "+" becomes a space and %C3%B3 becomes "ó". GoogleTest accepts only letters,
// digits and underscores in the names.
INSTANTIATE_TEST_SUITE_P(
    Errores, ReceptorConError,
    ::testing::Values(CasoError{"OneDriveSinDescripcion", onedrive, "error=access_denied",
                                "Error en autenticación"},
                      CasoError{"DropboxSinDescripcion", dropbox, "error=access_denied",
                                "Error en autenticación de Dropbox"},
                      CasoError{"OneDriveConDescripcion", onedrive,
                                "error=access_denied&error_description=El+usuario+cancel%C3%B3",
                                "El usuario canceló"}),
    [](const auto& info) { return std::string(info.param.nombre); });

TEST(ReceptorOneDrive, SinRespuestaDevuelveNadaYLiberaElPuerto) {
    NavegadorDePrueba navegador("exit 0\n"); // the browser never comes back
    std::uint16_t puerto = puerto_libre();

    auto r = onedrive("https://login.example/authorize", "E", puerto, 1500ms);

    EXPECT_FALSE(r.valor.has_value());
    // For OneDrive, running out of time leaves both the value and the error text empty, so a
    // caller has to check for that case; Dropbox reports a text instead.
    EXPECT_EQ(r.error, "");
    EXPECT_TRUE(se_puede_escuchar(puerto));
}

TEST(ReceptorOneDrive, UnaParadaPedidaTerminaLaEspera) {
    NavegadorDePrueba navegador("exit 0\n");
    std::uint16_t puerto = puerto_libre();
    std::stop_source parada;
    // The stop is requested before the call and the wait is set to an hour, so a prompt return can
    // only come from the token.
    parada.request_stop();

    auto r = ejecutar_servidor_oauth_onedrive("https://login.example/authorize", "E", "localhost",
                                              puerto, std::chrono::hours(1), parada.get_token());

    EXPECT_FALSE(r.valor.has_value());
    EXPECT_EQ(r.error, "");
    EXPECT_TRUE(se_puede_escuchar(puerto));
}

TEST(ReceptorDropbox, SinRespuestaAgotaElTiempoConSuTexto) {
    NavegadorDePrueba navegador("exit 0\n");
    std::uint16_t puerto = puerto_libre();

    auto r = dropbox("https://www.dropbox.example/oauth2/authorize", "E", puerto, 1500ms);

    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.error, "Tiempo de espera agotado esperando la autorización en el navegador web.");
}

TEST(ReceptorDropbox, PuertoOcupadoEsUnErrorDelInicioDeSesion) {
    NavegadorDePrueba navegador("exit 0\n");
    // Keeps listening until the test ends, so the receiver cannot bind the same port; the error
    // must contain its number.
    QTcpServer ocupante;
    ASSERT_TRUE(ocupante.listen(QHostAddress(QHostAddress::LocalHost), 0));

    auto r =
        dropbox("https://www.dropbox.example/oauth2/authorize", "E", ocupante.serverPort(), 30s);

    EXPECT_FALSE(r.ok());
    EXPECT_NE(r.error.find(std::to_string(ocupante.serverPort())), std::string::npos) << r.error;
}

// An empty state could not tell this sign-in's redirect from another's, so the call must fail with
// a text.
TEST(Receptores, SinEstadoNoSeEspera) {
    auto r = dropbox("https://www.dropbox.example/oauth2/authorize", "", puerto_libre(), 30s);
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(r.error.empty());
}

TEST(Navegador, SoloAbreDireccionesWeb) {
    NavegadorDePrueba navegador("exit 0\n");
    EXPECT_TRUE(abrir_navegador("http://localhost:1/"));
    // Refused in turn: a local file, a word a command could take for an option, a script address,
    // an empty text, and a web address with a line break inside.
    for (const char* url :
         {"file:///etc/passwd", "-h", "javascript:alert(1)", "", "https://a.example/\nrm"}) {
        EXPECT_FALSE(abrir_navegador(url)) << url;
    }
}

} // namespace
