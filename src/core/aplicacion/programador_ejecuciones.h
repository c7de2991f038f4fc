// The runs the application starts by itself: the real-time queue fed by the watcher (one targeted
// run once the changes have settled) and the periodic full scan with its countdown. It decides
// when; starting a run, and whether one is going, are the caller's.
//
// Threads: lives on the thread that created it, which runs a Qt event loop (its timers).
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tarvelin {

class ProgramadorEjecuciones : public QObject {
    Q_OBJECT

public:
    static constexpr int INTERVALO_DEBOUNCE_MS = 1500;
    static constexpr int INTERVALO_DEBOUNCE_OCUPADO_MS = 4000;
    static constexpr int INTERVALO_CUENTA_ATRAS_MS = 1000;

    struct Puertos {
        // Whether a run is going.
        std::function<bool()> en_curso;
        // Starts a run: targeted on these paths, or a full one with none.
        std::function<void(const std::optional<std::vector<std::string>>&)> lanzar;
        // One console line.
        std::function<void(const std::string&)> log;
        // The countdown's text, "Próximo escaneo en: HH:MM:SS".
        std::function<void(const std::string&)> cuenta_atras;
    };

    explicit ProgramadorEjecuciones(Puertos puertos, QObject* padre = nullptr);
    ~ProgramadorEjecuciones() override;

    // Queues a changed path and restarts the debounce timer.
    void encolar(const QString& ruta);
    // The debounce timer's slot: one targeted run for the queue, or a 4000 ms deferral while a
    // run is going.
    void procesar_cola();

    void activar_periodica(int minutos);
    void desactivar_periodica();
    // One second of the countdown.
    void contar_segundo();
    // The periodic timer's slot: a full run, skipped while one is going.
    void ejecutar_periodica();

    const std::set<std::string>& archivos_en_cola() const { return cola_; }
    const QTimer& timer_debounce() const { return debounce_; }
    // Null until the first activation.
    const QTimer* timer_auto() const { return periodico_.get(); }
    const QTimer* timer_ui() const { return cuenta_atras_.get(); }
    int intervalo_segundos() const { return intervalo_segundos_; }
    int segundos_restantes() const { return segundos_restantes_; }

private:
    Puertos puertos_;
    std::set<std::string> cola_;
    QTimer debounce_;
    std::unique_ptr<QTimer> periodico_;
    std::unique_ptr<QTimer> cuenta_atras_;
    int intervalo_segundos_ = 3600;
    int segundos_restantes_ = 3600;
};

} // namespace tarvelin
