// The program with its window: Qt set-up, the single-instance handoff, the message-box style and
// base font, the main window, the event loop.
#pragma once

#include "core/aplicacion/inicio/argumentos.h"

#include <QString>

namespace tarvelin::ui {

// Runs until the user quits from the tray; returns the process's exit code (0 when a running
// instance took the request).
int ejecutar_con_ventana(const ArgumentosInicio& argumentos, int& argc, char** argv);

// Free fonts of the stack for the Windows fonts the design names, where those are missing.
void instalar_sustitutos_fuentes();

} // namespace tarvelin::ui
