// A value of type T for each thread, made on a thread's first use and destroyed when that
// thread ends. Use it instead of a `thread_local` object with a destructor, which MinGW builds
// destroy on freed memory (see plataforma/ranura_hilo.h).
//
// Declare it as a function-local static: it is never destroyed, so it outlives every thread.
//
//     PorHilo<Cliente>& clientes() { static PorHilo<Cliente> por_hilo; return por_hilo; }
#pragma once

#include "plataforma/ranura_hilo.h"

#include <memory>
#include <new>

namespace tarvelin {

template <class T> class PorHilo {
public:
    PorHilo() : ranura_(&liberar) {}
    PorHilo(const PorHilo&) = delete;
    PorHilo& operator=(const PorHilo&) = delete;

    // The calling thread's value, made (value-initialised) on first use.
    T& valor() {
        if (T* existente = si_existe()) {
            return *existente;
        }
        auto nuevo = std::make_unique<T>();
        if (!ranura_.establecer(nuevo.get())) {
            throw std::bad_alloc();
        }
        return *nuevo.release();
    }

    // The calling thread's value, or null when it has none yet.
    T* si_existe() const noexcept { return static_cast<T*>(ranura_.valor()); }

    // Destroys the calling thread's value now; its next use makes a new one.
    void liberar_ahora() noexcept {
        T* existente = si_existe();
        if (existente != nullptr) {
            ranura_.establecer(nullptr);
            delete existente;
        }
    }

private:
    static void liberar(void* valor) { delete static_cast<T*>(valor); }

    plataforma::RanuraHilo ranura_;
};

} // namespace tarvelin
