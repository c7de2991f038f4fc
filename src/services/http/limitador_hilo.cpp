/*
 * Keeps one limiter pointer per thread; threads given the same pointer share its budget, and null
 * means no limiter.
 */
#include "services/http/limitador_hilo.h"

namespace tarvelin::http {

namespace {
thread_local std::shared_ptr<LimitadorVelocidad> limitador_del_hilo;
}

void establecer_limitador_hilo(std::shared_ptr<LimitadorVelocidad> limitador) {
    limitador_del_hilo = std::move(limitador);
}

std::shared_ptr<LimitadorVelocidad> limitador_hilo() {
    return limitador_del_hilo;
}

} // namespace tarvelin::http
