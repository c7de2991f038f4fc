/*
 * Checks the Google sign-in pieces without needing a Google account: stored credentials, token
 * responses, client configuration, PKCE values and the authorisation flow. Credentials go from
 * JSON to fields and back, and a token response updates them in place, with times passed in where
 * exact limits matter. The flow first needs a redirect address, then builds a URL that fixes a
 * fresh state and challenge, and only then can an answer be matched against it. Failures come back
 * as empty results, false or an error text, and several tests check that secrets stay out of those
 * texts.
 */
#include "fixtures/directorio_temporal.h"
#include "services/http/cliente_http.h"
#include "services/oauth/pkce.h"
#include "services/oauth/servidor_loopback.h"
#include "services/proveedores/google/credenciales_google.h"
#include "services/proveedores/google/flujo_oauth_google.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tarvelin;
using namespace tarvelin::oauth;
using namespace std::chrono_literals;
using Reloj = CredencialesGoogle::Reloj;

namespace {

// Complete credentials shared by several tests. The expiry is a fixed whole second because the
// written form has no fractions; with one, the round trip would not compare equal. It lies in the
// past, so tests that need a live token set their own time.
CredencialesGoogle ejemplo() {
    CredencialesGoogle c;
    c.token = "ya29.acceso";
    c.refresh_token = "1//renovar";
    c.expiry = Reloj::time_point{} + std::chrono::seconds(1735787045); // 2025-01-02T03:04:05Z
    c.token_uri = "https://oauth2.googleapis.com/token";
    c.client_id = "cliente.apps.googleusercontent.com";
    c.client_secret = "secreto";
    c.scopes = {ALCANCES_GOOGLE, "openid"};
    return c;
}

TEST(CredencialesGoogle, IdaYVueltaPorJson) {
    CredencialesGoogle c = ejemplo();
    std::string texto = c.a_json();
    EXPECT_NE(texto.find("\"expiry\": \"2025-01-02T03:04:05Z\""), std::string::npos) << texto;

    auto leidas = CredencialesGoogle::desde_json(texto);
    ASSERT_TRUE(leidas);
    EXPECT_EQ(leidas->token, c.token);
    EXPECT_EQ(leidas->refresh_token, c.refresh_token);
    EXPECT_EQ(leidas->expiry, c.expiry);
    EXPECT_EQ(leidas->token_uri, c.token_uri);
    EXPECT_EQ(leidas->client_id, c.client_id);
    EXPECT_EQ(leidas->client_secret, c.client_secret);
    EXPECT_EQ(leidas->scopes, c.scopes);

    // No expiry must stay distinct from an unreadable one: it reads back as unset, not as a date
    // long past.
    c.expiry.reset();
    auto sin_caducidad = CredencialesGoogle::desde_json(c.a_json());
    ASSERT_TRUE(sin_caducidad);
    EXPECT_FALSE(sin_caducidad->expiry);
}

// A caller gets no value at all here, rather than credentials with empty fields; valid JSON that
// is not an object is refused like broken text.
TEST(CredencialesGoogle, TextoQueNoEsUnObjetoNoSeLee) {
    for (const char* texto : {"", "no es json", "[1,2]", "\"token\"", "{\"token\": "}) {
        EXPECT_FALSE(CredencialesGoogle::desde_json(texto)) << texto;
    }
}

// A bad date must not discard the whole record: the token counts as expired, while the refresh
// token stays available to obtain another. Scopes are also accepted as one space-separated string,
// so "a b" gives two entries.
TEST(CredencialesGoogle, CaducidadIlegibleCuentaComoCaducadaYConservaLaRenovacion) {
    auto c = CredencialesGoogle::desde_json(
        R"({"token": "t", "refresh_token": "r", "expiry": "mañana", "scopes": "a b"})");
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->esta_expirada());
    EXPECT_TRUE(c->tiene_refresh_token());
    EXPECT_EQ(c->scopes, (std::vector<std::string>{"a", "b"}));
}

