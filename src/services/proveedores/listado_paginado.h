// A whole listing gathered from a cloud that delivers it page by page.
#pragma once

#include "services/proveedores/proveedor_nube.h"

#include <string>
#include <utility>

namespace tarvelin {

// Every page of `listar_por_paginas`, in order. A listing that broke off is a failure (the
// provider has recorded it), never a shorter folder: the result is then empty.
inline ProveedorNube::Lista reunir_paginas(ProveedorNube& proveedor, const std::string& id_padre,
                                           const std::string& filtro_texto, bool solo_carpetas) {
    ProveedorNube::Lista lista;
    const bool completo = proveedor.listar_por_paginas(id_padre, filtro_texto, solo_carpetas,
                                                       [&](ProveedorNube::Lista&& pagina) {
                                                           for (auto& e : pagina) {
                                                               lista.push_back(std::move(e));
                                                           }
                                                           return true;
                                                       });
    return completo ? lista : ProveedorNube::Lista{};
}

} // namespace tarvelin
