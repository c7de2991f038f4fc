#include "plataforma/ventana.h"

#include <cstdlib>
#include <initializer_list>

namespace tarvelin::plataforma {

bool hay_escritorio() {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* valor = std::getenv(variable);
        if (valor && *valor) {
            return true;
        }
    }
    return false;
}

void traer_ventana_al_frente(std::uintptr_t) {}

// Packages come from the distribution or the vendor's page, never from an installer we run.
bool instalador_disponible() {
    return false;
}

} // namespace tarvelin::plataforma