// The clock cannot hold every four-digit year: dates beyond it stay far ahead or long past
// instead of overflowing.
TEST(CredencialesGoogle, FechasFueraDelRelojSeAcotan) {
    const auto ahora = Reloj::now();
    struct Caso {
        const char* fecha;
        bool futura;
    };
    // With a clock that counts nanoseconds in 64 bits, values wrap about every 584.5 years. Year
    // 6600 is 4630 years after 1970, so unclamped it would land near 1923 and a far future date
    // would read as expired.
    for (const Caso& caso :
         {Caso{"6600-01-02T03:04:05Z", true}, Caso{"9999-12-31T23:59:59Z", true},
          Caso{"0001-01-01T00:00:00Z", false}, Caso{"-999-01-01T00:00:00Z", false}}) {
        const auto c = CredencialesGoogle::desde_json(std::string(R"({"token": "t", "expiry": ")") +
                                                      caso.fecha + "\"}");
        ASSERT_TRUE(c && c->expiry) << caso.fecha;
        if (caso.futura) {
            // The margin of a century rules out a date that merely wrapped to some point shortly
            // after now.
            EXPECT_GT(*c->expiry, ahora + std::chrono::hours(24 * 365 * 100)) << caso.fecha;
        } else {
            EXPECT_LT(*c->expiry, ahora) << caso.fecha;
        }
        EXPECT_EQ(c->esta_expirada(), !caso.futura) << caso.fecha;
    }
}

// Whatever the reader takes, the file it writes reads back to the same file: an unreadable or
// clamped expiry settles on its first write.
TEST(CredencialesGoogle, LeerEscribirLeerDaElMismoArchivo) {
    struct Caso {
        const char* json;
        const char* expiry_escrita; // as written after the first read
    };
    // Dates are held between 1970-01-01 and 2200-01-01, and whatever cannot be read as a date
    // becomes the lower end. A leap second rolls over and fractions are cut, so
    // 2025-06-30T23:59:60.75 becomes 2025-07-01T00:00:00. A time without a zone is taken as UTC.
    // The last row has a null expiry, hence no expected text.
    const Caso casos[] = {
        {R"({"token": "t", "refresh_token": "r", "expiry": "mañana"})", "1970-01-01T00:00:00Z"},
        {R"({"token": "t", "expiry": 12345})", "1970-01-01T00:00:00Z"},
        {R"({"token": "t", "expiry": {"a": 1}})", "1970-01-01T00:00:00Z"},
        {R"({"token": "t", "expiry": "1970-01-01T00:00:00Z"})", "1970-01-01T00:00:00Z"},
        {R"({"token": "t", "expiry": "1969-12-31T23:59:59Z"})", "1970-01-01T00:00:00Z"},
        {R"({"token": "t", "expiry": "0001-01-01T00:00:00Z"})", "1970-01-01T00:00:00Z"},
        {R"({"token": "t", "expiry": "9999-12-31T23:59:59Z"})", "2200-01-01T00:00:00Z"},
        {R"({"token": "t", "expiry": "2200-01-01T23:59:60Z"})", "2200-01-01T00:00:00Z"},
        {R"({"token": "t", "expiry": "2025-06-30T23:59:60.75Z"})", "2025-07-01T00:00:00Z"},
        {R"({"token": "t", "expiry": "2025-01-02T03:04:05.999"})", "2025-01-02T03:04:05Z"},
        {R"({"token": 5, "scopes": "a  b", "client_id": null, "expiry": null})", nullptr},
    };
    for (const auto& caso : casos) {
        const auto primera = CredencialesGoogle::desde_json(caso.json);
        ASSERT_TRUE(primera) << caso.json;
        const std::string escrito = primera->a_json();
        if (caso.expiry_escrita != nullptr) {
            EXPECT_NE(escrito.find(std::string("\"expiry\": \"") + caso.expiry_escrita + "\""),
                      std::string::npos)
                << caso.json << "\n"
                << escrito;
        }
        const auto segunda = CredencialesGoogle::desde_json(escrito);
        ASSERT_TRUE(segunda) << caso.json;
        // The texts are compared, not the fields: the first write may normalise the input, but a
        // second one must change nothing more.
        EXPECT_EQ(segunda->a_json(), escrito) << caso.json;
        EXPECT_EQ(segunda->esta_expirada(), primera->esta_expirada()) << caso.json;
    }
}

// One row of the validity table; nombre becomes part of the test's name, and valida is the
// expected answer of es_valida.
struct CasoValidez {
    const char* nombre;
    std::string token;
    std::optional<std::chrono::seconds> vida; // expiry relative to "now"; none: unknown
    bool valida;
};

class ValidezCredenciales : public ::testing::TestWithParam<CasoValidez> {};

// The same instant goes into the expiry and both queries, so cases one second from the margin do
// not depend on how fast the test runs.
TEST_P(ValidezCredenciales, SegunTokenYCaducidadConMargen) {
    const auto ahora = Reloj::now();
    CredencialesGoogle c;
    c.token = GetParam().token;
    if (GetParam().vida) {
        c.expiry = ahora + *GetParam().vida;
    }
    EXPECT_EQ(c.es_valida(ahora), GetParam().valida);
    // The two queries are exact opposites in each row. An empty token therefore counts as expired
    // even with an hour left, and a token of unknown expiry counts as not expired.
    EXPECT_EQ(c.esta_expirada(ahora), !GetParam().valida);
}

