// Dropbox's state: the item tree keyed by lower-case path, the account, and the content files,
// which live on disk (never in memory) so uploads of any size fit. One lock guards the tree;
// content is received into temporary files first and moved into place under the lock.
//
// Paths follow Dropbox: "" is the top, every other path starts with "/", compares without regard
// to case, and has no empty, "." or ".." component; "id:..." names an item by its id.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "../resumenes.h"
#include "../util.h"

namespace tarvelin::nube_local::dropbox {

// Dropbox's content hash: SHA-256 of the concatenated SHA-256 digests of 4 MiB blocks. Copyable,
// so an upload session keeps its state between pieces.
class HashContenido {
public:
    static constexpr std::uint64_t kBloque = 4194304;

    void actualizar(const char* datos, std::size_t n);
    // Lower-case hex of everything fed so far; the object can keep growing.
    std::string hex() const;

private:
    Sha256 bloque_;
    std::uint64_t en_bloque_ = 0;
    Sha256 total_;
};

// A content file being written, with its content hash computed on the way. Removed on
// destruction unless kept.
class EscrituraContenido {
public:
    // `anexar`: the file already holds `tamano` bytes whose hash so far is `hash`.
    EscrituraContenido(std::filesystem::path ruta, bool anexar = false,
                       const HashContenido& hash = {}, std::uint64_t tamano = 0);
    ~EscrituraContenido();
    EscrituraContenido(const EscrituraContenido&) = delete;
    EscrituraContenido& operator=(const EscrituraContenido&) = delete;

    bool escribir(const char* datos, std::size_t n);
    bool cerrar(); // false when any write failed
    void conservar() { conservar_ = true; }

    const std::filesystem::path& ruta() const { return ruta_; }
    std::uint64_t tamano() const { return tamano_; }
    const HashContenido& hash() const { return hash_; }

private:
    std::filesystem::path ruta_;
    std::FILE* archivo_ = nullptr;
    std::unique_ptr<char[]> bufer_;
    bool error_ = false;
    bool conservar_ = false;
    std::uint64_t tamano_ = 0;
    HashContenido hash_;
};

struct ElementoDropbox {
    bool carpeta = false;
    std::string id; // "id:..."
    std::string nombre;
    std::string ruta_visible; // "path_display"
    std::uint64_t tamano = 0;
    std::string hash;
    std::string rev;
    std::string modificado;         // "server_modified"
    std::string modificado_cliente; // "client_modified"
};

struct ContenidoNuevo {
    std::filesystem::path temporal;
    std::uint64_t tamano = 0;
    std::string hash;
};

// How an upload treats an existing file: "add" refuses it, "overwrite" replaces it, "update"
// replaces it only at the given revision.
struct ModoEscritura {
    std::string tipo = "add";
    std::string rev;
};

// A lookup or write failure: the LookupError or WriteError union value. `escritura` tells
// which, since delete_v2 reports them under different tags.
struct FalloRuta : std::runtime_error {
    FalloRuta(Json detalle, bool escritura)
        : std::runtime_error(detalle.value(".tag", "error")), detalle(std::move(detalle)),
          escritura(escritura) {}
    Json detalle;
    bool escritura;
};

class AlmacenDropbox {
public:
    // `carpeta` receives the content files, and the tree as dropbox.json when `persistente`
    // (loaded again at start).
    AlmacenDropbox(std::filesystem::path carpeta, bool persistente);

    // Metadata as the API writes it; `con_etiqueta` adds ".tag" (list_folder, get_metadata,
    // delete_v2) where upload and create_folder_v2 answers have none.
    static Json metadatos(const ElementoDropbox& e, bool con_etiqueta);

