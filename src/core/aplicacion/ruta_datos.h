// The per-user data folder that holds every setting, cache and credential file, and the carrying
// over of data from the older product names into it.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelin {

inline constexpr std::string_view NOMBRE_CARPETA_DATOS = "Tarvelin Enterprise";
// Carried over in this order, so the first one's entries win over same-named ones of the second.
inline constexpr std::array<std::string_view, 2> CARPETAS_DATOS_ANTIGUAS = {"Brisendal Enterprise",
                                                                            "Sorvane Enterprise"};
// Files a portable install may ship beside the executable.
inline constexpr std::array<std::string_view, 2> ARCHIVOS_JUNTO_AL_EJECUTABLE = {
    "credentials.json", "config_sync.json"};

// The files of the data folder that hold credentials or a client secret: owner-only access.
inline constexpr std::array<std::string_view, 5> ARCHIVOS_CREDENCIALES = {
    "token.pickle", "credentials.json", "dropbox_token.json", "onedrive_token.json",
    "webdav_config.json"};

// Creates the data folder (owner-only access when this creates it) under the platform's base
// folder, carries older data over, copies the files shipped beside the executable, and returns the
// folder. Nothing that already exists in the data folder is ever overwritten; failures on single
// entries are skipped silently.
std::filesystem::path _obtener_ruta_datos();

// The same with the base folder and the executable's folder given (tests, other callers).
std::filesystem::path _obtener_ruta_datos(const std::filesystem::path& base,
                                          const std::filesystem::path& carpeta_ejecutable);

// Narrows an existing data folder and its credential files to their owner (a folder made by an
// older version, or files copied from an older data folder, may be readable by everyone).
// Gives one console line for each path that was narrowed.
std::vector<std::string> restringir_datos_al_propietario(const std::filesystem::path& datos);

// Why `carpeta` (absolute) must not become a synchronised folder, as one English sentence; none
// when it may. Refused: a folder without a name (the file-system root), the user's home itself
// unless `personal_confirmada`, and the data folder or the seal-key folder or any folder that
// contains either (the credentials would travel to the cloud with their key).
std::optional<std::string> motivo_carpeta_prohibida(const std::filesystem::path& carpeta,
                                                    const std::filesystem::path& datos,
                                                    bool personal_confirmada);

} // namespace tarvelin
