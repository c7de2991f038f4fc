// The one way the program opens an address in a browser (sign-in pages, the clouds' web pages).
#pragma once

#include <functional>
#include <string>

namespace tarvelin {

// Environment variable naming a command to run instead of the desktop's browser; it gets the
// address as its single argument (tests use a script that follows the redirects with curl).
inline constexpr const char* VARIABLE_NAVEGADOR = "TARVELIN_NAVEGADOR";

// Opens `url` in the default browser, or hands it to the TARVELIN_NAVEGADOR command. Only
// absolute http and https addresses are opened: anything else could make the desktop's URL
// handler start a local program. No shell is involved. True when the browser (or the command)
// was started.
bool abrir_navegador(const std::string& url);

// Told of every address `abrir_navegador` was asked to open (the `abierto` flag: whether the
// browser or the command started), on the calling thread. The command-line face prints it, so a
// user on a machine without a browser can open it elsewhere. One observer per process; an empty
// function removes it.
using ObservadorNavegador = std::function<void(const std::string& url, bool abierto)>;
void establecer_observador_navegador(ObservadorNavegador observador);

} // namespace tarvelin
