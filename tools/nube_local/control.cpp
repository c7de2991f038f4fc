/*
 * Holds the fault, delay and request-log state that tests drive from outside, behind one mutex. A
 * request's method, path and full target are matched by Coincidencia against the stored rules in
 * insertion order, and the first hit is handed out and counted down. reiniciar empties the lists
 * and then calls the registered hooks, while the shutdown pair parks one thread until another sets
 * the flag.
 */
#include "control.h"

namespace tarvelin::nube_local {

namespace {
// The log keeps the most recent requests only, so long benchmark runs don't grow without bound.
constexpr std::size_t kMaximoRegistro = 200000;
} // namespace

Coincidencia Coincidencia::crear(std::string metodo, std::string ruta) {
    Coincidencia c;
    c.metodo = metodo.empty() ? "*" : std::move(metodo);
    if (!ruta.empty() && ruta.front() == '^') {
        // Built before ruta is moved from on the way out; compiling once here spares each match
        // the cost.
        c.expresion = std::regex(ruta);
    }
    c.ruta = std::move(ruta);
    return c;
}

bool Coincidencia::coincide(const std::string& metodo_peticion, const std::string& ruta_peticion,
                            const std::string& destino) const {
    if (metodo != "*" && metodo != metodo_peticion) {
        return false;
    }
    if (expresion) {
        return std::regex_search(destino, *expresion);
    }
    // rfind with position 0 tests the start only, so this is a prefix check, and an empty ruta
    // matches every path.
    return ruta_peticion.rfind(ruta, 0) == 0;
}

void Control::agregar_fallo(Fallo f) {
    std::lock_guard bloqueo(mutex_);
    fallos_.push_back(std::move(f));
}

std::optional<Fallo> Control::tomar_fallo(const std::string& metodo, const std::string& ruta,
                                          const std::string& destino) {
    std::lock_guard bloqueo(mutex_);
    for (auto it = fallos_.begin(); it != fallos_.end(); ++it) {
        if (it->donde.coincide(metodo, ruta, destino)) {
            // Copied before the countdown because erase destroys the stored rule. With veces at 2,
            // two matching requests get the fault and the second removes it.
            Fallo f = *it;
            if (--it->veces <= 0) {
                fallos_.erase(it);
            }
            return f;
        }
    }
    return std::nullopt;
}

void Control::agregar_retraso(Retraso r) {
    std::lock_guard bloqueo(mutex_);
    retrasos_.push_back(std::move(r));
}

int Control::tomar_retraso_ms(const std::string& metodo, const std::string& ruta,
                              const std::string& destino) {
    std::lock_guard bloqueo(mutex_);
    for (auto it = retrasos_.begin(); it != retrasos_.end(); ++it) {
        if (it->donde.coincide(metodo, ruta, destino)) {
            int ms = it->ms;
            // Zero or negative counts skip the decrement, so such a delay stays until reiniciar.
            if (it->veces > 0 && --it->veces == 0) {
                retrasos_.erase(it);
            }
            return ms;
        }
    }
    return 0;
}

void Control::anotar(PeticionRegistrada p) {
    std::lock_guard bloqueo(mutex_);
    registro_.push_back(std::move(p));
    if (registro_.size() > kMaximoRegistro) {
        registro_.pop_front();
    }
}

Json Control::peticiones() const {
    std::lock_guard bloqueo(mutex_);
    Json lista = Json::array();
    for (const auto& p : registro_) {
        lista.push_back({{"metodo", p.metodo},
                         {"ruta", p.ruta},
                         {"cabeceras", p.cabeceras},
                         {"tamano_cuerpo", p.tamano_cuerpo},
                         {"hora", p.hora},
                         {"estado", p.estado}});
    }
    return lista;
}

void Control::borrar_peticiones() {
    std::lock_guard bloqueo(mutex_);
    registro_.clear();
}

void Control::borrar_fallos() {
    std::lock_guard bloqueo(mutex_);
    fallos_.clear();
}

void Control::reiniciar() {
    std::vector<std::function<void()>> ganchos;
    {
        std::lock_guard bloqueo(mutex_);
        fallos_.clear();
        retrasos_.clear();
        registro_.clear();
        ganchos = ganchos_;
    }
    // Hooks run after the lock is released: std::mutex is not recursive, so a hook calling back
    // into Control would otherwise deadlock.
    for (auto& g : ganchos) {
        g();
    }
}

void Control::al_reiniciar(std::function<void()> gancho) {
    std::lock_guard bloqueo(mutex_);
    ganchos_.push_back(std::move(gancho));
}

void Control::pedir_apagado() {
    {
        std::lock_guard bloqueo(mutex_);
        // Set under the mutex so a waiter cannot miss it between testing the flag and going to
        // sleep.
        apagar_ = true;
    }
    cv_apagar_.notify_all();
}

void Control::esperar_apagado() {
    std::unique_lock bloqueo(mutex_);
    cv_apagar_.wait(bloqueo, [this] { return apagar_; });
}

} // namespace tarvelin::nube_local
