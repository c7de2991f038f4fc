/*
 * Decides whether a local entry is left out of a run by testing it against fixed names,
 * temporary-file marks, absolute paths and the user's wildcards; the first hit settles it.
 * separar_exclusiones turns text into patterns, and the FiltroExclusiones constructor prepares
 * them once so that es_excluido can be called for each entry without changing anything. Wildcard
 * matching is one template, run on lowercased bytes when name and pattern are both ASCII and on
 * case-folded QStrings otherwise.
 */
#include "core/motor/exclusiones.h"

#include "core/motor/rutas_locales.h"
#include "utils/rutas_utf8.h"

#include <QString>

#include <array>
#include <filesystem>
#include <string_view>

namespace tarvelin {

namespace {

// Compared exactly, letter case included. The size must match the list: a larger number would
// leave an empty entry, which equals an empty name.
constexpr std::array<std::string_view, 7> EXCLUSIONES_INTERNAS = {
    ".sync_icon.ico",    "desktop.ini",      "Thumbs.db",        "sync_cache.json",
    "sync_folders.json", "config_sync.json", "sync_changes.json"};

std::string recortar(std::string_view texto) {
    const char* blancos = " \t\r\n\f\v";
    auto inicio = texto.find_first_not_of(blancos);
    if (inicio == std::string_view::npos) {
        return {};
    }
    auto fin = texto.find_last_not_of(blancos);
    return std::string(texto.substr(inicio, fin - inicio + 1));
}

bool termina_en(std::string_view texto, std::string_view final_) {
    return texto.size() >= final_.size() &&
           texto.compare(texto.size() - final_.size(), final_.size(), final_) == 0;
}

bool es_absoluta(const std::string& patron) {
    return ruta_utf8(patron).is_absolute();
}

// The matcher works on any string of code units: bytes for ASCII text (the fast, common case)
// and UTF-16 for everything else, after case folding.
char32_t en(const std::string& s, std::size_t i) {
    return static_cast<unsigned char>(s[i]);
}
char32_t en(const QString& s, std::size_t i) {
    return s[static_cast<qsizetype>(i)].unicode();
}
std::size_t largo(const std::string& s) {
    return s.size();
}
std::size_t largo(const QString& s) {
    return static_cast<std::size_t>(s.size());
}

// Index after the ']' closing a set that opens before `p`; npos when it is not closed (then
// '[' is an ordinary character).
template <typename S> std::size_t cerrar_conjunto(const S& patron, std::size_t p) {
    std::size_t j = p;
    const std::size_t n = largo(patron);
    if (j < n && en(patron, j) == U'!') {
        ++j;
    }
    // A ']' right after '[' or '[!' is a member and not the end, so "[]a]" closes at the last ']'
    // and holds ']' and 'a'.
    if (j < n && en(patron, j) == U']') {
        ++j;
    }
    while (j < n && en(patron, j) != U']') {
        ++j;
    }
    return j < n ? j + 1 : std::string::npos;
}

// The set body is patron[inicio, fin - 1); patron[fin - 1] is the closing ']'.
template <typename S>
bool en_conjunto(const S& patron, std::size_t inicio, std::size_t fin, char32_t c) {
    std::size_t j = inicio;
    const std::size_t limite = fin - 1;
    bool negado = false;
    if (j < limite && en(patron, j) == U'!') {
        negado = true;
        ++j;
    }
    bool dentro = false;
    while (j < limite) {
        char32_t a = en(patron, j);
        // A range needs its end before the closing ']', so the '-' in "[a-]" is an ordinary member
        // while "[a-c]" accepts 'b'. A reversed range such as "[c-a]" accepts nothing.
        if (j + 2 < limite && en(patron, j + 1) == U'-') {
            dentro = dentro || (a <= c && c <= en(patron, j + 2));
            j += 3;
        } else {
            dentro = dentro || a == c;
            ++j;
        }
    }
    return dentro != negado;
}

// Iterative matching with one backtrack point for the last star: linear in practice.
template <typename S> bool coincide(const S& nombre, const S& patron) {
    const std::size_t nn = largo(nombre);
    const std::size_t np = largo(patron);
    std::size_t n = 0;
    std::size_t p = 0;
    std::size_t estrella = std::string::npos;
    std::size_t reanudar = 0;
    while (n < nn) {
        if (p < np) {
            char32_t c = en(patron, p);
            if (c == U'*') {
                // The star matches nothing at first, and its place is noted for a retry.
                // Forgetting an earlier star is fine, since the later one can absorb whatever the
                // earlier could.
                estrella = p++;
                reanudar = n;
                continue;
            }
            if (c == U'?') {
                ++p;
                ++n;
                continue;
            }
            if (c == U'[') {
                std::size_t fin = cerrar_conjunto(patron, p + 1);
                if (fin != std::string::npos) {
                    if (en_conjunto(patron, p + 1, fin, en(nombre, n))) {
                        p = fin;
                        ++n;
                        continue;
                    }
                } else if (en(nombre, n) == c) {
                    ++p;
                    ++n;
                    continue;
                }
            } else if (en(nombre, n) == c) {
                ++p;
                ++n;
                continue;
            }
        }
        if (estrella == std::string::npos) {
            return false;
        }
        // The last star swallows one more character and the rest is tried again. With name "aab"
        // and pattern "*ab", 'a' matches, then 'b' fails against the second 'a'; reanudar goes
        // from 0 to 1 and the retry from there matches to the end.
        p = estrella + 1;
        n = ++reanudar;
    }
    // The name is used up, so only stars, which can match nothing, may remain: "a" fits "a**" but
    // not "a?".
    while (p < np && en(patron, p) == U'*') {
        ++p;
    }
    return p == np;
}

bool es_ascii(const std::string& texto) {
    for (char c : texto) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

std::string minusculas_ascii(std::string texto) {
    for (char& c : texto) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return texto;
}

} // namespace

std::vector<std::string> separar_exclusiones(const std::string& texto) {
    std::vector<std::string> patrones;
    std::string_view resto(texto);
    for (;;) {
        auto coma = resto.find(',');
        // With no comma left, coma is npos and substr takes all the rest, so the last piece is
        // trimmed like the others. "a, ,b" gives "a" and "b".
        auto pieza = recortar(resto.substr(0, coma));
        if (!pieza.empty()) {
            patrones.push_back(std::move(pieza));
        }
        if (coma == std::string_view::npos) {
            break;
        }
        resto.remove_prefix(coma + 1);
    }
    return patrones;
}

bool coincide_comodin(const std::string& nombre, const std::string& patron) {
    if (es_ascii(nombre) && es_ascii(patron)) {
        return coincide(minusculas_ascii(nombre), minusculas_ascii(patron));
    }
    return coincide(QString::fromStdString(nombre).toCaseFolded(),
                    QString::fromStdString(patron).toCaseFolded());
}

FiltroExclusiones::FiltroExclusiones(std::vector<std::string> patrones)
    : patrones_(std::move(patrones)) {
    for (const auto& patron : patrones_) {
        // An absolute pattern goes to both lists: its normalised path is compared with full paths,
        // and its text is still tried against names like any other.
        if (es_absoluta(patron)) {
            rutas_absolutas_.push_back(normalizar_ruta(patron));
        }
        Preparado p;
        p.original = patron;
        p.ascii = es_ascii(patron);
        if (p.ascii) {
            p.minusculas = minusculas_ascii(patron);
        }
        preparados_.push_back(std::move(p));
    }
}

bool FiltroExclusiones::es_excluido(const std::string& nombre, const std::string& ruta) const {
    for (auto interna : EXCLUSIONES_INTERNAS) {
        if (nombre == interna) {
            return true;
        }
    }
    if (nombre.rfind("~$", 0) == 0 || termina_en(nombre, ".tmp") || termina_en(nombre, "~")) {
        return true;
    }
    for (const auto& absoluta : rutas_absolutas_) {
        if (ruta == absoluta || esta_dentro_de(ruta, absoluta)) {
            return true;
        }
    }
    const bool nombre_ascii = es_ascii(nombre);
    const std::string nombre_minusculas = nombre_ascii ? minusculas_ascii(nombre) : std::string{};
    for (const auto& patron : preparados_) {
        // The literal test is needed because a name may itself hold brackets: as a wildcard,
        // "foto[1].jpg" matches "foto1.jpg" but not the name "foto[1].jpg".
        if (nombre == patron.original) {
            return true;
        }
        // The prepared lowercase form serves only when both sides are ASCII; minusculas stays
        // empty for other patterns and must not be matched for them.
        bool coincidencia = nombre_ascii && patron.ascii
                                ? coincide(nombre_minusculas, patron.minusculas)
                                : coincide_comodin(nombre, patron.original);
        if (coincidencia) {
            return true;
        }
    }
    return false;
}

} // namespace tarvelin
