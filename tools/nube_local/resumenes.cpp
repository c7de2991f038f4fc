/*
 * Computes MD5 and SHA-256 incrementally and converts bytes to hex and base64. Both digests pass
 * their input through one buffering helper, which hands 64-byte blocks to the class's own
 * compression step and keeps the remainder. Finishing works on a copy: it pads the message,
 * appends its length in bits and serialises the state. The two differ in byte order, little-endian
 * for MD5 and big-endian for SHA-256, when reading words, writing the length and producing the
 * result.
 */
#include "resumenes.h"

#include <algorithm>
#include <cstring>

namespace tarvelin::nube_local {

namespace {

// `n` must be from 1 to 31: with 0 the other shift would be by 32, which is undefined for a 32-bit
// value. The shift table and the constants used below stay within that range.
std::uint32_t rotl(std::uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}
std::uint32_t rotr(std::uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}

// Per-round shift amounts and sine-derived constants of MD5.
constexpr int kDesplazamientos[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                      5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                      4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                      6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

constexpr std::uint32_t kMd5K[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

constexpr std::uint32_t kSha256K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Shared buffering of 64-byte blocks for both digests.
template <typename Bloque>
void alimentar(const void* datos, std::size_t n, std::array<std::uint8_t, 64>& pendiente,
               std::size_t& usados, std::uint64_t& total, Bloque&& bloque) {
    const auto* p = static_cast<const std::uint8_t*>(datos);
    // Counts message bytes, not blocks; the finishing step needs the full length for its last 8
    // bytes.
    total += n;
    if (usados > 0) {
        // Tops up a partly filled buffer first. With 60 bytes waiting and 100 arriving, 4 complete
        // the block, 64 are processed straight from the input and 32 are left waiting.
        std::size_t toma = std::min(n, 64 - usados);
        std::memcpy(pendiente.data() + usados, p, toma);
        usados += toma;
        p += toma;
        n -= toma;
        if (usados < 64) {
            return;
        }
        bloque(pendiente.data());
        usados = 0;
    }
    while (n >= 64) {
        bloque(p);
        p += 64;
        n -= 64;
    }
    // Fewer than 64 bytes remain here, so `usados` is below 64 whenever this helper returns. The
    // padding arithmetic relies on that.
    std::memcpy(pendiente.data(), p, n);
    usados = n;
}

constexpr char kAlfabeto[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

} // namespace

Md5::Md5() : h_{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476} {}

void Md5::bloque(const std::uint8_t* p) {
    std::uint32_t m[16];
    for (std::size_t i = 0; i < 16; ++i) {
        // Words are assembled byte by byte in little-endian order, so the result does not depend
        // on the machine's byte order or on the alignment of `p`.
        m[i] = std::uint32_t(p[i * 4]) | std::uint32_t(p[i * 4 + 1]) << 8 |
               std::uint32_t(p[i * 4 + 2]) << 16 | std::uint32_t(p[i * 4 + 3]) << 24;
    }
    std::uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3];
    for (int i = 0; i < 64; ++i) {
        std::uint32_t f;
        int g;
        // Each group of 16 rounds has its own mixing function and its own order of reading the 16
        // words. The second group starts at word 1 (81 % 16), the third at 5 (101 % 16) and the
        // fourth at 0 (336 % 16).
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        // The old `d` is saved because it becomes the new `a`, while `b` must be computed from the
        // old `a`. Reordering these assignments changes the digest.
        std::uint32_t t = d;
        d = c;
        c = b;
        b = b + rotl(a + f + kMd5K[i] + m[g], kDesplazamientos[i]);
        a = t;
    }
    // The block's result is added to the previous state, not stored over it; this chains the
    // blocks together. Unsigned overflow wraps, as the algorithm requires.
    h_[0] += a;
    h_[1] += b;
    h_[2] += c;
    h_[3] += d;
}

void Md5::actualizar(const void* datos, std::size_t n) {
    alimentar(datos, n, pendiente_, usados_, total_, [this](const std::uint8_t* p) { bloque(p); });
}

std::string Md5::hex() const {
    Md5 copia = *this;
    // Taken from this object before padding, because feeding the padding also increases the copy's
    // own byte count.
    std::uint64_t bits = total_ * 8;
    std::uint8_t relleno[72] = {0x80};
    // Pads until 8 bytes are missing from a block. With 3 bytes waiting it adds 53 to reach 56;
    // with 60 waiting there is no room for the length, so it adds 60 to reach 120 and uses a
    // second block. The amount is between 1 and 64, so the 0x80 marker is always included and
    // `relleno` is large enough.
    std::size_t largo = (copia.usados_ < 56) ? 56 - copia.usados_ : 120 - copia.usados_;
    copia.actualizar(relleno, largo);
    std::uint8_t longitud[8];
    for (int i = 0; i < 8; ++i) {
        // Low byte first: a 3-byte message has 24 bits, so the first byte is 0x18 and the rest are
        // zero.
        longitud[i] = std::uint8_t(bits >> (8 * i));
    }
    // These 8 bytes complete the last block, which makes the copy process it; `h_` is final only
    // after this call.
    copia.actualizar(longitud, 8);
    std::uint8_t salida[16];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            salida[i * 4 + j] = std::uint8_t(copia.h_[i] >> (8 * j));
        }
    }
    return a_hex(salida, 16);
}

Sha256::Sha256()
    : h_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
         0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

void Sha256::bloque(const std::uint8_t* p) {
    std::uint32_t w[64];
    for (std::size_t i = 0; i < 16; ++i) {
        w[i] = std::uint32_t(p[i * 4]) << 24 | std::uint32_t(p[i * 4 + 1]) << 16 |
               std::uint32_t(p[i * 4 + 2]) << 8 | std::uint32_t(p[i * 4 + 3]);
    }
    // Expands the 16 message words to 64. Each new word depends on words 2, 7, 15 and 16 places
    // back, so the loop must run upwards.
    for (int i = 16; i < 64; ++i) {
        std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4], f = h_[5], g = h_[6],
                  h = h_[7];
    for (int i = 0; i < 64; ++i) {
        std::uint32_t s1 = rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25);
        std::uint32_t ch = (e & f) ^ (~e & g);
        // `t1` must be computed before the variables shift along, since it uses the old `e`, `f`,
        // `g` and `h`. It then feeds both the new `e` and the new `a`.
        std::uint32_t t1 = h + s1 + ch + kSha256K[i] + w[i];
        std::uint32_t s0 = rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22);
        std::uint32_t may = (a & b) ^ (a & c) ^ (b & c);
        std::uint32_t t2 = s0 + may;
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    h_[0] += a;
    h_[1] += b;
    h_[2] += c;
    h_[3] += d;
    h_[4] += e;
    h_[5] += f;
    h_[6] += g;
    h_[7] += h;
}

