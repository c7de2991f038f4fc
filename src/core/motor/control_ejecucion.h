// The state one run shares between its planner, its executor and whoever watches it: the stop
// and pause flags, the progress counters and the speed measurement, and what became of the
// run's items. Every console line, status and figure goes out through `AvisosEjecucion`, which
// the run's thread turns into its signals and a test simply records.
#pragma once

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

class ControlEjecucion {
public:
    static constexpr double VENTANA_MEDICION_S = 0.5;
    static constexpr std::int64_t TAMANO_SUPUESTO_ELEMENTO = 500000;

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
    // The speed measurement (run thread only).
    double _tiempo_inicio_transferencia = 0.0;
    double _tiempo_ultima_medicion = 0.0;
    std::int64_t _bytes_transferidos_recientes = 0;
};

} // namespace tarvelin