// The two rows at the margin enclose the limit: one second more than MARGEN_EXPIRACION is valid,
// one second less is not, although the token has not yet run out.
INSTANTIATE_TEST_SUITE_P(
    Casos, ValidezCredenciales,
    ::testing::Values(CasoValidez{"UnaHoraPorDelante", "t", 3600s, true},
                      CasoValidez{"JustoFueraDelMargen", "t", MARGEN_EXPIRACION + 1s, true},
                      CasoValidez{"DentroDelMargen", "t", MARGEN_EXPIRACION - 1s, false},
                      CasoValidez{"YaCaducado", "t", -10s, false},
                      CasoValidez{"SinCaducidadConocida", "t", std::nullopt, true},
                      CasoValidez{"SinToken", "", 3600s, false}),
    [](const auto& info) { return std::string(info.param.nombre); });

// Every requested scope must be among those granted, and extra ones such as "openid" do no harm.
// An empty request is met by anything. Holding only the drive.file scope does not satisfy a
// request for ALCANCES_GOOGLE.
TEST(CredencialesGoogle, AlcancesYRenovacion) {
    CredencialesGoogle c = ejemplo();
    EXPECT_TRUE(c.tiene_alcances({ALCANCES_GOOGLE}));
    EXPECT_TRUE(c.tiene_alcances({}));
    EXPECT_FALSE(c.tiene_alcances({"https://www.googleapis.com/auth/drive.file"}));
    c.scopes = {"https://www.googleapis.com/auth/drive.file"};
    EXPECT_FALSE(c.tiene_alcances({ALCANCES_GOOGLE}));
    EXPECT_TRUE(c.tiene_refresh_token());
    c.refresh_token.clear();
    EXPECT_FALSE(c.tiene_refresh_token());
}

TEST(RespuestaToken, RenovacionSinNuevoRefreshTokenConservaElAnterior) {
    CredencialesGoogle c = ejemplo();
    const auto ahora = Reloj::now();
    // The response carries neither a refresh token nor a scope. Both must keep their old values;
    // losing the refresh token would force the user to sign in again after the first renewal.
    ASSERT_TRUE(aplicar_respuesta_token(
        c, R"({"access_token": "nuevo", "expires_in": 3599, "token_type": "Bearer"})", ahora));
    EXPECT_EQ(c.token, "nuevo");
    EXPECT_EQ(c.refresh_token, "1//renovar");
    EXPECT_EQ(c.expiry, ahora + 3599s);
    EXPECT_EQ(c.scopes, ejemplo().scopes);

    // An error body returns false and leaves the token obtained just before in place.
    EXPECT_FALSE(aplicar_respuesta_token(c, R"({"error": "invalid_grant"})", ahora));
    EXPECT_EQ(c.token, "nuevo");
}

// A lifetime no clock can hold is cut to a year; a negative or unreadable one leaves none.
TEST(RespuestaToken, VidaFueraDeRangoSeRecorta) {
    struct Caso {
        // Raw JSON placed unquoted into the body, so "1e30" arrives as a number and the variant
        // with inner quotes as a string.
        const char* vida;
        std::optional<std::chrono::seconds> esperada;
    };
    // The cut is at 366 days, that is 31622400 seconds. The integer in the fourth row is 2^64 - 1,
    // which no signed 64-bit count can hold. Zero and none differ: zero puts the expiry at the
    // present moment, so the token is already due for renewal, while null clears the earlier
    // expiry and leaves it unknown.
    const std::vector<Caso> casos = {
        {"3600", 3600s},
        {"1e30", std::chrono::seconds(366 * 24 * 3600)},
        {"\"1e30\"", std::chrono::seconds(366 * 24 * 3600)},
        {"18446744073709551615", std::chrono::seconds(366 * 24 * 3600)},
        {"-50", 0s},
        {"\"pronto\"", 0s},
        {"null", std::nullopt},
    };
    const auto ahora = Reloj::now();
    for (const auto& caso : casos) {
        CredencialesGoogle c = ejemplo();
        ASSERT_TRUE(aplicar_respuesta_token(
            c, std::string(R"({"access_token": "a", "expires_in": )") + caso.vida + "}", ahora))
            << caso.vida;
        if (caso.esperada) {
            EXPECT_EQ(c.expiry, ahora + *caso.esperada) << caso.vida;
        } else {
            EXPECT_FALSE(c.expiry) << caso.vida;
        }
    }
}

