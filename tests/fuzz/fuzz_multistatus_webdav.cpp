// The WebDAV server's PROPFIND answers: listings and quota.
#include "entrada_fuzz.h"
#include "services/proveedores/webdav/multistatus_webdav.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tamano) {
    const auto xml = tarvelin::fuzz::texto(datos, tamano);
    (void)tarvelin::webdav::leer_multistatus(xml);
    (void)tarvelin::webdav::leer_cuota(xml);
    (void)tarvelin::webdav::entero_sin_signo(xml);
    return 0;
}
