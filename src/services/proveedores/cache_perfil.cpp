/*
 * Holds one profile record with the time it was stored and serves copies until its period ends. A
 * generation counter, read before a query and compared after it, tells whether invalidar ran in
 * between.
 */
#include "services/proveedores/cache_perfil.h"

namespace tarvelin {

CachePerfil::CachePerfil(std::chrono::seconds vigencia, Reloj reloj)
    : vigencia_(vigencia), reloj_(std::move(reloj)) {}

std::chrono::steady_clock::time_point CachePerfil::ahora() const {
    return reloj_ ? reloj_() : std::chrono::steady_clock::now();
}

std::optional<Json> CachePerfil::obtener() const {
    std::lock_guard bloqueo(mutex_);
    // With a period of 300 s, a record aged 299 s is served and one aged exactly 300 s is not.
    if (perfil_ && ahora() - tomado_ < vigencia_) {
        return *perfil_;
    }
    return std::nullopt;
}

void CachePerfil::guardar(Json perfil) {
    std::lock_guard bloqueo(mutex_);
    perfil_ = std::move(perfil);
    tomado_ = ahora();
}

void CachePerfil::invalidar() {
    std::lock_guard bloqueo(mutex_);
    perfil_.reset();
    ++generacion_;
}

Json CachePerfil::obtener_o_consultar(bool forzar_refresco,
                                      const std::function<Json()>& consultar) {
    std::uint64_t generacion;
    {
        std::lock_guard bloqueo(mutex_);
        if (!forzar_refresco && perfil_ && ahora() - tomado_ < vigencia_) {
            return *perfil_;
        }
        generacion = generacion_;
    }
    // Two threads that both find the record expired will both query. If consultar throws, the
    // cache stays as it was.
    Json perfil = consultar();
    std::lock_guard bloqueo(mutex_);
    // After an intervening invalidar the caller still gets its answer, but the cache stays empty.
    if (generacion == generacion_) {
        perfil_ = perfil;
        tomado_ = ahora();
    }
    return perfil;
}

std::string CachePerfil::cuenta_para_mensajes() const {
    if (auto perfil = obtener(); perfil && perfil->is_object()) {
        auto correo = perfil->find("correo");
        if (correo != perfil->end() && correo->is_string() &&
            !correo->get_ref<const std::string&>().empty()) {
            return "de " + correo->get<std::string>();
        }
    }
    return "conectada";
}

} // namespace tarvelin
