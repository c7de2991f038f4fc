/*
 * Starts runs on their own by two separate paths that end in the same `lanzar` port. Changed paths
 * gather in a set, and a single-shot timer restarted by each new path hands them over as one
 * targeted run. A repeating timer asks for a full run, while a one-second timer beside it only
 * drives the countdown text. Both paths ask `en_curso` first: the queue waits and tries again, the
 * periodic scan gives up its turn.
 */
#include "core/aplicacion/programador_ejecuciones.h"

#include <cstdio>

namespace tarvelin {

ProgramadorEjecuciones::ProgramadorEjecuciones(Puertos puertos, QObject* padre)
    : QObject(padre), puertos_(std::move(puertos)) {
    debounce_.setSingleShot(true);
    debounce_.setInterval(INTERVALO_DEBOUNCE_MS);
    connect(&debounce_, &QTimer::timeout, this, &ProgramadorEjecuciones::procesar_cola);
}

ProgramadorEjecuciones::~ProgramadorEjecuciones() {
    debounce_.stop();
    if (periodico_) {
        periodico_->stop();
    }
    if (cuenta_atras_) {
        cuenta_atras_->stop();
    }
}

void ProgramadorEjecuciones::encolar(const QString& ruta) {
    // The set drops repeats: a file saved five times within one burst is a single path in the run
    // and in the logged count.
    cola_.insert(ruta.toStdString());
    debounce_.start(); // restarts: a burst fires once, after the last event
}

void ProgramadorEjecuciones::procesar_cola() {
    if (cola_.empty()) {
        return;
    }
    if (puertos_.en_curso()) {
        // Keep the queue and look again later; every event until then waits this long too.
        debounce_.start(INTERVALO_DEBOUNCE_OCUPADO_MS);
        return;
    }
    // Starting a QTimer with a duration also replaces its stored interval, so after a deferral the
    // 1500 ms must be put back here. Otherwise later events would go on waiting 4000 ms.
    debounce_.setInterval(INTERVALO_DEBOUNCE_MS);
    std::vector<std::string> rutas(cola_.begin(), cola_.end());
    // Emptied before the call: a refused start drops these paths; the next full scan has them.
    cola_.clear();
    puertos_.log("[Sync] Disparando actualización quirúrgica para " + std::to_string(rutas.size()) +
                 " evento(s)...");
    puertos_.lanzar(rutas);
}

void ProgramadorEjecuciones::activar_periodica(int minutos) {
    intervalo_segundos_ = minutos * 60;
    segundos_restantes_ = intervalo_segundos_;
    // The timers are made and connected once. A later activation only restarts them with the new
    // interval; connecting again would run each slot twice per tick.
    if (!periodico_) {
        periodico_ = std::make_unique<QTimer>();
        connect(periodico_.get(), &QTimer::timeout, this,
                &ProgramadorEjecuciones::ejecutar_periodica);
        cuenta_atras_ = std::make_unique<QTimer>();
        connect(cuenta_atras_.get(), &QTimer::timeout, this,
                &ProgramadorEjecuciones::contar_segundo);
    }
    periodico_->start(intervalo_segundos_ * 1000);
    cuenta_atras_->start(INTERVALO_CUENTA_ATRAS_MS);
    puertos_.log("[Programación] Automatización periódica activada. Cada " +
                 std::to_string(minutos) + " min.");
}

void ProgramadorEjecuciones::desactivar_periodica() {
    if (periodico_) {
        periodico_->stop();
    }
    if (cuenta_atras_) {
        cuenta_atras_->stop();
    }
    puertos_.log("[Programación] Automatización periódica desactivada.");
}

void ProgramadorEjecuciones::contar_segundo() {
    if (segundos_restantes_ <= 0) {
        return; // the periodic tick resets it
    }
    // Counted down before it is shown, so a 60 minute interval first reads 00:59:59. With 3661
    // left, the text is 01:01:00.
    --segundos_restantes_;
    char texto[32];
    std::snprintf(texto, sizeof texto, "%02d:%02d:%02d", segundos_restantes_ / 3600,
                  (segundos_restantes_ % 3600) / 60, segundos_restantes_ % 60);
    puertos_.cuenta_atras(std::string("Próximo escaneo en: ") + texto);
}

void ProgramadorEjecuciones::ejecutar_periodica() {
    // Reset before the busy check, so the countdown starts over even when this scan is skipped.
    segundos_restantes_ = intervalo_segundos_;
    if (puertos_.en_curso()) {
        return; // skipped; the next tick tries again
    }
    puertos_.log("[Programación] Ejecutando escaneo periódico programado...");
    puertos_.lanzar(std::nullopt);
}

} // namespace tarvelin
