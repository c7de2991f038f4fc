// Drive's state: the item tree, the account shown by about.get, and the content files, which live
// on disk (never in memory) so uploads of any size fit. One lock guards the tree; content is
// written to temporary files first and moved into place under the lock.
#pragma once

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "archivo.h"
#include "consulta.h"

namespace tarvelin::nube_local::google {

// One entry of the change log: an item that was created, changed or deleted.
struct CambioDrive {
    std::uint64_t numero = 0;
    std::string id;
    bool eliminado = false;
    std::string hora;
};

// What changes.list serves: the changes from a position on, each with the item as it is now
// (none when it is gone), and where to continue.
struct PaginaCambios {
    std::vector<std::pair<CambioDrive, std::optional<ArchivoDrive>>> cambios;
    std::uint64_t siguiente = 0;
    bool fin = true;
};

struct ContenidoNuevo {
    std::filesystem::path temporal;
    std::uint64_t tamano = 0;
    std::string md5;
};

class AlmacenDrive {
public:
    // `carpeta` receives the content files, and the tree as google.json when `persistente`
    // (loaded again at start).
    AlmacenDrive(std::filesystem::path carpeta, bool persistente);

    std::string id_raiz() const;
    // Copies out; throws ErrorDrive 404 for an unknown id. Accepts the alias "root".
    ArchivoDrive obtener(const std::string& id) const;
    std::vector<ArchivoDrive> buscar(const Consulta& q) const;

    // Checks the parent named by the metadata before any content is received.
    void validar_creacion(const Json& metadatos) const;
    // The type is the metadata's mimeType, else `tipo_contenido`, else octet-stream.
    ArchivoDrive crear(const Json& metadatos, const std::string& tipo_contenido,
                       const std::optional<ContenidoNuevo>& contenido);
    // `agregar_padres`/`quitar_padres` are the comma lists of the query parameters.
    ArchivoDrive actualizar(const std::string& id, const Json& metadatos,
                            const std::string& agregar_padres, const std::string& quitar_padres,
                            const std::string& tipo_contenido,
                            const std::optional<ContenidoNuevo>& contenido);
    // Removes the item and everything below it; skips the trash.
    void eliminar(const std::string& id);

    std::filesystem::path nuevo_temporal() const;
    std::filesystem::path ruta_contenido(const std::string& id) const;

    // The change feed. Positions are change numbers; the log starts afresh when the emulator
    // starts or is reset, and a position from before its start is refused (the client must list
    // everything again), as Drive refuses a page token it no longer knows.
    std::uint64_t posicion_cambios() const;
    // Throws ErrorDrive 410 for a position before the log's start or after its end.
    PaginaCambios cambios_desde(std::uint64_t desde, std::size_t maximo) const;
    void olvidar_cambios();

    Json about() const;
    // displayName, emailAddress, photoLink, limit (null: unlimited)
    void configurar_cuenta(const Json& j);
    Json volcado() const;
    void reiniciar();
    void guardar_si_cambio();

private:
    void reiniciar_sin_bloqueo();
    void anotar_cambio(const std::string& id, bool eliminado); // under mutex_
    void cargar();
    ArchivoDrive copia(const ArchivoDrive& a) const;
    bool en_papelera(const ArchivoDrive& a) const;
    const ArchivoDrive& buscar_id(const std::string& id) const;
    ArchivoDrive& buscar_id(const std::string& id);
    std::string padre_de_metadatos(const Json& metadatos) const;
    void comprobar_cuota(std::uint64_t anterior, std::uint64_t nuevo) const;
    void poner_contenido(ArchivoDrive& a, const std::optional<ContenidoNuevo>& contenido);
    std::string ruta_visible(const ArchivoDrive& a) const;

    const std::filesystem::path carpeta_;
    const bool persistente_;

    mutable std::mutex mutex_; // guards every member below
    std::string raiz_;
    std::unordered_map<std::string, ArchivoDrive> archivos_;
    std::unordered_map<std::string, std::unordered_set<std::string>> hijos_;
    std::uint64_t secuencia_ = 0;
    std::vector<CambioDrive> cambios_;
    std::uint64_t primer_cambio_ = 1;    // the log holds changes from this number on
    std::uint64_t siguiente_cambio_ = 1; // number of the next change
    std::uint64_t uso_ = 0;
    std::string nombre_usuario_;
    std::string correo_;
    std::string foto_;
    std::optional<std::uint64_t> limite_;
    std::atomic<bool> cambiado_{false};
    std::mutex mutex_guardado_; // one writer of google.json at a time
};

} // namespace tarvelin::nube_local::google
