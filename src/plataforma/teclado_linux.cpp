#include "plataforma/teclado.h"

namespace tarvelin::plataforma {

// Sending keys to another client's window is neither portable across X11 and Wayland nor
// welcome there; the page offers its own close button and notice instead.
void cerrar_pestana_si_en_primer_plano(std::string_view) {}

} // namespace tarvelin::plataforma
