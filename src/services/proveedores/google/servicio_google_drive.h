// The Google account and the Drive calls the program makes.
//
// The service owns the OAuth credentials: it reads them from the sealed token file at every call
// (nothing else is kept in memory), renews and saves them, runs the browser sign-in when they are
// missing or cannot be renewed, and forgets them. It builds Drive clients (one per thread; see
// cliente_drive.h) and performs the Drive operations on a client the caller passes in, every
// request through `ejecutar_con_reintentos`.
//
// Failures: the client's come here as values (resultado_drive.h). Listings, the profile, folder
// creation, trash and delete never throw (an empty map, an empty list, none or false).
// `obtener_o_crear_carpeta` and the final create of `subir_archivo` throw ErrorDrive after the
// retries; the engine reports them per file.
//
// Threads: any thread may call any operation at the same time; `autenticar` blocks, and opens the
// browser when the stored sign-in is gone, whatever thread called it. Two concurrent renewals
// each save the file; the last one wins.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "services/proveedores/google/cliente_drive.h"
#include "services/proveedores/google/credenciales_google.h"
#include "services/proveedores/google/flujo_oauth_google.h"
#include "services/proveedores/google/reintentos.h"
#include "services/proveedores/registros_nube.h"

namespace tarvelin::google {

using oauth::CredencialesGoogle;

inline constexpr const char* NOMBRE_CARPETA_DATOS = "Tarvelin Enterprise";
// The older product's data folder, where the token goes when the data folder cannot be written.
inline constexpr const char* NOMBRE_CARPETA_DATOS_LEGADA = "Sorvane Enterprise";
inline constexpr const char* NOMBRE_ARCHIVO_TOKEN = "token.pickle";
inline constexpr const char* NOMBRE_ARCHIVO_CREDENCIALES = "credentials.json";

// Files above this size (by the size the caller passes) go as resumable uploads.
inline constexpr std::int64_t UMBRAL_SUBIDA_REANUDABLE = 5242880;
// A single-request upload of a new file carries the content in memory. Above this real size it
// goes resumable whatever size the caller passed (0, or a size measured before the file grew),
// so no upload ever holds a large file in memory.
inline constexpr std::int64_t LIMITE_SUBIDA_EN_MEMORIA = std::int64_t{64} * 1024 * 1024;

// Fields masks and page sizes of the Drive calls.
inline constexpr const char* CAMPOS_PERFIL =
    "user(displayName,emailAddress,photoLink),storageQuota(limit,usageInDrive)";
inline constexpr const char* CAMPOS_BUSQUEDA_CARPETA = "files(id, name)";
inline constexpr const char* CAMPOS_LISTADO_MOTOR =
    "nextPageToken, files(id, name, mimeType, md5Checksum, size, modifiedTime)";
inline constexpr const char* CAMPOS_LISTADO_VISUAL =
    "nextPageToken, files(id, name, mimeType, size, modifiedTime, webViewLink, iconLink, parents)";
inline constexpr const char* CAMPOS_CARPETA_CREADA =
    "id, name, mimeType, modifiedTime, webViewLink, parents";
inline constexpr const char* CAMPOS_SUBIDA = "id, name, size, md5Checksum, modifiedTime";
inline constexpr int TAMANO_PAGINA_MOTOR = 1000;
inline constexpr int TAMANO_PAGINA_VISUAL = 100;
inline constexpr std::size_t MAXIMO_ELEMENTOS_VISUALES = 500;
inline constexpr int TAMANO_PAGINA_VISUAL_SIGUIENTES = 1000;

class ServicioGoogleDrive {
public:
    ServicioGoogleDrive(std::filesystem::path ruta_credenciales, std::filesystem::path ruta_token);

    // --- Session ---------------------------------------------------------------------------

    // Usable credentials, or none. Stored credentials without the full Drive scope are deleted;
    // valid ones are returned untouched; expired ones with a refresh token are renewed, the
    // renewal retried with the back-off while the network or the server fails. Only Google's
    // invalid_grant (the grant was revoked or ran out) deletes the token file; any other failed
    // renewal keeps it and gives none, without a browser. Without credentials, and only when
    // `interactivo`, the browser sign-in runs (the one-request loopback receiver, then the
    // patient one as a second chance); runs and background workers pass false, so they never
    // open a browser: the user signs in from the window or the command line. Renewed or new
    // credentials are saved sealed; when the token file cannot be written they go to the older
    // product's folder, which becomes the token file from then on.
    std::optional<CredencialesGoogle> autenticar(bool interactivo = true);

    // True when the token file holds credentials that are valid, or expired with a refresh
    // token. Reads the file at every call; never contacts a server.
    bool esta_autenticado() const;

    // Deletes the token file (no revocation at Google). True when it is gone or never existed.
    bool cerrar_sesion();

    // A client on the given credentials, or on `autenticar(false)`'s; null without credentials.
    // The client drops the token file when a renewal meets invalid_grant.
    std::shared_ptr<ClienteDrive>
    construir_cliente(const std::optional<CredencialesGoogle>& credenciales = std::nullopt);

