// Text put inside XML or HTML, as element content or a quoted attribute value.
#pragma once

#include <string>
#include <string_view>

namespace tarvelin {

// `&`, `<`, `>` and both quotes as entity references; everything else as it is.
inline std::string escapar_marcado(std::string_view texto) {
    std::string salida;
    salida.reserve(texto.size());
    for (char c : texto) {
        switch (c) {
        case '&':
            salida += "&amp;";
            break;
        case '<':
            salida += "&lt;";
            break;
        case '>':
            salida += "&gt;";
            break;
        case '"':
            salida += "&quot;";
            break;
        case '\'':
            salida += "&#39;";
            break;
        default:
            salida += c;
        }
    }
    return salida;
}

} // namespace tarvelin
