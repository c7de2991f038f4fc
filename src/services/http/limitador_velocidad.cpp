#include "services/http/cliente_http.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace tarvelin::http {

namespace {

using Reloj = std::chrono::steady_clock;

double rafaga(std::int64_t limite) {
    return std::max(16384.0, static_cast<double>(limite) / 10.0);
}

} // namespace

// Token bucket that may go into debt: a caller is let through as soon as the bucket is not
// negative and takes all its bytes at once, so the next callers wait until that debt is paid.
// Over any stretch of time the sum of all callers stays at the rate plus one burst and one call.
struct LimitadorVelocidad::Estado {
    mutable std::mutex mutex; // guards every field below
    std::condition_variable cambio_limite;
    std::int64_t limite = 0;
    double fichas = 0.0;
    Reloj::time_point ultima_recarga = Reloj::now();

    void recargar(Reloj::time_point ahora) {
        const std::chrono::duration<double> pasado = ahora - ultima_recarga;
        fichas = std::min(rafaga(limite), fichas + static_cast<double>(limite) * pasado.count());
        ultima_recarga = ahora;
    }
};

LimitadorVelocidad::LimitadorVelocidad(std::int64_t bytes_por_segundo)
    : estado_(std::make_unique<Estado>()) {
    estado_->limite = std::max<std::int64_t>(0, bytes_por_segundo);
    estado_->fichas = rafaga(estado_->limite);
}

LimitadorVelocidad::~LimitadorVelocidad() = default;

void LimitadorVelocidad::establecer_limite(std::int64_t bytes_por_segundo) {
    const std::int64_t nuevo = std::max<std::int64_t>(0, bytes_por_segundo);
    {
        std::lock_guard bloqueo(estado_->mutex);
        const auto ahora = Reloj::now();
        if (estado_->limite > 0) {
            estado_->recargar(ahora);
        } else {
            estado_->fichas = rafaga(nuevo);
        }
        estado_->limite = nuevo;
        estado_->ultima_recarga = ahora;
        // A debt run up under the old rate is kept; only the burst follows the new rate.
        estado_->fichas = std::min(estado_->fichas, rafaga(nuevo));
    }
    // Waiters computed their wake-up time from the old rate.
    estado_->cambio_limite.notify_all();
}

std::int64_t LimitadorVelocidad::limite() const {
    std::lock_guard bloqueo(estado_->mutex);
    return estado_->limite;
}

void LimitadorVelocidad::consumir(std::int64_t bytes) {
    if (bytes <= 0) {
        return;
    }
    std::unique_lock bloqueo(estado_->mutex);
    for (;;) {
        if (estado_->limite <= 0) {
            return;
        }
        const auto ahora = Reloj::now();
        estado_->recargar(ahora);
        if (estado_->fichas >= 0.0) {
            estado_->fichas -= static_cast<double>(bytes);
            return;
        }
        const std::chrono::duration<double> espera(-estado_->fichas /
                                                   static_cast<double>(estado_->limite));
        estado_->cambio_limite.wait_until(
            bloqueo, ahora + std::chrono::duration_cast<Reloj::duration>(espera));
    }
}

} // namespace tarvelin::http
