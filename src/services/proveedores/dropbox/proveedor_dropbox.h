// Dropbox (API v2) behind the provider interface. Items are addressed by path, so an item's
// identity is its lower-case path ("path_lower"); "root", "" and "/" mean the top.
//
// Sign-in is the authorisation-code flow with PKCE (S256) and a random state through the loopback
// receiver on port 53683, asking for offline access so that a refresh token comes back. The
// tokens live sealed in "dropbox_token.json" in the data folder; the short-lived access token is
// renewed 120 seconds before it expires by whichever call comes first.
//
// Threads: the instance is shared by the GUI thread, the engine's pool and the background
// workers. The tokens sit under the session's lock and renewals are serialised (sesion_oauth.h);
// each calling thread sends through its own HTTP client so its connections are kept alive
// between requests.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "services/http/cliente_http.h"
#include "services/http/reintentos_http.h"
#include "services/oauth/receptores_oauth.h"
#include "services/proveedores/dropbox/formato_dropbox.h"
#include "services/proveedores/proveedor_sesion_oauth.h"
#include "tarvelin_ajustes.h"

namespace tarvelin {

namespace dropbox {
// The sealed token file in the data folder (format: tokens_oauth.h).
inline constexpr const char* NOMBRE_ARCHIVO_TOKEN = "dropbox_token.json";
} // namespace dropbox

std::string app_key_predeterminada();

// What tests replace; the program uses the defaults.
struct AjustesDropbox {
    // TARVELIN_DROPBOX_APP_KEY, when set, replaces the build's app key (the demo and the
    // emulator's development app), as the Google and Microsoft clients can be replaced.
    std::string app_key = app_key_predeterminada();
    std::string host_receptor = "localhost";
    std::uint16_t puerto_receptor = oauth::PUERTO_DROPBOX;
    std::chrono::milliseconds espera_navegador = oauth::ESPERA_NAVEGADOR;
    // Files up to this size go up in one request, larger ones through an upload session.
    std::int64_t limite_subida_directa = dropbox::LIMITE_SUBIDA_DIRECTA;
    // How busy answers, server errors and network failures are retried (tests record waits).
    http::PoliticaReintentos reintentos;
};

class ProveedorDropbox : public ProveedorSesionOAuth {
public:
    // Endpoints; each can be replaced at run time by its TARVELIN_URL_DROPBOX_* variable.
    static constexpr const char* URL_API = "https://api.dropboxapi.com/2";
    static constexpr const char* URL_CONTENT = "https://content.dropboxapi.com/2";
    static constexpr const char* URL_OAUTH = "https://api.dropboxapi.com/oauth2";
    static constexpr const char* URL_AUTORIZACION = "https://www.dropbox.com/oauth2/authorize";
    static constexpr const char* URL_WEB = "https://www.dropbox.com/home";
    static constexpr const char* VARIABLE_URL_API = "TARVELIN_URL_DROPBOX_API";
    static constexpr const char* VARIABLE_URL_CONTENT = "TARVELIN_URL_DROPBOX_CONTENT";
    static constexpr const char* VARIABLE_URL_OAUTH = "TARVELIN_URL_DROPBOX_OAUTH";
    static constexpr const char* VARIABLE_URL_AUTORIZACION = "TARVELIN_URL_DROPBOX_AUTHORIZE";

    // The app key supplied with the build (public client: no secret is ever sent).
    static constexpr const char* CLIENT_ID_DROPBOX = ajustes_compilacion::DROPBOX_APP_KEY;
    static constexpr const char* REDIRECT_URI_DROPBOX = "http://localhost:53683/";

    static constexpr std::chrono::seconds MARGEN_RENOVACION{120};
    static constexpr std::chrono::seconds VIDA_TOKEN_PREDETERMINADA{14400};

    // Time limits. RPC calls have a total limit; transfers give up after this long without any
    // byte moving instead, so that large files and slow links are possible.
    static constexpr std::chrono::seconds LIMITE_RENOVACION{10};
    static constexpr std::chrono::seconds LIMITE_CANJE{15};
    static constexpr std::chrono::seconds LIMITE_PERFIL{10};
    static constexpr std::chrono::seconds LIMITE_LISTADO{15};
    static constexpr std::chrono::seconds LIMITE_CARPETA{15};
    static constexpr std::chrono::seconds LIMITE_BORRADO{15};
    static constexpr std::chrono::seconds INACTIVIDAD_SUBIDA{60};
    static constexpr std::chrono::seconds INACTIVIDAD_PIEZA{30};
    static constexpr std::chrono::seconds INACTIVIDAD_FINAL{45};
    static constexpr std::chrono::seconds INACTIVIDAD_DESCARGA{60};

    static constexpr const char* ERROR_SIN_APP_KEY =
        "Error durante la vinculación de Dropbox: esta compilación no trae clave de aplicación de "
        "Dropbox (ajuste TARVELIN_DROPBOX_APP_KEY).";

    // Without a path, the data folder's "dropbox_token.json", adopted from the older product's
    // data folder first when only that one has it. The stored tokens are loaded at once.
    explicit ProveedorDropbox(std::optional<std::filesystem::path> ruta_token = std::nullopt,
                              AjustesDropbox ajustes = {});

