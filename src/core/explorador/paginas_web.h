// The web pages of the connected clouds, read from the provider registry.
#pragma once

#include <string>

namespace tarvelin {

class GestorProveedores;

// The configured WebDAV server address ("" when none or when the WebDAV provider is another
// implementation).
std::string url_servidor_webdav(GestorProveedores& gestor);

} // namespace tarvelin
