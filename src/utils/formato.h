// Texts the user sees for sizes, speeds and remaining times. Callable from any thread.
#pragma once

#include <optional>
#include <string>

namespace tarvelin {

// "1.50 KB": two decimals, units of 1024 up to TB, a point as decimal separator.
// No value gives "0 B".
std::string formatear_bytes(std::optional<double> bytes);

// "01h 02m 03s", or "02m 03s" under an hour; "--:--" for no value, negative values and more
// than seven days.
std::string formatear_tiempo_restante(std::optional<double> segundos);

} // namespace tarvelin
