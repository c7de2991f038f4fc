// Wire rules of the Dropbox API v2 that the provider needs and that are worth testing alone:
// how an item identity becomes a Dropbox path, the ASCII-only form of the "Dropbox-API-Arg"
// header, the piece plan of an upload session and the reading of its offset errors.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/proveedores/registros_nube.h"

namespace tarvelin::dropbox {

// Upload sessions send pieces of 4 MiB; one request may carry at most 150 MiB, and files up to
// 100 MiB go up in a single request.
inline constexpr std::int64_t TAMANO_PIEZA_SESION = 4194304;
inline constexpr std::int64_t LIMITE_SUBIDA_DIRECTA = 104857600;

// The Dropbox path of an item identity: "" (the top) for "root", "" and "/"; any other value
// with a leading "/" added when it has none.
std::string ruta_de_id(std::string_view id);

// The path of `nombre` under the parent identity: parent path, "/", name, with every "//"
// collapsed to "/".
std::string unir_ruta(std::string_view id_padre, std::string_view nombre);

// As `ruta_de_id` and `unir_ruta`, through the destination guard: none when a segment is a dot
// segment or holds a backslash or NUL (no single item's name).
std::optional<std::string> ruta_de_id_segura(std::string_view id);
std::optional<std::string> unir_ruta_segura(std::string_view id_padre, std::string_view nombre);

// Whether a `list_folder` entry of the folder `id_padre` can be used: a valid name and a
// "path_lower" that is that folder's path plus that name (letter case aside). Anything else would
// pair a listed name with another item.
bool entrada_listada_valida(const Json& entrada, std::string_view id_padre);

// The identity of an item from its metadata: "path_lower", else "id"; "" when neither.
std::string identidad(const Json& metadatos);

// The arguments as compact JSON in which every character outside printable ASCII is a \u escape
// (surrogate pairs above the BMP), as the header must stay ASCII. None when a text in them is
// not valid UTF-8 (a name that cannot travel to Dropbox at all).
std::optional<std::string> argumento_cabecera(const Json& argumentos);

enum class TipoPieza { inicio, anexo, final };

struct PiezaSesion {
    TipoPieza tipo;
    std::int64_t desplazamiento; // bytes Dropbox holds before this piece: the cursor's offset
    std::int64_t longitud;

    bool operator==(const PiezaSesion&) const = default;
};

// The request that follows once Dropbox holds `recibidos` bytes of a session (after its start):
// a full piece as an append while more than one piece remains, else the rest as the finish.
PiezaSesion pieza_siguiente(std::int64_t recibidos, std::int64_t total,
                            std::int64_t tamano_pieza = TAMANO_PIEZA_SESION);

// Every request of a session for `total` bytes: the start with the first piece, the appends,
// and the finish with the rest (at most one piece, possibly empty).
std::vector<PiezaSesion> plan_sesion(std::int64_t total,
                                     std::int64_t tamano_pieza = TAMANO_PIEZA_SESION);

// The "correct_offset" of a 409 body reporting a wrong offset, from append_v2
// ({"error": {".tag": "incorrect_offset", ...}}) or finish ({"error": {".tag": "lookup_failed",
// "lookup_failed": {".tag": "incorrect_offset", ...}}}); none for anything else.
std::optional<std::int64_t> desplazamiento_correcto(std::string_view cuerpo);

} // namespace tarvelin::dropbox
