// Microsoft OneDrive (personal, work or school) behind the provider interface, through the
// Microsoft Graph v1.0 API on the signed-in user's own drive. Items are addressed by their Graph
// item ids; "root" is the top of the drive.
//
// Sign-in: the identity platform's authorisation-code flow ("common" tenant) with a random state
// and PKCE (S256), the browser redirected to the OneDrive loopback receiver on port 53682. The
// tokens live in "onedrive_token.json" in the data folder, sealed; the access token is renewed
// 120 seconds before it expires (see sesion_onedrive.h and services/oauth/sesion_oauth.h).
//
// Uploads: files up to 4 MiB in one PUT, larger ones through an upload session in pieces of
// 3276800 bytes sent without the Authorization header (the session URL is its own credential).
//
// Threads: the instance is shared by the GUI thread, the engine's pool and the background
// workers. The tokens sit under the session's lock and renewals are serialised; each calling
// thread sends through its own HTTP client so its connections are reused.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "services/http/reintentos_http.h"
#include "services/proveedores/onedrive/peticiones_onedrive.h"
#include "services/proveedores/onedrive/sesion_onedrive.h"
#include "services/proveedores/proveedor_sesion_oauth.h"

namespace tarvelin {

class ProveedorOneDrive : public ProveedorSesionOAuth {
public:
    // Scopes asked for at sign-in; offline_access brings the refresh token.
    static constexpr const char* ALCANCES_MS = "Files.ReadWrite offline_access User.Read";

    static constexpr std::chrono::seconds LIMITE_PERFIL_DRIVE{10};
    static constexpr std::chrono::seconds LIMITE_PERFIL_ME{5};
    static constexpr std::chrono::seconds LIMITE_LISTADO{15};
    static constexpr std::chrono::seconds LIMITE_CARPETA{15};
    static constexpr std::chrono::seconds LIMITE_SESION{15};
    // How often one session may be asked where it stands before the upload gives up.
    static constexpr int MAXIMO_CONSULTAS_SESION = 8;
    static constexpr std::chrono::seconds LIMITE_BORRADO{15};
    // Content requests get these plus one second per 16 KiB they carry.
    static constexpr std::chrono::seconds LIMITE_TIEMPO_SUBIDA{30};
    static constexpr std::chrono::seconds LIMITE_TIEMPO_PIEZA{60};
    // A download gives up after this long without any byte arriving.
    static constexpr std::chrono::seconds INACTIVIDAD_DESCARGA{30};

    static constexpr const char* TEXTO_ABRIENDO_NAVEGADOR =
        "Abriendo navegador para iniciar sesión en Microsoft OneDrive...";
    static constexpr const char* TEXTO_FINALIZANDO =
        "Finalizando vinculación de Microsoft OneDrive...";
    static constexpr const char* ERROR_NO_AUTENTICADO = "No autenticado o archivo inexistente";
    static constexpr const char* ERROR_TRANSFERENCIA = "Fallo de transferencia en OneDrive";
    static constexpr const char* ERROR_SIN_CLIENTE =
        "Esta compilación no trae id de cliente de Microsoft (ajuste TARVELIN_MS_CLIENT_ID): no "
        "se puede iniciar sesión en Microsoft OneDrive.";

    // Without a path, the data folder's "onedrive_token.json", copied first from the older
    // product's data folder when only that one has it. Without a client, the build's. The
    // stored tokens are loaded at once.
    explicit ProveedorOneDrive(std::optional<std::filesystem::path> ruta_token = std::nullopt,
                               std::optional<onedrive::ClienteMs> cliente = std::nullopt);

