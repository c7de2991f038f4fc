// The last profile record of one provider, kept for a while so that the GUI thread, which asks
// for profiles on every account-state refresh, reaches the network at most once per period.
// Thread-safe; callers always receive copies, so changing a returned record changes nothing here.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "services/proveedores/registros_nube.h"

namespace tarvelin {

class CachePerfil {
public:
    using Reloj = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr std::chrono::seconds VIGENCIA_PREDETERMINADA{300};

    // `reloj` is for tests; by default the steady clock.
    explicit CachePerfil(std::chrono::seconds vigencia = VIGENCIA_PREDETERMINADA, Reloj reloj = {});

    // A copy of the record while it is younger than the period; none otherwise.
    std::optional<Json> obtener() const;

    void guardar(Json perfil);

    // Drops the record. A query that was already running when this is called does not put its
    // (now stale) answer back: sign-out must not be undone by a late profile answer.
    void invalidar();

    // The cached record unless `forzar_refresco` or it has expired; otherwise `consultar()`
    // (called without the lock held, it may take seconds), whose answer is stored and returned.
    Json obtener_o_consultar(bool forzar_refresco, const std::function<Json()>& consultar);

    // The account as messages name it: "de <address>" of the cached record, else "conectada".
    std::string cuenta_para_mensajes() const;

private:
    std::chrono::steady_clock::time_point ahora() const;

    const std::chrono::seconds vigencia_;
    const Reloj reloj_;
    mutable std::mutex mutex_; // guards everything below
    std::optional<Json> perfil_;
    std::chrono::steady_clock::time_point tomado_{};
    std::uint64_t generacion_ = 0; // bumped by invalidar()
};

} // namespace tarvelin
