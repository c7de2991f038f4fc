/*
 * Asks the registry's provider for its server address; any exception becomes "", so callers need
 * no error handling.
 */
#include "core/explorador/paginas_web.h"

#include "services/proveedores/gestor_proveedores.h"

namespace tarvelin {

std::string direccion_servidor(GestorProveedores& gestor, const std::string& id_proveedor) {
    try {
        return gestor.obtener_proveedor(id_proveedor)->direccion_servidor();
    } catch (...) {
    }
    return {};
}

} // namespace tarvelin
