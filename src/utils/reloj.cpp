/*
 * Reads system_clock as double seconds; clock adjustments can move results backwards.
 */
#include "utils/reloj.h"

#include <chrono>

namespace tarvelin {

double segundos_desde_epoch() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace tarvelin