    // {nombre, correo, foto_url, limite_bytes (null: no limit), uso_bytes (Drive's share)}, or
    // an empty object on any failure. Without a client one is built (from `credenciales`, else
    // from `autenticar(false)`).
    Json obtener_perfil_y_almacenamiento(
        ClienteDrive* cliente = nullptr,
        const std::optional<CredencialesGoogle>& credenciales = std::nullopt);

    // --- Drive operations (the client must belong to the calling thread) --------------------

    // The id of the first non-trashed folder named `nombre` (under `id_padre` when given, else
    // anywhere), creating it (under `id_padre`, else at the top of My Drive) when none exists.
    // Throws ErrorDrive.
    std::string obtener_o_crear_carpeta(ClienteDrive& cliente, const std::string& nombre,
                                        const std::optional<std::string>& id_padre = std::nullopt);

    // Every non-trashed child (pages of 1000) with id, name, mimeType, md5Checksum, size,
    // modifiedTime; on an error, what was gathered so far, with the failure recorded for the
    // calling thread (fallo_proveedor.h). No order.
    std::vector<Json> listar_elementos_directorio(ClienteDrive& cliente,
                                                  const std::string& id_carpeta);

    // Moves an item to the trash. False on any error.
    bool mover_a_papelera(ClienteDrive& cliente, const std::string& id);

    // Children for display: pages of 100 ordered "folder,name", optionally only names containing
    // `filtro_texto`, stopping once 500 are gathered; folders first, each group sorted by name
    // regardless of case. On an error, what was gathered so far.
    std::vector<Json> listar_archivos_y_carpetas(ClienteDrive& cliente,
                                                 const std::string& id_carpeta = "root",
                                                 const std::string& filtro_texto = {});

    // The same children, every page, handed to `pagina` as Drive answers, in Drive's order
    // ("folder,name"): a first page of 100 so that something shows at once, then pages of 1000.
    // `pagina` answering false stops. True when every page was read; false on an error
    // (recorded as above) or a stop.
    bool
    listar_archivos_y_carpetas_por_paginas(ClienteDrive& cliente, const std::string& id_carpeta,
                                           const std::string& filtro_texto,
                                           const std::function<bool(std::vector<Json>&&)>& pagina);

    // The new folder's metadata (id, name, mimeType, modifiedTime, webViewLink, parents), or
    // none on any error.
    std::optional<Json> crear_carpeta(ClienteDrive& cliente, const std::string& nombre,
                                      const std::string& id_padre = "root");

    // Uploads and returns {id, name, size, md5Checksum, modifiedTime}. With `id_archivo` the
    // content of that file is replaced; when that fails (after retries) a new file is created
    // under `id_padre`. Files above 5 MiB by `tamano_bytes` go resumable in 8 MiB chunks; others
    // (and size 0) in one request. The final create throws ErrorDrive.
    Json subir_archivo(ClienteDrive& cliente, const std::filesystem::path& ruta_local,
                       const std::string& nombre, const std::string& id_padre = "root",
                       const std::optional<std::string>& id_archivo = std::nullopt,
                       std::int64_t tamano_bytes = 0);

    // Deletes permanently (no trash). False on any error.
    bool eliminar_archivo(ClienteDrive& cliente, const std::string& id);

    // --- Paths and settings ------------------------------------------------------------------

    std::filesystem::path ruta_token() const;
    const std::filesystem::path& ruta_credenciales() const { return ruta_credenciales_; }

    // Why the last `autenticar` produced nothing (readable Spanish, no secrets); "" after a
    // success.
    std::string ultimo_error_autenticacion() const;

    // Settings for tests and the demo; set them before the service is shared between threads.
    void establecer_opciones_reintento(OpcionesReintento opciones);
    const OpcionesReintento& opciones_reintento() const { return opciones_reintento_; }
    void establecer_espera_navegador(std::chrono::milliseconds espera);

private:
    std::optional<CredencialesGoogle> leer_credenciales_guardadas(bool borrar_sin_alcance);
    std::optional<CredencialesGoogle> iniciar_sesion_interactiva();
    oauth::Resultado<oauth::ConfiguracionClienteOAuth> configuracion_cliente() const;
    void guardar_credenciales(const CredencialesGoogle& credenciales);
    void anotar_error(std::string texto);
    // The grant is gone: the token file goes, so the account shows as needing a sign-in.
    void olvidar_concesion();
    ResultadoDrive<Json> reintentar(const PeticionDrive& peticion) const;

    const std::filesystem::path ruta_credenciales_;
    OpcionesReintento opciones_reintento_;
    std::chrono::milliseconds espera_navegador_;

    // Shared by every client this service builds and by `autenticar`'s renewals.
    const std::shared_ptr<RenovacionCompartida> renovacion_ =
        std::make_shared<RenovacionCompartida>();

    mutable std::mutex mutex_; // guards the two members below
    std::filesystem::path ruta_token_;
    std::string ultimo_error_;
};

// The token file of the older product's data folder (fallback save target).
std::filesystem::path ruta_token_legada();

} // namespace tarvelin::google
