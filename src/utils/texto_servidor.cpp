#include "utils/texto_servidor.h"

namespace tarvelin {

namespace {

// Continuation bytes a lead byte announces; 0 for ASCII and for bytes that cannot lead.
int continuaciones_de(unsigned char c) {
    if (c >= 0xC0 && c < 0xE0) {
        return 1;
    }
    if (c >= 0xE0 && c < 0xF0) {
        return 2;
    }
    if (c >= 0xF0 && c < 0xF8) {
        return 3;
    }
    return 0;
}

} // namespace

std::string acotar_texto_servidor(std::string_view texto, std::size_t maximo) {
    std::string salida;
    salida.reserve(texto.size() < 4 * maximo ? texto.size() : 4 * maximo);
    std::size_t puntos = 0;
    int pendientes = 0; // continuation bytes still owed to the code point last counted
    for (const char c : texto) {
        const auto u = static_cast<unsigned char>(c);
        if (pendientes > 0 && (u & 0xC0) == 0x80) {
            --pendientes;
            salida += c;
            continue;
        }
        if (puntos == maximo) {
            salida += "…";
            return salida;
        }
        ++puntos;
        pendientes = continuaciones_de(u);
        salida += (u < 0x20 || u == 0x7F) ? ' ' : c;
    }
    return salida;
}

} // namespace tarvelin
