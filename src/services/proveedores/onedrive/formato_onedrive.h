// The Graph shapes the OneDrive provider speaks: how an item is addressed in a path, how a large
// file is cut into upload-session pieces, and how a driveItem becomes a provider record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "services/proveedores/registros_nube.h"

namespace tarvelin::onedrive {

// Files up to this size go up in one PUT; larger ones through an upload session.
inline constexpr std::int64_t LIMITE_SUBIDA_SIMPLE = 4194304; // 4 MiB
// Session pieces: ten times the 320 KiB every piece but the last must be a multiple of.
inline constexpr std::int64_t MULTIPLO_FRAGMENTO = 327680;
inline constexpr std::int64_t TAMANO_FRAGMENTO = 10 * MULTIPLO_FRAGMENTO; // 3276800

// Graph paths, to be appended to the Graph base. Ids and names are percent-encoded as path
// segments (RFC 3986); only "root" means the top of the drive.
std::string ruta_hijos(const std::string& id_padre);        // ".../children"
std::string ruta_elemento(const std::string& id);           // "/me/drive/items/<id>"
std::string ruta_contenido_elemento(const std::string& id); // ".../items/<id>/content"
// "/me/drive/root:/<name>:/<accion>" or "/me/drive/items/<parent>:/<name>:/<accion>", the
// action being "content" or "createUploadSession".
std::string ruta_en_carpeta(const std::string& id_padre, const std::string& nombre,
                            const std::string& accion);

// Through the destination guard: a listed item whose name or id could address another item
// than itself (a dot segment, a separator, NUL, an encoded separator) is not used, and a request
// goes only to a folder id that is "root" or a plain id.
bool elemento_listado_valido(const Json& elemento);
bool id_padre_valido(const std::string& id_padre);

struct Pieza {
    std::int64_t desde = 0;
    std::int64_t largo = 0;
};

// The pieces of a `total`-byte upload, in order from byte 0: `tamano_pieza` bytes each, the
// last holding the rest. None for an empty file.
std::vector<Pieza> planificar_piezas(std::int64_t total, std::int64_t tamano_pieza);
// "bytes <first>-<last>/<total>".
std::string rango_contenido(const Pieza& pieza, std::int64_t total);

// The provider records of a driveItem: `id`, `name`, `mimeType` (the folder type for a folder,
// else the file's type, else "application/octet-stream"), `size` (0 when absent),
// `modifiedTime` (lastModifiedDateTime or "") and `webViewLink` (webUrl or "").
Json entrada_listado_de(const Json& elemento);
Json entrada_carpeta_de(const Json& elemento);
bool es_carpeta_graph(const Json& elemento);

// True when `nombre` contains `filtro` regardless of case (any letters, not only ASCII).
bool contiene_sin_mayusculas(const std::string& nombre, const std::string& filtro);

} // namespace tarvelin::onedrive
