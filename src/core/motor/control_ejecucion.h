// The state one run shares between its planner, its executor and whoever watches it: the stop
// and pause flags, the progress counters and the speed measurement, and what became of the
// run's items. Every console line, status and figure goes out through `AvisosEjecucion`, which
// the run's thread turns into its signals and a test simply records.
#pragma once

#include "core/motor/huella_subida.h"
#include "core/motor/parametros_ejecucion.h"
#include "core/registros.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace tarvelin {

class ProveedorNube;
struct FalloProveedor;
namespace http {
class SenalInterrupcion;
} // namespace http

// Called from the run thread, and for a refused account also from a pool thread: an
// implementation must accept calls from several threads.
class AvisosEjecucion {
public:
    virtual ~AvisosEjecucion() = default;
    virtual void aviso_mensaje(const std::string& /*linea*/) {}
    virtual void aviso_estado(const std::string& /*texto*/) {}
    virtual void aviso_estadisticas(int /*procesados*/, int /*totales*/, std::int64_t /*bytes*/) {}
    virtual void aviso_progreso(int /*porcentaje*/) {}
    virtual void aviso_archivo(const std::string& /*linea*/) {}
    virtual void aviso_notificacion(const std::string& /*texto*/, bool /*es_error*/) {}
    virtual void aviso_velocidad(double /*bytes_por_segundo*/, double /*segundos_restantes*/) {}
};

// What the transfers of a run have done since they began, for the time left.
struct AvanceTransferencias {
    double segundos = 0.0;            // since the transfers began
    std::int64_t bytes_movidos = 0;   // sent so far, parts of files still on their way included
    std::int64_t bytes_restantes = 0; // of the queued uploads, not sent yet
    int elementos_hechos = 0;         // items finished since the transfers began
    int elementos_restantes = 0;
};

// Seconds left at the rates seen so far: the bytes still to send at the byte rate, or the items
// still to do at the item rate when that takes longer (many small or empty files cost requests,
// not bytes). 0 when nothing has moved yet (nothing to go by).
double estimar_segundos_restantes(const AvanceTransferencias& avance);

class ControlEjecucion {
public:
    static constexpr double VENTANA_MEDICION_S = 0.5;

    explicit ControlEjecucion(AvisosEjecucion& avisos);

    // Stop and pause, from any thread. A stop is never taken back.
    void detener_sincronizacion();
    bool pausar_reanudar();
    bool detenido() const { return detener.load(); }
    bool pausado() const { return pausa.load(); }
    void esperar_mientras_pausa() const;
    // Stop and pause as the retry waits of the run's threads see them.
    const std::shared_ptr<http::SenalInterrupcion>& interrupcion() const { return interrupcion_; }

    // Console lines. `emitir_fallo`: an item that failed or was left out by an error (the run
    // then does not announce itself as fully synchronised); `emitir_omitido`: an item left out
    // by design.
    void emitir_mensaje(const std::string& linea);
    void emitir_fallo(const std::string& linea);
    void emitir_omitido(const std::string& linea);
    void emitir_estado(const std::string& texto);
    AvisosEjecucion& avisos() { return avisos_; }

    // When `fallo` is an authentication refusal: says so once (which cloud, which account, what
    // to do), stops the run and gives true. Nothing else in the run can work with that account.
    bool atender_rechazo(const FalloProveedor& fallo, ProveedorNube& prov);
    bool rechazada() const { return rechazo_autenticacion_.load(); }

    // Counts one item as processed (`tamano` bytes) and reports progress, speed and figures.
    void actualizar_progreso(std::int64_t tamano);
    // Sets both reference times of the speed measurement to now (start of the transfers).
    void iniciar_medicion();
    // Emits speed and time left when the measurement window has passed (transfers only).
    void medir_velocidad();
    // The bytes the run's uploads move, fed by their send path on the pool threads.
    ContadoresEnvio& contadores_envio() { return contadores_envio_; }
    // An upload queued: its bytes are still to send.
    void sumar_bytes_por_enviar(std::int64_t bytes) { bytes_por_enviar_ += bytes; }
    // An upload of `tamano` bytes ended, `vistos` of them seen on their way out: the rest no
    // longer waits to be sent. `sin_observar`: it succeeded through a sender the observer does
    // not see, so its bytes count as moved now. From any thread.
    void saldar_envio(std::int64_t tamano, std::int64_t vistos, bool sin_observar);
    // A transfer's outcome, counted into the run's summary.
    void contar(DesenlaceOperacion desenlace);

    int procesados() const { return archivos_procesados_global.load(); }
    int totales() const { return total_archivos.load(); }
    void establecer_totales(int total) { total_archivos = total; }
    void sumar_totales(int mas) { total_archivos += mas; }
    // Every expected item counted (a run with nothing to transfer).
    void completar_procesados() { archivos_procesados_global = total_archivos.load(); }
    int fallos() const { return fallos_.load(); }
    ResumenEjecucion resumen() const {
        return {subidos_.load(), eliminados_.load(), fallos_.load(), omitidos_.load()};
    }

private:
    AvisosEjecucion& avisos_;
    std::atomic<bool> detener{false};
    std::atomic<bool> pausa{false};
    std::atomic<bool> rechazo_autenticacion_{false};
    std::shared_ptr<http::SenalInterrupcion> interrupcion_;

    // Written by the run thread; atomics so other threads may read them.
    std::atomic<int> archivos_procesados_global{0};
    std::atomic<std::int64_t> total_bytes{0};
    std::atomic<int> total_archivos{0};
    std::atomic<int> fallos_{0};
    std::atomic<int> subidos_{0};
    std::atomic<int> eliminados_{0};
    std::atomic<int> omitidos_{0};
    ContadoresEnvio contadores_envio_;
    std::atomic<std::int64_t> bytes_por_enviar_{0};
    // The speed measurement (run thread only); no speed is reported before the transfers.
    bool midiendo_ = false;
    double _tiempo_inicio_transferencia = 0.0;
    double _tiempo_ultima_medicion = 0.0;
    std::int64_t movidos_ultima_medicion_ = 0;
    int procesados_al_inicio_ = 0;
};

} // namespace tarvelin
