// The token file shared by the Dropbox and OneDrive sign-ins: its exact layout, how older or
// damaged files are read, and the adoption of a file left in the older product's data folder
// (utils/archivos.h).
#include "services/oauth/tokens_oauth.h"
#include "services/proveedores/registros_nube.h"
#include "utils/archivos.h"
#include "utils/rutas_utf8.h"

#include "fixtures/directorio_temporal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

using namespace tarvelin;
using namespace tarvelin::oauth;

namespace {

TEST(TokensOAuth, IdaYVuelta) {
    const TokensOAuth t{"acceso", "renovacion", 1700000000.5};
    const std::string texto = escribir_tokens(t);
    EXPECT_EQ(texto, "{\n  \"access_token\": \"acceso\",\n  \"refresh_token\": \"renovacion\",\n"
                     "  \"expires_at\": 1700000000.5\n}");
    EXPECT_EQ(leer_tokens(texto), t);
    const TokensOAuth dropbox{"sl.acceso", "renovacion", 1700000000.5};
    EXPECT_EQ(leer_tokens(escribir_tokens(dropbox)), dropbox);

    const std::string nulos = escribir_tokens(TokensOAuth{});
    EXPECT_EQ(nulos,
              "{\n  \"access_token\": null,\n  \"refresh_token\": null,\n  \"expires_at\": 0.0\n}");
    EXPECT_EQ(leer_tokens(nulos), TokensOAuth{});
}

TEST(TokensOAuth, ArchivosAntiguosODanados) {
    // Without "expires_at" the expiry is unknown (0.0); each cloud decides what that means.
    auto sin_expiracion = leer_tokens(R"({"access_token": "a", "refresh_token": null})");
    ASSERT_TRUE(sin_expiracion);
    EXPECT_EQ(sin_expiracion->access_token, "a");
    EXPECT_TRUE(sin_expiracion->refresh_token.empty());
    EXPECT_EQ(sin_expiracion->expires_at, 0.0);
    auto con_renovacion = leer_tokens(R"({"access_token": "a", "refresh_token": "r"})");
    ASSERT_TRUE(con_renovacion);
    EXPECT_EQ(con_renovacion->expires_at, 0.0);
    EXPECT_EQ(leer_tokens(R"({"access_token": null, "refresh_token": null, "expires_at": 5})"),
              (TokensOAuth{"", "", 5.0}));
    EXPECT_EQ(leer_tokens(R"({"access_token": "", "refresh_token": ""})"), TokensOAuth{});
    // An expiry no clock can hold is read as the latest one allowed.
    for (const char* lejana :
         {R"({"access_token": "a", "expires_at": 1e300})",
          R"({"access_token": "a", "refresh_token": "r", "expires_at": 1e300})"}) {
        auto leidos = leer_tokens(lejana);
        ASSERT_TRUE(leidos) << lejana;
        EXPECT_EQ(leidos->expires_at, FECHA_MAXIMA_S) << lejana;
    }
    for (const char* malo :
         {"", "TARV_SECURE_DPAPI_V1:\x01\x02", "[1,2]", "[]", R"({"access_token": 5})",
          R"({"access_token": 3})", R"({"refresh_token": true})"}) {
        EXPECT_FALSE(leer_tokens(malo)) << malo;
    }
}

// A malformed expiry keeps the file (and its refresh token) and counts as long past; whatever is
// read is written so that it reads back to the same file.
TEST(TokensOAuth, LeerEscribirLeerDaElMismoArchivo) {
    struct Caso {
        const char* json;
        double expires_at;
    };
    const Caso casos[] = {
        {R"({"access_token": "a", "refresh_token": "r", "expires_at": "mañana"})",
         EXPIRACION_ILEGIBLE_S},
        {R"({"access_token": "a", "refresh_token": "r", "expires_at": "1700000000"})",
         EXPIRACION_ILEGIBLE_S},
        {R"({"access_token": "a", "expires_at": -5})", EXPIRACION_ILEGIBLE_S},
        {R"({"access_token": "a", "expires_at": true})", EXPIRACION_ILEGIBLE_S},
        {R"({"access_token": "a", "expires_at": [1]})", EXPIRACION_ILEGIBLE_S},
        {R"({"access_token": "a", "expires_at": 1e300})", FECHA_MAXIMA_S},
        {R"({"access_token": "a", "expires_at": 17})", 17.0},
        {R"({"access_token": "a", "expires_at": 0.1})", 0.1},
        {R"({"access_token": "", "expires_at": -0.0})", 0.0},
        {R"({"access_token": "a", "refresh_token": null, "expires_at": null, "x": 1})", 0.0},
    };
    for (const auto& caso : casos) {
        const auto primera = leer_tokens(caso.json);
        ASSERT_TRUE(primera) << caso.json;
        EXPECT_EQ(primera->expires_at, caso.expires_at) << caso.json;
        const std::string escrito = escribir_tokens(*primera);
        const auto segunda = leer_tokens(escrito);
        ASSERT_TRUE(segunda) << caso.json;
        EXPECT_EQ(*segunda, *primera) << caso.json;
        EXPECT_EQ(escribir_tokens(*segunda), escrito) << caso.json;
    }
}

TEST(TokensOAuth, AdoptaElArchivoDeLaCarpetaAntigua) {
    prueba::DirectorioTemporal dir;
    prueba::VariableEntorno datos("LOCALAPPDATA", texto_utf8(dir.ruta()));
    const auto nueva = dir.ruta() / "Tarvelin Enterprise";
    dir.escribir("Sorvane Enterprise/x_token.json", "viejo");
    dir.escribir("Sorvane Enterprise/y_token.json", "viejo");
    dir.escribir("Tarvelin Enterprise/y_token.json", "nuevo");

    EXPECT_EQ(tarvelin::ruta_en_datos_adoptada("x_token.json"), nueva / "x_token.json");
    EXPECT_EQ(tarvelin::ruta_en_datos_adoptada("y_token.json"), nueva / "y_token.json");
    EXPECT_EQ(tarvelin::ruta_en_datos_adoptada("z_token.json"), nueva / "z_token.json");
    auto leer = [](const std::filesystem::path& ruta) {
        std::ifstream entrada(ruta);
        return std::string(std::istreambuf_iterator<char>(entrada), {});
    };
    EXPECT_EQ(leer(nueva / "x_token.json"), "viejo");
    EXPECT_EQ(leer(nueva / "y_token.json"), "nuevo"); // never over an existing file
    EXPECT_FALSE(std::filesystem::exists(nueva / "z_token.json"));
}

} // namespace
