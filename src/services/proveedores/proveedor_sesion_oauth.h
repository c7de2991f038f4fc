// What the clouds signed in through an authorisation code with a refresh token (Dropbox,
// OneDrive) share behind the provider interface: the provider's presentation, the OAuth session
// (services/oauth/sesion_oauth.h) with its sealed token file, and what a refused access token
// does to a request. Each cloud adds its sign-in page, its requests and its session rules.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "services/http/cliente_http.h"
#include "services/oauth/sesion_oauth.h"
#include "services/proveedores/cache_perfil.h"
#include "services/proveedores/proveedor_nube.h"

namespace tarvelin {

class ProveedorSesionOAuth : public ProveedorNube {
public:
    std::string id_proveedor() const override;
    std::string nombre_visual() const override;
    std::string icono_nombre() const override;
    std::string color_marca() const override;

    bool autenticar(const Progreso& progreso = {}) override;
    // The same, ending the browser wait early (and freeing the port) when `parada` is requested.
    bool autenticar(const Progreso& progreso, std::stop_token parada) override = 0;
    // An access token exists and either has not expired or can be renewed, and the service has
    // not refused the session since it was loaded or made. No network.
    bool esta_autenticado() override;
    bool requiere_nuevo_inicio_sesion() override;
    // Forgets the tokens and the profile and deletes the token file; nothing is revoked at the
    // service. True when no token file is left.
    bool cerrar_sesion() override;

    // The token file, read again (a missing or unreadable file changes nothing) or written from
    // memory (errors ignored: the tokens stay in memory for this session).
    void cargar_tokens();
    void guardar_tokens();
    const std::filesystem::path& ruta_token() const { return sesion_.ruta_token(); }

protected:
    // `id`: the provider's id; `servicio`: who refuses a session in messages ("Dropbox",
    // "Microsoft"). Without `ruta_token`, `nombre_archivo` in the data folder, adopted from the
    // older product's data folder when only that one has it. The stored tokens are loaded at once.
    ProveedorSesionOAuth(std::string_view id, std::string servicio,
                         std::optional<std::filesystem::path> ruta_token,
                         std::string_view nombre_archivo, oauth::ReglasSesion reglas);

    // After the service refused the access token `usado` with `respuesta` (401): one renewal
    // shared with every caller that met the same refusal, then `reintentar` once when it brought
    // a new token. A renewal that did not go through fails this request like any other; a
    // refusal that stands marks the account as needing a new sign-in. Either way the thread's
    // failure record says why.
    http::Respuesta tras_rechazo(http::Respuesta respuesta, const std::string& usado,
                                 const std::function<http::Respuesta()>& reintentar);

    oauth::SesionOAuth sesion_;
    CachePerfil _perfil_cache;

private:
    const DatosPresentacion datos_;
    const std::string servicio_;
};

} // namespace tarvelin
