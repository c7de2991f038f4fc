#include "services/http/observador_envio.h"

namespace tarvelin::http {

namespace {
thread_local std::shared_ptr<ObservadorEnvio> observador_del_hilo;
}

void establecer_observador_envio_hilo(std::shared_ptr<ObservadorEnvio> observador) {
    observador_del_hilo = std::move(observador);
}

std::shared_ptr<ObservadorEnvio> observador_envio_hilo() {
    return observador_del_hilo;
}

void anotar_envio_hilo(std::int64_t desplazamiento, const char* datos, std::size_t n) noexcept {
    if (observador_del_hilo && n > 0) {
        observador_del_hilo->al_enviar(desplazamiento, datos, n);
    }
}

} // namespace tarvelin::http
