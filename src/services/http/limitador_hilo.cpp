/*
 * Holds one shared speed limiter per thread, set by whoever starts the work and read back on that
 * same thread; a thread where none was set gets null.
 */
#include "services/http/limitador_hilo.h"

#include "utils/por_hilo.h"

namespace tarvelin::http {

namespace {
PorHilo<std::shared_ptr<LimitadorVelocidad>>& limitadores() {
    static PorHilo<std::shared_ptr<LimitadorVelocidad>> por_hilo;
    return por_hilo;
}
} // namespace

void establecer_limitador_hilo(std::shared_ptr<LimitadorVelocidad> limitador) {
    limitadores().valor() = std::move(limitador);
}

std::shared_ptr<LimitadorVelocidad> limitador_hilo() {
    const auto* limitador = limitadores().si_existe();
    return limitador != nullptr ? *limitador : nullptr;
}

} // namespace tarvelin::http
