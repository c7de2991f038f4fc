// OneDrive's QuickXorHash, the content hash Graph reports for every file ("quickXorHash"): a
// 160-bit register into which byte n of the content is XORed at bit (11 * n) mod 160, the bits
// numbered little-endian over the register's 20 bytes and wrapping from bit 159 to bit 0; at the
// end the content length, as a 64-bit little-endian number, is XORed into the last 8 bytes, and
// the 20 bytes are written in Base64.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarvelin::onedrive {

class QuickXorHash {
public:
    static constexpr std::size_t BITS = 160;
    static constexpr std::size_t DESPLAZAMIENTO = 11;

    // Content may come in pieces of any size.
    void actualizar(const void* datos, std::size_t n);
    void actualizar(std::string_view datos) { actualizar(datos.data(), datos.size()); }

    // The 20 bytes of the finished hash; the object can keep growing afterwards.
    std::array<std::uint8_t, 20> resumen() const;
    std::string base64() const;

private:
    // Bytes whose positions differ by a multiple of 160 land on the same bits, so they are
    // XORed together first, one table entry per position, and spread over the register only at
    // the end: one XOR per content byte.
    std::array<std::uint8_t, BITS> acumulado_{};
    std::size_t posicion_ = 0; // content length mod 160
    std::uint64_t longitud_ = 0;
};

// The hash of a whole local file, read in pieces; none when it cannot be read.
std::optional<std::string> quick_xor_hash_archivo(const std::filesystem::path& ruta);

} // namespace tarvelin::onedrive
