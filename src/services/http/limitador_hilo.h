// The upload-speed limiter of the calling thread. A sync run sets it on each of its pool threads
// so every upload made there, through whichever provider, draws from the run's one shared budget
// without the provider interface having to carry it. A request's own `limitador` wins.
#pragma once

#include "services/http/cliente_http.h"

#include <memory>

namespace tarvelin::http {

void establecer_limitador_hilo(std::shared_ptr<LimitadorVelocidad> limitador);
std::shared_ptr<LimitadorVelocidad> limitador_hilo();

} // namespace tarvelin::http
