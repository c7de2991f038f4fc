// The Dropbox half of the emulator: API v2 (RPC and content routes) and Dropbox OAuth 2, with
// their control routes.
//
// Accepted app (public client, PKCE, no secret) besides those a test adds through
// /_control/dropbox/app: "nubelocaldropbx".
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>

#include "../control.h"
#include "../servidor.h"

namespace tarvelin::nube_local::dropbox {

class AlmacenDropbox;
class OAuthDropbox;
class RutasDropbox;

inline constexpr const char* kAppPredeterminada = "nubelocaldropbx";

struct OpcionesDropbox {
    std::chrono::seconds vida_token{14400};
    std::filesystem::path carpeta; // content files, and the persisted state when `persistente`
    bool persistente = false;
};

class ServicioDropbox {
public:
    ServicioDropbox(const OpcionesDropbox& opciones, Servidor& servidor, Control& control);
    ~ServicioDropbox();

    void guardar_si_cambio();

private:
    void registrar_control(Servidor& servidor);

    std::unique_ptr<AlmacenDropbox> almacen_;
    std::unique_ptr<OAuthDropbox> oauth_;
    std::unique_ptr<RutasDropbox> rutas_;
};

} // namespace tarvelin::nube_local::dropbox
