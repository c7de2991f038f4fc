// The desktop's light or dark choice asked once at the start of the process on a thread of its
// own, so that its commands run while Qt, the single-instance check and the core are set up
// instead of holding up the window's construction.
#pragma once

#include <chrono>
#include <future>
#include <optional>
#include <thread>

namespace tarvelin::ui {

class SondaTemaArranque {
public:
    // Starts the question (detectar_modo_oscuro_sistema) at once.
    SondaTemaArranque();
    // Waits for the question's thread: at most the commands' own time limits.
    ~SondaTemaArranque();

    // The answer if it is there within `espera`; none when the desktop is slower.
    std::optional<bool> respuesta(std::chrono::milliseconds espera);

    SondaTemaArranque(const SondaTemaArranque&) = delete;
    SondaTemaArranque& operator=(const SondaTemaArranque&) = delete;

private:
    std::promise<bool> promesa_;
    std::shared_future<bool> futuro_;
    std::thread hilo_;
};

} // namespace tarvelin::ui
