// Turns the watcher's events into changed paths for the real-time queue, dropping the noise of
// temporary files, office lock files and the program's own bookkeeping files.
#pragma once

#include "plataforma/observador.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace tarvelin {

class GestorEventosLocales : public plataforma::ManejadorEventosArchivo {
public:
    // Receives a UTF-8 path, on the watcher's thread.
    using Callback = std::function<void(const std::string&)>;

    explicit GestorEventosLocales(Callback callback_evento);

    void on_created(const plataforma::EventoArchivo& evento) override;
    void on_modified(const plataforma::EventoArchivo& evento) override;
    void on_deleted(const plataforma::EventoArchivo& evento) override;
    // The old path first, then the new one.
    void on_moved(const plataforma::EventoArchivo& evento) override;

    // Normalises `ruta`, and hands it to the callback unless an ignore rule drops it. An
    // exception from the callback is swallowed: one failing delivery must not stop the watcher.
    void _procesar(const std::string& ruta);

    // True when a normalised path is noise: ends with ".tmp" or "~", is or lies below an office
    // lock name ("~$..."), or names one of the bookkeeping files anywhere in the path.
    static bool debe_ignorarse(const std::string& ruta_normalizada);

    // Lexical normal form: platform separators, no "." or ".." parts, no trailing separator.
    // Letter case and symbolic links stay as given.
    static std::string normalizar_ruta(std::string_view ruta);

private:
    Callback callback_evento;
};

} // namespace tarvelin
