// The wall clock as the token files and the token endpoints count it: seconds since the Unix
// epoch, with fractions. One function, so every expiry is compared against the same clock.
#pragma once

namespace tarvelin {

double segundos_desde_epoch();

} // namespace tarvelin
