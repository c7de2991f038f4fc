#include "plataforma/observador.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace tarvelin::plataforma {

namespace fs = std::filesystem;
using Reloj = std::chrono::steady_clock;

namespace {

// No IN_CLOSE_WRITE: every write already gives IN_MODIFY, while a program that only opens a file
// for writing (the engine's locked-file test does) would otherwise look like a change, and each
// targeted run would queue the next one.
constexpr std::uint32_t MASCARA = IN_CREATE | IN_MODIFY | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                  IN_DELETE_SELF | IN_MOVE_SELF | IN_ATTRIB | IN_ONLYDIR;

// The two halves of a rename normally arrive together; a MOVED_FROM still alone after this long
// went out of the watched trees.
constexpr auto ESPERA_PAREJA = std::chrono::milliseconds(50);

// True when `ruta` is `base` or lies below it.
bool dentro_de(const std::string& ruta, const std::string& base) {
    if (ruta.size() < base.size() || ruta.compare(0, base.size(), base) != 0) {
        return false;
    }
    return ruta.size() == base.size() || ruta[base.size()] == '/' || base == "/";
}

bool es_directorio_real(const fs::directory_entry& entrada) {
    std::error_code ec;
    return entrada.is_directory(ec) && !entrada.is_symlink(ec);
}

struct MovimientoPendiente {
    std::uint32_t cookie = 0;
    fs::path ruta;
    bool es_directorio = false;
    Reloj::time_point desde;
};

} // namespace

DescripcionObservador descripcion_observador() {
    return {"Kernel Linux", "inotify"};
}

struct ObservadorRecursivo::Estado {
    enum class Fase { preparado, corriendo, detenido };

    std::shared_ptr<ManejadorEventosArchivo> manejador;
    int fd_inotify = -1;
    int fd_despertar = -1;
    Fase fase = Fase::preparado;
    std::thread hilo;

    std::atomic<bool> parar{false};
    std::atomic<bool> entregar_eventos{true};

    std::mutex mutex_fin;
    std::condition_variable fin;
    bool terminado = false; // guarded by mutex_fin

    // From here on: touched by the caller before `iniciar`, afterwards by the thread only.
    std::vector<fs::path> raices;
    std::unordered_map<int, fs::path> rutas; // watch descriptor -> folder
    std::vector<MovimientoPendiente> pendientes;
    bool limite_alcanzado = false;
    fs::path ultimo_modificado; // collapses repeated writes within one read

    ~Estado() {
        if (fd_inotify >= 0) {
            ::close(fd_inotify);
        }
        if (fd_despertar >= 0) {
            ::close(fd_despertar);
        }
    }

    void entregar(TipoEventoArchivo tipo, const fs::path& origen, bool es_directorio,
                  const fs::path& destino = {}) {
        if (tipo == TipoEventoArchivo::modificado) {
            if (origen == ultimo_modificado) {
                return;
            }
            ultimo_modificado = origen;
        } else {
            ultimo_modificado.clear();
        }
        if (!entregar_eventos.load()) {
            return;
        }
        EventoArchivo evento{tipo, origen, destino, es_directorio};
        try {
            switch (tipo) {
            case TipoEventoArchivo::creado:
                manejador->on_created(evento);
                break;
            case TipoEventoArchivo::modificado:
                manejador->on_modified(evento);
                break;
            case TipoEventoArchivo::borrado:
                manejador->on_deleted(evento);
                break;
            case TipoEventoArchivo::movido:
                manejador->on_moved(evento);
                break;
            }
        } catch (...) {
            // A failing handler must not end the watching.
        }
    }

    bool es_raiz(const fs::path& ruta) const {
        for (const auto& raiz : raices) {
            if (raiz == ruta) {
                return true;
            }
        }
        return false;
    }

