// Whether the user has chosen a dark appearance for applications, where the OS keeps that choice
// somewhere a process can read at once.
#pragma once

#include <optional>

namespace tarvelin::plataforma {

// Windows: the per-user value "AppsUseLightTheme" under HKEY_CURRENT_USER, key
// Software/Microsoft/Windows/CurrentVersion/Themes/Personalize; true when it is 0, false when it
// is 1 or cannot be read. Linux: no result; the desktop is asked through its settings command
// instead (utils/sonda_tema.h), which takes a process and so cannot be a quick read here.
std::optional<bool> leer_modo_oscuro_registro();

} // namespace tarvelin::plataforma
