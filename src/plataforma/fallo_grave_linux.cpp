#include "plataforma/fallo_grave.h"

namespace tarvelin::plataforma {

// The default action of SIGSEGV, SIGBUS, SIGILL and SIGFPE ends the process at once, and its
// parent sees the signal.
bool instalar_fin_por_fallo_grave(const std::filesystem::path&) {
    return false;
}

} // namespace tarvelin::plataforma
