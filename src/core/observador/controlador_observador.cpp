#include "core/observador/controlador_observador.h"
#include "utils/rutas_utf8.h"

#include <chrono>
#include <system_error>

namespace tarvelin {

ControladorObservador::ControladorObservador(Callback callback_cambio)
    : callback_cambio(std::move(callback_cambio)) {}

ControladorObservador::~ControladorObservador() {
    detener_monitoreo();
}

bool ControladorObservador::esta_disponible() const {
    return plataforma::ObservadorRecursivo::disponible();
}

bool ControladorObservador::iniciar_monitoreo(const std::vector<std::string>& carpetas) {
    if (!esta_disponible()) {
        return false;
    }
    // The old watcher is fully stopped first, so no change is ever reported by two of them.
    detener_monitoreo();

    auto gestor = std::make_shared<GestorEventosLocales>(callback_cambio);
    auto nuevo = std::make_unique<plataforma::ObservadorRecursivo>(gestor);
    bool alguna = false;
    for (const auto& carpeta : carpetas) {
        const auto ruta = ruta_utf8(GestorEventosLocales::normalizar_ruta(carpeta));
        std::error_code ec;
        if (ruta.empty() || !std::filesystem::is_directory(ruta, ec)) {
            continue;
        }
        alguna = nuevo->agregar_raiz(ruta) || alguna;
    }
    if (!alguna || !nuevo->iniciar()) {
        return false;
    }
    observer = std::move(nuevo);
    return true;
}

void ControladorObservador::detener_monitoreo() {
    if (!observer) {
        return;
    }
    try {
        observer->detener(std::chrono::milliseconds(2000));
    } catch (...) {
        // Stopping is best effort: the watcher delivers nothing more either way.
    }
    observer.reset();
}

} // namespace tarvelin
