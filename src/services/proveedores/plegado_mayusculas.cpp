/*
 * Folds letter case by decoding UTF-8 to code points, replacing those found in a sorted table and
 * encoding the result again. Malformed bytes pass through as U+DC80 to U+DCFF, a range the decoder
 * and the encoder must agree on.
 */
#include "services/proveedores/plegado_mayusculas.h"

#include "utils/utf8.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace tarvelin {

namespace {

struct Plegado {
    char32_t origen;
    char32_t destino[3];
};

// Must stay in ascending order of `origen`, since the lookup is a binary search; unused places in
// `destino` hold 0.
constexpr Plegado TABLA_PLEGADO[] = {
#include "services/proveedores/tabla_plegado_unicode.inc"
};

} // namespace

std::u32string a_utf32(std::string_view texto) {
    std::u32string salida;
    salida.reserve(texto.size());
    for (std::size_t i = 0; i < texto.size();) {
        const auto b = static_cast<unsigned char>(texto[i]);
        const std::size_t largo = b < 0x80           ? 1
                                  : (b >> 5) == 0x6  ? 2
                                  : (b >> 4) == 0xE  ? 3
                                  : (b >> 3) == 0x1E ? 4
                                                     : 0;
        bool valido = largo != 0 && i + largo <= texto.size();
        // The mask keeps the lead byte's payload: for "é" (C3 A9), 0xC3 & 0x1F is 3, and (3 << 6)
        // | 0x29 gives U+00E9.
        char32_t c = largo == 1 ? b : b & (0x7F >> largo);
        for (std::size_t k = 1; valido && k < largo; ++k) {
            const auto s = static_cast<unsigned char>(texto[i + k]);
            valido = (s & 0xC0) == 0x80;
            c = (c << 6) | (s & 0x3F);
        }
        // Only one byte is consumed, so a broken sequence does not swallow what follows: C3 41
        // gives U+DCC3, then "A".
        if (!valido) {
            salida += static_cast<char32_t>(0xDC00 + b);
            ++i;
            continue;
        }
        salida += c;
        i += largo;
    }
    return salida;
}

std::string a_utf8(std::u32string_view texto) {
    std::string salida;
    salida.reserve(texto.size());
    for (char32_t c : texto) {
        if (c >= 0xDC80 && c <= 0xDCFF) {
            salida += static_cast<char>(c - 0xDC00); // a byte that was not UTF-8, as it came
        } else {
            agregar_utf8(salida, c);
        }
    }
    return salida;
}

std::string plegar_mayusculas(std::string_view texto) {
    std::u32string salida;
    salida.reserve(texto.size());
    for (char32_t c : a_utf32(texto)) {
        const auto* it =
            std::lower_bound(std::begin(TABLA_PLEGADO), std::end(TABLA_PLEGADO), c,
                             [](const Plegado& p, char32_t buscado) { return p.origen < buscado; });
        // The search stops at the first entry not below `c`, which may belong to a later
        // character, hence the equality test.
        if (it == std::end(TABLA_PLEGADO) || it->origen != c) {
            salida += c;
            continue;
        }
        for (char32_t d : it->destino) {
            if (d != 0) {
                salida += d;
            }
        }
    }
    return a_utf8(salida);
}

} // namespace tarvelin
