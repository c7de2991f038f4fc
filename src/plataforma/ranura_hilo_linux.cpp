/*
 * Keeps each thread's pointer in a POSIX thread-specific key with the clean-up as its destructor;
 * no wrapper is needed, since the system itself skips null values at thread exit.
 */
#include "plataforma/ranura_hilo.h"

#include <pthread.h>

#include <new>

namespace tarvelin::plataforma {

RanuraHilo::RanuraHilo(Liberar liberar) : liberar_(liberar) {
    pthread_key_t clave{};
    if (pthread_key_create(&clave, liberar) != 0) {
        throw std::bad_alloc();
    }
    clave_ = clave;
}

void* RanuraHilo::valor() const noexcept {
    return pthread_getspecific(static_cast<pthread_key_t>(clave_));
}

bool RanuraHilo::establecer(void* valor) noexcept {
    return pthread_setspecific(static_cast<pthread_key_t>(clave_), valor) == 0;
}

} // namespace tarvelin::plataforma
