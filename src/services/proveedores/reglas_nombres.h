// What a cloud does with the names it is given: whether it tells names apart by letter case,
// which characters and names it refuses. Each provider declares its own (`reglas_nombres`); the
// engine checks every name against them before sending it, so that nothing is refused or
// overwritten without a word.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tarvelin {

struct ReglasNombres {
    // Names that fold to the same text (plegado_mayusculas.h) name one item.
    bool sin_distincion_mayusculas = false;
    // ASCII characters refused anywhere in a name.
    std::string caracteres_prohibidos;
    // A space at the start or end of a name is refused.
    bool sin_espacios_extremos = false;
    // A dot at the end of a name is refused.
    bool sin_punto_final = false;
    // Whole names refused, compared without regard to case.
    std::vector<std::string> nombres_reservados;
    // Texts a name may not contain, compared without regard to case.
    std::vector<std::string> fragmentos_reservados;
    // Longest name in UTF-16 code units; 0: no limit.
    std::size_t longitud_maxima = 0;
    // Longest path below the top of the account ("Carpeta/sub/nombre.txt"), in UTF-16 code
    // units; 0: no limit.
    std::size_t longitud_maxima_ruta = 0;
};

// The length of a UTF-8 text in UTF-16 code units, as the clouds count their limits.
std::size_t longitud_utf16(const std::string& texto);

// Dropbox: one name whatever its letter case.
ReglasNombres reglas_nombres_dropbox();
// OneDrive and SharePoint: one name whatever its letter case, and the characters, ends, names
// and length that Microsoft documents as refused.
ReglasNombres reglas_nombres_onedrive();

// The text two sibling names share when the cloud takes them for one: the folded name where
// letter case does not count (with the dotted capital and the dotless small i taken as "i"),
// the name itself elsewhere.
std::string clave_nombre(const std::string& nombre, const ReglasNombres& reglas);

// The name to send for a local name. A refused character (and a refused space or dot at an end)
// is sent as its look-alike (full-width forms, and the visible symbol for a space), which
// `nombre_original` turns back. Reserved names and names too long have no look-alike: `motivo`
// then says why the name cannot be sent.
struct NombreDestino {
    std::string nombre;
    std::string motivo;     // not empty: the name cannot be sent
    std::string sustituido; // not empty: what made the sent name differ (for the console)
};
NombreDestino nombre_destino(const std::string& nombre, const ReglasNombres& reglas);

// The local name a sent name stands for (the inverse of the look-alikes above).
std::string nombre_original(const std::string& remoto, const ReglasNombres& reglas);

} // namespace tarvelin
