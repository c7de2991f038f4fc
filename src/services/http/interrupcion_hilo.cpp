/*
 * Lets one thread cut short the waits of others through a signal object they share. Each waiting
 * thread holds its own pointer to it; detener and pausar change a flag under the mutex, then wake
 * all waiters to test it again.
 */
#include "services/http/interrupcion_hilo.h"

#include <thread>

namespace tarvelin::http {

namespace {
thread_local std::shared_ptr<SenalInterrupcion> senal_del_hilo;
}

void SenalInterrupcion::detener() {
    {
        std::lock_guard bloqueo(mutex_);
        detenida_ = true;
    }
    cambio_.notify_all();
}

void SenalInterrupcion::pausar(bool pausada) {
    {
        std::lock_guard bloqueo(mutex_);
        pausada_ = pausada;
    }
    cambio_.notify_all();
}

bool SenalInterrupcion::detenida() const {
    std::lock_guard bloqueo(mutex_);
    return detenida_;
}

bool SenalInterrupcion::esperar(std::chrono::milliseconds tiempo) {
    std::unique_lock bloqueo(mutex_);
    cambio_.wait_for(bloqueo, tiempo, [this] { return detenida_ || pausada_; });
    // Passes straight through when not paused. A pause 3 s into an 8 s wait holds here until the
    // run resumes, and the remaining 5 s are dropped.
    cambio_.wait(bloqueo, [this] { return detenida_ || !pausada_; });
    return !detenida_;
}

void establecer_interrupcion_hilo(std::shared_ptr<SenalInterrupcion> senal) {
    senal_del_hilo = std::move(senal);
}

std::shared_ptr<SenalInterrupcion> interrupcion_hilo() {
    return senal_del_hilo;
}

bool esperar_interrumpible(std::chrono::milliseconds tiempo) {
    if (senal_del_hilo) {
        return senal_del_hilo->esperar(tiempo);
    }
    std::this_thread::sleep_for(tiempo);
    return true;
}

bool hilo_detenido() {
    return senal_del_hilo && senal_del_hilo->detenida();
}

} // namespace tarvelin::http
