// Wire rules of the Dropbox provider that need no server: paths, the ASCII-only
// Dropbox-API-Arg header, the upload-session piece plan, offset errors.
#include "services/proveedores/dropbox/formato_dropbox.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace tarvelin;
using namespace tarvelin::dropbox;

namespace {

// Signed 64 bits, the type of the plan's totals, so products such as 9 * MiB need no conversion.
constexpr std::int64_t MiB = 1024 * 1024;

// Dropbox names its root with the empty string and not with a slash, so all three spellings of the
// root map to it. Other ids end up with one leading slash.
TEST(FormatoDropbox, RutaDeId) {
    const std::vector<std::pair<std::string, std::string>> casos = {
        {"root", ""},        {"", ""},
        {"/", ""},           {"/fotos", "/fotos"},
        {"fotos", "/fotos"}, {"fotos/2024", "/fotos/2024"}};
    for (const auto& [id, ruta] : casos) {
        EXPECT_EQ(ruta_de_id(id), ruta) << id;
    }
}

// A plain join of the last case would give //fotos////a.txt. Runs of slashes at the start, the end
// and the joint all shrink to one.
TEST(FormatoDropbox, UnirRutaColapsaBarrasDobles) {
    const std::vector<std::tuple<std::string, std::string, std::string>> casos = {
        {"root", "a.txt", "/a.txt"},
        {"", "a.txt", "/a.txt"},
        {"/", "a.txt", "/a.txt"},
        {"fotos", "a.txt", "/fotos/a.txt"},
        {"/fotos/", "a.txt", "/fotos/a.txt"},
        {"//fotos//", "/a.txt", "/fotos/a.txt"}};
    for (const auto& [padre, nombre, ruta] : casos) {
        EXPECT_EQ(unir_ruta(padre, nombre), ruta) << padre << " + " << nombre;
    }
}

// The lower-case path wins, and an empty one counts as missing, so the id takes over. A value that
// is not an object gives an empty identity instead of an exception.
TEST(FormatoDropbox, IdentidadEsPathLowerYSiNoId) {
    EXPECT_EQ(identidad(Json{{"path_lower", "/a/b"}, {"id", "id:x"}}), "/a/b");
    EXPECT_EQ(identidad(Json{{"id", "id:x"}}), "id:x");
    EXPECT_EQ(identidad(Json{{"path_lower", ""}, {"id", "id:x"}}), "id:x");
    EXPECT_EQ(identidad(Json::object()), "");
    EXPECT_EQ(identidad(Json("texto")), "");
}

TEST(FormatoDropbox, ArgumentoDeCabeceraSoloAscii) {
    const Json argumentos = {{"path", "/Año/café ☕ \x7f.txt"}, {"mode", "overwrite"}};
    auto texto = argumento_cabecera(argumentos);
    ASSERT_TRUE(texto.has_value());
    // The members keep the order in which they were written, path before mode, so the JSON type
    // must not sort its keys. DEL is escaped too: JSON permits it as it is, but it is a control
    // character in a header.
    EXPECT_EQ(*texto, R"({"path":"/A\u00f1o/caf\u00e9 \u2615 \u007f.txt","mode":"overwrite"})");
    for (unsigned char c : *texto) {
        EXPECT_TRUE(c >= 0x20 && c < 0x7F) << int(c);
    }
    // Beyond the BMP: a surrogate pair; and the text reads back to the same value.
    auto emoji = argumento_cabecera(Json{{"path", "/\xF0\x9F\x98\x80"}});
    ASSERT_TRUE(emoji.has_value());
    // U+1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, give d83d and its lower ten,
    // 0x200, give de00.
    EXPECT_EQ(*emoji, R"({"path":"/\ud83d\ude00"})");
    EXPECT_EQ(Json::parse(*texto), argumentos);
}

// The byte 0xFF never occurs in UTF-8. No text is returned, because putting a replacement
// character in its place would name a different file.
TEST(FormatoDropbox, ArgumentoConUtf8InvalidoNoSeEscribe) {
    EXPECT_FALSE(argumento_cabecera(Json{{"path", "/mal\xff.txt"}}).has_value());
}

// Each offset is the number of bytes sent before that piece: 4 MiB start the session, 4 MiB follow
// at 4194304, and the finish carries the last one at 8388608.
TEST(FormatoDropbox, PlanDeNueveMiB) {
    const auto plan = plan_sesion(9 * MiB);
    const std::vector<PiezaSesion> esperado = {{TipoPieza::inicio, 0, 4 * MiB},
                                               {TipoPieza::anexo, 4194304, 4 * MiB},
                                               {TipoPieza::final, 8388608, 1 * MiB}};
    EXPECT_EQ(plan, esperado);
}

TEST(FormatoDropbox, PlanesEnLosBordes) {
    struct Caso {
        std::int64_t total;
        // Counts the pieces between the start and the finish; both ends exist in any plan, even an
        // empty one.
        std::size_t anexos;
        std::int64_t ultimo;
    };
    const std::vector<Caso> casos = {
        {LIMITE_SUBIDA_DIRECTA + 1, 24, 1}, // 25 full pieces and one byte
        {8 * MiB, 0, 4 * MiB},              // exact multiple: the finish carries a full piece
        {4 * MiB + 1, 0, 1},
        {3, 0, 0}, // smaller than a piece: everything in the start, an empty finish
        {0, 0, 0}};
    for (const auto& caso : casos) {
        const auto plan = plan_sesion(caso.total);
        // Must stop the test here: with fewer than two pieces the unsigned subtraction below would
        // wrap round.
        ASSERT_GE(plan.size(), 2u) << caso.total;
        EXPECT_EQ(plan.front().tipo, TipoPieza::inicio);
        EXPECT_EQ(plan.back().tipo, TipoPieza::final);
        EXPECT_EQ(plan.size() - 2, caso.anexos) << caso.total;
        EXPECT_EQ(plan.back().longitud, caso.ultimo) << caso.total;
        std::int64_t suma = 0;
        for (const auto& pieza : plan) {
            // A piece starts exactly where the previous one ended. Together with the final sum
            // this rules out gaps and overlaps.
            EXPECT_EQ(pieza.desplazamiento, suma);
            EXPECT_LE(pieza.longitud, TAMANO_PIEZA_SESION);
            suma += pieza.longitud;
        }
        EXPECT_EQ(suma, caso.total);
    }
}

// The offset is found both directly under the error and one level deeper, inside a lookup failure.
// Another tag, a missing number or a body that is not JSON gives no offset.
TEST(FormatoDropbox, DesplazamientoCorrecto) {
    EXPECT_EQ(
        desplazamiento_correcto(
            R"({"error_summary":"incorrect_offset/..","error":{".tag":"incorrect_offset","correct_offset":8388608}})"),
        8388608);
    EXPECT_EQ(
        desplazamiento_correcto(
            R"({"error_summary":"lookup_failed/incorrect_offset/..","error":{".tag":"lookup_failed","lookup_failed":{".tag":"incorrect_offset","correct_offset":5}}})"),
        5);
    EXPECT_FALSE(desplazamiento_correcto(
        R"({"error_summary":"lookup_failed/not_found/..","error":{".tag":"lookup_failed","lookup_failed":{".tag":"not_found"}}})"));
    EXPECT_FALSE(desplazamiento_correcto(R"({"error":{".tag":"incorrect_offset"}})"));
    EXPECT_FALSE(desplazamiento_correcto("Internal Server Error"));
}

} // namespace
