// The command-line face: the one-shot commands (connect an account, add a folder, list accounts
// and folders, one synchronisation) and headless mode, all over the same application core the
// window uses, with InterfazSinVentana answering for the user.
#pragma once

#include "core/aplicacion/inicio/argumentos.h"

#include <QCoreApplication>

#include <string>

namespace tarvelin::consola {

// Exit codes of the command line.
inline constexpr int SALIDA_CORRECTA = 0;
inline constexpr int SALIDA_FALLO = 1;
inline constexpr int SALIDA_USO = 2;
// A command that writes the settings or the cache while another instance of the program runs
// (it would overwrite them with its own state later).
inline constexpr int SALIDA_INSTANCIA_ACTIVA = 3;

// Environment variable with the WebDAV password for `--connect webdav`; read instead of asking
// the terminal. The password is never taken from the command line (other users can read that).
inline constexpr const char* VARIABLE_CONTRASENA_WEBDAV = "TARVELIN_WEBDAV_PASSWORD";

// The `--help` text.
std::string texto_ayuda();

// Runs what the command line asks for and returns the process's exit code. `app` is the
// process's application object; the command runs its event loop when it needs one.
// `sin_ventana_por_defecto`: a plain start (no command) runs headless, saying so, because this
// build has no window.
int ejecutar(const ArgumentosInicio& argumentos, QCoreApplication& app,
             bool sin_ventana_por_defecto = true);

} // namespace tarvelin::consola