    // The item at a path or "id:"; FalloRuta not_found when there is none, malformed_path for a
    // bad path. Not for the top.
    ElementoDropbox obtener(const std::string& ruta) const;
    // The children of a folder ("" the top), or every item below it when `recursivo`, in path
    // order. FalloRuta not_found / not_folder.
    std::vector<ElementoDropbox> listar(const std::string& ruta, bool recursivo) const;
    // FalloRuta conflict (folder, file, file_ancestor). `autorenombrar` picks "name (1)"...
    // instead of failing when the name is taken. Missing parents are created.
    ElementoDropbox crear_carpeta(const std::string& ruta, bool autorenombrar);
    // Moves the content into place at the path; missing parents are created.
    ElementoDropbox guardar_archivo(const std::string& ruta, const ModoEscritura& modo,
                                    bool autorenombrar, const ContenidoNuevo& contenido,
                                    const std::string& modificado_cliente);
    // Removes the item and everything below it; returns what was removed.
    ElementoDropbox eliminar(const std::string& ruta);

    // The change log behind list_folder cursors. Positions are change numbers; the log starts
    // afresh when the emulator starts, is reset or forgets it, and a position from before its
    // start is no longer known.
    std::uint64_t posicion_cambios() const;
    // Entries changed under the folder `ruta` ("" the top; only direct children unless
    // `recursivo`) since `desde`, one per path with its state now (a "deleted" entry when it is
    // gone; a deleted folder's content is not listed separately), and the position after them.
    // None when `desde` is no longer known.
    std::optional<std::pair<std::vector<Json>, std::uint64_t>>
    cambios_desde(const std::string& ruta, bool recursivo, std::uint64_t desde) const;
    void olvidar_cambios();

    std::filesystem::path nuevo_temporal() const;
    std::filesystem::path ruta_contenido(const ElementoDropbox& e) const;

    Json cuenta() const;
    Json uso() const;
    // {nombre, correo, asignado, tipo: "individual" | "team"}
    void configurar_cuenta(const Json& j);
    Json volcado() const;
    void reiniciar();
    void guardar_si_cambio();

private:
    struct Ubicacion {
        std::string clave;         // lower-case path
        std::string padre;         // lower-case path of the parent ("" the top)
        std::string padre_escrito; // the parent's path as the request wrote it
        std::string nombre;        // last component as written
    };

    // Checks a path ("" not allowed) and splits it; FalloRuta malformed_path otherwise.
    static Ubicacion ubicar(const std::string& ruta);
    // The lower-case key of a path or "id:"; the caller holds mutex_.
    std::string clave_de(const std::string& ruta) const;
    // Creates the missing folders above `clave`; FalloRuta conflict/file_ancestor when a file
    // is on the way. The caller holds mutex_.
    std::string asegurar_padres(const Ubicacion& u);
    ElementoDropbox& insertar(const std::string& clave, const std::string& padre_visible,
                              const std::string& nombre, bool carpeta);
    std::string ruta_visible_de(const std::string& clave_padre) const;
    std::string nueva_rev();
    void reiniciar_sin_bloqueo();
    void cargar();
    void anotar_cambio(const std::string& clave, const std::string& ruta_visible); // under mutex_

    struct CambioDropbox {
        std::uint64_t numero = 0;
        std::string clave;
        std::string ruta_visible;
    };

    const std::filesystem::path carpeta_;
    const bool persistente_;

    mutable std::mutex mutex_;                         // guards every member below
    std::map<std::string, ElementoDropbox> elementos_; // by lower-case path
    std::unordered_map<std::string, std::string> por_id_;
    std::uint64_t secuencia_ = 0;
    std::vector<CambioDropbox> cambios_;
    std::uint64_t primer_cambio_ = 1;
    std::uint64_t siguiente_cambio_ = 1;
    std::string nombre_;
    std::string correo_;
    std::uint64_t asignado_ = 0;
    std::string tipo_asignacion_;
    std::atomic<bool> cambiado_{false};
    std::mutex mutex_guardado_; // one writer of dropbox.json at a time
};

} // namespace tarvelin::nube_local::dropbox
