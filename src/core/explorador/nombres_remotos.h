// What the explorer and the pickers share about remote names and web pages, free of widgets.
#pragma once

#include "core/registros.h"

#include <QString>

#include <string>

namespace tarvelin {

// The characters no remote folder or file name may hold.
inline constexpr const char* CARACTERES_INVALIDOS = "*\"/:<>?\\|";

// The distinct forbidden characters of `nombre`, sorted by code point.
QString caracteres_invalidos_en(const QString& nombre);
// Empty when `nombre` (trimmed) is usable as a remote name; otherwise the reason, in Spanish.
// Blank, "." and ".." and names with a forbidden character are refused.
QString motivo_nombre_invalido(const QString& nombre);

// Root of a provider's navigation: display name in the folder picker and in the explorer.
std::string raiz_selector(const std::string& id_proveedor);
std::string raiz_explorador(const std::string& id_proveedor, const std::string& nombre_visual);

// The web page of a provider's cloud ("" when none). WebDAV takes the configured server address.
std::string pagina_web_proveedor(const std::string& id_proveedor,
                                 const std::string& url_servidor_webdav);
// The page of the current location in the explorer (Google Drive names the folder).
std::string pagina_web_ubicacion(const std::string& id_proveedor, const std::string& id_carpeta,
                                 const std::string& url_servidor_webdav);
// `enlace` when it is safe to open for that provider: https on the provider's own web hosts, or
// http(s) under the WebDAV server's own base address. Empty otherwise.
std::string enlace_web_seguro(const std::string& id_proveedor, const std::string& enlace,
                              const std::string& url_servidor_webdav);

// The explorer's readable type of a file entry and its date text.
QString determinar_tipo_legible(const std::string& mime, const std::string& nombre);
QString formatear_fecha(const std::string& valor);

} // namespace tarvelin
