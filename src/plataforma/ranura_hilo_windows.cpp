#include "plataforma/ranura_hilo.h"

#include <windows.h>

#include <new>

namespace tarvelin::plataforma {

namespace {

// What a thread keeps in a fiber-local slot: its value and the slot's clean-up, since the
// system's callback receives only what the slot holds.
struct Casilla {
    void* valor = nullptr;
    RanuraHilo::Liberar liberar = nullptr;
};

// Called by the system as each thread that set the slot ends.
void WINAPI al_terminar_hilo(void* dato) {
    auto* casilla = static_cast<Casilla*>(dato);
    if (casilla == nullptr) {
        return;
    }
    if (casilla->valor != nullptr) {
        casilla->liberar(casilla->valor);
    }
    delete casilla;
}

} // namespace

RanuraHilo::RanuraHilo(Liberar liberar) : liberar_(liberar) {
    const DWORD indice = FlsAlloc(al_terminar_hilo);
    if (indice == FLS_OUT_OF_INDEXES) {
        throw std::bad_alloc();
    }
    clave_ = indice;
}

void* RanuraHilo::valor() const noexcept {
    const auto* casilla = static_cast<const Casilla*>(FlsGetValue(static_cast<DWORD>(clave_)));
    return casilla != nullptr ? casilla->valor : nullptr;
}

bool RanuraHilo::establecer(void* valor) noexcept {
    auto* casilla = static_cast<Casilla*>(FlsGetValue(static_cast<DWORD>(clave_)));
    if (casilla == nullptr) {
        if (valor == nullptr) {
            return true;
        }
        casilla = new (std::nothrow) Casilla{nullptr, liberar_};
        if (casilla == nullptr || !FlsSetValue(static_cast<DWORD>(clave_), casilla)) {
            delete casilla;
            return false;
        }
    }
    casilla->valor = valor;
    return true;
}

} // namespace tarvelin::plataforma
