/*
 * Reads values from JSON that may hold wrong types or huge numbers, and measures the nesting of
 * raw text. The readers in json_util check for an object, the key and the type, and otherwise give
 * the caller's default or no result. They send numbers through the two clamping functions, so one
 * beyond the limits becomes the nearest limit and does not count as missing.
 */
#include "utils/json_seguro.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tarvelin {

// Counts brackets outside strings, without recursion, and stops at the first one too deep: with
// maximo 2, "[[[" is refused at the third. It does not check that brackets match.
bool anidamiento_excesivo(std::string_view texto, int maximo) {
    int profundidad = 0;
    bool en_texto = false;
    bool escapado = false;
    for (const char c : texto) {
        if (en_texto) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string and a doubled backslash does not escape the quote behind it.
            if (escapado) {
                escapado = false;
            } else if (c == '\\') {
                escapado = true;
            } else if (c == '"') {
                en_texto = false;
            }
            continue;
        }
        if (c == '"') {
            en_texto = true;
        } else if (c == '[' || c == '{') {
            if (++profundidad > maximo) {
                return true;
            }
        } else if ((c == ']' || c == '}') && profundidad > 0) {
            // The count stays at zero or above; otherwise stray closing brackets would make room
            // for deeper nesting later.
            --profundidad;
        }
    }
    return false;
}

std::optional<double> real_acotado(const Json& valor, double minimo, double maximo) {
    double numero = 0.0;
    if (valor.is_number()) {
        numero = valor.get<double>();
    } else if (valor.is_string()) {
        const auto& texto = valor.get_ref<const std::string&>();
        auto [fin, ec] = std::from_chars(texto.data(), texto.data() + texto.size(), numero);
        if (texto.empty() || fin != texto.data() + texto.size() ||
            (ec != std::errc() && ec != std::errc::result_out_of_range)) {
            return std::nullopt;
        }
        if (ec == std::errc::result_out_of_range) {
            numero = texto.front() == '-' ? minimo : maximo;
        }
    } else {
        return std::nullopt;
    }
    // std::clamp would let NaN through, since its comparisons all fail; infinities are clamped
    // normally.
    if (std::isnan(numero)) {
        return std::nullopt;
    }
    return std::clamp(numero, minimo, maximo);
}

std::optional<std::int64_t> entero_acotado(const Json& valor, std::int64_t minimo,
                                           std::int64_t maximo) {
    // Tested first because is_number_integer is also true for unsigned values, and reading one
    // above the signed maximum as int64 would turn it negative.
    if (valor.is_number_unsigned()) {
        const auto n = valor.get<std::uint64_t>();
        return n > static_cast<std::uint64_t>(maximo)
                   ? maximo
                   : std::max(minimo, static_cast<std::int64_t>(n));
    }
    if (valor.is_number_integer()) {
        return std::clamp(valor.get<std::int64_t>(), minimo, maximo);
    }
    if (valor.is_string()) {
        const auto& texto = valor.get_ref<const std::string&>();
        std::int64_t n = 0;
        auto [fin, ec] = std::from_chars(texto.data(), texto.data() + texto.size(), n);
        // The whole text must be used up: "2.9" stops at the point and goes on to the double path,
        // which gives 2.
        if (ec == std::errc() && !texto.empty() && fin == texto.data() + texto.size()) {
            return std::clamp(n, minimo, maximo);
        }
    }
    // Floats (and texts out of range) go through the checked double path; the clamp happens
    // before the conversion, which is undefined for values an integer cannot hold.
    auto real = real_acotado(valor, static_cast<double>(minimo), static_cast<double>(maximo));
    if (!real) {
        return std::nullopt;
    }
    return std::clamp(static_cast<std::int64_t>(*real), minimo, maximo);
}

namespace json_util {

std::optional<std::string> texto_opcional(const Json& d, const char* clave) {
    if (!d.is_object()) {
        return std::nullopt;
    }
    auto it = d.find(clave);
    if (it == d.end() || !it->is_string()) {
        return std::nullopt;
    }
    return it->get<std::string>();
}

// An empty string in the JSON is a value and is returned as it is, not replaced by defecto.
std::string texto(const Json& d, const char* clave, const std::string& defecto) {
    return texto_opcional(d, clave).value_or(defecto);
}

// A number in quotes gives defecto, although entero_acotado alone would accept it.
std::int64_t entero(const Json& d, const char* clave, std::int64_t defecto) {
    if (!d.is_object()) {
        return defecto;
    }
    auto it = d.find(clave);
    if (it == d.end() || !it->is_number()) {
        return defecto;
    }
    // Sizes and counts from a file someone may have edited: never past what sums can hold.
    return entero_acotado(*it, -ENTERO_MAXIMO_SEGURO).value_or(defecto);
}

std::int64_t natural(const Json& d, const char* clave, std::int64_t defecto) {
    if (!d.is_object()) {
        return defecto;
    }
    auto it = d.find(clave);
    if (it == d.end() || !it->is_number()) {
        return defecto;
    }
    return entero_acotado(*it).value_or(defecto);
}

double real(const Json& d, const char* clave, double defecto) {
    if (!d.is_object()) {
        return defecto;
    }
    auto it = d.find(clave);
    if (it == d.end() || !it->is_number()) {
        return defecto;
    }
    return real_acotado(*it, -FECHA_MAXIMA_S, FECHA_MAXIMA_S).value_or(defecto);
}

bool booleano(const Json& d, const char* clave, bool defecto) {
    if (!d.is_object()) {
        return defecto;
    }
    auto it = d.find(clave);
    if (it == d.end() || !it->is_boolean()) {
        return defecto;
    }
    return it->get<bool>();
}

// Keeps "no value" apart from an empty string: null is read back by texto_opcional as no result,
// "" as an empty text.
Json texto_o_nulo(const std::optional<std::string>& valor) {
    return valor ? Json(*valor) : Json(nullptr);
}

} // namespace json_util

} // namespace tarvelin
