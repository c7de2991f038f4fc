// What the explorer and the pickers share about remote names and web pages, free of widgets.
#pragma once

#include "core/registros.h"
#include "services/proveedores/reglas_nombres.h"

#include <QString>

#include <string>

namespace tarvelin {

// The characters no remote name may hold on any cloud: a name is never a path.
inline constexpr const char* CARACTERES_INVALIDOS = "/\\";

// The distinct characters of `nombre` that the cloud with `reglas` refuses, and those above,
// sorted by code point.
QString caracteres_invalidos_en(const QString& nombre, const ReglasNombres& reglas = {});
// Empty when `nombre` (trimmed) is usable as a remote name on the cloud with `reglas`;
// otherwise the reason, in Spanish. Blank, "." and "..", the characters above and whatever that
// cloud refuses (its characters, a final dot, reserved names, length) are refused.
QString motivo_nombre_invalido(const QString& nombre, const ReglasNombres& reglas = {});

// Root of a provider's navigation: display name in the folder picker and in the explorer.
std::string raiz_selector(const std::string& id_proveedor);
std::string raiz_explorador(const std::string& id_proveedor, const std::string& nombre_visual);
// The root a destination path begins with: "Mi unidad" for Google Drive (and an unknown cloud,
// which is taken for it), the explorer's root name for the others.
std::string raiz_visual(const std::string& id_proveedor);
// The destination a folder's card shows: its stored path, or its cloud's root and name when
// none is stored. "Mi unidad" is Google Drive's root alone; an older record of another cloud
// that begins with it shows that cloud's root instead.
std::string ruta_visual_carpeta(const CarpetaSincronizada& carpeta);

// These read the cloud's abilities (habilidades_proveedor.h); `url_servidor` is the configured
// server address of a cloud without fixed pages (`direccion_servidor`, paginas_web.h).
// The web page of a provider's cloud ("" when none): its own, or the server address.
std::string pagina_web_proveedor(const std::string& id_proveedor, const std::string& url_servidor);
// The page of the current location in the explorer (a cloud with folder pages names the folder).
std::string pagina_web_ubicacion(const std::string& id_proveedor, const std::string& id_carpeta,
                                 const std::string& url_servidor);
// `enlace` when it is safe to open for that provider: https on the provider's own web hosts, or
// http(s) under the server's own base address for a cloud without fixed hosts. Empty otherwise.
std::string enlace_web_seguro(const std::string& id_proveedor, const std::string& enlace,
                              const std::string& url_servidor);

// The explorer's readable type of a file entry and its date text.
QString determinar_tipo_legible(const std::string& mime, const std::string& nombre);
QString formatear_fecha(const std::string& valor);

} // namespace tarvelin
