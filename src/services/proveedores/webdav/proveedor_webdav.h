// Any WebDAV server (Nextcloud, ownCloud, NAS devices, Apache mod_dav) behind the provider
// interface. Items are addressed by their path below the server URL, which is their identity;
// every request carries HTTP Basic authentication with the configured user name and password.
//
// Settings live in "webdav_config.json" beside the other data files, sealed. There is no token
// and nothing expires: "configured" simply means URL, user name and password are all known.
//
// Threads: the instance is shared. The three settings sit under a lock and every operation works
// on a copy taken at its start; each calling thread sends through its own HTTP client so its
// connections are kept alive between requests.
#pragma once

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "services/http/cliente_http.h"
#include "services/http/reintentos_http.h"
#include "services/proveedores/cache_perfil.h"
#include "services/proveedores/proveedor_nube.h"
#include "services/proveedores/webdav/cambios_webdav.h"
#include "services/proveedores/webdav/configuracion_webdav.h"

namespace tarvelin {

class ProveedorWebDAV : public ProveedorNube {
public:
    // Time-outs of the requests. Uploads and downloads give up after this long without any
    // byte moving, not after this long in total, so that large files are possible.
    static constexpr std::chrono::seconds LIMITE_PRUEBA{10};
    static constexpr std::chrono::seconds LIMITE_PERFIL{10};
    static constexpr std::chrono::seconds LIMITE_LISTADO{15};
    static constexpr std::chrono::seconds LIMITE_CARPETA{15};
    static constexpr std::chrono::seconds LIMITE_BORRADO{15};
    static constexpr std::chrono::seconds INACTIVIDAD_SUBIDA{90};
    static constexpr std::chrono::seconds INACTIVIDAD_DESCARGA{60};

    // Without a path, the data folder's "webdav_config.json", adopted from the older product's
    // data folder first when only that one has it. The stored settings are loaded at once.
    explicit ProveedorWebDAV(std::optional<std::filesystem::path> ruta_config = std::nullopt);

    std::string id_proveedor() const override;
    std::string nombre_visual() const override;
    std::string icono_nombre() const override;
    std::string color_marca() const override;

    // False when not configured, else the connection test.
    bool autenticar(const Progreso& progreso = {}) override;
    // URL, user name and password all known, and the server has not refused them (a 401 makes
    // the account need connecting again until `configurar_servidor`); no network.
    bool esta_autenticado() override;
    bool requiere_nuevo_inicio_sesion() override;
    // User name as `nombre` (the server's display name when it gives one), user@host as
    // `correo`, quota from RFC 4331 properties when the server reports them (0 otherwise).
    Json obtener_perfil_usuario(bool forzar_refresco = false) override;
    // Server order, no sorting. Folder entries have an empty `modifiedTime`.
    Lista listar_carpetas(const std::string& id_padre = std::string(ID_RAIZ),
                          const std::string& filtro_texto = {}) override;
    // Files have `mimeType` "file", `size` the content length (null for folders) and
    // `modifiedTime` the server's RFC 1123 date.
    Lista listar_archivos_y_carpetas(const std::string& id_padre = std::string(ID_RAIZ),
                                     const std::string& filtro_texto = {}) override;
    // MKCOL. A folder that exists already (405) is reported as created.
    Json crear_carpeta(const std::string& nombre,
                       const std::string& id_padre = std::string(ID_RAIZ)) override;
    // PUT streamed from disk, replacing an existing file. `id_archivo` and `tamano_bytes` are
    // not needed. The result has an empty `md5Checksum`: WebDAV reports no content hash.
    Json subir_archivo(const std::filesystem::path& ruta_local, const std::string& nombre,
                       const std::string& id_padre,
                       const std::optional<std::string>& id_archivo = std::nullopt,
                       std::int64_t tamano_bytes = 0) override;
    // GET streamed to the file (through a ".part" file; an existing one is kept on failure).
    bool descargar_archivo(const std::string& id_remoto,
                           const std::filesystem::path& ruta_destino_local) override;
    // DELETE; an item that is already gone (404) counts as deleted. Folders go with their
    // content.
    bool eliminar_elemento(const std::string& id_remoto) override;
    // Forgets the settings in memory and deletes the settings file.
    bool cerrar_sesion() override;

