// The WebDAV server's PROPFIND answers: listings and quota. The quick listing reader must read
// whatever it takes exactly as the general reader does.
#include "entrada_fuzz.h"
#include "services/proveedores/webdav/multistatus_rapido.h"
#include "services/proveedores/webdav/multistatus_webdav.h"

#include <cstdlib>

namespace {

bool iguales(const tarvelin::webdav::ElementoMultistatus& a,
             const tarvelin::webdav::ElementoMultistatus& b) {
    // A field added to ElementoMultistatus goes uncompared until it is added here too.
    return a.href == b.href && a.es_coleccion == b.es_coleccion &&
           a.nombre_visible == b.nombre_visible && a.tamano == b.tamano &&
           a.modificado == b.modificado && a.etag == b.etag;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tamano) {
    const auto xml = tarvelin::fuzz::texto(datos, tamano);
    (void)tarvelin::webdav::leer_multistatus(xml);
    // An empty result means the quick reader declined the text, which is allowed; only what it
    // takes is compared.
    if (const auto rapido = tarvelin::webdav::leer_multistatus_rapido(xml)) {
        const auto general = tarvelin::webdav::leer_multistatus_general(xml);
        // The general reader failing where the quick one succeeded is a disagreement too, and
        // equal sizes keep the indexing below in range.
        if (!general || general->size() != rapido->size()) {
            std::abort();
        }
        for (std::size_t i = 0; i < rapido->size(); ++i) {
            // Elements are paired by position, so [a, b] against [b, a] aborts when a and b
            // differ.
            if (!iguales((*rapido)[i], (*general)[i])) {
                std::abort();
            }
        }
    }
    (void)tarvelin::webdav::leer_cuota(xml);
    (void)tarvelin::webdav::entero_sin_signo(xml);
    return 0;
}
