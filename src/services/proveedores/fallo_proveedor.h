// Why a provider operation gave its empty result, recorded for the thread that called it.
//
// The interface keeps its documented empty results (an empty list, an empty record, false, an
// upload result with `exito` false), so callers that only want "worked or not" stay simple. A
// caller that must tell "this folder is empty" from "this folder could not be read", or that must
// stop a whole run when the account's credentials are refused, reads the record right after the
// call, on the same thread:
//
//     auto carpetas = proveedor.listar_carpetas(id);
//     if (const auto& fallo = fallo_proveedor_hilo(); fallo) { ... }
//
// Every provider operation that can reach the network clears the record when it starts and sets
// it when it gives its empty result, so the record always describes the last operation of the
// thread. An authentication refusal, once recorded, is not replaced by a plainer failure of the
// same operation.
#pragma once

#include <string>

namespace tarvelin {

enum class TipoFallo {
    ninguno,
    // The request failed or the cloud answered with an error: network, time-out, a server error
    // after the retries, a refused or missing item. Other folders and files may still work.
    operacion,
    // The cloud refused the account's credentials (401 after a renewal, a revoked grant, a
    // changed password). Nothing more will work until the user connects the account again; the
    // provider then reports `esta_autenticado()` false.
    autenticacion,
};

struct FalloProveedor {
    TipoFallo tipo = TipoFallo::ninguno;
    // Readable Spanish, never a token or password: what failed and, for a refusal, which account.
    std::string detalle;

    explicit operator bool() const { return tipo != TipoFallo::ninguno; }
    bool es_autenticacion() const { return tipo == TipoFallo::autenticacion; }
};

// The record of the calling thread.
const FalloProveedor& fallo_proveedor_hilo();
void limpiar_fallo_proveedor();
// Keeps an authentication refusal already recorded since the last clearing.
void anotar_fallo_proveedor(TipoFallo tipo, std::string detalle);

} // namespace tarvelin
