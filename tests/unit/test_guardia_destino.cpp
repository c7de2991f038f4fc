// The destination guard: which listed names address one item, how a remote path is read (dot
// segments refused, never resolved) and when a path lies inside a destination; and how a WebDAV
// href is split before it is decoded.
#include "services/proveedores/guardia_destino.h"
#include "services/proveedores/webdav/rutas_webdav.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace tarvelin;
using namespace std::string_literals;

namespace {

// Checks with tables of inputs that the guard's predicates and the href splitter treat a name as
// literal text. Names, whole paths and root/path pairs go through separate functions, and the last
// test shows what a server's href yields before such checks. Percent signs are ordinary characters
// to the name check, while the href splitter decodes them. The tests share no state and can run in
// any order.
TEST(GuardiaDestino, NombresQueDesignanUnSoloElemento) {
    struct Caso {
        std::string nombre;
        bool valido;
    };
    // The s suffix keeps embedded NUL bytes: without it "a\0b" would end at "a" and test a valid
    // name.
    const std::vector<Caso> casos = {
        {"informe.pdf", true}, {"..a", true},    {"a..", true},      {"...", true},
        {"100%2F.txt", true},  {"%2e%2e", true}, {"niño ñ", true},   {"", false},
        {".", false},          {"..", false},    {"a/b.txt", false}, {"a\\b.txt", false},
        {"\\", false},         {"a\0b"s, false}, {"\0"s, false},     {"/", false},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(guardia::nombre_valido(c.nombre), c.valido) << "[" << c.nombre << "]";
    }
    // "root" is refused as an opaque id because paths use that word for the top of the cloud.
    EXPECT_FALSE(guardia::id_opaco_valido("root"));
    EXPECT_FALSE(guardia::id_opaco_valido(".."));
    EXPECT_TRUE(guardia::id_opaco_valido("01ABCDEF!123"));
}

TEST(GuardiaDestino, RutasNormalizadasSinResolverPuntos) {
    struct Caso {
        std::string ruta;
        std::optional<std::string> normalizada;
    };
    // An empty result means the top of the cloud, while nullopt means the path is refused, so
    // callers must not merge the two.
    const std::vector<Caso> casos = {
        {"root", ""},
        {"", ""},
        {"/", ""},
        {"Destino/a.txt", "Destino/a.txt"},
        {"/destino//sub/", "destino/sub"},
        {"Destino/..", std::nullopt},
        {"Destino/../Otra", std::nullopt},
        {"./Destino", std::nullopt},
        {"Destino/a\\b", std::nullopt},
        {"Destino/\0"s, std::nullopt},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(guardia::normalizar_ruta(c.ruta), c.normalizada) << "[" << c.ruta << "]";
    }
}

TEST(GuardiaDestino, SoloLoQueQuedaEstrictamenteDentro) {
    struct Caso {
        std::string raiz;
        std::string ruta;
        bool dentro;
    };
    // Containment goes by whole segments: "Destino2/a.txt" shares the letters of "Destino" but not
    // its segment.
    const std::vector<Caso> casos = {
        {"Destino", "Destino/a.txt", true},
        {"/destino", "/destino/sub/a.txt", true},
        {"root", "cualquiera.txt", true},
        {"Destino", "Destino", false},
        {"Destino", "Destino/", false},
        {"Destino", "Destino/..", false},
        {"Destino", "Destino/../Otra/a.txt", false},
        {"Destino", "Destino2/a.txt", false},
        {"Destino", "Otra/a.txt", false},
        {"Destino/sub", "Destino/a.txt", false},
        {"root", "", false},
        {"root", "..", false},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(guardia::ruta_dentro_de(c.raiz, c.ruta), c.dentro) << c.raiz << " ⊃ " << c.ruta;
    }
}

TEST(GuardiaDestino, HrefPartidoAntesDeDecodificar) {
    using V = std::vector<std::string>;
    // Decoding first would turn a%2Fb.txt into two segments; split first, it stays one name
    // holding a slash, which nombre_valido refuses.
    EXPECT_EQ(webdav::segmentos_href("/dav/Destino/a%2Fb.txt"), (V{"dav", "Destino", "a/b.txt"}));
    EXPECT_EQ(webdav::segmentos_href("https://h:8443/dav/Destino/%2e%2e/"),
              (V{"dav", "Destino", ".."}));
    EXPECT_EQ(webdav::segmentos_href("/dav//Destino/"), (V{"dav", "Destino"}));
    EXPECT_EQ(webdav::segmentos_href("/dav/%00"), (V{"dav", "\0"s}));
    EXPECT_EQ(webdav::segmentos_href("https://h"), V{});
}

} // namespace
