// A quick reader for the multistatus answers servers actually send (UTF-8, namespaces declared
// with any prefix, the predefined and numeric character references, comments). Listing every
// folder of a large tree spends most of the client's time in a general XML reader; this one
// reads the same subset several times faster. Anything outside it (CDATA, a DOCTYPE, another
// encoding, carriage returns, a malformed document) makes it give up and return none, leaving
// the document to the general reader, so such answers are read exactly as before.
#pragma once

#include "services/proveedores/webdav/multistatus_webdav.h"

namespace tarvelin::webdav {

std::optional<std::vector<ElementoMultistatus>> leer_multistatus_rapido(std::string_view xml);

} // namespace tarvelin::webdav
