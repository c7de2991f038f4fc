/*
 * Aborts a transfer whose byte count stops changing. vigilar hooks seguir into one of the
 * request's progress callbacks, and a false from it ends the transfer; agotado_ keeps that verdict
 * for reading afterwards.
 */
#include "services/http/vigilante_inactividad.h"

namespace tarvelin::http {

std::shared_ptr<VigilanteInactividad> VigilanteInactividad::vigilar(Peticion& peticion,
                                                                    Duracion limite) {
    auto vigilante = std::make_shared<VigilanteInactividad>(limite);
    // Zero switches the total limit off; otherwise a slow but moving transfer would still be cut.
    peticion.tiempo_limite = std::chrono::milliseconds(0);
    if (peticion.archivo_destino) {
        peticion.progreso_descarga = [vigilante](std::int64_t recibidos, std::int64_t) {
            return vigilante->seguir(recibidos);
        };
    } else {
        peticion.progreso_subida = [vigilante](std::int64_t enviados) {
            return vigilante->seguir(enviados);
        };
    }
    return vigilante;
}

void VigilanteInactividad::reiniciar() {
    // A new attempt counts from zero again, and the pause before it must not count as idle time.
    ultimo_ = 0;
    desde_ = std::chrono::steady_clock::now();
    agotado_ = false;
}

bool VigilanteInactividad::seguir(std::int64_t bytes) {
    const auto ahora = std::chrono::steady_clock::now();
    if (bytes != ultimo_) {
        ultimo_ = bytes;
        desde_ = ahora;
        return true;
    }
    agotado_ = ahora - desde_ > limite_;
    return !agotado_;
}

std::string VigilanteInactividad::descripcion(std::string_view quien) const {
    // The cast drops fractions: a limit of 90.5 s reads as 90 s.
    return std::string(quien) + " no transfirió datos durante " +
           std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limite_).count()) + " s";
}

} // namespace tarvelin::http
