// The two content hashes OneDrive reports for a file: QuickXorHash (base64 of 20 bytes) and
// SHA-1 (hex). Both are fed piece by piece as the content arrives, so a file of any size is
// hashed without being held in memory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvelin::nube_local::graph {

// OneDrive's QuickXorHash: a 160-bit register; byte n of the content is XORed in at bit
// (11 * n) mod 160, bits numbered little-endian over the 20 bytes and wrapping from bit 159 to
// bit 0; at the end the content length, as a 64-bit little-endian number, is XORed into the
// last 8 bytes.
class QuickXorHash {
public:
    void actualizar(const void* datos, std::size_t n);
    void actualizar(std::string_view s) { actualizar(s.data(), s.size()); }
    // Base64 of the 20 bytes. Finishes a copy, so the object can keep growing.
    std::string base64() const;

private:
    std::array<std::uint8_t, 20> registro_{};
    std::uint32_t bit_ = 0; // where the next byte goes, 0-159
    std::uint64_t longitud_ = 0;
};

// Incremental SHA-1 (FIPS 180-4).
class Sha1 {
public:
    Sha1();
    void actualizar(const void* datos, std::size_t n);
    void actualizar(std::string_view s) { actualizar(s.data(), s.size()); }
    // Uppercase hex, as OneDrive writes it.
    std::string hex() const;

private:
    void bloque(const std::uint8_t* p);
    std::array<std::uint32_t, 5> h_;
    std::array<std::uint8_t, 64> pendiente_{};
    std::size_t usados_ = 0;
    std::uint64_t total_ = 0;
};

} // namespace tarvelin::nube_local::graph
