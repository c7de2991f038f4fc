// A string-keyed map that remembers insertion order (files are written in that order) with
// constant-time lookup, for maps of 100,000 entries where a vector scan would not do.
#pragma once

#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace tarvelin {

template <typename Valor> class MapaOrdenado {
public:
    using Par = std::pair<const std::string, Valor>;

    const Valor* buscar(std::string_view clave) const {
        auto it = indice_.find(clave);
        return it == indice_.end() ? nullptr : &it->second->second;
    }

    // Replacing keeps the key's original position, as assignment into a dictionary does.
    void asignar(std::string clave, Valor valor) {
        if (auto it = indice_.find(clave); it != indice_.end()) {
            it->second->second = std::move(valor);
            return;
        }
        elementos_.emplace_back(std::move(clave), std::move(valor));
        auto ultimo = std::prev(elementos_.end());
        indice_.emplace(std::string_view(ultimo->first), ultimo);
    }

    bool quitar(std::string_view clave, Valor* quitado = nullptr) {
        auto it = indice_.find(clave);
        if (it == indice_.end()) {
            return false;
        }
        auto elemento = it->second;
        indice_.erase(it);
        if (quitado != nullptr) {
            *quitado = std::move(elemento->second);
        }
        elementos_.erase(elemento);
        return true;
    }

    // Room in the index for `cantidad` keys.
    void reservar(std::size_t cantidad) { indice_.reserve(cantidad); }

    void vaciar() {
        indice_.clear();
        elementos_.clear();
    }

    std::size_t size() const { return elementos_.size(); }
    bool empty() const { return elementos_.empty(); }
    auto begin() const { return elementos_.begin(); }
    auto end() const { return elementos_.end(); }

private:
    std::list<Par> elementos_;
    std::unordered_map<std::string_view, typename std::list<Par>::iterator> indice_;
};

} // namespace tarvelin
