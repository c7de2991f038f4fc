#include "core/json_compacto.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace tarvelin::json_compacto {

bool es_utf8_valido(std::string_view texto) {
    std::size_t i = 0;
    const std::size_t n = texto.size();
    while (i < n) {
        auto c = static_cast<unsigned char>(texto[i]);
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
        if (i + largo > n) {
            return false;
        }
        for (std::size_t k = 1; k < largo; ++k) {
            auto s = static_cast<unsigned char>(texto[i + k]);
            if ((s & 0xC0) != 0x80) {
                return false;
            }
            punto = (punto << 6) | (s & 0x3F);
        }
        // Overlong forms, surrogates and values beyond Unicode are not UTF-8.
        static constexpr std::array<std::uint32_t, 5> MINIMO = {0, 0, 0x80, 0x800, 0x10000};
        if (punto < MINIMO[largo] || punto > 0x10FFFF || (punto >= 0xD800 && punto <= 0xDFFF)) {
            return false;
        }
        i += largo;
    }
    return true;
}

void agregar_cadena(std::string& salida, std::string_view texto) {
    static constexpr char HEX[] = "0123456789abcdef";
    salida.push_back('"');
    std::size_t tramo = 0; // start of the run of characters copied as they are
    for (std::size_t i = 0; i < texto.size(); ++i) {
        auto c = static_cast<unsigned char>(texto[i]);
        if (c >= 0x20 && c != '"' && c != '\\') {
            continue;
        }
        salida.append(texto.substr(tramo, i - tramo));
        tramo = i + 1;
        switch (c) {
        case '"':
            salida.append("\\\"");
            break;
        case '\\':
            salida.append("\\\\");
            break;
        case '\n':
            salida.append("\\n");
            break;
        case '\r':
            salida.append("\\r");
            break;
        case '\t':
            salida.append("\\t");
            break;
        case '\b':
            salida.append("\\b");
            break;
        case '\f':
            salida.append("\\f");
            break;
        default:
            salida.append("\\u00");
            salida.push_back(HEX[c >> 4]);
            salida.push_back(HEX[c & 0xF]);
        }
    }
    salida.append(texto.substr(tramo));
    salida.push_back('"');
}

void agregar_real(std::string& salida, double valor) {
    if (!std::isfinite(valor)) {
        salida.append("0.0");
        return;
    }
    std::array<char, 32> buffer{};
    auto [fin, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), valor);
    std::string_view texto(buffer.data(), static_cast<std::size_t>(fin - buffer.data()));
    salida.append(texto);
    if (texto.find_first_of(".e") == std::string_view::npos) {
        salida.append(".0");
    }
}

} // namespace tarvelin::json_compacto
