#include "utils/json_seguro.h"

namespace tarvelin {

bool anidamiento_excesivo(std::string_view texto, int maximo) {
    int profundidad = 0;
    bool en_texto = false;
    bool escapado = false;
    for (const char c : texto) {
        if (en_texto) {
            if (escapado) {
                escapado = false;
            } else if (c == '\\') {
                escapado = true;
            } else if (c == '"') {
                en_texto = false;
            }
            continue;
        }
        if (c == '"') {
            en_texto = true;
        } else if (c == '[' || c == '{') {
            if (++profundidad > maximo) {
                return true;
            }
        } else if ((c == ']' || c == '}') && profundidad > 0) {
            --profundidad;
        }
    }
    return false;
}

} // namespace tarvelin
