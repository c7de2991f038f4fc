// What the desktop offers a top-level window beyond Qt.
#pragma once

#include <cstdint>

namespace tarvelin::plataforma {

// Windows: restore, foreground and raise the native window (failures ignored), so a window
// brought back from the tray is in front even when another process had the focus. Elsewhere
// Qt's raise/activate is all there is: nothing.
void traer_ventana_al_frente(std::uintptr_t manejador_nativo);

// Whether a desktop session is there to show a window in (Linux: an X11 or Wayland display, or
// an explicit Qt platform such as offscreen).
bool hay_escritorio();

// Whether a downloaded installer can be run on this system (the updater's last step).
bool instalador_disponible();

} // namespace tarvelin::plataforma
