// OneDrive's QuickXorHash against vectors worked out from the documented algorithm (the first
// two also appear in the wire reference) and against a bit-by-bit reference written straight
// from its description, for content fed in pieces of awkward sizes.
#include "services/proveedores/onedrive/quick_xor_hash.h"

#include "fixtures/directorio_temporal.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>

#include <QByteArray>

using tarvelin::onedrive::QuickXorHash;

namespace {

std::string patron(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) {
        s[i] = static_cast<char>('a' + i % 26);
    }
    return s;
}

std::string bytes_0_a_255() {
    std::string s(256, '\0');
    for (int i = 0; i < 256; ++i) {
        s[static_cast<std::size_t>(i)] = static_cast<char>(i);
    }
    return s;
}

// The description taken literally: bit k of byte i goes to bit ((11 * i) mod 160 + k) mod 160
// of the 20-byte register (little-endian), then the length goes into bytes 12-19.
std::string referencia(const std::string& datos) {
    std::array<std::uint8_t, 20> registro{};
    for (std::size_t i = 0; i < datos.size(); ++i) {
        const std::size_t inicio = (11 * (i % 160)) % 160;
        const auto byte = static_cast<std::uint8_t>(datos[i]);
        for (int k = 0; k < 8; ++k) {
            if ((byte >> k) & 1u) {
                const std::size_t bit = (inicio + static_cast<std::size_t>(k)) % 160;
                registro[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
            }
        }
    }
    const std::uint64_t n = datos.size();
    for (int k = 0; k < 8; ++k) {
        registro[12 + static_cast<std::size_t>(k)] ^= static_cast<std::uint8_t>(n >> (8 * k));
    }
    return QByteArray(reinterpret_cast<const char*>(registro.data()), 20).toBase64().toStdString();
}

struct Vector {
    const char* nombre;
    std::string datos;
    const char* esperado;
};

TEST(QuickXorHash, VectoresConocidos) {
    const Vector vectores[] = {
        {"vacio", "", "AAAAAAAAAAAAAAAAAAAAAAAAAAA="},
        {"hello world", "hello world", "aCgDG9jwBhDc4Q1yawMZAAAAAAA="},
        {"bytes 0-255", bytes_0_a_255(), "QkGEfSisZcA7k+FCh71r2dbCayY="},
        // 160 bytes fill every bit of the register exactly once, so 0xFF cancels to zeros
        // apart from the length; the 161st byte starts over at bit 0.
        {"160 x FF", std::string(160, '\xff'), "AAAAAAAAAAAAAAAAoAAAAAAAAAA="},
        {"161 x FF", std::string(161, '\xff'), "/wAAAAAAAAAAAAAAoQAAAAAAAAA="},
        {"patron 1000003", patron(1000003), "SNGKxKUOd/Elrjnh88Mm/YlUNEY="},
    };
    for (const auto& v : vectores) {
        QuickXorHash hash;
        hash.actualizar(v.datos);
        EXPECT_EQ(hash.base64(), v.esperado) << v.nombre;
        EXPECT_EQ(referencia(v.datos), v.esperado) << v.nombre;
    }
}

TEST(QuickXorHash, ElTroceadoNoCambiaElResultado) {
    std::mt19937 generador(12345);
    std::string datos(70000, '\0');
    for (auto& c : datos) {
        c = static_cast<char>(generador() & 0xff);
    }
    const std::string esperado = referencia(datos);
    for (std::size_t trozo : {1u, 7u, 159u, 160u, 161u, 4096u, 65536u}) {
        QuickXorHash hash;
        for (std::size_t i = 0; i < datos.size(); i += trozo) {
            hash.actualizar(std::string_view(datos).substr(i, trozo));
        }
        EXPECT_EQ(hash.base64(), esperado) << "trozos de " << trozo;
    }
}

TEST(QuickXorHash, ElResultadoNoDetieneElCalculo) {
    QuickXorHash hash;
    hash.actualizar("hello ");
    const std::string parcial = hash.base64();
    hash.actualizar("world");
    EXPECT_EQ(parcial, referencia("hello "));
    EXPECT_EQ(hash.base64(), "aCgDG9jwBhDc4Q1yawMZAAAAAAA=");
}

TEST(QuickXorHash, DeUnArchivo) {
    tarvelin::prueba::DirectorioTemporal dir;
    const auto ruta = dir.escribir("a.bin", patron(1000003));
    EXPECT_EQ(tarvelin::onedrive::quick_xor_hash_archivo(ruta), "SNGKxKUOd/Elrjnh88Mm/YlUNEY=");
    EXPECT_FALSE(tarvelin::onedrive::quick_xor_hash_archivo(dir / "no-existe.bin"));
}

} // namespace
