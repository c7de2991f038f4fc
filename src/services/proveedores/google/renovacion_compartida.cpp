/*
 * Serialises renewals under one mutex and decides, once a caller holds it, whether that caller
 * adopts the latest credentials, inherits a failure or contacts the server itself.
 */
#include "services/proveedores/google/renovacion_compartida.h"

namespace tarvelin::google {

RenovacionCompartida::Resultado
RenovacionCompartida::renovar(oauth::CredencialesGoogle& credenciales, http::ClienteHttp& cliente) {
    // Read before waiting: a renewal that finishes while this caller waits changes it.
    const std::uint64_t visto = intentos_.load();
    std::lock_guard bloqueo(mutex_);
    if (ultimas_ && ultimas_->token != credenciales.token && ultimas_->es_valida()) {
        credenciales = *ultimas_;
        return {true, false, {}};
    }
    // All three conditions matter: an attempt ended since this caller arrived, it failed, and it
    // was for this same token. A caller arriving after the failure sees an unchanged counter and
    // makes its own attempt.
    if (intentos_.load() != visto && !ultimo_.renovada &&
        token_ultimo_intento_ == credenciales.token) {
        return ultimo_;
    }
    token_ultimo_intento_ = credenciales.token;
    oauth::CredencialesGoogle nuevas = credenciales;
    Resultado r;
    r.renovada = nuevas.refrescar(cliente, &r.error, &r.concesion_invalida);
    if (r.renovada) {
        credenciales = nuevas;
        ultimas_ = std::move(nuevas);
    }
    ultimo_ = r;
    intentos_.fetch_add(1);
    return r;
}

void RenovacionCompartida::anotar(const oauth::CredencialesGoogle& credenciales) {
    std::lock_guard bloqueo(mutex_);
    ultimas_ = credenciales;
}

void RenovacionCompartida::olvidar() {
    std::lock_guard bloqueo(mutex_);
    ultimas_.reset();
    token_ultimo_intento_.clear();
    ultimo_ = {};
}

} // namespace tarvelin::google
