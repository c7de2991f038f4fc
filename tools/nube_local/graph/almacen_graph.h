// The OneDrive state: the signed-in user's one drive (an item tree under its root), the account
// shown by /me and /me/drive, and the content files, which live on disk (never in memory) so
// uploads of any size fit. One lock guards the tree; content is written to temporary files first
// and moved into place under the lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "../util.h"

namespace tarvelin::nube_local::graph {

struct ElementoGraph {
    std::string id;
    std::string nombre;
    std::string padre; // empty for the root
    bool carpeta = false;
    std::uint64_t tamano = 0;
    std::string tipo; // MIME type of a file
    std::string quick_xor;
    std::string sha1;
    std::string sha256;
    std::string creado;
    std::string modificado;
    std::uint64_t version = 1;
    std::string ruta;      // "/a/b" below the root, filled in by the store when copied out
    std::size_t hijos = 0; // childCount of a folder, filled in likewise
};

struct ContenidoGraph {
    std::filesystem::path temporal;
    std::uint64_t tamano = 0;
    std::string quick_xor;
    std::string sha1;
    std::string sha256;
};

// What a name clash does (@microsoft.graph.conflictBehavior).
enum class Conflicto { fallar, reemplazar, renombrar };
// "fail", "replace", "rename"; throws ErrorGraph 400 for anything else. Empty: `defecto`.
Conflicto leer_conflicto(const std::string& texto, Conflicto defecto);

struct ResultadoEscritura {
    ElementoGraph elemento;
    bool creado = false; // 201 rather than 200
};

class AlmacenGraph {
public:
    // `carpeta` receives the content files, and the tree as graph.json when `persistente`
    // (loaded again at start).
    AlmacenGraph(std::filesystem::path carpeta, bool persistente);

    std::string id_drive() const { return id_drive_; }
    std::string id_raiz() const;
    // Copies out; throws ErrorGraph 404 for an unknown id. Accepts the alias "root".
    ElementoGraph obtener(const std::string& id) const;
    // The item at "a/b/c" below the folder `desde` ("root" alias accepted); 404 when missing.
    ElementoGraph por_ruta(const std::string& desde, const std::string& ruta) const;
    // The children of a folder in creation order; 404 for an unknown parent, 400 for a file.
    std::vector<ElementoGraph> hijos(const std::string& padre) const;

    ResultadoEscritura crear_carpeta(const std::string& padre, const std::string& nombre,
                                     Conflicto conflicto);
    // Checks the parent and the name clash before any content is received.
    void validar_subida(const std::string& padre, const std::string& nombre,
                        Conflicto conflicto) const;
    // A new file, or new content for the file of that name (keeping its id) under `replace`.
    ResultadoEscritura poner_contenido(const std::string& padre, const std::string& nombre,
                                       const ContenidoGraph& contenido, Conflicto conflicto);
    // Removes the item and everything below it (OneDrive's recycle bin is not modelled).
    void eliminar(const std::string& id);

    // The change log behind delta. Positions are change numbers; the log starts afresh when the
    // emulator starts, is reset or forgets it, and an earlier position is no longer known.
    struct CambioGraph {
        std::uint64_t numero = 0;
        std::string id;
        std::string padre;
        std::string nombre;
        bool carpeta = false;
    };
    std::uint64_t posicion_cambios() const;
    // Each item changed since `desde` (once, latest first kept) with its state now (none when
    // it is gone), and the position after them. None when `desde` is no longer known.
    std::optional<
        std::pair<std::vector<std::pair<CambioGraph, std::optional<ElementoGraph>>>, std::uint64_t>>
    cambios_desde(std::uint64_t desde) const;
    // Every item below the root, as delta without a token enumerates them.
    std::vector<ElementoGraph> todos() const;
    void olvidar_cambios();

    std::filesystem::path nuevo_temporal() const;
    std::filesystem::path ruta_contenido(const std::string& id) const;

    // The driveItem resource. `base` ("http://host:port") makes the download URL of a file.
    Json recurso(const ElementoGraph& e, const std::string& base) const;
    Json me() const;
    Json drive() const;
    // displayName, mail (null: none), userPrincipalName, ownerEmail (null: none), total
    void configurar_cuenta(const Json& j);
    Json volcado() const;
    void reiniciar();
    void guardar_si_cambio();

private:
    void reiniciar_sin_bloqueo();
    void anotar_cambio(const ElementoGraph& e); // under mutex_
    void cargar();
    std::string resolver(const std::string& id) const; // the alias "root" → the root's id
    const ElementoGraph& buscar_id(const std::string& id) const;
    const ElementoGraph* hijo_con_nombre(const std::string& padre, const std::string& nombre) const;
    std::string nombre_libre(const std::string& padre, const std::string& nombre) const;
    std::string nuevo_id();
    ElementoGraph copia(const ElementoGraph& e) const;
    void quitar(const std::string& id);

    const std::filesystem::path carpeta_;
    const bool persistente_;
    std::string id_drive_;

    mutable std::mutex mutex_; // guards every member below
    std::string raiz_;
    std::unordered_map<std::string, ElementoGraph> elementos_;
    std::unordered_map<std::string, std::vector<std::string>> hijos_; // creation order
    std::uint64_t secuencia_ = 0;
    std::vector<CambioGraph> cambios_;
    std::uint64_t primer_cambio_ = 1;
    std::uint64_t siguiente_cambio_ = 1;
    std::uint64_t uso_ = 0;
    std::uint64_t total_ = 0;
    std::string nombre_usuario_;
    std::optional<std::string> correo_;
    std::string upn_;
    std::optional<std::string> correo_propietario_;
    std::atomic<bool> cambiado_{false};
    std::mutex mutex_guardado_; // one writer of graph.json at a time
};

} // namespace tarvelin::nube_local::graph
