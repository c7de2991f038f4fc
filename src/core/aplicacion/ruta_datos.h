// The per-user data folder that holds every setting, cache and credential file, and the carrying
// over of data from the older product names into it.
#pragma once

#include <array>
#include <filesystem>
#include <string_view>

namespace tarvelin {

inline constexpr std::string_view NOMBRE_CARPETA_DATOS = "Tarvelin Enterprise";
// Carried over in this order, so the first one's entries win over same-named ones of the second.
inline constexpr std::array<std::string_view, 2> CARPETAS_DATOS_ANTIGUAS = {
    "Brisendal Enterprise", "Sorvane Enterprise"};
// Files a portable install may ship beside the executable.
inline constexpr std::array<std::string_view, 2> ARCHIVOS_JUNTO_AL_EJECUTABLE = {
    "credentials.json", "config_sync.json"};

// Creates the data folder under the platform's base folder, carries older data over, copies the
// files shipped beside the executable, and returns the folder. Nothing that already exists in
// the data folder is ever overwritten; failures on single entries are skipped silently.
std::filesystem::path _obtener_ruta_datos();

// The same with the base folder and the executable's folder given (tests, other callers).
std::filesystem::path _obtener_ruta_datos(const std::filesystem::path& base,
                                          const std::filesystem::path& carpeta_ejecutable);

} // namespace tarvelin
