// UTF-8 as the stored JSON files and the servers' XML answers need it: checked strictly, and
// written from a code point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvelin {

// Strict UTF-8: no overlong forms, surrogates or values beyond Unicode; with
// `sin_no_caracteres` also no U+FFFE or U+FFFF (XML forbids them).
inline bool es_utf8_valido(std::string_view texto, bool sin_no_caracteres = false) {
    std::size_t i = 0;
    while (i < texto.size()) {
        const auto c = static_cast<unsigned char>(texto[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t largo = 0;
        std::uint32_t punto = 0;
        if ((c & 0xE0) == 0xC0) {
            largo = 2;
            punto = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            largo = 3;
            punto = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            largo = 4;
            punto = c & 0x07;
        } else {
            return false;
        }
        if (i + largo > texto.size()) {
            return false;
        }
        for (std::size_t k = 1; k < largo; ++k) {
            const auto s = static_cast<unsigned char>(texto[i + k]);
            if ((s & 0xC0) != 0x80) {
                return false;
            }
            punto = (punto << 6) | (s & 0x3F);
        }
        const std::uint32_t minimo = largo == 2 ? 0x80 : largo == 3 ? 0x800 : 0x10000;
        if (punto < minimo || punto > 0x10FFFF || (punto >= 0xD800 && punto <= 0xDFFF) ||
            (sin_no_caracteres && (punto == 0xFFFE || punto == 0xFFFF))) {
            return false;
        }
        i += largo;
    }
    return true;
}

// Appends the UTF-8 form of code point `c` (at most U+10FFFF).
inline void agregar_utf8(std::string& s, std::uint32_t c) {
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace tarvelin
