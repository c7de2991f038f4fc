/*
 * Checks the page a browser shows once an account is linked, the recorder that answers requests
 * with such a page, and the parser that reads the query of an address. The page is tested as plain
 * text: it is built for a service name and searched for fragments that must or must not appear.
 * The recorder gives the same body to every request and keeps a single address, chosen by what the
 * later ones carry. Each test builds its own page or recorder, so no order between tests matters.
 */
#include "services/oauth/pagina_exito.h"
#include "services/oauth/servidor_loopback.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tarvelin::oauth;

namespace {

struct CasoServicio {
    std::string servicio; // empty: the default argument
    std::string titulo;
    std::string insignia;
};

class PaginaExito : public ::testing::TestWithParam<CasoServicio> {};

TEST_P(PaginaExito, NombraElServicioEnTituloEInsignia) {
    const auto& caso = GetParam();
    // An empty name selects the call without arguments, which is how the default, Tarvelin, gets
    // covered; passing the empty string itself would test something else.
    std::string html = caso.servicio.empty() ? obtener_html_conexion_exitosa()
                                             : obtener_html_conexion_exitosa(caso.servicio);
    // The closing tag is part of the search, so extra text after the service name would fail too.
    EXPECT_NE(html.find("<title>" + caso.titulo + "</title>"), std::string::npos);
    EXPECT_NE(html.find("</span>" + caso.insignia + "</div>"), std::string::npos);
}

// These cases are registered as Servicios/PaginaExito, which keeps them apart from the plain TESTs
// below that reuse the suite name without the fixture.
INSTANTIATE_TEST_SUITE_P(
    Servicios, PaginaExito,
    ::testing::Values(CasoServicio{"Dropbox", "¡Conectado! - Dropbox", "Dropbox Conectado"},
                      CasoServicio{"", "¡Conectado! - Tarvelin", "Tarvelin Conectado"},
                      CasoServicio{"Microsoft OneDrive", "¡Conectado! - Microsoft OneDrive",
                                   "Microsoft OneDrive Conectado"}));

TEST(PaginaExito, LlevaLosTextosYLaAccionDeCierre) {
    std::string html = obtener_html_conexion_exitosa("Dropbox");
    // Matching is exact down to white space: the window.open text includes the line break and six
    // spaces, so indenting the script differently breaks this test.
    for (const char* texto : {
             "<html lang=\"es\">",
             "<meta charset=\"utf-8\">",
             "name=\"viewport\"",
             "<h1>¡Conectado!</h1>",
             "Tu cuenta se ha vinculado exitosamente. Puedes volver a <strong>Tarvelin</strong> "
             "para comenzar la sincronización.",
             "Cerrando pestaña automáticamente en <strong id=\"contador\">3</strong>s...",
             "Cerrar pestaña ahora",
             "✔ Conexión lista.</span> Ya puedes cerrar esta pestaña.",
             "window.open(\"\", \"_self\");\n      window.close();",
             "}, 350);",
             "}, 1000);",
             "<svg",
         }) {
        EXPECT_NE(html.find(texto), std::string::npos) << texto;
    }
}

TEST(PaginaExito, NoCargaNadaDeFuera) {
    std::string html = obtener_html_conexion_exitosa();
    // The search covers the raw text, so one of these strings fails the test even inside a script
    // or visible wording.
    for (const char* externo : {"src=", "href=", "@import", "url(", "https://"}) {
        EXPECT_EQ(html.find(externo), std::string::npos) << externo;
    }
}

TEST(PaginaExito, EscapaElNombreDelServicio) {
    // The ampersand of the input must be escaped once and those of the new entities not again, or
    // &lt; would turn into &amp;lt;.
    std::string html = obtener_html_conexion_exitosa("<img onerror=x>&\"'");
    EXPECT_EQ(html.find("<img"), std::string::npos);
    EXPECT_NE(html.find("¡Conectado! - &lt;img onerror=x&gt;&amp;&quot;&#39;</title>"),
              std::string::npos);
}

struct CasoGrabador {
    std::vector<std::string> peticiones;
    std::string guardada;
};

class GrabadorPeticiones : public ::testing::TestWithParam<CasoGrabador> {};

// The first address is kept whatever it is; after that only one carrying a code or an error
// replaces it.
TEST_P(GrabadorPeticiones, GuardaLaPrimeraYLuegoSoloRespuestas) {
    AplicacionWSGIExitoHTML app("<p>hola</p>");
    EXPECT_EQ(app.last_request_uri(), "");
    for (const auto& uri : GetParam().peticiones) {
        EXPECT_EQ(app.atender(uri), "<p>hola</p>");
    }
    EXPECT_EQ(app.last_request_uri(), GetParam().guardada);
}

// A favicon request that comes first is stored and then gives way to the code, but one that comes
// after the code changes nothing. Of two answers the later wins, and of two plain addresses the
// first stays.
INSTANTIATE_TEST_SUITE_P(
    Reglas, GrabadorPeticiones,
    ::testing::Values(
        CasoGrabador{{"http://localhost:1/favicon.ico"}, "http://localhost:1/favicon.ico"},
        CasoGrabador{{"http://localhost:1/favicon.ico", "http://localhost:1/?code=c&state=s"},
                     "http://localhost:1/?code=c&state=s"},
        CasoGrabador{{"http://localhost:1/?code=c&state=s", "http://localhost:1/favicon.ico"},
                     "http://localhost:1/?code=c&state=s"},
        CasoGrabador{{"http://localhost:1/?code=a", "http://localhost:1/?error=access_denied"},
                     "http://localhost:1/?error=access_denied"},
        CasoGrabador{{"http://localhost:1/a", "http://localhost:1/b"}, "http://localhost:1/a"}));

TEST(ParsearConsulta, PrimerValorDecodificado) {
    // The plus sign becomes a space and %2F a slash. With code given twice the first value wins,
    // so the result is 4/0Ab and not 2.
    auto q = parsear_consulta(
        "http://localhost:5/?code=4%2F0Ab&state=x&error_description=Acceso+denegado%21&code=2#f");
    EXPECT_EQ(q["code"], "4/0Ab");
    EXPECT_EQ(q["state"], "x");
    EXPECT_EQ(q["error_description"], "Acceso denegado!");
    EXPECT_TRUE(parsear_consulta("http://localhost:5/favicon.ico").empty());
}

} // namespace
