// JSON read from files and servers: a nesting limit, checked numbers and tolerant key readers.
//
// The nesting limit: a document of 200,000 nested arrays
// is rejected before it is parsed, like any other malformed document, instead of exhausting the
// stack in the recursive parts of the JSON library.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvelin {

// Key order matters for files people read and for the records shown on screen.
using Json = nlohmann::ordered_json;

// Far deeper than any settings file, cache, token file or cloud answer.
inline constexpr int PROFUNDIDAD_JSON_MAXIMA = 256;

// True when arrays and objects nest deeper than `maximo` (brackets inside strings are not
// counted).
bool anidamiento_excesivo(std::string_view texto, int maximo = PROFUNDIDAD_JSON_MAXIMA);

// The parsed document, or a discarded value (`is_discarded()`) when the text is not JSON or
// nests too deep. Never throws.
template <typename J = nlohmann::ordered_json> J interpretar_json(std::string_view texto) {
    if (anidamiento_excesivo(texto)) {
        return J(J::value_t::discarded);
    }
    return J::parse(texto, nullptr, false);
}

// Numbers from a server or a file are checked before use: a value outside the range is clamped to
// it (a quota of 1e300 or an "expires_in" of 1e30 would overflow any integer or clock), and
// anything that is not a finite number gives none. Strings of decimal digits are accepted.
inline constexpr std::int64_t ENTERO_MAXIMO_SEGURO = std::int64_t{1} << 60; // 1 EiB; sums stay safe
std::optional<std::int64_t> entero_acotado(const Json& valor, std::int64_t minimo = 0,
                                           std::int64_t maximo = ENTERO_MAXIMO_SEGURO);
std::optional<double> real_acotado(const Json& valor, double minimo, double maximo);

// The latest expiry date taken from a file (seconds since the epoch, year 5000): beyond it a
// clock would overflow.
inline constexpr double FECHA_MAXIMA_S = 95617584000.0;

// Readers of one key of an object for every layer: each gives the fallback (or none) for a
// missing key, a value of the wrong type or a document that is not an object. Numbers are
// checked as above.
namespace json_util {
std::optional<std::string> texto_opcional(const Json& d, const char* clave);
std::string texto(const Json& d, const char* clave, const std::string& defecto = {});
std::int64_t entero(const Json& d, const char* clave, std::int64_t defecto = 0);
// A size or a count: as `entero`, never below zero.
std::int64_t natural(const Json& d, const char* clave, std::int64_t defecto = 0);
double real(const Json& d, const char* clave, double defecto = 0.0);
bool booleano(const Json& d, const char* clave, bool defecto = false);
Json texto_o_nulo(const std::optional<std::string>& valor);
} // namespace json_util

} // namespace tarvelin
