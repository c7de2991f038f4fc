// Owns the one recursive watcher over the configured local folders and restarts it when the
// folder list changes. Started and stopped from one thread (the GUI thread); the callback runs
// on the watcher's thread.
#pragma once

#include "core/observador/gestor_eventos_locales.h"
#include "plataforma/observador.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvelin {

class ControladorObservador {
public:
    using Callback = std::function<void(const std::string&)>;

    // `callback_cambio` receives each changed path (UTF-8, normalised) that survives the filter.
    explicit ControladorObservador(Callback callback_cambio);
    // Stops watching.
    ~ControladorObservador();
    ControladorObservador(const ControladorObservador&) = delete;
    ControladorObservador& operator=(const ControladorObservador&) = delete;

    // True when this system offers file-system watching.
    bool esta_disponible() const;

    // Stops any running watcher, then watches every given path that is an existing folder, with
    // its whole tree. True when at least one folder is watched; otherwise nothing is watched.
    bool iniciar_monitoreo(const std::vector<std::string>& carpetas);

    // Stops watching, waiting at most 2 s for the watcher's thread. Harmless when nothing is
    // watched. After it returns the callback is not called any more.
    void detener_monitoreo();
    // True while a watcher runs.
    bool observando() const { return observer != nullptr; }

private:
    Callback callback_cambio;
    std::unique_ptr<plataforma::ObservadorRecursivo> observer; // none while not watching
};

} // namespace tarvelin
