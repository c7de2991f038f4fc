/*
 * Runs submitted tasks on a fixed set of threads and collects what they return. A task goes from
 * enviar into a queue, is taken by a thread in bucle, and its result waits in a second queue until
 * siguiente_resultado hands it out. One mutex covers both queues and the two counters that
 * quedan_resultados compares.
 */
#include "core/motor/piscina_transferencias.h"

namespace tarvelin {

PiscinaTransferencias::PiscinaTransferencias(int hilos) {
    hilos_.reserve(static_cast<std::size_t>(hilos));
    for (int i = 0; i < hilos; ++i) {
        hilos_.emplace_back([this, i] { bucle(i); });
    }
}

PiscinaTransferencias::~PiscinaTransferencias() {
    cerrar();
}

void PiscinaTransferencias::enviar(Tarea tarea) {
    {
        std::lock_guard guardia(mutex_);
        tareas_.push_back(std::move(tarea));
        ++enviadas_;
    }
    hay_tarea_.notify_one();
}

void PiscinaTransferencias::bucle(int indice) {
    for (;;) {
        Tarea tarea;
        {
            std::unique_lock guardia(mutex_);
            hay_tarea_.wait(guardia, [this] { return cerrando_ || !tareas_.empty(); });
            // An empty queue here means the pool is closing, since the wait ends only on a task or
            // on closing. Tasks still queued at that point are therefore run first.
            if (tareas_.empty()) {
                return;
            }
            tarea = std::move(tareas_.front());
            tareas_.pop_front();
        }
        ResultadoOperacion resultado;
        try {
            resultado = tarea(indice);
        } catch (const std::exception& e) {
            // A throwing task still yields a result; an exception leaving the thread function
            // would end the process.
            resultado.exito = false;
            resultado.error = e.what();
            resultado.mensaje = e.what();
        }
        {
            std::lock_guard guardia(mutex_);
            resultados_.push_back(std::move(resultado));
        }
        hay_resultado_.notify_all();
    }
}

std::optional<ResultadoOperacion>
PiscinaTransferencias::siguiente_resultado(std::chrono::milliseconds espera) {
    std::unique_lock guardia(mutex_);
    if (!hay_resultado_.wait_for(guardia, espera, [this] { return !resultados_.empty(); })) {
        return std::nullopt;
    }
    ResultadoOperacion resultado = std::move(resultados_.front());
    resultados_.pop_front();
    ++entregadas_;
    return resultado;
}

bool PiscinaTransferencias::quedan_resultados() const {
    std::lock_guard guardia(mutex_);
    // Counts queued, running and finished but untaken tasks: with 5 sent and 3 handed out this is
    // true.
    return entregadas_ < enviadas_;
}

void PiscinaTransferencias::cerrar() {
    {
        std::lock_guard guardia(mutex_);
        if (cerrando_ && hilos_.empty()) {
            return;
        }
        cerrando_ = true;
    }
    hay_tarea_.notify_all();
    for (auto& hilo : hilos_) {
        if (hilo.joinable()) {
            hilo.join();
        }
    }
    hilos_.clear();
    std::lock_guard guardia(mutex_);
    resultados_.clear();
}

} // namespace tarvelin
