/*
 * Reads listings on background threads ahead of a scan that collects them by key. pedir queues a
 * key by its order, bucle takes the one elegir picks, reads it without the lock and stores the
 * result, and tomar waits for it or tells the caller to read it itself. pedidos_ holds the state
 * of each request, while cola_, en_curso_ and listos_ index those requests by order; all change
 * together under mutex_.
 */
#include "core/motor/prelistado.h"

#include <algorithm>
#include <iterator>

namespace tarvelin {

// A look-ahead of 0 would make elegir refuse everything but the urgent key, hence the minimum of
// 1. The threads start in the body, once the members they use are constructed.
Prelistado::Prelistado(int hilos, std::size_t adelanto, Funcion funcion,
                       std::function<bool()> detenido, Siguientes siguientes)
    : funcion_(std::move(funcion)), detenido_(std::move(detenido)),
      siguientes_(std::move(siguientes)), adelanto_(std::max<std::size_t>(1, adelanto)),
      total_hilos_(static_cast<std::size_t>(std::max(0, hilos))) {
    for (int i = 0; i < hilos; ++i) {
        hilos_.emplace_back([this, i] { bucle(i); });
    }
}

// Queued requests are dropped, but a reading already under way is waited for, so this can block as
// long as one call of funcion_.
Prelistado::~Prelistado() {
    {
        std::lock_guard bloqueo(mutex_);
        cerrando_ = true;
        cola_.clear();
    }
    hay_tarea_.notify_all();
    for (auto& hilo : hilos_) {
        hilo.join();
    }
}

void Prelistado::pedir(const std::string& clave, std::size_t orden) {
    {
        std::lock_guard bloqueo(mutex_);
        pedir_bloqueado(clave, orden);
    }
    hay_tarea_.notify_all();
}

void Prelistado::pedir_bloqueado(const std::string& clave, std::size_t orden) {
    // A key is held once, whatever its state, and nothing behind the scan is queued: with
    // posicion_ at 7, order 6 is refused and 7 accepted.
    if (cerrando_ || clave.empty() || orden < posicion_ || pedidos_.count(clave) > 0) {
        return;
    }
    pedidos_.emplace(clave, Entrada{orden, Estado::en_cola, std::nullopt});
    cola_.emplace(orden, clave);
}

void Prelistado::descartar_anteriores(std::size_t orden, const std::string& salvo) {
    // Requests being read are in neither set; bucle drops those itself when they finish. `salvo`
    // stays because tomar is about to collect it, even if it was queued under an earlier order.
    for (auto* conjunto : {&cola_, &listos_}) {
        for (auto it = conjunto->begin(); it != conjunto->end() && it->first < orden;) {
            if (it->second == salvo) {
                ++it;
                continue;
            }
            pedidos_.erase(it->second);
            it = conjunto->erase(it);
        }
    }
}

std::optional<Prelistado::Resultado> Prelistado::tomar(const std::string& clave,
                                                       std::size_t orden) {
    std::unique_lock bloqueo(mutex_);
    // An unknown order says nothing about where the scan is, so it discards nothing.
    if (orden != SIN_ORDEN && orden > posicion_) {
        // The scan walks forward: what it passed (a folder it skipped, a guess that did not
        // match) would only hold room.
        posicion_ = orden;
        descartar_anteriores(orden, clave);
        hay_tarea_.notify_all();
    }
    auto it = pedidos_.find(clave);
    if (it == pedidos_.end()) {
        return std::nullopt;
    }
    // With no threads at all this also holds (0 >= 0), so a queued key is given back to the caller
    // instead of being waited for without end.
    if (it->second.estado == Estado::en_cola && en_curso_.size() >= total_hilos_) {
        // Every thread is busy with another listing: reading it here adds one in flight.
        cola_.erase({it->second.orden, clave});
        pedidos_.erase(it);
        return std::nullopt;
    }
    // Lets elegir pass over the order and the room limits for this key. Otherwise the scan could
    // wait for a listing held back by room that only the scan can free.
    urgente_ = clave;
    hay_tarea_.notify_all();
    hay_resultado_.wait(bloqueo, [&] {
        auto e = pedidos_.find(clave);
        return e == pedidos_.end() || e->second.estado == Estado::listo;
    });
    urgente_.clear();
    // Taking the request out hands its result over once and lets the same key be asked for again.
    // The result may carry a failure instead of a list.
    auto nodo = pedidos_.extract(clave);
    if (nodo.empty()) {
        return std::nullopt;
    }
    listos_.erase({nodo.mapped().orden, clave});
    hay_tarea_.notify_all(); // its room is free
    return std::move(nodo.mapped().resultado);
}

Prelistado::Cifras Prelistado::cifras() const {
    std::lock_guard bloqueo(mutex_);
    return cifras_;
}

// Called with mutex_ held. Returns the request to read now, or end() when the thread should wait;
// it may first put a finished listing back in the queue to make room.
std::set<Prelistado::Clave>::iterator Prelistado::elegir() {
    if (cola_.empty()) {
        return cola_.end();
    }
    if (!urgente_.empty()) {
        if (auto it = pedidos_.find(urgente_);
            it != pedidos_.end() && it->second.estado == Estado::en_cola) {
            return cola_.find({it->second.orden, urgente_});
        }
    }
    const auto primero = cola_.begin();
    // Only what the scan needs before it holds a listing back: one read ahead of its turn (the
    // walk went deeper meanwhile) does not, up to twice the look-ahead in all.
    const auto antes = static_cast<std::size_t>(
        std::distance(listos_.begin(), listos_.lower_bound({primero->first, std::string{}})) +
        std::distance(en_curso_.begin(), en_curso_.lower_bound(primero->first)));
    if (antes >= adelanto_) {
        return cola_.end();
    }
    if (listos_.size() + en_curso_.size() < 2 * adelanto_) {
        return primero;
    }
    // Full: a finished listing the scan needs later than the first queued one must not hold
    // that one back. It is read again when its turn comes.
    if (!listos_.empty()) {
        const auto ultimo = std::prev(listos_.end());
        // The urgent listing may be finished but not yet collected, so it must not be evicted. The
        // evicted one has a later order, so cola_.begin() is still the request chosen above.
        if (ultimo->first > primero->first && ultimo->second != urgente_) {
            auto& entrada = pedidos_.at(ultimo->second);
            entrada.estado = Estado::en_cola;
            entrada.resultado.reset();
            cola_.insert(*ultimo);
            listos_.erase(ultimo);
            ++cifras_.desalojados;
            return cola_.begin();
        }
    }
    return cola_.end();
}

void Prelistado::bucle(int indice) {
    for (;;) {
        std::string clave;
        std::size_t orden = SIN_ORDEN;
        {
            std::unique_lock bloqueo(mutex_);
            for (;;) {
                if (cerrando_) {
                    return;
                }
                if (auto it = elegir(); it != cola_.end()) {
                    orden = it->first;
                    clave = it->second;
                    cola_.erase(it);
                    break;
                }
                hay_tarea_.wait(bloqueo);
            }
            // Done under the same lock as the choice, so tomar never finds the key out of the
            // queue but not yet marked as being read.
            pedidos_.at(clave).estado = Estado::en_curso;
            en_curso_.insert(orden);
        }
        Resultado r;
        std::vector<Pedido> siguientes;
        // A cancelled reading is still stored as a failure, because tomar may be waiting for this
        // key.
        if (detenido_ && detenido_()) {
            r.fallo = {TipoFallo::operacion, "Cancelado por usuario"};
        } else {
            try {
                // The failure record belongs to the thread, so one left by its previous listing
                // would be taken for this one's.
                limpiar_fallo_proveedor();
                r.lista = funcion_(indice, clave);
                r.fallo = fallo_proveedor_hilo();
                if (siguientes_ && !r.fallo) {
                    siguientes = siguientes_(orden, r.lista);
                }
            } catch (const std::exception& e) {
                // An exception leaving the thread would end the process. One thrown by siguientes_
                // lands here too, so the list already read is dropped with it.
                r.lista.clear();
                r.fallo = {TipoFallo::operacion, e.what()};
            }
        }
        {
            std::lock_guard bloqueo(mutex_);
            // Erasing by iterator removes a single entry; erasing by value would also remove other
            // readings that share this order.
            en_curso_.erase(en_curso_.find(orden));
            ++cifras_.leidos;
            auto it = pedidos_.find(clave);
            if (cerrando_ || (orden < posicion_ && clave != urgente_)) {
                pedidos_.erase(it); // the scan went past it meanwhile
            } else {
                it->second.estado = Estado::listo;
                it->second.resultado = std::move(r);
                listos_.emplace(orden, clave);
            }
            // mutex_ is already held, so pedir, which locks it, cannot be used here. Sub-folders
            // the scan has passed are refused there.
            for (const auto& s : siguientes) {
                pedir_bloqueado(s.clave, s.orden);
            }
        }
        hay_resultado_.notify_all();
        hay_tarea_.notify_all();
    }
}

} // namespace tarvelin
