#include "plataforma/sello.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using tarvelin::plataforma::abrir_sello;
using tarvelin::plataforma::sellar;

TEST(SelloWindows, LoSelladoSeAbreConLaMismaEntropia) {
    const std::vector<std::string> casos = {"", "contraseña ñ €", std::string("con\0nulo\0", 9),
                                            std::string(70000, 'x')};
    for (const std::string& datos : casos) {
        const auto blob = sellar(datos, "entropia-cuenta", "Tarvelin");
        ASSERT_TRUE(blob.has_value()) << datos.size();
        EXPECT_EQ(blob->find("contraseña"), std::string::npos);
        EXPECT_EQ(abrir_sello(*blob, "entropia-cuenta"), datos) << datos.size();
    }
}

// A blob in the layout Windows itself writes (version 1, the DPAPI provider, a master key this
// user never had). On Windows no master key opens it; Wine's crypt32 only opens its own layout.
std::string blob_de_otro_usuario() {
    std::string b;
    auto dword = [&b](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            b.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
        }
    };
    auto bytes = [&b](std::size_t n, unsigned char semilla) {
        for (std::size_t i = 0; i < n; ++i) {
            b.push_back(static_cast<char>(semilla + i * 37));
        }
    };
    const unsigned char proveedor[16] = {0xd0, 0x8c, 0x9d, 0xdf, 0x01, 0x15, 0xd1, 0x11,
                                         0x8c, 0x7a, 0x00, 0xc0, 0x4f, 0xc2, 0x97, 0xeb};
    dword(1);
    b.append(reinterpret_cast<const char*>(proveedor), 16);
    dword(1);
    b.append(reinterpret_cast<const char*>(proveedor), 16); // the master key's GUID
    bytes(0, 0);                                            // no GUID for this user
    dword(0);                                               // flags
    dword(2);                                               // empty description
    b.append(2, '\0');
    dword(0x6610); // AES-256
    dword(256);
    dword(32);
    bytes(32, 3);  // salt
    dword(0);      // no HMAC key
    dword(0x800e); // SHA-512
    dword(512);
    dword(32);
    bytes(32, 5); // HMAC
    dword(48);
    bytes(48, 7); // cipher text
    dword(64);
    bytes(64, 11); // signature
    return b;
}

TEST(SelloWindows, RechazaLoQueNoSelloEsteUsuarioConEsaEntropia) {
    const auto blob = sellar("secreto", "entropia-cuenta", "Tarvelin");
    ASSERT_TRUE(blob.has_value());
    std::string alterado = *blob;
    alterado.back() = static_cast<char>(alterado.back() ^ 0x5a);
    // The last cipher byte in Wine's layout (a SHA-1 fingerprint of 20 bytes follows), inside
    // the signature in Windows' layout. Wine checks neither the description nor its own data
    // field, so a byte changed there still opens under Wine.
    std::string cifrado_alterado = *blob;
    cifrado_alterado[cifrado_alterado.size() - 25] ^= 0x01;
    struct Caso {
        const char* nombre;
        std::string blob;
        std::string entropia;
    };
    const std::vector<Caso> casos = {
        {"otra entropía", *blob, "otra-cuenta"},
        {"sin entropía", *blob, ""},
        {"firma alterada", alterado, "entropia-cuenta"},
        {"cifrado alterado", cifrado_alterado, "entropia-cuenta"},
        {"truncado", blob->substr(0, blob->size() / 2), "entropia-cuenta"},
        {"vacío", "", "entropia-cuenta"},
        {"de otro usuario", blob_de_otro_usuario(), "entropia-cuenta"},
    };
    for (const Caso& c : casos) {
        EXPECT_FALSE(abrir_sello(c.blob, c.entropia).has_value()) << c.nombre;
    }
}

} // namespace
