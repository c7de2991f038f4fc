/*
 * Computes QuickXorHash and SHA-1 over content that arrives in pieces. Feed the pieces in order to
 * actualizar, split anywhere, then read the digest; reading works on a copy, so more data may
 * follow.
 */
#include "hashes_graph.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "../resumenes.h"

namespace tarvelin::nube_local::graph {

namespace {

// The register is 20 bytes seen as a ring of 160 bits, and each input byte starts 11 bits after
// the one before.
constexpr std::uint32_t kBitsRegistro = 160;
constexpr std::uint32_t kDesplazamiento = 11;

// `n` must be 1 to 31, since shifting 32 bits by 32 is undefined; the calls here use 1, 5 and 30.
std::uint32_t rotl(std::uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

} // namespace

void QuickXorHash::actualizar(const void* datos, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(datos);
    for (std::size_t i = 0; i < n; ++i) {
        // The byte lands on register byte bit_/8 at bit offset bit_%8; whatever does not fit
        // spills into the next register byte (byte 19 spills into byte 0).
        const std::uint32_t indice = bit_ / 8;
        const std::uint32_t desplazamiento = bit_ % 8;
        // With bit_ at 22, byte 0xFF goes to index 2 at offset 6: 0xFF << 6 is 0x3FC0, so 0xC0 is
        // XORed into byte 2 and 0x3F into byte 3.
        const unsigned valor = static_cast<unsigned>(p[i]) << desplazamiento;
        registro_[indice] ^= static_cast<std::uint8_t>(valor & 0xffu);
        if (desplazamiento != 0) {
            registro_[(indice + 1) % registro_.size()] ^= static_cast<std::uint8_t>(valor >> 8);
        }
        // Wraps around the ring: 154 + 11 = 165 becomes 5.
        bit_ = (bit_ + kDesplazamiento) % kBitsRegistro;
    }
    longitud_ += n;
}

std::string QuickXorHash::base64() const {
    auto resultado = registro_;
    for (std::size_t i = 0; i < 8; ++i) {
        // XORs the length, low byte first, into the last 8 bytes: a length of 300 (0x012C) puts
        // 0x2C into byte 12 and 0x01 into byte 13.
        resultado[12 + i] ^= static_cast<std::uint8_t>(longitud_ >> (8 * i));
    }
    // Qualified because the member base64 hides the free function.
    return nube_local::base64(
        std::string_view(reinterpret_cast<const char*>(resultado.data()), resultado.size()));
}

Sha1::Sha1() : h_{0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u} {}

void Sha1::bloque(const std::uint8_t* p) {
    std::uint32_t w[80];
    for (int t = 0; t < 16; ++t) {
        // SHA-1 reads its words big-endian, whatever the host's byte order.
        w[t] = (std::uint32_t(p[4 * t]) << 24) | (std::uint32_t(p[4 * t + 1]) << 16) |
               (std::uint32_t(p[4 * t + 2]) << 8) | std::uint32_t(p[4 * t + 3]);
    }
    for (int t = 16; t < 80; ++t) {
        w[t] = rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    }
    std::uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4];
    for (int t = 0; t < 80; ++t) {
        std::uint32_t f = 0;
        std::uint32_t k = 0;
        if (t < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999u;
        } else if (t < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1u;
        } else if (t < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDCu;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6u;
        }
        const std::uint32_t temp = rotl(a, 5) + f + e + k + w[t];
        e = d;
        d = c;
        c = rotl(b, 30);
        b = a;
        a = temp;
    }
    // Added to the old state rather than replacing it, so each block's result depends on those
    // before it.
    h_[0] += a;
    h_[1] += b;
    h_[2] += c;
    h_[3] += d;
    h_[4] += e;
}

void Sha1::actualizar(const void* datos, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(datos);
    total_ += n;
    while (n > 0) {
        // Fills the pending block and hashes it once full: 100 bytes into an empty buffer hash 64
        // and leave 36. On return usados_ is below the block size, which the padding in hex relies
        // on.
        const std::size_t toma = std::min(n, pendiente_.size() - usados_);
        std::memcpy(pendiente_.data() + usados_, p, toma);
        usados_ += toma;
        p += toma;
        n -= toma;
        if (usados_ == pendiente_.size()) {
            bloque(pendiente_.data());
            usados_ = 0;
        }
    }
}

std::string Sha1::hex() const {
    Sha1 copia = *this;
    // Taken from this object, as the padding fed to the copy raises the copy's own total_.
    const std::uint64_t bits = total_ * 8;
    const std::uint8_t uno = 0x80;
    copia.actualizar(&uno, 1);
    const std::uint8_t cero = 0;
    // Runs into a further block when the length no longer fits: with 60 bytes pending, the 0x80
    // makes 61, three zeros complete that block and 56 more start the next.
    while (copia.usados_ != 56) {
        copia.actualizar(&cero, 1);
    }
    std::uint8_t longitud[8];
    for (int i = 0; i < 8; ++i) {
        longitud[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    }
    // These 8 bytes, high byte first, complete the block at 64, so the last call to bloque happens
    // here and h_ is final.
    copia.actualizar(longitud, 8);
    std::uint8_t resumen[20];
    for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 4; ++j) {
            resumen[4 * i + j] = static_cast<std::uint8_t>(copia.h_[i] >> (24 - 8 * j));
        }
    }
    std::string texto = a_hex(resumen, sizeof resumen);
    std::transform(texto.begin(), texto.end(), texto.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return texto;
}

} // namespace tarvelin::nube_local::graph
