/*
 * Appends JSON values to a string the caller owns; braces, separators and the order of keys are
 * left to the caller. Neither function clears or reads back what the string already holds, so a
 * document can be built up in one buffer.
 */
#include "core/json_compacto.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "utils/hex.h"

namespace tarvelin::json_compacto {

void agregar_cadena(std::string& salida, std::string_view texto) {
    salida.push_back('"');
    std::size_t tramo = 0; // start of the run of characters copied as they are
    for (std::size_t i = 0; i < texto.size(); ++i) {
        auto c = static_cast<unsigned char>(texto[i]);
        if (c >= 0x20 && c != '"' && c != '\\') {
            continue;
        }
        // Copies the pending run in one go before its escape: for `ab"c` the quote at index 2
        // flushes `ab`, and `tramo` becomes 3 so the quote itself is not copied again.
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
            salida.push_back(digito_hex(c >> 4, true));
            salida.push_back(digito_hex(c, true));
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
    // The shortest form of a double takes at most 24 characters, so 32 hold any finite value and
    // `ec` needs no check.
    std::array<char, 32> buffer{};
    auto [fin, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), valor);
    std::string_view texto(buffer.data(), static_cast<std::size_t>(fin - buffer.data()));
    salida.append(texto);
    // 3.0 comes out as "3" and gets ".0"; 1e22 comes out as "1e+22" and is left alone.
    if (texto.find_first_of(".e") == std::string_view::npos) {
        salida.append(".0");
    }
}

} // namespace tarvelin::json_compacto