    // Stored tokens when usable; otherwise the browser sign-in. On failure `ultimo_error` says
    // why. Reports "Abriendo navegador..." and "Finalizando vinculación..." through `progreso`.
    // An access token of unknown expiry stays usable until Dropbox refuses it.
    using ProveedorSesionOAuth::autenticar;
    bool autenticar(const Progreso& progreso, std::stop_token parada) override;
    // Display name (else the address) and address from get_current_account; usage and, for
    // individual and team allocations, the limit from get_space_usage.
    Json obtener_perfil_usuario(bool forzar_refresco = false) override;
    // Folder entries with an empty `modifiedTime`; every page of the listing is read.
    Lista listar_carpetas(const std::string& id_padre = std::string(ID_RAIZ),
                          const std::string& filtro_texto = {}) override;
    // Files have `mimeType` "file", `size` in bytes (null for folders), `modifiedTime` the
    // "server_modified" and `webViewLink` the item's page on the Dropbox web site.
    Lista listar_archivos_y_carpetas(const std::string& id_padre = std::string(ID_RAIZ),
                                     const std::string& filtro_texto = {}) override;
    bool listar_por_paginas(const std::string& id_padre, const std::string& filtro_texto,
                            bool solo_carpetas, const Pagina& pagina) override;
    // The change feed: a recursive list_folder cursor of the folder (get_latest_cursor), read
    // on with list_folder/continue; a `reset` answer means the cursor is dead.
    std::optional<std::string> posicion_cambios(const std::string& id_raiz) override;
    ResultadoCambios cambios_desde(const std::string& id_raiz,
                                   const std::string& posicion) override;
    bool ids_son_rutas() const override { return true; }
    ReglasNombres reglas_nombres() const override { return reglas_nombres_dropbox(); }
    // Empty record when the folder exists already (nothing is created then).
    Json crear_carpeta(const std::string& nombre,
                       const std::string& id_padre = std::string(ID_RAIZ)) override;
    // Overwrites the file at parent/name. Up to the direct limit in one request, above it
    // through an upload session in 4 MiB pieces. `md5Checksum` holds Dropbox's content hash
    // (not an MD5). `id_archivo` is not needed.
    Json subir_archivo(const std::filesystem::path& ruta_local, const std::string& nombre,
                       const std::string& id_padre,
                       const std::optional<std::string>& id_archivo = std::nullopt,
                       std::int64_t tamano_bytes = 0) override;
    // Streamed to the file (through a ".part" file; an existing one is kept on failure).
    bool descargar_archivo(const std::string& id_remoto,
                           const std::filesystem::path& ruta_destino_local) override;
    // A folder goes with its content. True exactly when Dropbox answered 200.
    bool eliminar_elemento(const std::string& id_remoto) override;
    // The text of the last failed sign-in; none after a successful one.
    std::optional<std::string> ultimo_error() const;
    std::string motivo_fallo_inicio() const override {
        return ultimo_error().value_or(std::string());
    }

    // Expiry of the access token in seconds since the Unix epoch; 0.0 when unknown.
    double expiracion_token() const;

private:
    std::string canjear_codigo(const std::string& codigo, const std::string& verificador,
                               const std::string& redirect_uri);

    // One request with the access token, retried under the policy on the calling thread's
    // client. A non-zero `inactividad` replaces the total time limit by a limit on the time
    // without any byte moving.
    http::Respuesta enviar(http::Peticion peticion,
                           std::chrono::seconds inactividad = std::chrono::seconds(0));
    http::Respuesta rpc(const std::string& ruta, const std::string& cuerpo,
                        std::chrono::seconds limite);
    // A content call whose arguments go in the Dropbox-API-Arg header. Fails without sending
    // when the arguments cannot be written as ASCII JSON.
    http::Respuesta contenido(const std::string& ruta, const Json& argumentos,
                              http::Peticion peticion, std::chrono::seconds inactividad);

    Json consultar_perfil();
    // Every raw entry of a folder, page by page, following the listing's cursor. True when
    // every page was read.
    bool entradas_carpeta(const std::string& id_padre, int limite, const Pagina& entregar);
    // Every page gathered; empty when any page failed.
    Lista listado_completo(const std::string& id_padre, const std::string& filtro_texto,
                           bool solo_carpetas);
    Json subida_directa(const std::filesystem::path& ruta_local, const std::string& ruta_remota);
    Json subida_por_sesion(const std::filesystem::path& ruta_local, const std::string& ruta_remota,
                           std::int64_t tamano);
    // The upload result when a finish that failed had in fact committed this file (its answer
    // was lost and the retry found the session gone); none otherwise.
    std::optional<Json> finalizada_sin_respuesta(const http::Respuesta& respuesta,
                                                 const std::filesystem::path& ruta_local,
                                                 const std::string& ruta_remota);

    const AjustesDropbox ajustes_;

    mutable std::mutex mutex_error_; // guards ultimo_error_
    std::optional<std::string> ultimo_error_;
};

} // namespace tarvelin
