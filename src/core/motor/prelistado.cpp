/*
 * Reads listings ahead on worker threads and hands them over by key. pedir records a key and
 * queues it, bucle lists it and stores the result under that key, and tomar removes the entry,
 * which frees a place in the look-ahead. A key is queued, under way or finished, and the changes
 * between these states happen under the mutex.
 */
#include "core/motor/prelistado.h"

#include <algorithm>

namespace tarvelin {

// A look-ahead of 0 is raised to 1, as otherwise pedir would refuse every key.
Prelistado::Prelistado(int hilos, std::size_t adelanto, Funcion funcion,
                       std::function<bool()> detenido)
    : funcion_(std::move(funcion)), detenido_(std::move(detenido)),
      adelanto_(std::max<std::size_t>(1, adelanto)) {
    for (int i = 0; i < hilos; ++i) {
        hilos_.emplace_back([this, i] { bucle(i); });
    }
}

Prelistado::~Prelistado() {
    {
        std::lock_guard bloqueo(mutex_);
        cerrando_ = true;
        // Dropping the queue means that closing waits only for listings already started.
        cola_.clear();
    }
    hay_tarea_.notify_all();
    for (auto& hilo : hilos_) {
        hilo.join();
    }
}

void Prelistado::pedir(const std::string& clave) {
    {
        std::lock_guard bloqueo(mutex_);
        // Finished listings not yet taken count towards the limit too: with a look-ahead of 4, two
        // queued and two finished entries make the next request a no-op.
        if (cerrando_ || pedidos_.size() >= adelanto_ || pedidos_.count(clave)) {
            return;
        }
        pedidos_.emplace(clave, std::nullopt);
        cola_.push_back(clave);
    }
    hay_tarea_.notify_one();
}

std::optional<Prelistado::Resultado> Prelistado::tomar(const std::string& clave) {
    std::unique_lock bloqueo(mutex_);
    auto it = pedidos_.find(clave);
    if (it == pedidos_.end()) {
        return std::nullopt;
    }
    if (!it->second && !en_curso_.count(clave)) {
        // Still queued: the caller needs it now, and reading it itself is no slower.
        cola_.erase(std::remove(cola_.begin(), cola_.end(), clave), cola_.end());
        pedidos_.erase(it);
        return std::nullopt;
    }
    // The key is looked up afresh because an insertion during the wait could rehash the map and
    // invalidate the iterator.
    hay_resultado_.wait(bloqueo, [&] { return pedidos_.at(clave).has_value(); });
    auto nodo = pedidos_.extract(clave);
    return std::move(nodo.mapped());
}

void Prelistado::bucle(int indice) {
    for (;;) {
        std::string clave;
        {
            std::unique_lock bloqueo(mutex_);
            hay_tarea_.wait(bloqueo, [&] { return cerrando_ || !cola_.empty(); });
            if (cerrando_) {
                return;
            }
            clave = std::move(cola_.front());
            cola_.pop_front();
            en_curso_[clave] = true;
        }
        Resultado r;
        if (detenido_ && detenido_()) {
            // A cancelled listing still stores a result, so a caller waiting in tomar wakes up.
            r.fallo = {TipoFallo::operacion, "Cancelado por usuario"};
        } else {
            try {
                // The failure record belongs to the thread, so one left by the previous key would
                // otherwise be read as this one's.
                limpiar_fallo_proveedor();
                r.lista = funcion_(indice, clave);
                r.fallo = fallo_proveedor_hilo();
            } catch (const std::exception& e) {
                r.lista.clear();
                r.fallo = {TipoFallo::operacion, e.what()};
            }
        }
        {
            std::lock_guard bloqueo(mutex_);
            en_curso_.erase(clave);
            pedidos_[clave] = std::move(r);
        }
        hay_resultado_.notify_all();
    }
}

} // namespace tarvelin
