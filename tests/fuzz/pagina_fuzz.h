// Shared by the listing-page targets: the bounded page reader must read exactly what the plain
// JSON reader reads, and refuse only beyond its bounds. Checked at the real bounds and at tiny
// ones, so that the refusal is reached by inputs of a few bytes.
#pragma once

#include "utils/pagina_listado.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace tarvelin::fuzz {

struct Cuentas {
    std::size_t entradas = 0;
    std::size_t valores = 0;
    std::size_t claves = 0; // of the object with most keys
};

// Values of the tree and entries under the top-level key (depth is at most 256 here).
inline void contar(const Json& v, Cuentas& c) {
    ++c.valores;
    if (v.is_object()) {
        c.claves = std::max(c.claves, v.size());
    }
    if (v.is_structured()) {
        for (const auto& hijo : v) {
            contar(hijo, c);
        }
    }
}

inline Cuentas cuentas_de(const Json& pagina, std::string_view clave) {
    Cuentas c;
    contar(pagina, c);
    const auto it = pagina.find(std::string(clave));
    if (it != pagina.end() && it->is_array()) {
        c.entradas = it->size();
    }
    return c;
}

// The page as read at the real bounds (aborts when the readers disagree).
inline PaginaJson comprobar_pagina(std::string_view texto, std::string_view clave) {
    // The plain reader stops at a NUL byte; the page reader refuses the page.
    const Json plano = texto.find('\0') == std::string_view::npos ? interpretar_json<Json>(texto)
                                                                  : Json(Json::value_t::discarded);
    const bool objeto = !plano.is_discarded() && plano.is_object();
    PaginaJson pagina = leer_pagina_json(texto, clave);
    if (pagina.leida() && pagina.documento != plano) {
        std::abort();
    }
    if (pagina.estado == PaginaJson::Estado::no_valida && objeto) {
        std::abort();
    }
    // Too short to hold more entries, values or keys than the bounds: read whenever it is JSON.
    if (texto.size() < 2 * MAXIMO_ENTRADAS_PAGINA &&
        static_cast<std::size_t>(std::count(texto.begin(), texto.end(), ':')) <=
            MAXIMO_CLAVES_OBJETO &&
        pagina.leida() != objeto) {
        std::abort();
    }
    const LimitesPagina pequenos{3, 24, 4};
    const PaginaJson acotada = leer_pagina_json(texto, clave, pequenos);
    if (acotada.leida()) {
        const Cuentas c = cuentas_de(acotada.documento, clave);
        if (acotada.documento != plano || c.entradas > pequenos.entradas ||
            c.valores > pequenos.valores || c.claves > pequenos.claves || !pagina.leida()) {
            std::abort();
        }
    } else if (acotada.estado == PaginaJson::Estado::no_valida && objeto) {
        std::abort();
    }
    return pagina;
}

} // namespace tarvelin::fuzz
