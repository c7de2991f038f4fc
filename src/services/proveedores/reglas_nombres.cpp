/*
 * Builds the naming rules of two clouds and applies them to single names. A name to be sent is
 * first tested for what cannot be repaired (length, reserved names, reserved fragments) and only
 * then has its refused characters and ends replaced by look-alikes. The way back undoes those
 * replacements under the same rules, so both directions need the same `ReglasNombres`. Comparison
 * keys are computed separately and are not names to send.
 */
#include "services/proveedores/reglas_nombres.h"

#include "services/proveedores/plegado_mayusculas.h"

#include <algorithm>

namespace tarvelin {

namespace {

// Printable ASCII plus this offset is its full-width form (U+FF01 to U+FF5E).
constexpr char32_t DESPLAZAMIENTO_ANCHO = 0xFEE0;
constexpr char32_t SIMBOLO_ESPACIO = 0x2420; // SYMBOL FOR SPACE
constexpr char32_t PUNTO_ANCHO = 0xFF0E;     // FULLWIDTH FULL STOP

// The range test comes before the narrowing cast: without it U+012A would be cut to 0x2A and taken
// for "*". Spaces fall outside it and are handled by position.
bool prohibido(const ReglasNombres& reglas, char32_t c) {
    return c > 0x20 && c < 0x7F &&
           reglas.caracteres_prohibidos.find(static_cast<char>(c)) != std::string::npos;
}

// Code points above U+FFFF take a surrogate pair, so U+1F600 counts as 2.
std::size_t unidades_utf16(const std::u32string& texto) {
    std::size_t n = 0;
    for (char32_t c : texto) {
        n += c > 0xFFFF ? 2 : 1;
    }
    return n;
}

std::string entre_comillas(const std::string& texto) {
    return "«" + texto + "»";
}

// A reason already in the list is not added again: "a*b*c" reports "*" once.
void anotar(std::string& motivos, const std::string& motivo) {
    if (motivos.find(motivo) == std::string::npos) {
        motivos += (motivos.empty() ? "" : ", ") + motivo;
    }
}

} // namespace

ReglasNombres reglas_nombres_dropbox() {
    ReglasNombres reglas;
    reglas.sin_distincion_mayusculas = true;
    return reglas;
}

ReglasNombres reglas_nombres_onedrive() {
    ReglasNombres reglas;
    reglas.sin_distincion_mayusculas = true;
    reglas.caracteres_prohibidos = "\"*:<>?/\\|";
    reglas.sin_espacios_extremos = true;
    reglas.sin_punto_final = true;
    reglas.nombres_reservados = {".lock", "CON", "PRN", "AUX", "NUL", "desktop.ini"};
    for (char n = '0'; n <= '9'; ++n) {
        reglas.nombres_reservados.push_back(std::string("COM") + n);
        reglas.nombres_reservados.push_back(std::string("LPT") + n);
    }
    reglas.fragmentos_reservados = {"_vti_"};
    reglas.longitud_maxima = 255;
    reglas.longitud_maxima_ruta = 400;
    return reglas;
}

std::size_t longitud_utf16(const std::string& texto) {
    return unidades_utf16(a_utf32(texto));
}

std::string clave_nombre(const std::string& nombre, const ReglasNombres& reglas) {
    if (!reglas.sin_distincion_mayusculas) {
        return nombre;
    }
    // Dropbox lower-cases "İ" to "i" and Windows upper-cases "ı" to "I", where full folding keeps
    // both apart from "i": taken as "i" here, so that no pair either cloud joins goes unseen.
    if (nombre.find("\xC4\xB0") == std::string::npos &&
        nombre.find("\xC4\xB1") == std::string::npos) {
        return plegar_mayusculas(nombre);
    }
    // The replacement must precede folding, which would turn "İ" into "i" plus a combining dot.
    // This way "İ.txt" and "i.txt" both give the key "i.txt".
    std::u32string texto = a_utf32(nombre);
    std::replace_if(
        texto.begin(), texto.end(), [](char32_t c) { return c == 0x130 || c == 0x131; }, U'i');
    return plegar_mayusculas(a_utf8(texto));
}

NombreDestino nombre_destino(const std::string& nombre, const ReglasNombres& reglas) {
    NombreDestino destino{nombre, {}, {}};
    const std::u32string original = a_utf32(nombre);
    // Measuring before the substitutions is enough, as each one swaps one UTF-16 unit for another.
    if (reglas.longitud_maxima > 0 && unidades_utf16(original) > reglas.longitud_maxima) {
        destino.motivo = "tiene más de " + std::to_string(reglas.longitud_maxima) + " caracteres";
        return destino;
    }
    const std::string plegado = plegar_mayusculas(nombre);
    for (const auto& reservado : reglas.nombres_reservados) {
        // The whole name is compared, so "con" is refused as "CON" but "con.txt" is not.
        if (plegado == plegar_mayusculas(reservado)) {
            destino.motivo = entre_comillas(reservado) + " es un nombre reservado";
            return destino;
        }
    }
    for (const auto& fragmento : reglas.fragmentos_reservados) {
        if (plegado.find(plegar_mayusculas(fragmento)) != std::string::npos) {
            destino.motivo = "contiene " + entre_comillas(fragmento) + ", que está reservado";
            return destino;
        }
    }
    std::u32string enviado = original;
    std::string motivos;
    for (char32_t& c : enviado) {
        if (prohibido(reglas, c)) {
            // The reason is noted before `c` changes, so it shows the refused character. "?"
            // (U+003F) then becomes U+FF1F.
            anotar(motivos, "el carácter " + entre_comillas(std::string(1, static_cast<char>(c))));
            c += DESPLAZAMIENTO_ANCHO;
        }
    }
    if (reglas.sin_espacios_extremos && !enviado.empty()) {
        if (enviado.front() == U' ') {
            enviado.front() = SIMBOLO_ESPACIO;
            anotar(motivos, "un espacio al principio");
        }
        // For a name of one space, front and back are the same element, already replaced above, so
        // only the first reason is noted.
        if (enviado.back() == U' ') {
            enviado.back() = SIMBOLO_ESPACIO;
            anotar(motivos, "un espacio al final");
        }
    }
    // Tested after the spaces: in "a. " the last character is by now the space symbol, so the dot
    // is no longer final and stays.
    if (reglas.sin_punto_final && !enviado.empty() && enviado.back() == U'.') {
        enviado.back() = PUNTO_ANCHO;
        anotar(motivos, "un punto al final");
    }
    // With no reasons noted, `nombre` keeps the bytes it was given.
    if (!motivos.empty()) {
        destino.nombre = a_utf8(enviado);
        destino.sustituido = "no admite " + motivos;
    }
    return destino;
}

std::string nombre_original(const std::string& remoto, const ReglasNombres& reglas) {
    std::u32string texto = a_utf32(remoto);
    for (char32_t& c : texto) {
        // The first test keeps the subtraction from wrapping below zero. Only look-alikes of
        // characters these rules refuse are turned back, so with an empty `caracteres_prohibidos`
        // U+FF1F stays as it is.
        if (c > DESPLAZAMIENTO_ANCHO && prohibido(reglas, c - DESPLAZAMIENTO_ANCHO)) {
            c -= DESPLAZAMIENTO_ANCHO;
        }
    }
    if (reglas.sin_espacios_extremos && !texto.empty()) {
        if (texto.front() == SIMBOLO_ESPACIO) {
            texto.front() = U' ';
        }
        if (texto.back() == SIMBOLO_ESPACIO) {
            texto.back() = U' ';
        }
    }
    // Like the spaces, the full-width dot is restored only at the end, the one place where it is
    // substituted.
    if (reglas.sin_punto_final && !texto.empty() && texto.back() == PUNTO_ANCHO) {
        texto.back() = U'.';
    }
    return a_utf8(texto);
}

} // namespace tarvelin
