/*
 * Percent-encodes and decodes text for URLs, and builds form bodies from encoded pairs. Both
 * directions work byte by byte, so a UTF-8 ñ becomes %C3%B1 and decodes to the same two bytes. In
 * a form, names and values are encoded first, so the only bare & and = left are the separators.
 */
#include "services/http/cliente_http.h"
#include "utils/hex.h"

namespace tarvelin::http {

namespace {

bool es_no_reservado(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

} // namespace

std::string codificar_componente(std::string_view texto) {
    std::string salida;
    // Worst case: each byte becomes three.
    salida.reserve(texto.size() * 3);
    for (const char caracter : texto) {
        const auto c = static_cast<unsigned char>(caracter);
        if (es_no_reservado(c)) {
            salida.push_back(caracter);
        } else {
            salida.push_back('%');
            salida.push_back(digito_hex(c >> 4));
            salida.push_back(digito_hex(c));
        }
    }
    return salida;
}

std::string decodificar_componente(std::string_view texto) {
    std::string salida;
    salida.reserve(texto.size());
    for (std::size_t i = 0; i < texto.size(); ++i) {
        // Two characters must follow the %, so a trailing "%4" is copied as it stands; "%41" gives
        // 4 * 16 + 1 = 65, the letter A.
        if (texto[i] == '%' && i + 2 < texto.size() && valor_hex(texto[i + 1]) >= 0 &&
            valor_hex(texto[i + 2]) >= 0) {
            salida.push_back(
                static_cast<char>(valor_hex(texto[i + 1]) * 16 + valor_hex(texto[i + 2])));
            i += 2;
        } else {
            salida.push_back(texto[i]);
        }
    }
    return salida;
}

std::string codificar_formulario(const std::vector<std::pair<std::string, std::string>>& campos) {
    std::string salida;
    for (const auto& [nombre, valor] : campos) {
        if (!salida.empty()) {
            salida.push_back('&');
        }
        salida += codificar_componente(nombre);
        salida.push_back('=');
        salida += codificar_componente(valor);
    }
    return salida;
}

} // namespace tarvelin::http
