// Synthetic keystrokes for the sign-in tab: after the loopback receiver has served its page, the
// browser showing it is normally the foreground window, and Ctrl+W closes that tab where the
// page's own script is not allowed to.
#pragma once

#include <string_view>

namespace tarvelin::plataforma {

// Waits 120 ms, then sends Ctrl+W to the foreground window only when its title contains
// `prefijo_titulo_utf8`. Any other window in front gets nothing. Errors are ignored.
// Windows only; elsewhere it does nothing (the page closes itself or tells the user to).
void cerrar_pestana_si_en_primer_plano(std::string_view prefijo_titulo_utf8);

} // namespace tarvelin::plataforma