    // True at once when already signed in. Otherwise the browser sign-in; blocks until the
    // redirect arrives or the wait (180 s) runs out. False on every failure, with the reason in
    // ultimo_error_autenticacion(). An access token of unknown expiry counts as expired.
    using ProveedorSesionOAuth::autenticar;
    bool autenticar(const Progreso& progreso, std::stop_token parada) override;
    // Name, address and quota from /me/drive, the address (and a missing name) from /me when
    // the drive's owner has none. "Usuario OneDrive" and zeros when signed out (not cached).
    Json obtener_perfil_usuario(bool forzar_refresco = false) override;
    // Every page of the child folders (Graph's "folder ne null" filter, or filtered here when the
    // account's server does not take it). Any failure: an empty list.
    Lista listar_carpetas(const std::string& id_padre = std::string(ID_RAIZ),
                          const std::string& filtro_texto = {}) override;
    // Every page of the children. Folders have `size` the size of their content.
    Lista listar_archivos_y_carpetas(const std::string& id_padre = std::string(ID_RAIZ),
                                     const std::string& filtro_texto = {}) override;
    bool listar_por_paginas(const std::string& id_padre, const std::string& filtro_texto,
                            bool solo_carpetas, const Pagina& pagina) override;
    // The change feed: the drive's delta, followed from a stored deltaLink; 410 (resync
    // required) means the link is dead.
    std::optional<std::string> posicion_cambios(const std::string& id_raiz) override;
    ResultadoCambios cambios_desde(const std::string& id_raiz,
                                   const std::string& posicion) override;
    ReglasNombres reglas_nombres() const override { return reglas_nombres_onedrive(); }
    // Creates with conflict behaviour "rename": when the name exists, Graph creates a second
    // folder under a new name (e.g. "Fotos 1") and the record carries that name.
    Json crear_carpeta(const std::string& nombre,
                       const std::string& id_padre = std::string(ID_RAIZ)) override;
    // Addressed by parent and name, replacing a file of that name; `id_archivo` is not used and
    // the size is measured on disk (`tamano_bytes` may be stale). Up to 4 MiB: one PUT, and
    // `md5Checksum` is Graph's quickXorHash (else sha1Hash). Larger: an upload session, and
    // `md5Checksum` is empty.
    Json subir_archivo(const std::filesystem::path& ruta_local, const std::string& nombre,
                       const std::string& id_padre,
                       const std::optional<std::string>& id_archivo = std::nullopt,
                       std::int64_t tamano_bytes = 0) override;
    // Streamed to the file (through a ".part" file); Graph's redirect to the content is followed.
    bool descargar_archivo(const std::string& id_remoto,
                           const std::filesystem::path& ruta_destino_local) override;
    // To the OneDrive recycle bin; true for 200 or 204.
    bool eliminar_elemento(const std::string& id_remoto) override;
    // Why the last sign-in failed (empty after a success), without any secret.
    std::string ultimo_error_autenticacion() const;

    // Test knobs: busy-server retries (the waits can be recorded instead of slept), and the
    // loopback receiver's port (the registered 53682 by default) and wait.
    void establecer_politica_reintentos(http::PoliticaReintentos politica);
    void establecer_receptor(std::uint16_t puerto, std::chrono::milliseconds espera);

private:
    http::PoliticaReintentos politica() const;
    // Renews when due, then "Authorization" and "Content-Type: application/json".
    http::Cabeceras _obtener_cabeceras();
    // Sends a request whose first header is the Authorization of `_obtener_cabeceras`. A 401
    // gets one serialised renewal and one more try; a 401 after that, or a refused renewal,
    // marks the account as needing a new sign-in and records the refusal for this thread.
    http::Respuesta enviar_autorizado(http::Peticion peticion, onedrive::Repeticion repeticion);
    Json consultar_perfil();
    Lista listar(const std::string& id_padre, const std::string& filtro_texto, bool solo_carpetas);
    // A GET of Graph JSON; none for any answer but 200 with a JSON object. A page of children
    // or of the delta feed (`de_listado`) is read in bounded memory (utils/pagina_listado.h),
    // and a refused page is recorded as the listing's failure.
    std::optional<Json> obtener_json(const std::string& url, std::chrono::seconds limite,
                                     long* estado = nullptr, bool de_listado = false);
    Json subir_simple(const std::filesystem::path& ruta_local, const std::string& nombre,
                      const std::string& id_padre, std::int64_t tamano);
    Json subir_por_sesion(const std::filesystem::path& ruta_local, const std::string& nombre,
                          const std::string& id_padre, std::int64_t tamano);
    // One upload session from creation to the last piece. After a lost answer or a 416 it asks
    // the session where it stands and goes on from the first byte it expects. `olvidada` is
    // set when the service no longer knows the session (404): the caller starts over.
    Json enviar_sesion(const std::filesystem::path& ruta_local, const std::string& nombre,
                       const std::string& id_padre, std::int64_t tamano, bool& olvidada);
    // The first byte of the session's "nextExpectedRanges" (GET on the upload URL); none when
    // it cannot be had, with `olvidada` set when the session is gone.
    std::optional<std::int64_t> siguiente_byte_esperado(const std::string& url, bool& olvidada);
    void anotar_error(std::string texto);

    mutable std::mutex mutex_; // guards the members below
    http::PoliticaReintentos politica_;
    std::uint16_t puerto_receptor_;
    std::chrono::milliseconds espera_receptor_;
    std::string ultimo_error_;
};

} // namespace tarvelin
