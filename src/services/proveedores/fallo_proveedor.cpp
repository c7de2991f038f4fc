/*
 * Each thread has its own record behind one function-local static, and reading, clearing and
 * noting all reach it there; a new failure replaces the last unless it would hide an
 * authentication refusal.
 */
#include "services/proveedores/fallo_proveedor.h"

#include "utils/por_hilo.h"

namespace tarvelin {

namespace {
FalloProveedor& fallo_del_hilo() {
    static PorHilo<FalloProveedor> por_hilo;
    return por_hilo.valor();
}
} // namespace

const FalloProveedor& fallo_proveedor_hilo() {
    return fallo_del_hilo();
}

void limpiar_fallo_proveedor() {
    fallo_del_hilo() = FalloProveedor{};
}

void anotar_fallo_proveedor(TipoFallo tipo, std::string detalle) {
    FalloProveedor& fallo = fallo_del_hilo();
    if (fallo.es_autenticacion() && tipo != TipoFallo::autenticacion) {
        return;
    }
    fallo = FalloProveedor{tipo, std::move(detalle)};
}

} // namespace tarvelin
