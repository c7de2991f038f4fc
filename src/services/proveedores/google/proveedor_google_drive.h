// Google Drive behind the provider interface: a thin adapter over the Google Drive service that
// adds one cached Drive client per calling thread and the 300-second profile cache, and turns
// the service's answers into the provider records.
//
// Without credentials every operation answers with its empty form; the calls that need a client
// first ask the service for credentials, which may start the browser sign-in when the stored one
// is gone. `subir_archivo` lets the service's ErrorDrive through (see proveedor_nube.h).
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "services/proveedores/cache_perfil.h"
#include "services/proveedores/google/servicio_google_drive.h"
#include "services/proveedores/proveedor_nube.h"

namespace tarvelin {

class ProveedorGoogleDrive : public ProveedorNube {
public:
    // With a service (the main window's), that one is used as it is. Without one, a service is
    // made on "credentials.json" and "token.pickle" of the data folder (or the given paths); a
    // token left in the older product's data folder is copied over first when there is none.
    explicit ProveedorGoogleDrive(
        std::shared_ptr<google::ServicioGoogleDrive> servicio = nullptr,
        const std::optional<std::filesystem::path>& ruta_credenciales = std::nullopt,
        const std::optional<std::filesystem::path>& ruta_token = std::nullopt);

    std::string id_proveedor() const override;
    std::string nombre_visual() const override;
    std::string icono_nombre() const override;
    std::string color_marca() const override;

    // Credentials from the service (stored, renewed or from a new browser sign-in); builds the
    // calling thread's client and drops the cached profile.
    bool autenticar(const Progreso& progreso = {}) override;
    // The service's check of the token file; no network.
    bool esta_autenticado() override;
    // Always asks the service when the cache is stale (also when signed out); the defaults
    // ("Usuario Google Drive", zero quota) are cached when it answers nothing.
    Json obtener_perfil_usuario(bool forzar_refresco = false) override;
    // The display listing filtered to folders.
    Lista listar_carpetas(const std::string& id_padre = std::string(ID_RAIZ),
                          const std::string& filtro_texto = {}) override;
    // The service's display listing: at most about 500 items, folders first, each group sorted
    // by name regardless of case; the entries carry "iconLink" and "parents" too.
    Lista listar_archivos_y_carpetas(const std::string& id_padre = std::string(ID_RAIZ),
                                     const std::string& filtro_texto = {}) override;
    bool listar_por_paginas(const std::string& id_padre, const std::string& filtro_texto,
                            bool solo_carpetas, const Pagina& pagina) override;
    // {id: the new Drive id, name, mimeType}; empty when the creation failed.
    Json crear_carpeta(const std::string& nombre,
                       const std::string& id_padre = std::string(ID_RAIZ)) override;
    // Upload result with the Drive id and MD5; "No autenticado" without credentials. Throws
    // google::ErrorDrive when the final create fails after its retries.
    Json subir_archivo(const std::filesystem::path& ruta_local, const std::string& nombre,
                       const std::string& id_padre,
                       const std::optional<std::string>& id_archivo = std::nullopt,
                       std::int64_t tamano_bytes = 0) override;
    // The file's content written to the local path (its folder is created). Nothing in the
    // program downloads; it is here for completeness.
    bool descargar_archivo(const std::string& id_remoto,
                           const std::filesystem::path& ruta_destino_local) override;
    // Permanent deletion (not the trash).
    bool eliminar_elemento(const std::string& id_remoto) override;
    // Drops every cached client and the profile, then deletes the token file.
    bool cerrar_sesion() override;

    const std::shared_ptr<google::ServicioGoogleDrive>& servicio() const { return servicio_; }

private:
    // The calling thread's client, built on first need; null without credentials.
    std::shared_ptr<google::ClienteDrive> _obtener_cliente();
    void guardar_cliente(std::shared_ptr<google::ClienteDrive> cliente);

    std::shared_ptr<google::ServicioGoogleDrive> servicio_;
    CachePerfil _perfil_cache;

    static constexpr std::size_t MAXIMO_CLIENTES_EN_CACHE = 16;
    std::mutex mutex_clientes_; // guards clientes_
    // A client is never used by two threads: each calling thread gets its own.
    std::map<std::thread::id, std::shared_ptr<google::ClienteDrive>> clientes_;
};

} // namespace tarvelin
