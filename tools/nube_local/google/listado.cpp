/*
 * Orders files.list results and encodes the position of the next page. The orderBy text is parsed
 * and checked into a list of keys, which the sort then applies from first to last. Page tokens
 * carry an offset instead of a stored cursor, so consecutive pages fit together only if each
 * request sorts the files the same way. Bad input of either kind ends in a 400 ErrorDrive naming
 * the parameter.
 */
#include "listado.h"

#include <algorithm>
#include <cctype>

#include "../resumenes.h"
#include "errores.h"

namespace tarvelin::nube_local::google {

namespace {

// Case is ignored first and used only to break ties: "a" sorts before "B", and "A" before "a", so
// names that differ only in case still have a fixed order.
int comparar_nombres(const std::string& a, const std::string& b) {
    auto la = minusculas(a);
    auto lb = minusculas(b);
    if (la != lb) {
        return la < lb ? -1 : 1;
    }
    return a == b ? 0 : (a < b ? -1 : 1);
}

template <typename T> int comparar(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

int comparar_por(const ArchivoDrive& a, const ArchivoDrive& b, const std::string& campo) {
    if (campo == "folder") {
        // Folders come first in ascending order.
        return comparar(!a.es_carpeta(), !b.es_carpeta());
    }
    if (campo == "name" || campo == "name_natural") {
        return comparar_nombres(a.nombre, b.nombre);
    }
    if (campo == "createdTime") {
        return comparar(a.creado, b.creado);
    }
    if (campo == "quotaBytesUsed") {
        return comparar(a.tamano, b.tamano);
    }
    if (campo == "modifiedTime" || campo == "modifiedByMeTime" || campo == "recency" ||
        campo == "viewedByMeTime") {
        return comparar(a.modificado, b.modificado);
    }
    // Returning 0 lets the next key, or the final tie-break, decide.
    return 0; // starred, sharedWithMeTime: equal for every item here
}

} // namespace

std::vector<ClaveOrden> leer_orden(const std::string& texto) {
    static const std::vector<std::string> kValidas = {
        "createdTime",   "folder",         "modifiedByMeTime", "modifiedTime",     "name",
        "name_natural",  "quotaBytesUsed", "recency",          "sharedWithMeTime", "starred",
        "viewedByMeTime"};
    std::vector<ClaveOrden> claves;
    std::size_t i = 0;
    // The bound is inclusive so that a trailing comma yields one last empty piece: "name," has
    // size 5, the second pass starts at 5, finds nothing and is refused. Only a wholly empty text
    // gives no keys.
    while (i <= texto.size()) {
        auto fin = texto.find(',', i);
        auto trozo =
            recortar(texto.substr(i, fin == std::string::npos ? std::string::npos : fin - i));
        i = fin == std::string::npos ? texto.size() + 1 : fin + 1;
        if (trozo.empty()) {
            if (texto.empty()) {
                break;
            }
            throw valor_invalido("orderBy", "Invalid Value");
        }
        ClaveOrden c;
        auto espacio = trozo.find(' ');
        c.campo = trozo.substr(0, espacio);
        if (espacio != std::string::npos) {
            auto sentido = recortar(trozo.substr(espacio));
            if (minusculas(sentido) != "desc" && minusculas(sentido) != "asc") {
                throw valor_invalido("orderBy", "Invalid Value");
            }
            c.descendente = minusculas(sentido) == "desc";
        }
        if (std::find(kValidas.begin(), kValidas.end(), c.campo) == kValidas.end()) {
            throw valor_invalido("orderBy", "Invalid Value");
        }
        claves.push_back(std::move(c));
    }
    return claves;
}

void ordenar(std::vector<ArchivoDrive>& archivos, const std::vector<ClaveOrden>& claves) {
    std::sort(archivos.begin(), archivos.end(), [&](const ArchivoDrive& a, const ArchivoDrive& b) {
        for (const auto& c : claves) {
            int r = comparar_por(a, b, c.campo);
            if (r != 0) {
                return c.descendente ? r > 0 : r < 0;
            }
        }
        // std::sort is not stable, so ties are settled by sequence, which a descending key does
        // not reverse.
        return a.secuencia < b.secuencia;
    });
}

std::string token_pagina(const PosicionPagina& p) {
    return base64url("nl1:" + std::to_string(p.desplazamiento) + ":" +
                     (p.vacia_servida ? "1" : "0"));
}

PosicionPagina leer_token_pagina(const std::string& token) {
    auto texto = desde_base64(token);
    if (!texto || texto->rfind("nl1:", 0) != 0) {
        throw valor_invalido("pageToken");
    }
    // The search starts after the four-character prefix. In "nl1:100:0" it finds position 7, so
    // the offset is the three characters "100" and the flag is "0".
    auto dos_puntos = texto->find(':', 4);
    if (dos_puntos == std::string::npos) {
        throw valor_invalido("pageToken");
    }
    auto desplazamiento = leer_entero(texto->substr(4, dos_puntos - 4));
    if (!desplazamiento) {
        throw valor_invalido("pageToken");
    }
    return PosicionPagina{static_cast<std::size_t>(*desplazamiento),
                          texto->substr(dos_puntos + 1) == "1"};
}

} // namespace tarvelin::nube_local::google
