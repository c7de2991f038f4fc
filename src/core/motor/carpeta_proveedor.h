// Finding or making one remote folder through the provider interface.
#pragma once

#include "core/registros.h"
#include "services/proveedores/proveedor_nube.h"

#include <string>

namespace tarvelin {

// The id of the folder `nombre` under `id_padre`: looked up first (the last entry of that name
// wins), because providers differ when asked to create a name that exists; created when missing.
// "" when it can neither be found nor made; the thread's provider failure record says why. A
// listing that failed creates nothing: the folder may well exist, and a second one beside it
// would split the files between the two.
inline std::string buscar_o_crear_carpeta(ProveedorNube& proveedor, const std::string& nombre,
                                          const std::string& id_padre) {
    std::string id;
    const auto carpetas = proveedor.listar_carpetas(id_padre);
    if (fallo_proveedor_hilo()) {
        return {};
    }
    const ReglasNombres reglas = proveedor.reglas_nombres(); // "Fotos" is "fotos" on some
    for (const auto& entrada : carpetas) {
        if (clave_nombre(nombre_en_ruta(entrada), reglas) == clave_nombre(nombre, reglas)) {
            id = json_util::texto(entrada, "id");
        }
    }
    if (!id.empty()) {
        return id;
    }
    return json_util::texto(proveedor.crear_carpeta(nombre, id_padre), "id");
}

} // namespace tarvelin
