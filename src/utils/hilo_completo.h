// Work that must be wholly over, its thread included, when its owner says it has finished.
#pragma once

#include <thread>
#include <utility>

namespace tarvelin {

// Runs `cuerpo` on a thread of its own and returns once that thread has wholly ended, its
// thread-local objects destroyed included. A QThread's `wait` returns sooner: Qt's threads are
// detached and tell their waiters before their thread-local objects (a thread's HTTP client and
// its connections, the TLS library's per-thread state) are destroyed, so a process could begin
// its exit-time clean-up while such a thread was still tearing them down. Work that makes such
// objects runs through this inside `QThread::run`.
template <typename F> void ejecutar_en_hilo_completo(F&& cuerpo) {
    std::thread hilo(std::forward<F>(cuerpo));
    hilo.join();
}

} // namespace tarvelin