void Sha256::actualizar(const void* datos, std::size_t n) {
    alimentar(datos, n, pendiente_, usados_, total_, [this](const std::uint8_t* p) { bloque(p); });
}

// Like `Md5::hex`, finishes a copy with the same padding lengths, so more data can still be added
// to this object afterwards.
std::array<std::uint8_t, 32> Sha256::resumen() const {
    Sha256 copia = *this;
    std::uint64_t bits = total_ * 8;
    std::uint8_t relleno[72] = {0x80};
    std::size_t largo = (copia.usados_ < 56) ? 56 - copia.usados_ : 120 - copia.usados_;
    copia.actualizar(relleno, largo);
    std::uint8_t longitud[8];
    for (int i = 0; i < 8; ++i) {
        // High byte first, the reverse of MD5: for a 3-byte message the 0x18 is in the last byte.
        longitud[i] = std::uint8_t(bits >> (56 - 8 * i));
    }
    copia.actualizar(longitud, 8);
    std::array<std::uint8_t, 32> salida{};
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 4; ++j) {
            salida[i * 4 + j] = std::uint8_t(copia.h_[i] >> (24 - 8 * j));
        }
    }
    return salida;
}

std::string md5_hex(std::string_view datos) {
    Md5 m;
    m.actualizar(datos);
    return m.hex();
}

std::string a_hex(const std::uint8_t* datos, std::size_t n) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string s;
    s.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        s.push_back(kHex[datos[i] >> 4]);
        s.push_back(kHex[datos[i] & 0x0f]);
    }
    return s;
}

std::string base64(std::string_view datos) {
    std::string s;
    s.reserve((datos.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Written as `i + 2 < size` because `size - 2` would wrap around for inputs shorter than two
    // bytes. The casts to unsigned keep bytes above 127 from being sign-extended over their
    // neighbours.
    for (; i + 2 < datos.size(); i += 3) {
        std::uint32_t v = std::uint8_t(datos[i]) << 16 | std::uint8_t(datos[i + 1]) << 8 |
                          std::uint8_t(datos[i + 2]);
        s.push_back(kAlfabeto[(v >> 18) & 63]);
        s.push_back(kAlfabeto[(v >> 12) & 63]);
        s.push_back(kAlfabeto[(v >> 6) & 63]);
        s.push_back(kAlfabeto[v & 63]);
    }
    std::size_t resto = datos.size() - i;
    // One or two bytes are left, and missing ones count as zero bits. "M" becomes "TQ==" and "Ma"
    // becomes "TWE=".
    if (resto > 0) {
        std::uint32_t v = std::uint8_t(datos[i]) << 16;
        if (resto == 2) {
            v |= std::uint8_t(datos[i + 1]) << 8;
        }
        s.push_back(kAlfabeto[(v >> 18) & 63]);
        s.push_back(kAlfabeto[(v >> 12) & 63]);
        s.push_back(resto == 2 ? kAlfabeto[(v >> 6) & 63] : '=');
        s.push_back('=');
    }
    return s;
}

// A 32-byte SHA-256 gives 44 base64 characters with one "=", so 43 remain here, the shortest
// length `texto_pkce_valido` accepts.
std::string base64url(std::string_view datos) {
    std::string s = base64(datos);
    while (!s.empty() && s.back() == '=') {
        s.pop_back();
    }
    for (auto& c : s) {
        if (c == '+') {
            c = '-';
        } else if (c == '/') {
            c = '_';
        }
    }
    return s;
}

std::optional<std::string> desde_base64(std::string_view texto) {
    std::string salida;
    std::uint32_t acumulado = 0;
    int bits = 0;
    for (char c : texto) {
        int v;
        if (c >= 'A' && c <= 'Z') {
            v = c - 'A';
        } else if (c >= 'a' && c <= 'z') {
            v = c - 'a' + 26;
        } else if (c >= '0' && c <= '9') {
            v = c - '0' + 52;
        } else if (c == '+' || c == '-') {
            v = 62;
        } else if (c == '/' || c == '_') {
            v = 63;
        } else if (c == '=' || c == '\n' || c == '\r') {
            // Padding and line breaks are skipped wherever they appear; they add no bits.
            continue;
        } else {
            return std::nullopt;
        }
        // Old bits are pushed out at the top of the 32-bit value, which does no harm: at most 12
        // bits are pending at this point.
        acumulado = (acumulado << 6) | std::uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            salida.push_back(char((acumulado >> bits) & 0xff));
        }
    }
    // Bits that do not fill a byte are dropped: "TWE" carries 18 bits and yields the 2 bytes "Ma".
    // Empty input gives an empty string, not a missing result.
    return salida;
}

} // namespace tarvelin::nube_local