// The message joins the status with the error code and description from the body. A body that is
// not JSON adds nothing, so the HTML page of a 502 is not repeated to the user.
TEST(RespuestaToken, ErrorLegibleSinDatosSecretos) {
    EXPECT_EQ(
        describir_error_token(
            400, R"({"error":"invalid_grant","error_description":"Token has been expired."})", ""),
        "El servidor de tokens de Google respondió 400 (invalid_grant: Token has been "
        "expired.)");
    EXPECT_EQ(describir_error_token(502, "<html>", ""),
              "El servidor de tokens de Google respondió 502");
    // A hostile endpoint's 30 MiB description is cut to a few hundred characters.
    const std::string enorme =
        R"({"error":"invalid_grant","error_description":")" + std::string(30u << 20, 'x') + "\"}";
    const std::string texto = describir_error_token(400, enorme, "");
    EXPECT_LT(texto.size(), 1000u);
    // Four bytes: the ellipsis takes three in UTF-8 and the parenthesis one. The text is thus
    // visibly cut, yet still properly closed.
    EXPECT_EQ(texto.substr(texto.size() - 4), "…)");
}

// The client data may sit under "installed" or "web". Only the client id is shown to be
// indispensable: with nothing else given, both addresses fall back to Google's public ones.
TEST(ConfiguracionCliente, LeeInstaladoOWebYRechazaLoIncompleto) {
    auto instalado = ConfiguracionClienteOAuth::desde_json(R"({"installed": {
        "client_id": "id-1", "client_secret": "s-1", "project_id": "p",
        "auth_uri": "https://auth.example/a", "token_uri": "https://auth.example/t",
        "redirect_uris": ["http://localhost"]}})");
    ASSERT_TRUE(instalado.ok()) << instalado.error;
    EXPECT_EQ(instalado.valor->client_id, "id-1");
    EXPECT_EQ(instalado.valor->client_secret, "s-1");
    EXPECT_EQ(instalado.valor->auth_uri, "https://auth.example/a");
    EXPECT_EQ(instalado.valor->token_uri, "https://auth.example/t");
    EXPECT_EQ(instalado.valor->redirect_uris, std::vector<std::string>{"http://localhost"});

    auto web = ConfiguracionClienteOAuth::desde_json(R"({"web": {"client_id": "id-2"}})");
    ASSERT_TRUE(web.ok());
    EXPECT_EQ(web.valor->auth_uri, "https://accounts.google.com/o/oauth2/auth");
    EXPECT_EQ(web.valor->token_uri, "https://oauth2.googleapis.com/token");

    for (const char* malo : {"{}", "[]", "x", R"({"installed": {"client_secret": "s"}})"}) {
        auto r = ConfiguracionClienteOAuth::desde_json(malo);
        EXPECT_FALSE(r.ok()) << malo;
        EXPECT_FALSE(r.error.empty());
        // The last input contains a secret but no id; the error must not quote that value back.
        EXPECT_EQ(r.error.find("\"s\""), std::string::npos);
    }
}

