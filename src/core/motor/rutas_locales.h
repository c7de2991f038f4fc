// Local paths as the engine, the cache and the watcher compare them: absolute, platform
// separators, no "." or ".." parts, no trailing separator, letter case as found.
#pragma once

#include <optional>
#include <string>

namespace tarvelin {

std::string normalizar_ruta(const std::string& ruta);

// The normalised join of a folder and one entry name.
std::string unir_ruta(const std::string& carpeta, const std::string& nombre);

// The last component of a normalised path.
std::string nombre_base(const std::string& ruta);

// The folder that holds a normalised path.
std::string carpeta_padre(const std::string& ruta);

// True when `ruta` lies below `carpeta` (both normalised): the folder's path followed by a
// separator begins the path. "/fotos2/a" is not below "/fotos".
bool esta_dentro_de(const std::string& ruta, const std::string& carpeta);

// True when `ruta` is a symbolic link whose target lies outside `raiz` (or cannot be resolved):
// such a link would send a file the user never put in the synchronised folder.
bool enlace_fuera_de(const std::string& ruta, const std::string& raiz);

// MD5 of a file as 32 lowercase hexadecimal digits; none on any read error.
std::optional<std::string> calcular_md5_local(const std::string& ruta);

} // namespace tarvelin
