#include "plataforma/instalador.h"

namespace tarvelin::plataforma {

// Packages come from the distribution or the vendor's page; nothing downloaded is run here.
bool iniciar_instalador_verificado(const std::filesystem::path&, std::string_view,
                                   const std::string&) {
    return false;
}

} // namespace tarvelin::plataforma
