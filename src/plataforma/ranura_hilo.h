// One pointer per thread, handed to a clean-up function when its thread ends.
//
// The compiler's `thread_local` cannot be trusted with objects that have a destructor: MinGW's
// GCC keeps thread-local objects in emulated storage that it frees at a thread's end before the
// destructors of the objects in it have run, so each such destructor works on freed memory (a
// thread's HTTP client then deletes whatever pointer the heap wrote there). The operating
// system's own per-thread slots give the clean-up the value itself, whoever made the thread.
#pragma once

namespace tarvelin::plataforma {

class RanuraHilo {
public:
    using Liberar = void (*)(void* valor);

    // `liberar` gets each thread's value, when not null, as that thread ends: after the
    // thread's body and before a join or a wait for the thread returns. Threads cut short by
    // the process's end get no call; the thread that ends the process gets one during the
    // process's end on Windows and none on POSIX systems. A slot is never given back: make it a
    // static that lives as long as the process.
    explicit RanuraHilo(Liberar liberar);

    // The calling thread's value; null until it sets one.
    void* valor() const noexcept;
    // Sets the calling thread's value; the previous one is not freed. False when the system had
    // no room for it: the slot then still holds the previous value.
    bool establecer(void* valor) noexcept;

private:
    unsigned long clave_ = 0;
    Liberar liberar_;
};

} // namespace tarvelin::plataforma