    // Change feed of a remote folder. Where the server announces the sync-collection report
    // (RFC 6578) the position is its sync-token and the changes are the members it reports
    // changed or removed below the folder; an expired token resets the feed. Otherwise, only on
    // a server of the ownCloud family (it answers oc:id or oc:fileid, or sends OC-Etag), whose
    // collection ETags change with anything below them, the position is the folder's ETag: the
    // same ETag means nothing changed, another one resets the feed (a full listing). Any other
    // server offers no feed: its collection ETags need not follow deeper changes.
    std::optional<std::string> posicion_cambios(const std::string& id_raiz) override;
    ResultadoCambios cambios_desde(const std::string& id_raiz,
                                   const std::string& posicion) override;
    bool ids_son_rutas() const override { return true; }
    std::string direccion_servidor() const override { return url_servidor(); }
    std::string usuario_servidor() const override { return usuario(); }
    void restaurar_configuracion_guardada() override;

    // Reads the settings file into memory (a missing or unreadable file changes nothing).
    void cargar_configuracion();
    // Writes the settings in memory to the settings file; errors are ignored.
    void guardar_configuracion();
    // Takes the new settings (URL without blanks or trailing "/", user name and password without
    // surrounding blanks), tests the connection and saves them only when it succeeds. The new
    // values stay in memory either way. Returns the test's result.
    bool configurar_servidor(const std::string& url, const std::string& usuario,
                             const std::string& contrasena) override;

    const std::filesystem::path& ruta_config() const { return ruta_config_; }
    std::string url_servidor() const;
    std::string usuario() const;

    // How busy-server answers and network failures are retried (tests replace the waits).
    void establecer_politica_reintentos(http::PoliticaReintentos politica);

private:
    webdav::ConfiguracionWebDAV configuracion() const;
    http::PoliticaReintentos politica() const;

    // One request with the settings' Basic authentication, retried under the policy, on the
    // calling thread's client. A non-zero `inactividad` replaces the request's total time limit
    // by a limit on the time without any byte moving (uploads and downloads).
    http::Respuesta enviar(const webdav::ConfiguracionWebDAV& config, http::Peticion peticion,
                           bool reintentar_transporte = true,
                           std::chrono::seconds inactividad = std::chrono::seconds(0)) const;
    bool _probar_conexion(const webdav::ConfiguracionWebDAV& config) const;
    Json consultar_perfil(const webdav::ConfiguracionWebDAV& config, Json perfil) const;
    Lista listar(const std::string& id_padre, const std::string& filtro_texto,
                 bool solo_carpetas) const;
    // The feed properties of a collection (Depth 0); none when the answer was not usable.
    std::optional<webdav::EstadoColeccion>
    estado_coleccion(const webdav::ConfiguracionWebDAV& config, const std::string& ruta) const;
    // The members of a collection with their ETags (Depth 1), the collection itself included;
    // none when the answer was not usable.
    std::optional<std::vector<webdav::MiembroCambiado>>
    miembros_con_etag(const webdav::ConfiguracionWebDAV& config, const std::string& ruta) const;
    // An ETag position of `ruta` (see the .cpp), `etag` being its ETag as last read.
    std::string posicion_etag(const webdav::ConfiguracionWebDAV& config, const std::string& ruta,
                              std::string etag) const;
    ResultadoCambios cambios_por_etag(const webdav::ConfiguracionWebDAV& config,
                                      const std::string& ruta, const std::string& posicion) const;
    http::Respuesta sync_collection(const webdav::ConfiguracionWebDAV& config,
                                    const std::string& ruta, const std::string& token,
                                    bool infinito) const;

    const std::filesystem::path ruta_config_;
    CachePerfil _perfil_cache;

    mutable std::mutex mutex_; // guards config_, credenciales_rechazadas_ and politica_
    webdav::ConfiguracionWebDAV config_;
    mutable bool credenciales_rechazadas_ = false;
    http::PoliticaReintentos politica_;
};

} // namespace tarvelin
