/*
 * Returns no result at once, which callers can tell from false.
 */
#include "plataforma/tema_sistema.h"

namespace tarvelin::plataforma {

std::optional<bool> leer_modo_oscuro_registro() {
    return std::nullopt;
}

} // namespace tarvelin::plataforma
