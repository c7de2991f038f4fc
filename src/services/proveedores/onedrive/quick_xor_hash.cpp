/*
 * Computes the hash in two phases: actualizar folds content into a 160-entry table, and resumen
 * spreads that table over the 20-byte register and mixes in the length. quick_xor_hash_archivo
 * feeds a file through both and returns base64.
 */
#include "services/proveedores/onedrive/quick_xor_hash.h"

#include <fstream>
#include <vector>

#include <QByteArray>

namespace tarvelin::onedrive {

void QuickXorHash::actualizar(const void* datos, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(datos);
    std::size_t posicion = posicion_;
    for (std::size_t i = 0; i < n; ++i) {
        acumulado_[posicion] ^= p[i];
        if (++posicion == BITS) {
            posicion = 0;
        }
    }
    posicion_ = posicion;
    longitud_ += n;
}

std::array<std::uint8_t, 20> QuickXorHash::resumen() const {
    std::array<std::uint8_t, 20> registro{};
    for (std::size_t j = 0; j < BITS; ++j) {
        if (acumulado_[j] == 0) {
            continue;
        }
        // Position 29 gives 319 mod 160 = bit 159: byte 19 shifted by 7, so its upper seven bits
        // spill over. The modulo in the second XOR carries them to byte 0.
        const std::size_t bit = (DESPLAZAMIENTO * j) % BITS;
        const unsigned valor = static_cast<unsigned>(acumulado_[j]) << (bit % 8);
        registro[bit / 8] ^= static_cast<std::uint8_t>(valor);
        registro[(bit / 8 + 1) % registro.size()] ^= static_cast<std::uint8_t>(valor >> 8);
    }
    for (std::size_t i = 0; i < 8; ++i) {
        registro[12 + i] ^= static_cast<std::uint8_t>(longitud_ >> (8 * i));
    }
    return registro;
}

std::string QuickXorHash::base64() const {
    const auto bytes = resumen();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()))
        .toBase64()
        .toStdString();
}

std::optional<std::string> quick_xor_hash_archivo(const std::filesystem::path& ruta) {
    std::ifstream entrada(ruta, std::ios::binary);
    if (!entrada) {
        return std::nullopt;
    }
    QuickXorHash hash;
    std::vector<char> bufer(1 << 16);
    // The last read usually comes up short and ends the loop, but gcount still counts its bytes,
    // so the tail is hashed. End of file does not set bad(); a read error does.
    while (entrada) {
        entrada.read(bufer.data(), static_cast<std::streamsize>(bufer.size()));
        hash.actualizar(bufer.data(), static_cast<std::size_t>(entrada.gcount()));
    }
    if (entrada.bad()) {
        return std::nullopt;
    }
    return hash.base64();
}

} // namespace tarvelin::onedrive
