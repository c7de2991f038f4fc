// JSON read from files and servers with a nesting limit: a document of 200,000 nested arrays
// is rejected before it is parsed, like any other malformed document, instead of exhausting the
// stack in the recursive parts of the JSON library.
#pragma once

#include <nlohmann/json.hpp>

#include <string_view>

namespace tarvelin {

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

} // namespace tarvelin
