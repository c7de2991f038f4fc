// The confirmation page the loopback receivers serve to the browser after a sign-in.
#pragma once

#include <string>

namespace tarvelin::oauth {

// Beginning of the page's title; the tab-closing keystroke looks for it in the foreground
// window's title.
inline constexpr const char* PREFIJO_TITULO_PAGINA = "¡Conectado! - ";

// One self-contained HTML5 document (no external resources) naming `servicio` in its title and
// badge. The name is HTML-escaped. The page counts down from 3 and then tries to close its tab.
std::string obtener_html_conexion_exitosa(const std::string& servicio = "Tarvelin");

} // namespace tarvelin::oauth
