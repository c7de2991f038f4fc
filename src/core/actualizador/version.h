// The running version and the reading of an update manifest ("version.json").
#pragma once

#include "services/proveedores/registros_nube.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelin::actualizador {

// The running version, the same text the about card shows and the User-Agent carries.
extern const char* const VERSION_ACTUAL;

using TriploVersion = std::array<int, 3>;

// "v1.2" -> (1, 2, 0); pieces that are not plain integers count as 0; more than three pieces
// keep the first three; "" -> (0, 0, 0).
TriploVersion parsear_version(std::string_view texto);

// Whether `ofrecida` is strictly newer than `actual`.
bool es_version_mas_nueva(std::string_view ofrecida, std::string_view actual = VERSION_ACTUAL);

// The offered version of a manifest: its "version" text, the running version when missing.
std::string version_manifiesto(const Json& manifiesto);

// The installer address: "download_url_installer", else "download_url"; "" when neither.
std::string url_instalador_manifiesto(const Json& manifiesto);

// The list of changes: the first of "changelog", "notes", "novedades" that is a non-empty
// array; each element as its text (strings as they are, anything else as JSON).
std::vector<std::string> cambios_manifiesto(const Json& manifiesto);

// "Tarvelin_Enterprise_Setup_v<version>.exe" when the version holds only letters, digits, dots
// and hyphens; otherwise "Tarvelin_Enterprise_Update.exe".
std::string nombre_archivo_instalador(std::string_view version);

// The update manifest address of this build ("" when none: the build never checks) and its host
// name as shown to the user.
std::string url_manifiesto();
std::string servidor_actualizaciones();
// The vendor's page ("" when the build names none or it is not https).
std::string pagina_fabricante();

} // namespace tarvelin::actualizador
