// The one way the program opens an address in a browser (sign-in pages, the clouds' web pages).
#pragma once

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

} // namespace tarvelin
