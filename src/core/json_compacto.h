// Writing JSON by hand where the layout is part of a file format and the data is large: the
// caches are compact with ", " and ": " separators, non-ASCII unescaped, and floating values in
// the shortest form that reads back as the same double.
#pragma once

#include "utils/utf8.h"

#include <string>
#include <string_view>

namespace tarvelin::json_compacto {

// Valid UTF-8 is what a JSON reader accepts.
using tarvelin::es_utf8_valido;

// Appends `texto` as a JSON string: quotes, backslashes and control characters escaped,
// everything else (UTF-8 included) written as it is.
void agregar_cadena(std::string& salida, std::string_view texto);

// Appends the shortest decimal form of `valor` that reads back bit for bit; always carries a
// decimal point or exponent so that it reads back as a floating value. Non-finite values,
// which JSON cannot hold, are written as 0.0.
void agregar_real(std::string& salida, double valor);

} // namespace tarvelin::json_compacto
