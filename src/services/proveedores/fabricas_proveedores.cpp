// The factory of every provider class. A cloud whose class is not built yet keeps the registry's
// stand-in (ProveedorNoDisponible); adding one is a line here.
#include "services/proveedores/dropbox/proveedor_dropbox.h"
#include "services/proveedores/gestor_proveedores.h"
#include "services/proveedores/google/proveedor_google_drive.h"
#include "services/proveedores/onedrive/proveedor_onedrive.h"
#include "services/proveedores/webdav/proveedor_webdav.h"

namespace tarvelin {

void registrar_fabricas_predeterminadas(GestorProveedores& gestor) {
    gestor.registrar_fabrica(ID_GOOGLE_DRIVE,
                             [] { return std::make_shared<ProveedorGoogleDrive>(); });
    gestor.registrar_fabrica(ID_ONEDRIVE, [] { return std::make_shared<ProveedorOneDrive>(); });
    gestor.registrar_fabrica(ID_DROPBOX, [] { return std::make_shared<ProveedorDropbox>(); });
    gestor.registrar_fabrica(ID_WEBDAV, [] { return std::make_shared<ProveedorWebDAV>(); });
}

} // namespace tarvelin
