// Recursive watching of folder trees: every file or folder created, modified, deleted or moved
// below the watched roots is reported from the watcher's own thread.
//
// Linux: inotify, one watch per folder; folders that appear are watched as they appear.
// Windows: ReadDirectoryChangesW over each root's whole subtree.
//
// When the system loses track (the kernel queue overflowed, the watch limit was reached, the
// change buffer overflowed) each root is reported as modified, so that whoever listens can look
// at the whole tree again instead of missing changes silently.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>

namespace tarvelin::plataforma {

// How the schedule tab names this system's watcher: the technology and its interface.
struct DescripcionObservador {
    const char* tecnologia;
    const char* interfaz;
};
DescripcionObservador descripcion_observador();

enum class TipoEventoArchivo { creado, modificado, borrado, movido };

struct EventoArchivo {
    TipoEventoArchivo tipo = TipoEventoArchivo::modificado;
    std::filesystem::path ruta_origen;
    std::filesystem::path ruta_destino; // only for `movido`; empty otherwise
    bool es_directorio = false;         // false when it cannot be known (a vanished entry)
};

// Receives the events, one call per event, on the watcher's thread, in the order they happened
// as far as the system tells. A handler should return quickly: while it runs no other event is
// read. Exceptions must not leave a handler.
class ManejadorEventosArchivo {
public:
    virtual ~ManejadorEventosArchivo() = default;
    virtual void on_created(const EventoArchivo&) {}
    virtual void on_modified(const EventoArchivo&) {}
    virtual void on_deleted(const EventoArchivo&) {}
    // A rename inside the watched trees. Moving a folder also reports one move for every entry
    // below it, so the new paths of its content are known. Something moved in from outside is
    // reported as created (a folder with its whole content), something moved out as deleted.
    virtual void on_moved(const EventoArchivo&) {}
};

class ObservadorRecursivo {
public:
    explicit ObservadorRecursivo(std::shared_ptr<ManejadorEventosArchivo> manejador);
    // Stops the thread as `detener()` does.
    ~ObservadorRecursivo();
    ObservadorRecursivo(const ObservadorRecursivo&) = delete;
    ObservadorRecursivo& operator=(const ObservadorRecursivo&) = delete;

    // True when this system offers file-system watching at all.
    static bool disponible();

    // Watches the existing folder `raiz` (absolute) and every folder below it. Only before
    // `iniciar()`. False when it is not a folder or cannot be watched; a root that is already
    // watched (also as a folder of another root) is not watched twice.
    bool agregar_raiz(const std::filesystem::path& raiz);

    // Starts the watcher's thread. False when no root is watched, or when already started or
    // stopped (a watcher runs once; make a new one to watch again).
    bool iniciar();

    // Wakes the thread and waits up to `espera` for it to end. Once this returns no further
    // event reaches the handler (apart from one that was already being delivered when the wait
    // ran out). True when the thread has ended within the wait or never ran. Harmless to repeat.
    bool detener(std::chrono::milliseconds espera = std::chrono::milliseconds(2000));

    struct Estado; // per-OS state, shared with the thread

private:
    std::shared_ptr<Estado> estado_;
};

} // namespace tarvelin::plataforma
