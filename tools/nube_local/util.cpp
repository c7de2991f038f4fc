/*
 * Holds the stateless text and time conversions used for headers, URLs and forms, plus one random
 * generator shared between threads. The parsers walk a `string_view` piece by piece and return
 * owned strings, so results do not depend on the input staying alive. Malformed input does not
 * throw: it is kept literally, skipped or reported as an empty optional.
 */
#include "util.h"

#include <array>
#include <cctype>
#include <charconv>
#include <ctime>
#include <mutex>
#include <random>

namespace tarvelin::nube_local {

std::string texto_aleatorio(std::size_t n) {
    static constexpr char kAlfabeto[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    static std::mutex mutex;
    static std::mt19937_64 motor = [] {
        std::random_device rd;
        std::seed_seq semilla{rd(), rd(), rd(), rd(), rd(), rd(), rd(), rd()};
        return std::mt19937_64(semilla);
    }();
    std::string s(n, ' ');
    // The engine is shared and each draw changes its state, so the whole string is drawn under the
    // lock.
    std::lock_guard bloqueo(mutex);
    for (auto& c : s) {
        // The alphabet has exactly 64 characters, so the low six bits pick each one with equal
        // probability. Changing its length would break both the mask and that balance.
        c = kAlfabeto[motor() & 63];
    }
    return s;
}

std::string hora_rfc3339(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count();
    std::time_t segundos = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    // The `_r` variant fills a local struct, so concurrent requests do not overwrite each other's
    // time.
    gmtime_r(&segundos, &utc);
    std::array<char, 64> buf{};
    std::snprintf(buf.data(), buf.size(), "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(ms % 1000));
    return buf.data();
}

std::string hora_rfc3339_ahora() {
    return hora_rfc3339(std::chrono::system_clock::now());
}

std::string recortar(std::string_view s) {
    auto es_blanco = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && es_blanco(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && es_blanco(s.back())) {
        s.remove_suffix(1);
    }
    return std::string(s);
}

std::string minusculas(std::string_view s) {
    std::string r(s);
    for (auto& c : r) {
        // `std::tolower` is undefined for negative values, which a plain `char` can hold for
        // non-ASCII bytes.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return r;
}

std::string decodificar_url(std::string_view s) {
    auto valor = [](char c) -> int {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    };
    std::string r;
    r.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // "%2F" gives 2 * 16 + 15 = 47, which is '/'. An incomplete or invalid escape such as "%4"
        // or "%zz" is copied unchanged.
        if (s[i] == '+') {
            r.push_back(' ');
        } else if (s[i] == '%' && i + 2 < s.size() && valor(s[i + 1]) >= 0 &&
                   valor(s[i + 2]) >= 0) {
            r.push_back(static_cast<char>(valor(s[i + 1]) * 16 + valor(s[i + 2])));
            i += 2;
        } else {
            r.push_back(s[i]);
        }
    }
    return r;
}

std::string codificar_url(std::string_view s) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string r;
    // Works byte by byte, so a two-byte UTF-8 character becomes two escapes. A space becomes "%20"
    // and '/' becomes "%2F", so a path must be encoded one segment at a time to keep its
    // separators. The unsigned type keeps `c >> 4` within 0 to 15.
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            r.push_back(static_cast<char>(c));
        } else {
            r.push_back('%');
            r.push_back(kHex[c >> 4]);
            r.push_back(kHex[c & 15]);
        }
    }
    return r;
}

std::map<std::string, std::string> leer_formulario(std::string_view texto) {
    std::map<std::string, std::string> r;
    while (!texto.empty()) {
        // Splitting happens before decoding, so an encoded "%26" or "%3D" stays inside its key or
        // value. "a=1&&b" gives a = "1" and b = "".
        auto fin = texto.find('&');
        auto par = texto.substr(0, fin);
        texto = fin == std::string_view::npos ? std::string_view{} : texto.substr(fin + 1);
        if (par.empty()) {
            continue;
        }
        auto igual = par.find('=');
        auto clave = decodificar_url(par.substr(0, igual));
        auto valor = igual == std::string_view::npos ? std::string{}
                                                     : decodificar_url(par.substr(igual + 1));
        // `emplace` leaves an existing key alone, which is what makes the first value win.
        r.emplace(std::move(clave), std::move(valor));
    }
    return r;
}

// Skips everything up to the first ';', so the main value is never taken for a parameter. Names in
// the header are lowercased before comparing, so `clave` must be passed in lowercase.
std::optional<std::string> parametro_cabecera(std::string_view valor, std::string_view clave) {
    std::size_t pos = valor.find(';');
    while (pos != std::string_view::npos) {
        auto resto = valor.substr(pos + 1);
        auto fin = resto.find(';');
        auto trozo = recortar(resto.substr(0, fin));
        auto igual = trozo.find('=');
        if (igual != std::string::npos && minusculas(recortar(trozo.substr(0, igual))) == clave) {
            auto v = recortar(trozo.substr(igual + 1));
            if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
                v = v.substr(1, v.size() - 2);
            }
            return v;
        }
        // `fin` is relative to `resto`, which starts at `pos + 1`. In "a; b=1; c=2" `pos` is 1 and
        // `fin` is 4, so the next search starts from the ';' at 6.
        pos = fin == std::string_view::npos ? fin : pos + 1 + fin;
    }
    return std::nullopt;
}

std::vector<std::string> partir_comas(std::string_view texto) {
    std::vector<std::string> r;
    while (!texto.empty()) {
        auto fin = texto.find(',');
        auto trozo = recortar(texto.substr(0, fin));
        if (!trozo.empty()) {
            r.push_back(std::move(trozo));
        }
        texto = fin == std::string_view::npos ? std::string_view{} : texto.substr(fin + 1);
    }
    return r;
}

std::optional<std::uint64_t> leer_entero(std::string_view s) {
    if (s.empty()) {
        return std::nullopt;
    }
    std::uint64_t v = 0;
    auto [fin, error] = std::from_chars(s.data(), s.data() + s.size(), v);
    // `from_chars` stops at the first non-digit, so "12x" parses 12 but leaves `fin` short of the
    // end and is refused. Signs and leading spaces fail as well.
    if (error != std::errc{} || fin != s.data() + s.size()) {
        return std::nullopt;
    }
    return v;
}

} // namespace tarvelin::nube_local
