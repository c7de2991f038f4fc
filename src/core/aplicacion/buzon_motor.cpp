#include "core/aplicacion/buzon_motor.h"

#include "core/motor/worker_thread.h"

#include <QElapsedTimer>
#include <QMetaObject>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

namespace tarvelin {

BuzonMotor::BuzonMotor(Destinos destinos, QObject* padre)
    : QObject(padre), destinos_(std::move(destinos)) {}

void BuzonMotor::conectar(WorkerThread* w) {
    // Direct: these run on the engine's thread and only take the lock.
    const auto directa = Qt::DirectConnection;
    connect(
        w, &WorkerThread::progreso, this, [this](int v) { recibir_progreso(v); }, directa);
    connect(
        w, &WorkerThread::estadisticas, this,
        [this](int p, int t, qint64 b) { recibir_estadisticas(p, t, b); }, directa);
    connect(
        w, &WorkerThread::mensaje, this,
        [this](const QString& t) {
            recibir(Aviso{t.toStdString(), false, false, {}});
        },
        directa);
    connect(
        w, &WorkerThread::archivo_actual, this,
        [this](const QString& t) {
            recibir(Aviso{t.toStdString(), false, false, {}});
        },
        directa);
    connect(
        w, &WorkerThread::notificacion, this,
        [this](const QString& t, bool es_error) {
            recibir(Aviso{t.toStdString(), true, es_error, {}});
        },
        directa);
}

void BuzonMotor::recibir(Aviso aviso) {
    std::lock_guard bloqueo(mutex_);
    avisos_.push_back(std::move(aviso));
    despertar_bloqueado();
}

void BuzonMotor::recibir_progreso(int porcentaje) {
    std::lock_guard bloqueo(mutex_);
    progreso_ = porcentaje;
    despertar_bloqueado();
}

void BuzonMotor::recibir_estadisticas(int procesados, int totales, std::int64_t bytes) {
    std::lock_guard bloqueo(mutex_);
    estadisticas_.emplace(procesados, totales, bytes);
    despertar_bloqueado();
}

void BuzonMotor::despertar_bloqueado() {
    if (despertado_) {
        return;
    }
    despertado_ = true;
    QMetaObject::invokeMethod(
        this, [this] { entregar(LINEAS_POR_TURNO); }, Qt::QueuedConnection);
}

void BuzonMotor::tras_lo_pendiente(std::function<void()> accion) {
    {
        std::lock_guard bloqueo(mutex_);
        if (!avisos_.empty()) {
            avisos_.push_back(Aviso{{}, false, false, std::move(accion)});
            despertar_bloqueado();
            return;
        }
    }
    // Nothing waits but perhaps the latest figures: they come first.
    entregar(0);
    accion();
}

void BuzonMotor::entregar(std::size_t maximo) {
    std::optional<int> progreso;
    std::optional<std::tuple<int, int, std::int64_t>> estadisticas;
    // The latest figures, once: before an action (a run's end must not be overwritten by
    // figures of the run) or after the turn's lines.
    auto cifras = [&] {
        if (estadisticas) {
            const auto& [p, t, b] = *estadisticas;
            destinos_.estadisticas(p, t, b);
            estadisticas.reset();
        }
        if (progreso) {
            destinos_.progreso(*progreso);
            progreso.reset();
        }
    };
    QElapsedTimer reloj;
    reloj.start();
    std::size_t entregados = 0;
    std::vector<Aviso> lote;
    bool primero = true;
    // Small slices until the turn's share or time is spent: how long a line takes on the
    // window's side depends on the machine and its load.
    while (primero || (entregados < maximo && reloj.elapsed() < PRESUPUESTO_TURNO_MS)) {
        lote.clear();
        {
            std::lock_guard bloqueo(mutex_);
            const std::size_t n = std::min({maximo - entregados, avisos_.size(), TROZO});
            lote.assign(std::make_move_iterator(avisos_.begin()),
                        std::make_move_iterator(avisos_.begin() + static_cast<std::ptrdiff_t>(n)));
            avisos_.erase(avisos_.begin(), avisos_.begin() + static_cast<std::ptrdiff_t>(n));
            if (primero) {
                progreso = std::exchange(progreso_, std::nullopt);
                estadisticas = std::exchange(estadisticas_, std::nullopt);
                despertado_ = false;
            }
            if (lote.empty()) {
                break;
            }
        }
        primero = false;
        entregados += lote.size();
        for (const Aviso& a : lote) {
            if (a.accion) {
                cifras();
                a.accion();
            } else if (a.es_notificacion) {
                destinos_.notificacion(a.texto, a.es_error);
            } else {
                destinos_.linea(a.texto);
            }
        }
    }
    {
        std::lock_guard bloqueo(mutex_);
        if (!avisos_.empty()) {
            // More than one turn's worth: the rest goes after the window has had its turn.
            despertar_bloqueado();
        }
    }
    cifras();
}

} // namespace tarvelin
