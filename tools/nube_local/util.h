// Small text, time and randomness helpers shared by every part of the emulator.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tarvelin::nube_local {

using Json = nlohmann::ordered_json;

// Random text of `n` characters from [A-Za-z0-9_-], from a thread-safe CSPRNG-seeded engine.
std::string texto_aleatorio(std::size_t n);

// RFC 3339 UTC with milliseconds, e.g. 2024-01-02T03:04:05.678Z.
std::string hora_rfc3339(std::chrono::system_clock::time_point t);
std::string hora_rfc3339_ahora();

std::string recortar(std::string_view s);
std::string minusculas(std::string_view s);

// Percent-decoding of a query or form component ('+' is a space).
std::string decodificar_url(std::string_view s);
std::string codificar_url(std::string_view s);
// `application/x-www-form-urlencoded` body or query text; the first value of a repeated key wins.
std::map<std::string, std::string> leer_formulario(std::string_view texto);

// Parameter `clave` of a header value such as `multipart/related; boundary="x"`.
std::optional<std::string> parametro_cabecera(std::string_view valor, std::string_view clave);

// "a, b,c" → {"a", "b", "c"}; empty items are dropped.
std::vector<std::string> partir_comas(std::string_view texto);

// Decimal text to an unsigned number; no result on anything else or overflow.
std::optional<std::uint64_t> leer_entero(std::string_view s);

} // namespace tarvelin::nube_local
