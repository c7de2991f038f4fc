// The Google sign-in end to end against the local cloud emulator: the browser is a script that
// follows the authorisation page's redirect with curl, the emulator approves at once and its
// token endpoint checks client, redirect URI and PKCE verifier as Google does.
#include "fixtures/directorio_temporal.h"
#include "fixtures/emulador.h"
#include "services/http/cliente_http.h"
#include "services/oauth/endpoints.h"
#include "services/oauth/navegador.h"
#include "services/oauth/receptores_oauth.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

using namespace tarvelin;
using namespace tarvelin::oauth;
using namespace std::chrono_literals;

namespace {

// A client-secrets file naming the emulator's development client, with Google's endpoints: the
// TARVELIN_URL_GOOGLE_* variables must win over them.
std::string credenciales_emulador() {
    return std::string(R"({"installed": {"client_id": ")") + prueba::EmuladorNube::kClienteGoogle +
           R"(", "project_id": "nube-local", "auth_uri": "https://accounts.google.com/o/oauth2/auth",)"
           R"( "token_uri": "https://oauth2.googleapis.com/token", "client_secret": ")" +
           prueba::EmuladorNube::kSecretoGoogle + R"(", "redirect_uris": ["http://localhost"]}})";
}

class FlujoGoogle : public ::testing::Test {
protected:
    void SetUp() override {
        auth_ = std::make_unique<prueba::VariableEntorno>(VARIABLE_URL_GOOGLE_AUTH,
                                                          emulador_.url_base() + "/o/oauth2/auth");
        token_ = std::make_unique<prueba::VariableEntorno>(VARIABLE_URL_GOOGLE_TOKEN,
                                                           emulador_.url_base() + "/token");
        usar_navegador("");
    }

    // The browser: optional shell lines `antes` (with $REDIRECCION, the loopback address taken
    // from the authorisation URL), then the authorisation URL followed with curl -L.
    void usar_navegador(const std::string& antes) {
        navegador_.reset();
        auto guion = dir_.escribir(
            "navegador.sh",
            "#!/bin/bash\n"
            "REDIRECCION=$(printf '%b' \"$(printf '%s' \"$1\" | "
            "sed -n 's/.*[?&]redirect_uri=\\([^&]*\\).*/\\1/p' | sed 's/%/\\\\x/g')\")\n"
            "(\n" +
                antes + "curl -s -L -o /dev/null --max-time 30 \"$1\"\n) >/dev/null 2>&1 &\n");
        std::filesystem::permissions(guion, std::filesystem::perms::owner_all);
        navegador_ = std::make_unique<prueba::VariableEntorno>(VARIABLE_NAVEGADOR, guion.string());
    }

    FlujoOAuthInstalado flujo() {
        auto configuracion = ConfiguracionClienteOAuth::desde_archivo(
            dir_.escribir("credentials.json", credenciales_emulador()));
        EXPECT_TRUE(configuracion.ok()) << configuracion.error;
        return FlujoOAuthInstalado(*configuracion.valor, {ALCANCES_GOOGLE});
    }

    prueba::EmuladorNube emulador_;
    prueba::DirectorioTemporal dir_;
    std::unique_ptr<prueba::VariableEntorno> auth_, token_, navegador_;
};

TEST_F(FlujoGoogle, InicioDeSesionCompletoYRenovacion) {
    FlujoOAuthInstalado f = flujo();
    auto r = ejecutar_flujo_oauth_local_con_html(f, "localhost", 0, 60s);
    ASSERT_TRUE(r.ok()) << r.error;

    const CredencialesGoogle& c = *r.valor;
    EXPECT_FALSE(c.token.empty());
    EXPECT_TRUE(c.tiene_refresh_token());
    EXPECT_TRUE(c.es_valida());
    EXPECT_TRUE(c.tiene_alcances({ALCANCES_GOOGLE}));
    EXPECT_EQ(c.token_uri, emulador_.url_base() + "/token");
    EXPECT_EQ(c.client_id, prueba::EmuladorNube::kClienteGoogle);

    // What the token file would hold is enough to renew the access token.
    auto guardadas = CredencialesGoogle::desde_json(c.a_json());
    ASSERT_TRUE(guardadas);
    guardadas->expiry = CredencialesGoogle::Reloj::now() - 1h;
    ASSERT_TRUE(guardadas->esta_expirada());
    http::ClienteHttp cliente;
    std::string error;
    ASSERT_TRUE(guardadas->refrescar(cliente, &error)) << error;
    EXPECT_TRUE(guardadas->es_valida());
    EXPECT_NE(guardadas->token, c.token);
    EXPECT_EQ(guardadas->refresh_token, c.refresh_token);
}

TEST_F(FlujoGoogle, RenovacionRechazadaDejaLasCredencialesYNoMuestraSecretos) {
    FlujoOAuthInstalado f = flujo();
    auto r = ejecutar_flujo_oauth_local_con_html(f, "localhost", 0, 60s);
    ASSERT_TRUE(r.ok()) << r.error;

    CredencialesGoogle c = *r.valor;
    c.refresh_token = "1//revocado";
    http::ClienteHttp cliente;
    std::string error;
    EXPECT_FALSE(c.refrescar(cliente, &error));
    EXPECT_EQ(c.token, r.valor->token);
    EXPECT_FALSE(error.empty());
    for (const std::string& secreto : {c.refresh_token, c.client_secret, c.token}) {
        EXPECT_EQ(error.find(secreto), std::string::npos) << error;
    }
}

TEST_F(FlujoGoogle, UnaPeticionPreviaSinCodigoHaceFallarAlPrimerReceptorPeroNoAlSegundo) {
    // The browser asks for its icon before following the redirect.
    usar_navegador("curl -s -o /dev/null --max-time 10 \"${REDIRECCION}favicon.ico\"\n");

    FlujoOAuthInstalado primero = flujo();
    auto r1 = ejecutar_flujo_oauth_local_con_html(primero, "localhost", 0, 60s);
    EXPECT_FALSE(r1.ok());
    EXPECT_FALSE(r1.error.empty());

    FlujoOAuthInstalado segundo = flujo();
    auto r2 = ejecutar_flujo_oauth_servidor_local(segundo, "localhost", 0, 60s);
    ASSERT_TRUE(r2.ok()) << r2.error;
    EXPECT_TRUE(r2.valor->tiene_refresh_token());
}

TEST_F(FlujoGoogle, SinClienteConfiguradoFallaConSuTexto) {
    FlujoOAuthInstalado f(ConfiguracionClienteOAuth{}, {ALCANCES_GOOGLE});
    auto r = ejecutar_flujo_oauth_local_con_html(f, "localhost", 0, 5s);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.error, ERROR_SIN_CONFIGURACION_GOOGLE);
}

} // namespace
