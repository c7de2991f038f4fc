/*
 * Keeps one shared stop/pause signal per thread and lets waits on that thread end early through
 * it. Another thread changes the flags under the mutex and notifies; `esperar` on the worker wakes
 * and looks at both flags again. A thread without a signal sleeps plainly and counts as not
 * stopped.
 */
#include "services/http/interrupcion_hilo.h"

#include "utils/por_hilo.h"

#include <thread>

namespace tarvelin::http {

namespace {

PorHilo<std::shared_ptr<SenalInterrupcion>>& senales() {
    static PorHilo<std::shared_ptr<SenalInterrupcion>> por_hilo;
    return por_hilo;
}

SenalInterrupcion* senal_del_hilo() {
    const auto* senal = senales().si_existe();
    return senal != nullptr ? senal->get() : nullptr;
}

} // namespace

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
    // Also reached after an ordinary time-out, where it returns at once if no pause is set. Under
    // a pause it has no time limit: pausing 10 minutes during a 2 s wait holds the caller 10
    // minutes, and the rest of the 2 s is dropped on resuming.
    cambio_.wait(bloqueo, [this] { return detenida_ || !pausada_; });
    return !detenida_;
}

void establecer_interrupcion_hilo(std::shared_ptr<SenalInterrupcion> senal) {
    senales().valor() = std::move(senal);
}

std::shared_ptr<SenalInterrupcion> interrupcion_hilo() {
    const auto* senal = senales().si_existe();
    return senal != nullptr ? *senal : nullptr;
}

bool esperar_interrumpible(std::chrono::milliseconds tiempo) {
    if (SenalInterrupcion* senal = senal_del_hilo()) {
        return senal->esperar(tiempo);
    }
    std::this_thread::sleep_for(tiempo);
    return true;
}

bool hilo_detenido() {
    const SenalInterrupcion* senal = senal_del_hilo();
    return senal != nullptr && senal->detenida();
}

} // namespace tarvelin::http
