// A fixed pool of transfer threads that runs tasks in submission order and hands back their
// results in order of completion.
#pragma once

#include "core/registros.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tarvelin {

class PiscinaTransferencias {
public:
    // A task receives the index (0..hilos-1) of the pool thread that runs it, so per-thread
    // clients can be kept by index.
    using Tarea = std::function<ResultadoOperacion(int indice_hilo)>;

    explicit PiscinaTransferencias(int hilos);
    ~PiscinaTransferencias();
    PiscinaTransferencias(const PiscinaTransferencias&) = delete;
    PiscinaTransferencias& operator=(const PiscinaTransferencias&) = delete;

    void enviar(Tarea tarea);

    // The next finished result. Waits at most `espera`; none when nothing finished in that time
    // or when every submitted task has already been handed back (see `quedan_resultados`).
    std::optional<ResultadoOperacion> siguiente_resultado(std::chrono::milliseconds espera);
    bool quedan_resultados() const;

    // Waits for every submitted task to finish and joins the threads. Results not taken by then
    // are dropped.
    void cerrar();

private:
    void bucle(int indice);

    mutable std::mutex mutex_; // guards everything below
    std::condition_variable hay_tarea_;
    std::condition_variable hay_resultado_;
    std::deque<Tarea> tareas_;
    std::deque<ResultadoOperacion> resultados_;
    std::size_t enviadas_ = 0;
    std::size_t entregadas_ = 0;
    bool cerrando_ = false;
    std::vector<std::thread> hilos_;
};

} // namespace tarvelin