    // Watches `inicio` and every folder below it, each watch added before its folder is listed
    // so nothing created meanwhile is missed. With `reportar`, everything found below `inicio`
    // is reported as created (a folder that appeared with content already in it). True when
    // `inicio` itself is watched.
    bool vigilar_arbol(const fs::path& inicio, bool reportar, bool seguir_enlace_inicial) {
        std::vector<fs::path> pila{inicio};
        bool primero = true;
        bool inicio_vigilado = false;
        while (!pila.empty() && !parar.load()) {
            fs::path carpeta = std::move(pila.back());
            pila.pop_back();
            std::uint32_t mascara = MASCARA;
            if (!(primero && seguir_enlace_inicial)) {
                mascara |= IN_DONT_FOLLOW;
            }
            int wd = ::inotify_add_watch(fd_inotify, carpeta.c_str(), mascara);
            if (wd < 0) {
                if (errno == ENOSPC) {
                    limite_alcanzado = true;
                }
                primero = false;
                continue; // vanished meanwhile, or not readable
            }
            inicio_vigilado = inicio_vigilado || primero;
            primero = false;
            rutas[wd] = carpeta;
            std::error_code ec;
            fs::directory_iterator it(carpeta, fs::directory_options::skip_permission_denied, ec);
            for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
                bool es_dir = es_directorio_real(*it);
                if (reportar) {
                    entregar(TipoEventoArchivo::creado, it->path(), es_dir);
                }
                if (es_dir) {
                    pila.push_back(it->path());
                }
            }
        }
        return inicio_vigilado;
    }

    void olvidar_arbol(const fs::path& carpeta) {
        const std::string base = carpeta.native();
        for (auto it = rutas.begin(); it != rutas.end();) {
            if (dentro_de(it->second.native(), base)) {
                ::inotify_rm_watch(fd_inotify, it->first);
                it = rutas.erase(it);
            } else {
                ++it;
            }
        }
    }

    void renombrar_arbol(const fs::path& antes, const fs::path& despues) {
        const std::string base = antes.native();
        for (auto& [wd, ruta] : rutas) {
            if (dentro_de(ruta.native(), base)) {
                ruta = despues / ruta.lexically_relative(antes);
                ruta = ruta.lexically_normal();
                if (!ruta.has_filename() && ruta.has_relative_path()) {
                    ruta = ruta.parent_path();
                }
            }
        }
    }

    void reportar_raices() {
        for (const auto& raiz : raices) {
            entregar(TipoEventoArchivo::modificado, raiz, true);
        }
    }

    void vaciar_pendientes(bool todos) {
        const auto ahora = Reloj::now();
        for (auto it = pendientes.begin(); it != pendientes.end();) {
            if (todos || ahora - it->desde >= ESPERA_PAREJA) {
                MovimientoPendiente salido = std::move(*it);
                it = pendientes.erase(it);
                entregar(TipoEventoArchivo::borrado, salido.ruta, salido.es_directorio);
                if (salido.es_directorio) {
                    olvidar_arbol(salido.ruta);
                }
            } else {
                ++it;
            }
        }
    }

    // Both halves of a rename are queued together, so an event from inside a folder whose
    // MOVED_FROM is still unpaired means that folder went out of the watched trees: it is
    // reported as deleted at once, and its watches, which would follow it, are dropped.
    bool bajo_carpeta_salida(const fs::path& carpeta) {
        for (auto it = pendientes.begin(); it != pendientes.end(); ++it) {
            if (it->es_directorio && dentro_de(carpeta.native(), it->ruta.native())) {
                MovimientoPendiente salido = std::move(*it);
                pendientes.erase(it);
                entregar(TipoEventoArchivo::borrado, salido.ruta, true);
                olvidar_arbol(salido.ruta);
                return true;
            }
        }
        return false;
    }

    void al_movido_a(const inotify_event& ev, const fs::path& ruta, bool es_dir) {
        for (auto it = pendientes.begin(); it != pendientes.end(); ++it) {
            if (it->cookie != ev.cookie) {
                continue;
            }
            fs::path antes = std::move(it->ruta);
            pendientes.erase(it);
            entregar(TipoEventoArchivo::movido, antes, es_dir, ruta);
            if (es_dir) {
                renombrar_arbol(antes, ruta);
                // The content moved with the folder; its new paths are news to the listener.
                std::error_code ec;
                fs::recursive_directory_iterator sub(
                    ruta, fs::directory_options::skip_permission_denied, ec);
                for (; !ec && sub != fs::recursive_directory_iterator() && !parar.load();
                     sub.increment(ec)) {
                    entregar(TipoEventoArchivo::movido,
                             antes / sub->path().lexically_relative(ruta), es_directorio_real(*sub),
                             sub->path());
                }
            }
            return;
        }
        entregar(TipoEventoArchivo::creado, ruta, es_dir);
        if (es_dir) {
            vigilar_arbol(ruta, true, false);
        }
    }

    void al_desbordar() {
        vaciar_pendientes(true);
        // Folders created while events were lost may be unwatched: walk the trees again
        // (an existing watch is simply found again), then let a run look at everything.
        for (const auto& raiz : raices) {
            vigilar_arbol(raiz, false, true);
        }
        reportar_raices();
        limite_alcanzado = false;
    }

    void procesar(const inotify_event& ev, const std::string& nombre) {
        if (ev.mask & IN_Q_OVERFLOW) {
            al_desbordar();
            return;
        }
        auto encontrada = rutas.find(ev.wd);
        if (encontrada == rutas.end()) {
            return; // a watch already dropped
        }
        const fs::path carpeta = encontrada->second;
        if (ev.mask & IN_IGNORED) {
            rutas.erase(encontrada);
            return;
        }
        if (!pendientes.empty() && !(ev.mask & IN_MOVED_TO) && bajo_carpeta_salida(carpeta)) {
            return; // the folder left the tree; its watches are gone now
        }
        if (nombre.empty()) {
            al_evento_propio(ev, carpeta);
            return;
        }
        const fs::path ruta = carpeta / nombre;
        const bool es_dir = (ev.mask & IN_ISDIR) != 0;
        if (ev.mask & IN_CREATE) {
            entregar(TipoEventoArchivo::creado, ruta, es_dir);
            if (es_dir) {
                vigilar_arbol(ruta, true, false);
            }
        } else if (ev.mask & (IN_MODIFY | IN_ATTRIB)) {
            entregar(TipoEventoArchivo::modificado, ruta, es_dir);
        } else if (ev.mask & IN_DELETE) {
            entregar(TipoEventoArchivo::borrado, ruta, es_dir);
        } else if (ev.mask & IN_MOVED_FROM) {
            pendientes.push_back({ev.cookie, ruta, es_dir, Reloj::now()});
        } else if (ev.mask & IN_MOVED_TO) {
            al_movido_a(ev, ruta, es_dir);
        }
    }

    // Events about a watched folder itself. Sub-folders are reported by their parent's watch;
    // only a root has no watched parent.
    void al_evento_propio(const inotify_event& ev, const fs::path& carpeta) {
        if (!es_raiz(carpeta) || raiz_anidada(carpeta)) {
            return;
        }
        if (ev.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
            entregar(TipoEventoArchivo::borrado, carpeta, true);
            // After a move the watches would follow the folder to a place we do not watch.
            olvidar_arbol(carpeta);
        } else if (ev.mask & IN_ATTRIB) {
            entregar(TipoEventoArchivo::modificado, carpeta, true);
        }
    }

    // A root inside another root is reported through that other root's watches.
    bool raiz_anidada(const fs::path& raiz) const {
        for (const auto& otra : raices) {
            if (otra != raiz && dentro_de(raiz.native(), otra.native())) {
                return true;
            }
        }
        return false;
    }

    void leer_eventos() {
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            ssize_t n = ::read(fd_inotify, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return; // EAGAIN: everything read
            }
            ultimo_modificado.clear();
            // The kernel pads every name so that each record starts suitably aligned.
            for (ssize_t pos = 0; pos + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
                const auto* ev = reinterpret_cast<const inotify_event*>(buffer + pos);
                pos += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
                procesar(*ev, std::string(ev->name, ::strnlen(ev->name, ev->len)));
                if (parar.load()) {
                    return;
                }
            }
        }
    }

    void bucle() {
        if (limite_alcanzado) {
            reportar_raices();
            limite_alcanzado = false;
        }
        pollfd fds[2] = {{fd_inotify, POLLIN, 0}, {fd_despertar, POLLIN, 0}};
        while (!parar.load()) {
            const int espera = pendientes.empty() ? -1 : static_cast<int>(ESPERA_PAREJA.count());
            int r = ::poll(fds, 2, espera);
            if (r < 0) {
                if (errno == EINTR) {
                    continue;
                }
                break;
            }
            if (fds[1].revents != 0 || parar.load()) {
                break;
            }
            if (r == 0) {
                vaciar_pendientes(true);
                continue;
            }
            if (fds[0].revents & POLLIN) {
                leer_eventos();
            } else if (fds[0].revents != 0) {
                break; // the inotify descriptor failed
            }
            vaciar_pendientes(false);
            if (limite_alcanzado) {
                reportar_raices();
                limite_alcanzado = false;
            }
        }
        std::lock_guard<std::mutex> bloqueo(mutex_fin);
        terminado = true;
        fin.notify_all();
    }
};

