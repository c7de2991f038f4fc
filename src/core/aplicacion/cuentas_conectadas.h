// The connected accounts as the user sees them: which clouds are signed in, each one's address
// and quota, and the Google profile kept in the settings. Profiles are fetched on a background
// thread and the state is handed to `publicar` on the owner's thread.
//
// Threads: built and used on a thread that runs a Qt event loop (the GUI thread); the
// background fetch calls back only while the object lives. No fetch outlives the object: its
// destruction cuts the requests still waiting and waits for their threads.
#pragma once

#include "core/aplicacion/observador_nucleo.h"
#include "utils/json_seguro.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tarvelin {

namespace http {
class SenalInterrupcion;
}
class GestorProveedores;

class CuentasConectadas {
public:
    using Publicar = std::function<void(const EstadoCuentas&)>;

    // `google_conectado`: whether the Google service holds a sign-in (it counts as connected
    // even before the registry lists it). `gestor` must outlive this object.
    CuentasConectadas(GestorProveedores& gestor, std::function<bool()> google_conectado,
                      Publicar publicar);
    ~CuentasConectadas();
    CuentasConectadas(const CuentasConectadas&) = delete;
    CuentasConectadas& operator=(const CuentasConectadas&) = delete;

    // The registry's summaries of the signed-in providers, in registry order.
    std::vector<Json> proveedores_conectados() const;

    // Publishes at once from the profiles already known (no network request on this thread);
    // then, unless turned off, fetches the profiles in the background (`forzar_refresco`: past
    // each provider's cache) and publishes again when they arrive.
    void actualizar(bool forzar_refresco = false);
    // The background fetch on its own; `al_terminar` runs on this thread after it, only while
    // this object lives. An answer older than one already published is dropped.
    void refrescar_en_segundo_plano(bool forzar_refresco = false,
                                    std::function<void()> al_terminar = {});
    void establecer_refresco(bool activo) { refresco_ = activo; }

    // The Google profile stored in the settings (`cuenta`).
    const Json& perfil_google() const { return perfil_google_; }
    void establecer_perfil_google(const Json& perfil);

    // As last published.
    const std::vector<Json>& cuentas_activas() const { return cuentas_activas_; }
    bool conectado() const { return conectado_; }

private:
    void publicar_con(const std::map<std::string, Json>& perfiles);
    // Joins the fetches whose threads have ended.
    void recoger_terminados();

    struct Refresco {
        std::thread hilo;
        std::shared_ptr<http::SenalInterrupcion> senal; // cuts its requests
        std::shared_ptr<std::atomic<bool>> terminado;
    };

    GestorProveedores& gestor_;
    std::function<bool()> google_conectado_;
    Publicar publicar_;
    bool refresco_ = true;
    Json perfil_google_ = Json::object();
    // Last profile of each connected provider.
    std::map<std::string, Json> perfiles_conocidos_;
    // Background fetches started, and the newest one whose answer was published.
    std::uint64_t refrescos_ = 0;
    std::uint64_t refresco_publicado_ = 0;
    // Shared with the background fetch: false once this object is gone.
    std::shared_ptr<bool> vivo_ = std::make_shared<bool>(true);
    std::vector<Refresco> en_curso_;
    std::vector<Json> cuentas_activas_;
    bool conectado_ = false;
};

} // namespace tarvelin
