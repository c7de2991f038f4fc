// The run's status lines and notices in the window's language. The engine words them in Spanish,
// as the console keeps them; the window shows them through the catalogue, so an English window
// reads them in English. A text the catalogue does not know is shown as it came.
#pragma once

#include <string>

namespace tarvelin {

std::string texto_motor_en_idioma(const std::string& texto);

} // namespace tarvelin
