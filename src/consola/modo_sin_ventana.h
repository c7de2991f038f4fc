// Headless mode: the program without a window. It becomes the one instance of this user (a later
// launch hands its path over and exits), loads the settings, watches the folders, runs the
// scheduled synchronisations, and stops cleanly when the system asks it to.
#pragma once

#include "core/aplicacion/inicio/argumentos.h"

#include <QCoreApplication>

namespace tarvelin::consola {

// Runs until SIGTERM/SIGINT (Ctrl+C or closing the console on Windows); a run in progress is
// stopped and its cache saved before the process exits with 0. A running instance takes the
// request instead (exit 0 at once). `avisar_sin_ventana`: say that a plain start runs headless
// because the window is not part of this build.
int ejecutar_sin_ventana(const ArgumentosInicio& argumentos, QCoreApplication& app,
                         bool avisar_sin_ventana);

} // namespace tarvelin::consola
