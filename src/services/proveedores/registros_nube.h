// The records that cross the provider interface, as string-keyed JSON objects, and the facts every
// provider shares: the provider ids in their fixed order, the folder marker and the top of storage.
//
// Records (the keys are the interface; callers ignore keys they do not know):
//  - listing entry: `id`, `name`, `mimeType`, `size` (decimal string, integer or null: read it with
//    `tamano_entrada`), `modifiedTime` (the cloud's own text, "" when unknown), `webViewLink`.
//  - folder entry: `id`, `name`, `mimeType` (always TIPO_CARPETA), `modifiedTime`.
//  - both may carry `nombre_ruta`: the name in the item's path when the cloud shows another one
//    in `name` (a WebDAV display name). Matching by name uses `nombre_en_ruta`.
//  - created-folder record: `id`, `name`, `mimeType`; an empty object means nothing was created.
//  - upload result: `exito`, `id`, `name`, `md5Checksum` (the cloud's own hash form), and `error`
//    (a readable Spanish reason) when `exito` is false.
//  - profile record: `nombre`, `correo`, `uso_bytes`, `limite_bytes` (null: no limit),
//  `autenticado`.
//  - provider summary: `id`, `nombre`, `icono`, `color`, `autenticado`, `descripcion`, `activo`.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "utils/json_seguro.h"

namespace tarvelin {

// Every provider marks folders with this MIME type, whatever the cloud, so callers tell folders
// from files with one comparison. "folder" is accepted as well (`es_carpeta`).
inline constexpr std::string_view TIPO_CARPETA = "application/vnd.google-apps.folder";
inline constexpr std::string_view MARCA_CARPETA_SIMPLE = "folder";

// The top of every account's storage and the default parent everywhere.
inline constexpr std::string_view ID_RAIZ = "root";

inline constexpr std::string_view ID_GOOGLE_DRIVE = "google_drive";
inline constexpr std::string_view ID_ONEDRIVE = "onedrive";
inline constexpr std::string_view ID_DROPBOX = "dropbox";
inline constexpr std::string_view ID_WEBDAV = "webdav";

// The order of every provider list in the user interface.
inline constexpr std::array<std::string_view, 4> IDS_PROVEEDORES = {ID_GOOGLE_DRIVE, ID_ONEDRIVE,
                                                                    ID_DROPBOX, ID_WEBDAV};

// Presentation attributes of one provider class.
struct DatosPresentacion {
    std::string_view id_proveedor;
    std::string_view nombre_visual;
    std::string_view icono_nombre;
    std::string_view color_marca;
    std::string_view descripcion;
    std::string_view nombre_usuario_defecto; // `nombre` of the profile when the cloud gives none
};

inline constexpr DatosPresentacion PRESENTACION_BASE = {
    "base", "Proveedor Base", "cloud", "#38bdf8", "", "Usuario"};

inline constexpr std::array<DatosPresentacion, 4> PRESENTACION_PROVEEDORES = {{
    {ID_GOOGLE_DRIVE, "Google Drive", "google", "#38bdf8",
     "Sincronización con Google Workspace y cuentas personales @gmail.com", "Usuario Google Drive"},
    {ID_ONEDRIVE, "Microsoft OneDrive", "onedrive", "#0078d4",
     "Integración nativa con Microsoft 365 y OneDrive Personal / Corporativo", "Usuario OneDrive"},
    {ID_DROPBOX, "Dropbox", "dropbox", "#0061ff",
     "Sincronización ágil y segura con Dropbox Basic, Plus y Business", "Usuario Dropbox"},
    {ID_WEBDAV, "WebDAV / Nextcloud", "webdav", "#0082c9",
     "Nube privada soberana, Nextcloud, ownCloud y servidores NAS corporativos", "Usuario WebDAV"},
}};

// The attributes of one of the four ids written exactly; none for any other text.
std::optional<DatosPresentacion> presentacion_de(std::string_view id_proveedor);

// True for one of the four ids written exactly (no trimming, no case folding).
bool es_id_proveedor(std::string_view id_proveedor);

// True when the entry's `mimeType` is TIPO_CARPETA or "folder".
bool es_carpeta(const Json& entrada);

// The name that addresses an entry: `nombre_ruta` when present, else `name`. A display name the
// server chooses must never decide which folder receives the files.
std::string nombre_en_ruta(const Json& entrada);

// `size` of an entry as bytes: a decimal string or a number; missing, null, empty or not a
// number gives 0.
std::int64_t tamano_entrada(const Json& entrada);

// Longest token lifetime taken from an answer (a clock beyond it would overflow); the checked
// number readers are in utils/json_seguro.h.
inline constexpr double VIDA_TOKEN_MAXIMA_S = 366.0 * 24 * 3600;

// Builders of the records above, so every provider writes the same keys in the same order.
Json entrada_carpeta(std::string id, std::string nombre, std::string modificado = {});
Json registro_carpeta_creada(std::string id, std::string nombre);
Json resultado_subida_exitosa(std::string id, std::string nombre, std::string hash);
Json resultado_subida_fallida(std::string error);
// A profile with the provider's default name, no address, zero quota.
Json perfil_por_defecto(std::string nombre, bool autenticado = false);

} // namespace tarvelin
