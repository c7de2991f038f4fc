/*
 * Holds one shared observer per thread and passes it the pieces of file body announced on that
 * thread.
 */
#include "services/http/observador_envio.h"

#include "utils/por_hilo.h"

namespace tarvelin::http {

namespace {
PorHilo<std::shared_ptr<ObservadorEnvio>>& observadores() {
    static PorHilo<std::shared_ptr<ObservadorEnvio>> por_hilo;
    return por_hilo;
}
} // namespace

void establecer_observador_envio_hilo(std::shared_ptr<ObservadorEnvio> observador) {
    observadores().valor() = std::move(observador);
}

std::shared_ptr<ObservadorEnvio> observador_envio_hilo() {
    const auto* observador = observadores().si_existe();
    return observador != nullptr ? *observador : nullptr;
}

void anotar_envio_hilo(std::int64_t desplazamiento, const char* datos, std::size_t n) noexcept {
    const auto* observador = observadores().si_existe();
    // There are two nulls to tell apart: a thread with no entry yet, and an entry left holding
    // null after the observer was removed.
    if (observador != nullptr && *observador && n > 0) {
        (*observador)->al_enviar(desplazamiento, datos, n);
    }
}

} // namespace tarvelin::http