ObservadorRecursivo::ObservadorRecursivo(std::shared_ptr<ManejadorEventosArchivo> manejador)
    : estado_(std::make_shared<Estado>()) {
    estado_->manejador = std::move(manejador);
    estado_->fd_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    estado_->fd_despertar = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

ObservadorRecursivo::~ObservadorRecursivo() {
    detener();
}

bool ObservadorRecursivo::disponible() {
    int fd = ::inotify_init1(IN_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

bool ObservadorRecursivo::agregar_raiz(const fs::path& raiz) {
    auto& e = *estado_;
    if (e.fase != Estado::Fase::preparado || e.fd_inotify < 0 || !e.manejador) {
        return false;
    }
    std::error_code ec;
    if (!fs::is_directory(raiz, ec)) {
        return false;
    }
    if (e.es_raiz(raiz)) {
        return true;
    }
    if (!e.vigilar_arbol(raiz, false, true)) {
        return false;
    }
    e.raices.push_back(raiz);
    return true;
}

bool ObservadorRecursivo::iniciar() {
    auto& e = *estado_;
    if (e.fase != Estado::Fase::preparado || e.raices.empty() || e.fd_despertar < 0) {
        return false;
    }
    e.fase = Estado::Fase::corriendo;
    e.hilo = std::thread([estado = estado_] { estado->bucle(); });
    return true;
}

bool ObservadorRecursivo::detener(std::chrono::milliseconds espera) {
    auto& e = *estado_;
    if (e.fase == Estado::Fase::preparado) {
        e.fase = Estado::Fase::detenido;
        return true;
    }
    if (e.fase == Estado::Fase::detenido && !e.hilo.joinable()) {
        std::lock_guard<std::mutex> bloqueo(e.mutex_fin);
        return e.terminado || !e.parar.load();
    }
    e.fase = Estado::Fase::detenido;
    e.entregar_eventos.store(false);
    e.parar.store(true);
    const std::uint64_t uno = 1;
    ssize_t escritos = ::write(e.fd_despertar, &uno, sizeof uno);
    (void)escritos; // the counter cannot overflow from one write; the flag is set anyway
    bool termino = false;
    {
        std::unique_lock<std::mutex> bloqueo(e.mutex_fin);
        termino = e.fin.wait_for(bloqueo, espera, [&e] { return e.terminado; });
    }
    if (termino) {
        e.hilo.join();
    } else {
        // Still inside a handler or a long folder walk: it ends by itself, keeping its own
        // reference to the state, and delivers nothing more.
        e.hilo.detach();
    }
    return termino;
}

} // namespace tarvelin::plataforma
