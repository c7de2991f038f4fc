// Ends a transfer once no byte has moved for a while, instead of a total time limit that would
// make large files on slow links impossible.
#pragma once

#include "services/http/cliente_http.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tarvelin::http {

class VigilanteInactividad {
public:
    using Duracion = std::chrono::steady_clock::duration;

    explicit VigilanteInactividad(Duracion limite) : limite_(limite) {}

    // Replaces the request's total time limit with this watch: the download's progress when the
    // answer goes to a file, the upload's otherwise. The request keeps the watch alive.
    static std::shared_ptr<VigilanteInactividad> vigilar(Peticion& peticion, Duracion limite);

    // Before every attempt of the same request.
    void reiniciar();
    // Called with the bytes moved so far; false once they have stood still for too long.
    bool seguir(std::int64_t bytes);
    bool agotado() const { return agotado_; }
    // "<quien> no transfirió datos durante N s".
    std::string descripcion(std::string_view quien) const;

private:
    const Duracion limite_;
    std::int64_t ultimo_ = 0;
    std::chrono::steady_clock::time_point desde_ = std::chrono::steady_clock::now();
    bool agotado_ = false;
};

} // namespace tarvelin::http
