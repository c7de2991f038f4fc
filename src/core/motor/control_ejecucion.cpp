/*
 * Holds the live state of one run and turns changes of it into calls on the notices object. Stop
 * and pause are each kept twice, in an atomic flag that this class polls and in a shared signal
 * that the run's retry waits watch, so the two have to change together. Failures and omissions are
 * counted as their line goes out, while transfer outcomes can be counted through `contar`; one
 * item should take only one of these ways. `iniciar_medicion` has to run before the first transfer
 * is counted.
 */
#include "core/motor/control_ejecucion.h"

#include "services/http/interrupcion_hilo.h"
#include "services/proveedores/fallo_proveedor.h"
#include "services/proveedores/proveedor_nube.h"
#include "utils/reloj.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace tarvelin {

ControlEjecucion::ControlEjecucion(AvisosEjecucion& avisos)
    : avisos_(avisos), interrupcion_(std::make_shared<http::SenalInterrupcion>()) {}

void ControlEjecucion::detener_sincronizacion() {
    detener = true;
    interrupcion_->detener();
}

bool ControlEjecucion::pausar_reanudar() {
    bool ahora_pausado = !pausa.load();
    pausa = ahora_pausado;
    interrupcion_->pausar(ahora_pausado);
    if (!ahora_pausado) {
        emitir_estado("Sincronizando archivos a máxima velocidad...");
    }
    return ahora_pausado;
}

void ControlEjecucion::esperar_mientras_pausa() const {
    // The stop flag is tested too, so a run stopped while paused leaves this wait within about 100
    // ms.
    while (pausa.load() && !detener.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

void ControlEjecucion::emitir_mensaje(const std::string& linea) {
    avisos_.aviso_mensaje(linea);
}

void ControlEjecucion::emitir_fallo(const std::string& linea) {
    ++fallos_;
    emitir_mensaje(linea);
}

void ControlEjecucion::emitir_omitido(const std::string& linea) {
    ++omitidos_;
    emitir_mensaje(linea);
}

void ControlEjecucion::emitir_estado(const std::string& texto) {
    avisos_.aviso_estado(texto);
}

bool ControlEjecucion::atender_rechazo(const FalloProveedor& fallo, ProveedorNube& prov) {
    if (!fallo.es_autenticacion()) {
        return false;
    }
    // Several pool threads can be refused at the same time; the exchange gives false to just one
    // of them, so the count and the advice go out once.
    if (!rechazo_autenticacion_.exchange(true)) {
        ++fallos_;
        emitir_mensaje("[Error] " + prov.nombre_visual() + ": " + fallo.detalle +
                       ". Vuelve a conectar la cuenta (ventana de cuentas o --connect " +
                       prov.id_proveedor() + ") y sincroniza de nuevo.");
    }
    detener_sincronizacion();
    return true;
}

void ControlEjecucion::iniciar_medicion() {
    // The reference starts at 0.0, so without this call the first window would reach back to the
    // epoch and show a speed near zero.
    _tiempo_inicio_transferencia = _tiempo_ultima_medicion = segundos_desde_epoch();
}

void ControlEjecucion::contar(DesenlaceOperacion desenlace) {
    switch (desenlace) {
    case DesenlaceOperacion::subido:
        ++subidos_;
        break;
    case DesenlaceOperacion::eliminado:
        ++eliminados_;
        break;
    case DesenlaceOperacion::fallido:
        ++fallos_;
        break;
    case DesenlaceOperacion::omitido:
        ++omitidos_;
        break;
    }
}

void ControlEjecucion::actualizar_progreso(std::int64_t tamano) {
    int procesados = ++archivos_procesados_global;
    total_bytes += tamano;
    _bytes_transferidos_recientes += tamano;

    double ahora = segundos_desde_epoch();
    double transcurrido = ahora - _tiempo_ultima_medicion;
    if (transcurrido >= VENTANA_MEDICION_S) {
        double velocidad = static_cast<double>(_bytes_transferidos_recientes) / transcurrido;
        // The sizes still to come are not known here, so each remaining item is taken as 500000
        // bytes: with 100 expected and 20 processed, 40000000 bytes remain, and at 2000000 bytes
        // per second that gives 20 seconds.
        std::int64_t restantes = std::max<std::int64_t>(
            0, static_cast<std::int64_t>(total_archivos.load() - procesados) *
                   TAMANO_SUPUESTO_ELEMENTO);
        double segundos = velocidad > 0 ? static_cast<double>(restantes) / velocidad : 0.0;
        avisos_.aviso_velocidad(velocidad, segundos);
        _bytes_transferidos_recientes = 0;
        _tiempo_ultima_medicion = ahora;
    }

    int total = total_archivos.load();
    avisos_.aviso_estadisticas(procesados, total, total_bytes.load());
    if (total > 0) {
        // Widened before multiplying so that a large count does not overflow an int; 1 of 3 gives
        // 33.
        long long porcentaje = static_cast<long long>(procesados) * 100 / total;
        avisos_.aviso_progreso(static_cast<int>(std::clamp<long long>(porcentaje, 0, 100)));
    }
}

} // namespace tarvelin
