/*
 * Holds one run's stop and pause flags, counts outcomes and turns transfer counters into speed,
 * time left and percentage for the observer. Stop and pause are kept twice, as atomics that loops
 * poll and in a shared signal for waits elsewhere, and both are changed together. The transfer
 * phase first calls `iniciar_medicion`; after that each processed item updates the counters, may
 * trigger a speed report and sends the new figures.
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

// Takes the slower of two estimates. After 10 s with 50 MB sent and 100 MB left, bytes give 20 s;
// with 5 items done and 20 left, items give 40 s, so the result is 40.
double estimar_segundos_restantes(const AvanceTransferencias& a) {
    if (a.segundos <= 0.0) {
        return 0.0;
    }
    double segundos = 0.0;
    if (a.bytes_movidos > 0 && a.bytes_restantes > 0) {
        const double por_segundo = static_cast<double>(a.bytes_movidos) / a.segundos;
        segundos = static_cast<double>(a.bytes_restantes) / por_segundo;
    }
    if (a.elementos_hechos > 0 && a.elementos_restantes > 0) {
        const double por_segundo = static_cast<double>(a.elementos_hechos) / a.segundos;
        segundos = std::max(segundos, static_cast<double>(a.elementos_restantes) / por_segundo);
    }
    return segundos;
}

// `avisos` is kept by reference and must outlive this object.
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
    // Checking the stop flag as well lets a paused run end without being resumed first. Either
    // change is noticed after at most about one 100 ms sleep.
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
    // `exchange` lets exactly one thread through when several are refused at once, so the failure
    // is counted and explained once. The others still stop the run and get true.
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
    _tiempo_inicio_transferencia = _tiempo_ultima_medicion = segundos_desde_epoch();
    movidos_ultima_medicion_ = contadores_envio_.movidos.load();
    // Items counted before the transfers are subtracted later, so they do not make the item rate
    // look faster.
    procesados_al_inicio_ = archivos_procesados_global.load();
    midiendo_ = true;
}

void ControlEjecucion::saldar_envio(std::int64_t tamano, std::int64_t vistos, bool sin_observar) {
    // For 100 bytes with 60 seen, the remaining 40 leave the waiting total. They count as moved
    // only with `sin_observar`, so a failed upload does not raise the speed. More seen than the
    // size settles nothing further.
    const std::int64_t resto = std::max<std::int64_t>(0, tamano - vistos);
    contadores_envio_.avanzados += resto;
    if (sin_observar) {
        contadores_envio_.movidos += resto;
    }
}

void ControlEjecucion::medir_velocidad() {
    if (!midiendo_) {
        return;
    }
    const double ahora = segundos_desde_epoch();
    const double transcurrido = ahora - _tiempo_ultima_medicion;
    if (transcurrido < VENTANA_MEDICION_S) {
        return;
    }
    const std::int64_t movidos = contadores_envio_.movidos.load();
    // Speed covers just the last window, while the time left uses the whole transfer phase:
    // 3,000,000 bytes in 0.6 s is reported as 5,000,000 per second.
    const double velocidad = static_cast<double>(movidos - movidos_ultima_medicion_) / transcurrido;
    AvanceTransferencias avance;
    avance.segundos = ahora - _tiempo_inicio_transferencia;
    avance.bytes_movidos = movidos;
    avance.bytes_restantes =
        std::max<std::int64_t>(0, bytes_por_enviar_.load() - contadores_envio_.avanzados.load());
    avance.elementos_hechos = archivos_procesados_global.load() - procesados_al_inicio_;
    avance.elementos_restantes = std::max(0, total_archivos.load() - archivos_procesados_global);
    avisos_.aviso_velocidad(velocidad, estimar_segundos_restantes(avance));
    movidos_ultima_medicion_ = movidos;
    _tiempo_ultima_medicion = ahora;
}

// `emitir_fallo` and `emitir_omitido` raise these same counters, so an item reported through them
// and also counted here is counted twice.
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
    // Counted before measuring, so the time left already includes this item.
    int procesados = ++archivos_procesados_global;
    total_bytes += tamano;
    medir_velocidad();

    int total = total_archivos.load();
    avisos_.aviso_estadisticas(procesados, total, total_bytes.load());
    if (total > 0) {
        // The wider type keeps the multiplication by 100 from overflowing an int. The result is
        // cut down, so 1 of 3 gives 33, and it is clamped in case more items were processed than
        // expected.
        long long porcentaje = static_cast<long long>(procesados) * 100 / total;
        avisos_.aviso_progreso(static_cast<int>(std::clamp<long long>(porcentaje, 0, 100)));
    }
}

} // namespace tarvelin
