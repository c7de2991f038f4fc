// Reading a call's JSON arguments the way Dropbox checks them: a missing required field or a
// value of the wrong type is a 400 in plain text naming the function (ErrorDropbox).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "../util.h"
#include "almacen_dropbox.h"

namespace tarvelin::nube_local::dropbox {

std::string texto_arg(const Json& argumentos, const char* clave, const std::string& funcion);
std::optional<std::string> texto_opcional(const Json& argumentos, const char* clave,
                                          const std::string& funcion);
bool logico_arg(const Json& argumentos, const char* clave, const std::string& funcion,
                bool defecto);
std::optional<std::uint64_t> entero_opcional(const Json& argumentos, const char* clave,
                                             const std::string& funcion);

// A path argument: "/..." or "id:...", and "" too when `raiz` (list_folder). "/" alone is
// refused as Dropbox refuses it.
std::string ruta_arg(const Json& argumentos, const char* clave, const std::string& funcion,
                     bool raiz);

// "add", "overwrite" or {".tag": "update", "update": rev}; "add" when absent.
ModoEscritura modo_arg(const Json& argumentos, const std::string& funcion);

} // namespace tarvelin::nube_local::dropbox
