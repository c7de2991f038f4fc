/*
 * Turns the integer handle back into an HWND and makes three Win32 calls on it, while both
 * capability questions get a fixed yes.
 */
#include "plataforma/ventana.h"

#include <windows.h>

namespace tarvelin::plataforma {

void traer_ventana_al_frente(std::uintptr_t manejador_nativo) {
    HWND hwnd = reinterpret_cast<HWND>(manejador_nativo);
    if (!hwnd) {
        return;
    }
    ShowWindow(hwnd, SW_RESTORE);
    SetForegroundWindow(hwnd);
    BringWindowToTop(hwnd);
}

bool hay_escritorio() {
    return true;
}

bool instalador_disponible() {
    return true;
}

} // namespace tarvelin::plataforma
