/*
 * Asks the registry for the WebDAV provider and returns its server address, or an empty string if
 * the cast fails or anything is thrown.
 */
#include "core/explorador/paginas_web.h"

#include "services/proveedores/gestor_proveedores.h"
#include "services/proveedores/webdav/proveedor_webdav.h"

namespace tarvelin {

std::string url_servidor_webdav(GestorProveedores& gestor) {
    try {
        auto proveedor = gestor.obtener_proveedor(ID_WEBDAV);
        if (auto* webdav = dynamic_cast<ProveedorWebDAV*>(proveedor.get())) {
            return webdav->url_servidor();
        }
    } catch (...) {
    }
    return {};
}

} // namespace tarvelin
