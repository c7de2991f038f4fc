// Texts of the Drive query language ("q" of files.list). A name or filter text is written inside
// single quotes with every backslash and every single quote preceded by a backslash, so no text
// can end the literal early or change the query. Ids are written the same way: a real Drive id
// has no quote or backslash and comes out unchanged, while an id read from a hand-edited settings
// file cannot break the query.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvelin::google {

// `texto` as a quoted literal: ab'c\d -> 'ab\'c\\d'.
std::string literal_consulta(std::string_view texto);

// Non-trashed children of a folder, optionally only those whose name contains `filtro_texto`
// (trimmed; ignored when it is blank).
std::string consulta_hijos(std::string_view id_carpeta, std::string_view filtro_texto = {});

// Non-trashed folders named exactly `nombre`, under `id_padre` when one is given.
std::string consulta_carpeta_por_nombre(std::string_view nombre,
                                        const std::optional<std::string>& id_padre);

} // namespace tarvelin::google
