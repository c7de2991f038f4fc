// The Dropbox content hash against the published construction and fixed vectors.
#include "services/proveedores/dropbox/hash_contenido_dropbox.h"

#include "fixtures/directorio_temporal.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCryptographicHash>

#include <random>
#include <string>

using namespace tarvelin::dropbox;

namespace {

// The construction written out directly: SHA-256 over the SHA-256 of each 4 MiB block.
std::string hash_de_referencia(const std::string& datos) {
    QByteArray resumenes;
    // Empty input never enters the loop, so the result is the SHA-256 of nothing, which is the
    // first known vector below. The last block may be short, as `substr` stops at the end.
    for (std::size_t i = 0; i < datos.size(); i += TAMANO_BLOQUE_HASH) {
        const auto bloque = QByteArray::fromStdString(datos.substr(i, TAMANO_BLOQUE_HASH));
        // The raw 32-byte digests are joined, not their hexadecimal text; only the outer hash is
        // written in hexadecimal.
        resumenes += QCryptographicHash::hash(bloque, QCryptographicHash::Sha256);
    }
    return QCryptographicHash::hash(resumenes, QCryptographicHash::Sha256).toHex().toStdString();
}

std::string bytes_aleatorios(std::size_t n) {
    // A fixed seed repeats the same bytes on each run, so a failure can be reproduced.
    std::mt19937 generador(7);
    std::string datos(n, '\0');
    for (auto& c : datos) {
        c = static_cast<char>(generador() & 0xFF);
    }
    return datos;
}

TEST(HashContenidoDropbox, VectoresConocidos) {
    EXPECT_EQ(hash_contenido_dropbox(std::string_view()),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(hash_contenido_dropbox(std::string_view("hello world")),
              "bc62d4b80d9e36da29c16c5d4d9f11731f36052c72401a76c23c0fb5a9b74423");
    // One byte past a block, so the outer hash covers two digests, the second of a single byte.
    EXPECT_EQ(hash_contenido_dropbox(std::string(TAMANO_BLOQUE_HASH + 1, '\0')),
              "14a4d47f23a30177885d9820122f17d2d3a55fe63f7f5c27b95f689e0b2accd6");
}

TEST(HashContenidoDropbox, IgualQueLaConstruccionEnLosBordesDeBloque) {
    // Exact multiples matter most: after one or two full blocks, no digest of an empty block may
    // be added.
    for (std::size_t n :
         {std::size_t(1), std::size_t(TAMANO_BLOQUE_HASH - 1), std::size_t(TAMANO_BLOQUE_HASH),
          std::size_t(2 * TAMANO_BLOQUE_HASH), std::size_t(2 * TAMANO_BLOQUE_HASH + 12345)}) {
        const std::string datos = bytes_aleatorios(n);
        EXPECT_EQ(hash_contenido_dropbox(datos), hash_de_referencia(datos)) << n;
    }
}

TEST(HashContenidoDropbox, PiezasDeCualquierTamanoYArchivoDanLoMismo) {
    const std::string datos = bytes_aleatorios(2 * TAMANO_BLOQUE_HASH + 777);
    HashContenidoDropbox por_piezas;
    std::size_t hecho = 0;
    // Pieces grow as 1, 4, 13, 40 and so on. The last one starts at byte 3587219 and holds 4802166
    // bytes: it completes the first block, covers the whole second and leaves 777 bytes, so one
    // call crosses two block borders.
    for (std::size_t pieza = 1; hecho < datos.size(); pieza = pieza * 3 + 1) {
        const std::size_t n = std::min(pieza, datos.size() - hecho);
        por_piezas.actualizar(datos.data() + hecho, n);
        hecho += n;
    }
    const std::string esperado = hash_de_referencia(datos);
    EXPECT_EQ(por_piezas.hex(), esperado);

    tarvelin::prueba::DirectorioTemporal dir;
    EXPECT_EQ(hash_contenido_dropbox_archivo(dir.escribir("datos.bin", datos)), esperado);
    // A file that cannot be read gives no hash, which keeps it apart from an empty file.
    EXPECT_FALSE(hash_contenido_dropbox_archivo(dir / "no-existe.bin").has_value());
}

} // namespace
