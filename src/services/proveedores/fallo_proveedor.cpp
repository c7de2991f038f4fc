/*
 * Keeps one failure record per thread, so a caller reads the outcome of its own last operation
 * without a lock and without seeing another thread's failures.
 */
#include "services/proveedores/fallo_proveedor.h"

namespace tarvelin {

namespace {
thread_local FalloProveedor fallo_del_hilo;
}

const FalloProveedor& fallo_proveedor_hilo() {
    return fallo_del_hilo;
}

void limpiar_fallo_proveedor() {
    fallo_del_hilo = FalloProveedor{};
}

void anotar_fallo_proveedor(TipoFallo tipo, std::string detalle) {
    if (fallo_del_hilo.es_autenticacion() && tipo != TipoFallo::autenticacion) {
        return;
    }
    fallo_del_hilo = FalloProveedor{tipo, std::move(detalle)};
}

} // namespace tarvelin
