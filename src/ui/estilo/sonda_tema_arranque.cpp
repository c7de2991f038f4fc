/*
 * Runs the desktop's theme query on its own thread and passes the answer through a promise to a
 * shared future that respuesta() can poll repeatedly.
 */
#include "ui/estilo/sonda_tema_arranque.h"

#include "utils/sonda_tema.h"

namespace tarvelin::ui {

// The members' declaration order matters: the thread starts last, when the promise it fulfils and
// the future taken from it already exist.
SondaTemaArranque::SondaTemaArranque()
    : futuro_(promesa_.get_future().share()),
      hilo_([this] { promesa_.set_value(detectar_modo_oscuro_sistema()); }) {}

SondaTemaArranque::~SondaTemaArranque() {
    if (hilo_.joinable()) {
        hilo_.join();
    }
}

std::optional<bool> SondaTemaArranque::respuesta(std::chrono::milliseconds espera) {
    if (futuro_.wait_for(espera) != std::future_status::ready) {
        return std::nullopt;
    }
    return futuro_.get();
}

} // namespace tarvelin::ui
