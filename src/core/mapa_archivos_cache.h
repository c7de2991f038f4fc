// The file cache's map, laid out for a million entries: every text (paths, ids, hashes) lives in
// a few large blocks, the entries sit in one array in insertion order (the order they are saved
// in), and an open-addressing index of 32-bit positions finds them. Loading 100,000 entries
// makes a handful of allocations instead of five per entry.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelin {

struct EntradaCache {
    double mtime = 0.0;             // modification time when last confirmed in the cloud
    std::int64_t size = 0;          // bytes at that time
    std::optional<std::string> id;  // remote file id
    std::optional<std::string> md5; // content hash as the destination reports it
    // The file's change time (plataforma::EstadoArchivo::ctime) at that time. Optional: caches
    // written before it existed lack it, and a missing value never forces any work.
    std::optional<double> ctime = std::nullopt;
    // The revision the upload left where the cloud reports one (a WebDAV ETag), else what the
    // cloud's listing showed once a full run found the file matching (its hash, else its
    // revision). Optional like `ctime`.
    std::optional<std::string> remoto = std::nullopt;

    bool operator==(const EntradaCache&) const = default;
};

// An entry as the map holds it: its texts are views valid until the map next changes.
struct VistaEntradaCache {
    double mtime = 0.0;
    std::int64_t size = 0;
    std::optional<std::string_view> id;
    std::optional<std::string_view> md5;
    std::optional<double> ctime;
    std::optional<std::string_view> remoto;

    VistaEntradaCache() = default;
    explicit VistaEntradaCache(const EntradaCache& e);
    EntradaCache copia() const;
};

class MapaArchivosCache {
public:
    MapaArchivosCache();
    MapaArchivosCache(const MapaArchivosCache&) = delete;
    MapaArchivosCache& operator=(const MapaArchivosCache&) = delete;

    std::optional<VistaEntradaCache> buscar(std::string_view clave) const;
    // Replacing keeps the key's original position, as assignment into a dictionary does. The
    // texts are copied, so `entrada` may point into anything (a file being read).
    void asignar(std::string_view clave, const VistaEntradaCache& entrada);
    bool quitar(std::string_view clave, EntradaCache* quitada = nullptr);

    // Room for `entradas` entries and `bytes_texto` bytes of their texts, so that a load grows
    // nothing.
    void reservar(std::size_t entradas, std::size_t bytes_texto);
    void vaciar();

    std::size_t size() const { return vivas_; }
    bool empty() const { return vivas_ == 0; }

    // Calls f(clave, vista) for every entry in insertion order.
    template <typename F> void recorrer(F&& f) const {
        for (const auto& r : registros_) {
            if (r.clave != nullptr) {
                f(std::string_view(r.clave, r.n_clave), vista(r));
            }
        }
    }

private:
    struct Registro {
        const char* clave = nullptr;  // null: removed
        const char* id = nullptr;     // null: none
        const char* md5 = nullptr;    // null: none
        const char* remoto = nullptr; // null: none
        std::uint32_t n_clave = 0;
        std::uint32_t n_id = 0;
        std::uint32_t n_md5 = 0;
        std::uint32_t n_remoto = 0;
        std::uint32_t huella = 0; // the key's hash, for growing the index without rehashing
        double mtime = 0.0;
        double ctime = 0.0; // NaN: none (no file system reports one)
        std::int64_t size = 0;
    };
    struct Ranura {
        std::uint32_t posicion = 0; // index into registros_ + 1; 0 is empty
        std::uint32_t huella = 0;
    };

    static VistaEntradaCache vista(const Registro& r);
    static std::uint32_t huella_de(std::string_view clave);
    std::size_t ranura_ideal(std::uint32_t huella) const;
    // The slot holding `clave`, or the empty slot where it would go.
    std::size_t ranura_de(std::string_view clave, std::uint32_t huella) const;
    void quitar_ranura(std::size_t ranura);
    void dimensionar_indice(std::size_t entradas);
    const char* guardar_texto(std::string_view texto);
    void poner_texto(const char*& destino, std::uint32_t& largo, std::optional<std::string_view> t);
    // Rewrites entries and texts without the removed ones once they are most of the memory.
    void compactar_si_conviene();

    std::vector<Registro> registros_;
    std::vector<Ranura> ranuras_;
    unsigned desplazamiento_ = 28; // 32 - log2(ranuras_.size())
    std::size_t vivas_ = 0;
    std::vector<std::unique_ptr<char[]>> bloques_;
    char* libre_ = nullptr;
    std::size_t restante_ = 0;
    std::size_t primer_bloque_ = 0; // size asked by reservar for the next block
    std::size_t bytes_muertos_ = 0; // texts no entry refers to any more
    std::size_t bytes_usados_ = 0;
};

} // namespace tarvelin
