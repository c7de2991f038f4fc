// A run's stop and pause as seen by the waits of its threads. A retry that waits for a busy
// server (a Retry-After may ask for many minutes) must not hold a run that the user stopped or
// paused: the run sets its signal on each of its threads, and every retry wait on those threads
// ends as soon as the signal changes, without the provider interface having to carry it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace tarvelin::http {

class SenalInterrupcion {
public:
    // `corta_peticiones`: a stop also cuts the request in flight on the threads of this signal
    // (a background query its owner no longer waits for); a run's signal lets a transfer end.
    explicit SenalInterrupcion(bool corta_peticiones = false)
        : corta_peticiones_(corta_peticiones) {}

    void detener();
    void pausar(bool pausada);
    bool detenida() const;
    // Stopped, and the request in flight is to be cut.
    bool peticion_cortada() const { return corta_peticiones_ && detenida(); }
    bool corta_peticiones() const { return corta_peticiones_; }

    // Waits `tiempo`. A stop ends the wait at once (false). A pause ends the timed wait too, and
    // holds the caller until the run resumes (true: go on at once) or stops (false).
    bool esperar(std::chrono::milliseconds tiempo);

private:
    mutable std::mutex mutex_; // guards the two flags
    std::condition_variable cambio_;
    bool detenida_ = false;
    bool pausada_ = false;
    const bool corta_peticiones_;
};

void establecer_interrupcion_hilo(std::shared_ptr<SenalInterrupcion> senal);
std::shared_ptr<SenalInterrupcion> interrupcion_hilo();

// Sleeps on the calling thread under its signal (a plain sleep without one); false when the run
// was stopped, so the caller gives up instead of sending again.
bool esperar_interrumpible(std::chrono::milliseconds tiempo);
// Whether the calling thread's run was stopped.
bool hilo_detenido();

} // namespace tarvelin::http