// The environment wins over the file for the token address and over the default for the
// authorisation address, which this file lacks. The built-in configuration follows the same rule.
TEST(ConfiguracionCliente, LasVariablesDeEntornoGananAlArchivo) {
    prueba::VariableEntorno auth("TARVELIN_URL_GOOGLE_AUTH", "http://127.0.0.1:9/o/oauth2/auth");
    prueba::VariableEntorno token("TARVELIN_URL_GOOGLE_TOKEN", "http://127.0.0.1:9/token");
    auto c = ConfiguracionClienteOAuth::desde_json(
        R"({"installed": {"client_id": "i", "token_uri": "https://auth.example/t"}})");
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(c.valor->auth_uri, "http://127.0.0.1:9/o/oauth2/auth");
    EXPECT_EQ(c.valor->token_uri, "http://127.0.0.1:9/token");
    EXPECT_EQ(CONFIGURACION_OAUTH_PREDETERMINADA().token_uri, "http://127.0.0.1:9/token");

    // The client-secrets layout written back reads the same.
    auto otra = ConfiguracionClienteOAuth::desde_json(c.valor->a_json());
    ASSERT_TRUE(otra.ok());
    EXPECT_EQ(otra.valor->client_id, "i");
    EXPECT_TRUE(nlohmann::json::parse(c.valor->a_json())["installed"].contains(
        "auth_provider_x509_cert_url"));
}

// The pair is the published example of RFC 7636. The challenge is the SHA-256 of the verifier in
// base64url without padding, so 32 bytes always give 43 characters. A random verifier may use only
// the unreserved characters checked here.
TEST(Pkce, DesafioS256DelEjemploDelRfc) {
    EXPECT_EQ(desafio_pkce_s256("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    std::string v = texto_aleatorio_seguro(64);
    EXPECT_EQ(v.size(), 64u);
    EXPECT_EQ(
        v.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~"),
        std::string::npos);
    EXPECT_NE(v, texto_aleatorio_seguro(64));
}

// A flow ready to build URLs. The token address points to a local port, so a test that went as far
// as the exchange would not reach Google.
FlujoOAuthInstalado flujo_de_prueba() {
    ConfiguracionClienteOAuth c;
    c.client_id = "cliente-1";
    c.client_secret = "secreto-1";
    c.auth_uri = "https://auth.example/o/oauth2/auth";
    c.token_uri = "http://127.0.0.1:9/token";
    FlujoOAuthInstalado flujo(c, {ALCANCES_GOOGLE});
    flujo.establecer_redirect_uri("http://localhost:4321/");
    return flujo;
}

TEST(FlujoOAuthInstalado, UrlDeAutorizacionConEstadoYPkce) {
    FlujoOAuthInstalado flujo = flujo_de_prueba();
    std::string url =
        flujo.url_autorizacion({{"prompt", "select_account"}, {"access_type", "offline"}});
    // Searching backwards from position 0 can only match at the start, which makes this a prefix
    // check.
    ASSERT_EQ(url.rfind("https://auth.example/o/oauth2/auth?", 0), 0u) << url;
    auto q = parsear_consulta(url);
    EXPECT_EQ(q["response_type"], "code");
    EXPECT_EQ(q["client_id"], "cliente-1");
    EXPECT_EQ(q["redirect_uri"], "http://localhost:4321/");
    EXPECT_EQ(q["scope"], ALCANCES_GOOGLE);
    EXPECT_EQ(q["state"], flujo.estado());
    EXPECT_GE(flujo.estado().size(), 16u);
    EXPECT_EQ(q["code_challenge"].size(), 43u);
    EXPECT_EQ(q["code_challenge_method"], "S256");
    EXPECT_EQ(q["prompt"], "select_account");
    EXPECT_EQ(q["access_type"], "offline");
    // The URL passes through the user's browser, so the client secret must not be in it.
    EXPECT_EQ(q.count("client_secret"), 0u);

    // Copied first because the next call replaces the state. Each URL gets its own state and
    // challenge, so only an answer to the latest one can match.
    std::string anterior = flujo.estado();
    auto q2 = parsear_consulta(flujo.url_autorizacion());
    EXPECT_NE(flujo.estado(), anterior);
    EXPECT_NE(q2["code_challenge"], q["code_challenge"]);
}

TEST(FlujoOAuthInstalado, RechazaRespuestasAjenasSinContactarConGoogle) {
    // The token endpoint (port 9, discard) is never reached: each answer is refused first.
    FlujoOAuthInstalado flujo = flujo_de_prueba();
    // No URL has been built yet, so there is no state to compare with, and even an answer carrying
    // a code is refused.
    EXPECT_FALSE(flujo.intercambiar_respuesta("http://localhost:4321/?code=c&state=x").ok());

    // Called only for its effect: it sets the state that the answers below are measured against.
    flujo.url_autorizacion();
    const std::string estado = flujo.estado();
    // The first three lack the right state. The last two carry it but have no code, which shows
    // that a matching state alone is not enough.
    for (const std::string& uri : {
             std::string("http://localhost:4321/?code=c&state=otro"),
             std::string("http://localhost:4321/?code=c"),
             std::string("http://localhost:4321/favicon.ico"),
             "http://localhost:4321/?state=" + estado,
             "http://localhost:4321/?error=access_denied&state=" + estado,
         }) {
        auto r = flujo.intercambiar_respuesta(uri);
        EXPECT_FALSE(r.ok()) << uri;
        EXPECT_FALSE(r.error.empty());
        EXPECT_EQ(r.error.find("secreto-1"), std::string::npos);
    }
}

// The example credentials name Google's public token address, so this test stays offline only as
// long as the missing refresh token is noticed before a request is sent. The old access token must
// survive the failure.
TEST(CredencialesGoogle, RefrescoSinRefreshTokenFallaSinTocarNada) {
    CredencialesGoogle c = ejemplo();
    c.refresh_token.clear();
    std::string error;
    http::ClienteHttp cliente;
    EXPECT_FALSE(c.refrescar(cliente, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(c.token, "ya29.acceso");
}

} // namespace
