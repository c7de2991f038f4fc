// Listing pages from clouds, read in bounded memory.
//
// A page is parsed as it streams in and refused once it holds more entries, more values in all
// or more keys in one object than any real cloud sends in one page. The body cap alone (64 MiB)
// would let a page of tens of millions of tiny values grow a tree of about a gigabyte; refused
// at the bounds below, a page costs its body plus at most about 100 MiB.
#pragma once

#include "utils/json_seguro.h"

#include <cstddef>
#include <string_view>

namespace tarvelin {

// Entries of one listing page. Clouds cap their pages far below this: Drive at 1,000
// (pageSize), Graph at about 1,000 ($top), Dropbox at about 2,000 (limit); 100,000 leaves room
// for fifty times the largest of them. WebDAV answers a folder in one multistatus and shares the
// bound: a folder of more direct members cannot be listed, which is reported, never taken for
// an empty folder.
inline constexpr std::size_t MAXIMO_ENTRADAS_PAGINA = 100000;
// Values of every kind in one JSON page (objects, arrays, keys' values, scalars): five per entry
// at the entry bound, fifteen times what a full page of any cloud holds (2,000 Dropbox entries
// of about fifteen values). The tree copies every text of the page and adds some 70 bytes a
// value, so a full 64 MiB body within this bound peaks near 170 MiB; without it one entry
// holding an array of millions of numbers would cost what a million entries do.
inline constexpr std::size_t MAXIMO_VALORES_PAGINA = 500000;
// Keys of one object. The tree keeps an object's keys in order and finds each new one by going
// through those before it, so an object of a million keys would take minutes to read; an entry
// of any cloud has a few dozen.
inline constexpr std::size_t MAXIMO_CLAVES_OBJETO = 1000;

struct PaginaJson {
    enum class Estado { leida, no_valida, excesiva };
    Estado estado = Estado::no_valida;
    // The whole page when `leida`, as `interpretar_json` reads it; discarded otherwise.
    Json documento = Json(Json::value_t::discarded);

    bool leida() const { return estado == Estado::leida; }
};

struct LimitesPagina {
    std::size_t entradas = MAXIMO_ENTRADAS_PAGINA;
    std::size_t valores = MAXIMO_VALORES_PAGINA;
    std::size_t claves = MAXIMO_CLAVES_OBJETO;
};

// A page whose entries are the array under the top-level key `clave_entradas` ("files",
// "entries", "value"). Not JSON (a NUL byte anywhere included), nested deeper than
// `PROFUNDIDAD_JSON_MAXIMA`, or not an object: `no_valida`. More entries or values than `limites`:
// `excesiva`, found while reading, so no more than the bounds is ever built (keys are counted as
// written, a repeated key too). Never throws.
PaginaJson leer_pagina_json(std::string_view texto, std::string_view clave_entradas,
                            LimitesPagina limites = {});

// The text a provider records for a refused page: "<nube> dio un listado ilegible", followed for
// a page beyond the bounds by "(una página de más de 100000 entradas, 500000 valores o 1000
// claves en un objeto)".
std::string describir_pagina_rechazada(std::string_view nube, PaginaJson::Estado estado);

} // namespace tarvelin
