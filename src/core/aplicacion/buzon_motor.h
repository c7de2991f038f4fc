// Carries a run's reports from the engine's thread to the core's thread without one queued
// event per report. A first run of 100,000 files sends a console line, a progress figure and
// the counters for every file; queued one by one they reach the GUI thread in bursts of tens of
// thousands and freeze the window. Here the engine thread only appends to a locked list and
// wakes the core once; the core keeps the latest progress and counters (earlier ones are out of
// date when they arrive) and hands the lines on in order, a bounded batch per event-loop turn.
#pragma once

#include <QObject>

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>

namespace tarvelin {

class WorkerThread;

class BuzonMotor : public QObject {
    Q_OBJECT

public:
    struct Destinos {
        std::function<void(int)> progreso;
        std::function<void(int, int, std::int64_t)> estadisticas;
        std::function<void(const std::string&)> linea;
        std::function<void(const std::string&, bool)> notificacion;
    };

    // Lines handed on per event-loop turn at most, and the time a turn may spend on them;
    // the rest waits for the next turn.
    static constexpr std::size_t LINEAS_POR_TURNO = 500;
    static constexpr int PRESUPUESTO_TURNO_MS = 8;
    static constexpr std::size_t TROZO = 50;

    explicit BuzonMotor(Destinos destinos, QObject* padre = nullptr);

    // Routes the worker's per-file signals (progress, counters, lines, toasts) through here.
    // Call before the worker starts; the connections end with the worker.
    void conectar(WorkerThread* worker);

    // Runs `accion` once every report received so far has been handed on: at once when
    // nothing waits, else in order after the last waiting line (a run's end is shown after its
    // last lines, without handing tens of thousands of them on in one turn).
    void tras_lo_pendiente(std::function<void()> accion);

private:
    // One report in arrival order; progress and counters are kept apart, latest only.
    struct Aviso {
        std::string texto;
        bool es_notificacion = false;
        bool es_error = false;
        std::function<void()> accion; // set: not a line, something to do at this point
    };

    // Engine thread.
    void recibir(Aviso aviso);
    void recibir_progreso(int porcentaje);
    void recibir_estadisticas(int procesados, int totales, std::int64_t bytes);
    // Wakes the core's thread unless a wake-up is already on its way. Lock held.
    void despertar_bloqueado();

    // Core thread.
    void entregar(std::size_t maximo);

    Destinos destinos_;
    std::mutex mutex_;
    std::deque<Aviso> avisos_;
    std::optional<int> progreso_;
    std::optional<std::tuple<int, int, std::int64_t>> estadisticas_;
    bool despertado_ = false;
};

} // namespace tarvelin
