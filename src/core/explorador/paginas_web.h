// The web pages of the connected clouds, read from the provider registry.
#pragma once

#include <string>

namespace tarvelin {

class GestorProveedores;

// The address of the server the provider with that id is configured for: the web page and the
// base of safe links of a cloud without fixed ones ("" for the others or when none is set).
std::string direccion_servidor(GestorProveedores& gestor, const std::string& id_proveedor);

} // namespace tarvelin
