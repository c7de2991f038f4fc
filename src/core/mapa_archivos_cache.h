// The file cache's map, laid out for a million entries. A key and an id that is a path are
// split before their last separator: the folder part is kept once in a table shared by every
// entry of that folder, and only the rest with the entry. An entry's own texts sit together in
// large blocks behind their lengths, the entries in fixed-size runs in insertion order (the
// order they are saved in; growing never copies them), and an open-addressing index of 32-bit
// positions finds them. About 100 bytes an entry for a tree of small names.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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

// An entry as the map hands it out: its texts are views valid until the next call on the map
// (an id split in two parts is put together in a buffer of the map).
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

// Texts kept once and named by a 32-bit number, for the folder parts of keys and ids.
class TablaPrefijos {
public:
    static constexpr std::uint32_t NINGUNO = 0xFFFFFFFFu;

    TablaPrefijos();
    // The number of `texto`, added when new; NINGUNO for the empty text.
    std::uint32_t agregar(std::string_view texto);
    std::string_view texto(std::uint32_t numero) const {
        if (numero == NINGUNO) {
            return {};
        }
        const Prefijo& p = prefijos_[numero];
        return {p.texto, p.largo};
    }
    std::size_t size() const { return prefijos_.size(); }
    void vaciar();

private:
    struct Prefijo {
        const char* texto = nullptr;
        std::uint32_t largo = 0;
        std::uint32_t huella = 0;
    };
    void dimensionar(std::size_t cantidad);

    std::vector<Prefijo> prefijos_;
    std::vector<std::uint32_t> ranuras_; // number + 1; 0 is empty
    std::vector<std::unique_ptr<char[]>> bloques_;
    char* libre_ = nullptr;
    std::size_t restante_ = 0;
    // The last text added or found: entries of one folder come one after another.
    std::uint32_t ultimo_ = NINGUNO;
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

    // Room in the index for `entradas` entries, so that a load does not regrow it.
    void reservar(std::size_t entradas);
    void vaciar();

    std::size_t size() const { return vivas_; }
    bool empty() const { return vivas_ == 0; }

    // Calls f(clave, vista) for every entry in insertion order.
    // The key's view is valid during the call only.
    template <typename F> void recorrer(F&& f) const { recorrer_vistas(std::forward<F>(f)); }

private:
    // Where an entry's texts are: the rests of key and id after their folder parts, its md5
    // and its `remoto`, each as a length (7 bits a byte) in front, then the bytes one after
    // another. An id whose rest is the key's (a path id) keeps no rest of its own, and an md5
    // in lowercase hex is kept as its 16 bytes.
    struct Registro {
        const char* textos = nullptr; // null: removed
        double mtime = 0.0;
        double ctime = 0.0; // NaN: none (no file system reports one)
        std::int64_t size = 0;
        std::uint32_t prefijo_clave = TablaPrefijos::NINGUNO;
        std::uint32_t prefijo_id = TablaPrefijos::NINGUNO;
        std::uint32_t huella = 0;   // the key's hash, for growing the index without rehashing
        std::uint8_t presentes = 0; // TIENE_* | ID_COMO_CLAVE | MD5_BINARIO
    };
    // An entry's texts read back: the rests of key and id, md5, remoto, and the bytes in all.
    struct Textos {
        std::string_view clave;
        std::string_view id;
        std::string_view md5;
        std::string_view remoto;
        std::size_t bytes = 0;
    };
    struct Ranura {
        std::uint32_t posicion = 0; // index of the entry + 1; 0 is empty
        std::uint32_t huella = 0;
    };
    static constexpr std::uint8_t TIENE_ID = 1;
    static constexpr std::uint8_t TIENE_MD5 = 2;
    static constexpr std::uint8_t TIENE_REMOTO = 4;
    static constexpr std::uint8_t ID_COMO_CLAVE = 8;
    static constexpr std::uint8_t MD5_BINARIO = 16;
    static constexpr unsigned BITS_TRAMO = 14; // entries per run: 16,384

    template <typename F> void recorrer_registros(F&& f) const {
        for (std::size_t k = 0; k < n_registros_; ++k) {
            const Registro& r = registro(k);
            if (r.textos != nullptr) {
                f(r);
            }
        }
    }
    template <typename F> void recorrer_vistas(F&& f) const {
        std::string clave;
        recorrer_registros([&](const Registro& r) {
            const Textos t = textos(r);
            const std::string_view prefijo = prefijos_.texto(r.prefijo_clave);
            clave.assign(prefijo);
            clave.append(t.clave);
            f(std::string_view(clave), vista(r, t, id_recorrido_, md5_recorrido_));
        });
    }

    Registro& registro(std::size_t k) { return tramos_[k >> BITS_TRAMO][k & MASCARA_TRAMO]; }
    const Registro& registro(std::size_t k) const {
        return tramos_[k >> BITS_TRAMO][k & MASCARA_TRAMO];
    }
    static constexpr std::size_t MASCARA_TRAMO = (std::size_t{1} << BITS_TRAMO) - 1;
    static Textos textos(const Registro& r);
    // `id` and `md5`: where a split id or a binary md5 is put together for the view.
    VistaEntradaCache vista(const Registro& r, const Textos& t, std::string& id,
                            std::string& md5) const;
    bool misma_clave(const Registro& r, std::string_view clave) const;
    static std::uint32_t huella_de(std::string_view clave);
    std::size_t ranura_ideal(std::uint32_t huella) const;
    // The slot holding `clave`, or the empty slot where it would go.
    std::size_t ranura_de(std::string_view clave, std::uint32_t huella) const;
    void quitar_ranura(std::size_t ranura);
    void dimensionar_indice(std::size_t entradas);
    // Writes the entry's texts into the blocks and points `r` at them.
    void guardar_textos(Registro& r, std::string_view resto_clave, const VistaEntradaCache& e,
                        std::string_view resto_id);
    // Rewrites entries and texts without the removed ones once they are most of the memory.
    void compactar_si_conviene();

    std::vector<std::unique_ptr<Registro[]>> tramos_;
    std::size_t n_registros_ = 0;
    std::vector<Ranura> ranuras_;
    unsigned desplazamiento_ = 28; // 32 - log2(ranuras_.size())
    std::size_t vivas_ = 0;
    TablaPrefijos prefijos_;
    std::vector<std::unique_ptr<char[]>> bloques_;
    char* libre_ = nullptr;
    std::size_t restante_ = 0;
    std::size_t bytes_muertos_ = 0; // texts no entry refers to any more
    std::size_t bytes_usados_ = 0;
    // Where a split id or a binary md5 is put together for the views handed out.
    mutable std::string id_buscado_;
    mutable std::string md5_buscado_;
    mutable std::string id_recorrido_;
    mutable std::string md5_recorrido_;
};

} // namespace tarvelin
