/*
 * Keeps file entries in memory in a packed form and rebuilds them as views on request. A lookup
 * hashes the whole key, probes the index for a matching hash, then compares the text against the
 * shared folder part and the entry's own rest. Writing goes the other way: key and id are split,
 * the folder parts are numbered by the prefix table, and the rests are packed into text blocks.
 * Replaced and removed texts stay in their blocks as counted dead bytes until a compaction
 * rebuilds the map, which invalidates every view and reference into the old storage.
 */
#include "core/mapa_archivos_cache.h"

#include "utils/hex.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace tarvelin {

namespace {

// Also the floor for compaction: dead text below one megabyte never triggers a rewrite on its own.
constexpr std::size_t BLOQUE_TEXTO = std::size_t{1} << 20;

// Folds the 64-bit hash so that its upper half still counts where size_t has 64 bits. Different
// texts may share a result, so a match is confirmed by comparing the texts.
std::uint32_t huella_texto(std::string_view texto) {
    const std::uint64_t h = std::hash<std::string_view>{}(texto);
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

// Where the folder part of a path ends (after its last separator); 0 for a bare name. Both
// separators count: keys are local paths of either system, ids are remote paths or opaque.
std::size_t corte(std::string_view texto) {
    // The separator stays with the folder part, so joining the two parts gives back the exact
    // text: "/a/b/c.txt" is cut at 5, into "/a/b/" and "c.txt".
    const auto p = texto.find_last_of("/\\");
    return p == std::string_view::npos ? 0 : p + 1;
}

// Must agree with `poner_varint`, because space is reserved from this count: 127 takes one byte,
// 128 takes two.
std::size_t largo_varint(std::size_t v) {
    std::size_t n = 1;
    while (v >= 0x80) {
        v >>= 7;
        ++n;
    }
    return n;
}

// Low seven bits first, with the high bit set on each byte but the last: 300 becomes 0xAC 0x02.
char* poner_varint(char* p, std::size_t v) {
    while (v >= 0x80) {
        *p++ = static_cast<char>((v & 0x7F) | 0x80);
        v >>= 7;
    }
    *p++ = static_cast<char>(v);
    return p;
}

// Has no end limit, so `p` must point at a length written by `poner_varint`. Returns the position
// just after it.
const char* leer_varint(const char* p, std::size_t& v) {
    v = 0;
    unsigned desplazamiento = 0;
    for (;;) {
        const auto b = static_cast<unsigned char>(*p++);
        v |= static_cast<std::size_t>(b & 0x7F) << desplazamiento;
        if ((b & 0x80) == 0) {
            return p;
        }
        desplazamiento += 7;
    }
}

// Hands out pieces of large blocks; a piece larger than a block gets a block of its own.
char* pedir(std::vector<std::unique_ptr<char[]>>& bloques, char*& libre, std::size_t& restante,
            std::size_t bytes) {
    // What is left of the current block is given up when the piece does not fit. Blocks already
    // handed out never move, since growing the vector moves only their pointers, so stored text
    // pointers remain valid.
    if (bytes > restante) {
        const std::size_t tamano = std::max(BLOQUE_TEXTO, bytes);
        bloques.push_back(std::make_unique_for_overwrite<char[]>(tamano));
        libre = bloques.back().get();
        restante = tamano;
    }
    char* p = libre;
    libre += bytes;
    restante -= bytes;
    return p;
}

} // namespace

// The views point into the strings of `e`, which must outlive them. An absent text stays absent,
// which is not the same as an empty one.
VistaEntradaCache::VistaEntradaCache(const EntradaCache& e)
    : mtime(e.mtime), size(e.size), ctime(e.ctime) {
    if (e.id) {
        id = std::string_view(*e.id);
    }
    if (e.md5) {
        md5 = std::string_view(*e.md5);
    }
    if (e.remoto) {
        remoto = std::string_view(*e.remoto);
    }
}

// Gives the texts storage of their own, so the result survives later calls that overwrite the
// map's buffers.
EntradaCache VistaEntradaCache::copia() const {
    EntradaCache e;
    e.mtime = mtime;
    e.size = size;
    if (id) {
        e.id = std::string(*id);
    }
    if (md5) {
        e.md5 = std::string(*md5);
    }
    e.ctime = ctime;
    if (remoto) {
        e.remoto = std::string(*remoto);
    }
    return e;
}

// The slots must exist before the first search, which masks with their count minus one.
TablaPrefijos::TablaPrefijos() {
    dimensionar(0);
}

// Keeps a power of two of at least twice `cantidad`, so that masking works and each probe meets an
// empty slot. Only the slots are rebuilt, from the stored hashes; the numbers already given to
// entries do not change.
void TablaPrefijos::dimensionar(std::size_t cantidad) {
    std::size_t capacidad = 16;
    while (capacidad < cantidad * 2) {
        capacidad *= 2;
    }
    if (capacidad == ranuras_.size()) {
        return;
    }
    ranuras_.assign(capacidad, 0);
    const std::size_t mascara = capacidad - 1;
    for (std::size_t k = 0; k < prefijos_.size(); ++k) {
        std::size_t i = prefijos_[k].huella & mascara;
        while (ranuras_[i] != 0) {
            i = (i + 1) & mascara;
        }
        ranuras_[i] = static_cast<std::uint32_t>(k + 1);
    }
}

std::uint32_t TablaPrefijos::agregar(std::string_view texto) {
    if (texto.empty()) {
        return NINGUNO;
    }
    // Entries of one folder in a row skip the hash and the probe here.
    if (ultimo_ != NINGUNO && this->texto(ultimo_) == texto) {
        return ultimo_;
    }
    const std::uint32_t huella = huella_texto(texto);
    const std::size_t mascara = ranuras_.size() - 1;
    std::size_t i = huella & mascara;
    for (; ranuras_[i] != 0; i = (i + 1) & mascara) {
        const Prefijo& p = prefijos_[ranuras_[i] - 1];
        if (p.huella == huella && std::string_view(p.texto, p.largo) == texto) {
            ultimo_ = ranuras_[i] - 1;
            return ultimo_;
        }
    }
    char* destino = pedir(bloques_, libre_, restante_, texto.size());
    std::memcpy(destino, texto.data(), texto.size());
    prefijos_.push_back({destino, static_cast<std::uint32_t>(texto.size()), huella});
    ultimo_ = static_cast<std::uint32_t>(prefijos_.size() - 1);
    // Enlarging already places the new text, which is in `prefijos_` by now, and makes `i`
    // meaningless. With 16 slots the ninth text (9 * 2 > 16) leads to 32; up to the eighth, the
    // empty slot found by the probe is used.
    if (prefijos_.size() * 2 > ranuras_.size()) {
        dimensionar(prefijos_.size());
    } else {
        ranuras_[i] = ultimo_ + 1;
    }
    return ultimo_;
}

void TablaPrefijos::vaciar() {
    prefijos_.clear();
    prefijos_.shrink_to_fit();
    // Cleared before `dimensionar`, which returns early when the capacity is unchanged: a table of
    // 16 slots would otherwise keep the numbers of texts that are gone.
    ranuras_.clear();
    bloques_.clear();
    libre_ = nullptr;
    restante_ = 0;
    ultimo_ = NINGUNO;
    dimensionar(0);
}

MapaArchivosCache::MapaArchivosCache() {
    dimensionar_indice(0);
}

// Reads back the layout of `guardar_textos`: lengths first, then the bytes in the same order. The
// flags tell which lengths are there, so reading with the wrong flags would shift everything after
// them.
MapaArchivosCache::Textos MapaArchivosCache::textos(const Registro& r) {
    std::size_t largo_clave = 0;
    std::size_t largo_id = 0;
    std::size_t largo_md5 = 0;
    std::size_t largo_remoto = 0;
    const char* p = leer_varint(r.textos, largo_clave);
    const bool id_propio = (r.presentes & TIENE_ID) && !(r.presentes & ID_COMO_CLAVE);
    if (id_propio) {
        p = leer_varint(p, largo_id);
    }
    if (r.presentes & TIENE_MD5) {
        p = leer_varint(p, largo_md5);
    }
    if (r.presentes & TIENE_REMOTO) {
        p = leer_varint(p, largo_remoto);
    }
    Textos t;
    t.clave = std::string_view(p, largo_clave);
    p += largo_clave;
    // Without an id this is the key's rest as well, so TIENE_ID has to be checked before using it.
    t.id = id_propio ? std::string_view(p, largo_id) : t.clave;
    p += largo_id;
    t.md5 = std::string_view(p, largo_md5);
    p += largo_md5;
    t.remoto = std::string_view(p, largo_remoto);
    p += largo_remoto;
    // Lengths included, so that a caller can count the whole piece as dead.
    t.bytes = static_cast<std::size_t>(p - r.textos);
    return t;
}

VistaEntradaCache MapaArchivosCache::vista(const Registro& r, const Textos& t, std::string& id,
                                           std::string& md5) const {
    VistaEntradaCache v;
    v.mtime = r.mtime;
    v.size = r.size;
    if (r.presentes & TIENE_ID) {
        // An id without a folder part is viewed directly in the blocks; otherwise it is joined in
        // the caller's buffer, and the view lasts only until that buffer is written again.
        if (r.prefijo_id == TablaPrefijos::NINGUNO) {
            v.id = t.id;
        } else {
            id.assign(prefijos_.texto(r.prefijo_id));
            id.append(t.id);
            v.id = std::string_view(id);
        }
    }
    if (r.presentes & TIENE_MD5) {
        if (r.presentes & MD5_BINARIO) {
            md5.resize(t.md5.size() * 2);
            for (std::size_t i = 0; i < t.md5.size(); ++i) {
                const auto b = static_cast<unsigned char>(t.md5[i]);
                md5[2 * i] = digito_hex(b >> 4, true);
                md5[2 * i + 1] = digito_hex(b, true);
            }
            v.md5 = std::string_view(md5);
        } else {
            v.md5 = t.md5;
        }
    }
    // NaN stands for "no change time", which saves a flag; a NaN passed in as a value therefore
    // also reads back as absent.
    if (!std::isnan(r.ctime)) {
        v.ctime = r.ctime;
    }
    if (r.presentes & TIENE_REMOTO) {
        v.remoto = t.remoto;
    }
    return v;
}

// Compares the two parts in place, without building the joined key. The size check comes first so
// that `substr` cannot start past the end.
bool MapaArchivosCache::misma_clave(const Registro& r, std::string_view clave) const {
    const std::string_view prefijo = prefijos_.texto(r.prefijo_clave);
    if (clave.size() < prefijo.size() || clave.compare(0, prefijo.size(), prefijo) != 0) {
        return false;
    }
    return textos(r).clave == clave.substr(prefijo.size());
}

std::uint32_t MapaArchivosCache::huella_de(std::string_view clave) {
    return huella_texto(clave);
}

// The shift leaves just the bits that number the slots, so it must follow the index size. With 16
// slots it is 28, and a hash of 1 lands in slot 9.
std::size_t MapaArchivosCache::ranura_ideal(std::uint32_t huella) const {
    // Fibonacci hashing: the top bits of the product are well mixed whatever the hash's quality.
    return static_cast<std::uint32_t>(huella * 2654435769u) >> desplazamiento_;
}

// Ends because the index is kept at most half full, so an empty slot is always reached. The stored
// hash is compared first, which avoids reading the texts of most other entries on the way.
std::size_t MapaArchivosCache::ranura_de(std::string_view clave, std::uint32_t huella) const {
    const std::size_t mascara = ranuras_.size() - 1;
    for (std::size_t i = ranura_ideal(huella);; i = (i + 1) & mascara) {
        const Ranura& s = ranuras_[i];
        if (s.posicion == 0) {
            return i;
        }
        if (s.huella == huella && misma_clave(registro(s.posicion - 1), clave)) {
            return i;
        }
    }
}

// Linear probing without tombstones: the entries after the hole that may move into it do.
void MapaArchivosCache::quitar_ranura(std::size_t ranura) {
    const std::size_t mascara = ranuras_.size() - 1;
    std::size_t hueco = ranura;
    for (std::size_t j = (ranura + 1) & mascara; ranuras_[j].posicion != 0; j = (j + 1) & mascara) {
        const std::size_t ideal = ranura_ideal(ranuras_[j].huella);
        // An entry stays if its ideal slot lies after the hole and up to its own slot, counting
        // around the end. With the hole at 3, an entry in 4 whose ideal is 4 stays, while one in 5
        // whose ideal is 3 moves to 3 and leaves the hole at 5. Left unmoved, it would be lost to
        // searches that stop at the hole.
        const bool en_medio =
            hueco <= j ? (ideal > hueco && ideal <= j) : (ideal > hueco || ideal <= j);
        if (!en_medio) {
            ranuras_[hueco] = ranuras_[j];
            hueco = j;
        }
    }
    ranuras_[hueco] = Ranura{};
}

// Capacity and `bits` grow together: 9 entries need 32 slots, so 5 bits and a shift of 27.
void MapaArchivosCache::dimensionar_indice(std::size_t entradas) {
    std::size_t capacidad = 16;
    unsigned bits = 4;
    while (capacidad < entradas * 2) {
        capacidad *= 2;
        ++bits;
    }
    if (capacidad == ranuras_.size()) {
        return;
    }
    ranuras_.assign(capacidad, Ranura{});
    ranuras_.shrink_to_fit();
    // Set before the entries are placed again, since `ranura_ideal` uses it.
    desplazamiento_ = 32 - bits;
    const std::size_t mascara = capacidad - 1;
    for (std::size_t k = 0; k < n_registros_; ++k) {
        const Registro& r = registro(k);
        // Removed entries keep their place among the records but get no slot. The live keys are
        // all different, so placing them needs no key comparison.
        if (r.textos == nullptr) {
            continue;
        }
        std::size_t i = ranura_ideal(r.huella);
        while (ranuras_[i].posicion != 0) {
            i = (i + 1) & mascara;
        }
        ranuras_[i] = Ranura{static_cast<std::uint32_t>(k + 1), r.huella};
    }
}

void MapaArchivosCache::guardar_textos(Registro& r, std::string_view resto_clave,
                                       const VistaEntradaCache& e, std::string_view resto_id) {
    const std::string_view md5 = e.md5.value_or(std::string_view{});
    // Only lowercase digits qualify, because the view has to give back the very same text; an md5
    // with capitals or another length is stored as it came.
    const bool md5_binario = md5.size() == 32 && std::all_of(md5.begin(), md5.end(), [](char c) {
                                 return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                             });
    // Only the rests are compared: key "/home/u/a.txt" and id "docs/a.txt" share "a.txt", while
    // their folder parts are numbered separately.
    const bool id_como_clave = e.id && resto_id == resto_clave;
    r.presentes = static_cast<std::uint8_t>(
        (e.id ? TIENE_ID : 0) | (e.md5 ? TIENE_MD5 : 0) | (e.remoto ? TIENE_REMOTO : 0) |
        (id_como_clave ? ID_COMO_CLAVE : 0) | (md5_binario ? MD5_BINARIO : 0));
    char bytes_md5[16];
    std::string_view md5_guardado = md5;
    if (md5_binario) {
        for (std::size_t i = 0; i < 16; ++i) {
            bytes_md5[i] =
                static_cast<char>((valor_hex(md5[2 * i]) << 4) | valor_hex(md5[2 * i + 1]));
        }
        md5_guardado = std::string_view(bytes_md5, 16);
    }
    const std::string_view id_guardado = e.id && !id_como_clave ? resto_id : std::string_view{};
    const std::string_view remoto = e.remoto.value_or(std::string_view{});
    // The sizes are added under the same conditions as the writes below; a difference would run
    // into the next entry's texts.
    std::size_t bytes = largo_varint(resto_clave.size()) + resto_clave.size();
    if (e.id && !id_como_clave) {
        bytes += largo_varint(id_guardado.size()) + id_guardado.size();
    }
    if (e.md5) {
        bytes += largo_varint(md5_guardado.size()) + md5_guardado.size();
    }
    if (e.remoto) {
        bytes += largo_varint(remoto.size()) + remoto.size();
    }
    // At least one byte is asked for, as even an empty rest has a length, so `textos` never
    // becomes null for a live entry.
    char* inicio = pedir(bloques_, libre_, restante_, bytes);
    char* p = poner_varint(inicio, resto_clave.size());
    if (e.id && !id_como_clave) {
        p = poner_varint(p, id_guardado.size());
    }
    if (e.md5) {
        p = poner_varint(p, md5_guardado.size());
    }
    if (e.remoto) {
        p = poner_varint(p, remoto.size());
    }
    // The order must match `textos`. Empty views are skipped because they may hold a null pointer,
    // which `memcpy` does not accept even for zero bytes.
    for (std::string_view t : {resto_clave, id_guardado, md5_guardado, remoto}) {
        if (!t.empty()) {
            std::memcpy(p, t.data(), t.size());
            p += t.size();
        }
    }
    // The old texts are not released here; a caller replacing an entry has already counted them as
    // dead. `bytes_usados_` includes dead bytes.
    r.textos = inicio;
    bytes_usados_ += bytes;
}

// Although const, it writes the shared lookup buffers, so concurrent calls need a lock outside.
// `recorrer` has buffers of its own, so a lookup from its callback leaves the walked view intact.
std::optional<VistaEntradaCache> MapaArchivosCache::buscar(std::string_view clave) const {
    const Ranura& s = ranuras_[ranura_de(clave, huella_de(clave))];
    if (s.posicion == 0) {
        return std::nullopt;
    }
    const Registro& r = registro(s.posicion - 1);
    return vista(r, textos(r), id_buscado_, md5_buscado_);
}

void MapaArchivosCache::asignar(std::string_view clave, const VistaEntradaCache& entrada) {
    const std::uint32_t huella = huella_de(clave);
    std::size_t ranura = ranura_de(clave, huella);
    const std::size_t corte_id = entrada.id ? corte(*entrada.id) : 0;
    const std::string_view prefijo_id =
        entrada.id ? entrada.id->substr(0, corte_id) : std::string_view{};
    const std::string_view resto_id =
        entrada.id ? entrada.id->substr(corte_id) : std::string_view{};
    if (ranuras_[ranura].posicion != 0) {
        Registro& r = registro(ranuras_[ranura].posicion - 1);
        const Textos t = textos(r);
        r.mtime = entrada.mtime;
        r.size = entrada.size;
        r.ctime = entrada.ctime ? *entrada.ctime : std::numeric_limits<double>::quiet_NaN();
        // Not the lookup buffers: `entrada` may be a view of them.
        std::string id_actual;
        std::string md5_actual;
        const VistaEntradaCache actual = vista(r, t, id_actual, md5_actual);
        if (actual.id == entrada.id && actual.md5 == entrada.md5 &&
            actual.remoto == entrada.remoto) {
            return; // the same texts: nothing to store again
        }
        // The id's parts go to the table before the key's rest is copied out of the old texts.
        r.prefijo_id = prefijos_.agregar(prefijo_id);
        // The old bytes stay readable in their block, so `t.clave` can still be copied from them
        // by the next call.
        bytes_muertos_ += t.bytes;
        guardar_textos(r, t.clave, entrada, resto_id);
        // Must come last: it may replace the records and blocks that `r`, `t` and possibly
        // `entrada` point into.
        compactar_si_conviene();
        return;
    }
    // Growing moves the slots, so the position found earlier has to be searched again.
    if ((vivas_ + 1) * 2 > ranuras_.size()) {
        dimensionar_indice(vivas_ + 1);
        ranura = ranura_de(clave, huella);
    }
    // True when all the runs are full, as at record 16,384, the first of the second run. Runs
    // never move, so references to records survive this.
    if ((n_registros_ >> BITS_TRAMO) == tramos_.size()) {
        tramos_.push_back(std::make_unique<Registro[]>(MASCARA_TRAMO + 1));
    }
    Registro& r = registro(n_registros_++);
    const std::size_t corte_clave = corte(clave);
    r.prefijo_clave = prefijos_.agregar(clave.substr(0, corte_clave));
    r.prefijo_id = prefijos_.agregar(prefijo_id);
    r.huella = huella;
    r.mtime = entrada.mtime;
    r.size = entrada.size;
    r.ctime = entrada.ctime ? *entrada.ctime : std::numeric_limits<double>::quiet_NaN();
    guardar_textos(r, clave.substr(corte_clave), entrada, resto_id);
    // The count was raised above, so it already is the record's index plus one.
    ranuras_[ranura] = Ranura{static_cast<std::uint32_t>(n_registros_), huella};
    ++vivas_;
}

bool MapaArchivosCache::quitar(std::string_view clave, EntradaCache* quitada) {
    const std::size_t ranura = ranura_de(clave, huella_de(clave));
    if (ranuras_[ranura].posicion == 0) {
        return false;
    }
    Registro& r = registro(ranuras_[ranura].posicion - 1);
    const Textos t = textos(r);
    // Taken while the record still has its texts, and as a copy, since compaction below may free
    // what the view points at.
    if (quitada != nullptr) {
        *quitada = vista(r, t, id_buscado_, md5_buscado_).copia();
    }
    quitar_ranura(ranura);
    bytes_muertos_ += t.bytes;
    // A null `textos` marks the record as removed. Its place is not reused, which keeps insertion
    // order, and waits for compaction.
    r = Registro{};
    --vivas_;
    compactar_si_conviene();
    return true;
}

void MapaArchivosCache::compactar_si_conviene() {
    const std::size_t quitadas = n_registros_ - vivas_;
    // With 10,000 records and 4,000 live, the 6,000 removed exceed both limits and the map is
    // rebuilt. The fixed floor spares small maps repeated rewrites.
    const bool sobran_registros = quitadas > 4096 && quitadas > vivas_;
    const bool sobra_texto = bytes_muertos_ > BLOQUE_TEXTO && bytes_muertos_ * 2 > bytes_usados_;
    if (!sobran_registros && !sobra_texto) {
        return;
    }
    MapaArchivosCache nuevo;
    nuevo.reservar(vivas_);
    // Walking in insertion order keeps the order, and folder parts no longer in use are left
    // behind. A callback of `recorrer` must not replace or remove entries, as this could swap the
    // storage under the walk.
    recorrer([&](std::string_view clave, const VistaEntradaCache& v) { nuevo.asignar(clave, v); });
    std::swap(tramos_, nuevo.tramos_);
    std::swap(n_registros_, nuevo.n_registros_);
    std::swap(ranuras_, nuevo.ranuras_);
    std::swap(desplazamiento_, nuevo.desplazamiento_);
    std::swap(prefijos_, nuevo.prefijos_);
    std::swap(bloques_, nuevo.bloques_);
    // Plain copies are enough: `nuevo` now holds the old storage and frees it on return. `vivas_`
    // is the same in both.
    libre_ = nuevo.libre_;
    restante_ = nuevo.restante_;
    bytes_muertos_ = nuevo.bytes_muertos_;
    bytes_usados_ = nuevo.bytes_usados_;
}

// Counts on top of the live entries and only ever grows: 1,000 for an empty map gives 2,048 slots.
// Records and texts are still allocated as they arrive.
void MapaArchivosCache::reservar(std::size_t entradas) {
    if ((vivas_ + entradas) * 2 > ranuras_.size()) {
        dimensionar_indice(vivas_ + entradas);
    }
}

void MapaArchivosCache::vaciar() {
    tramos_.clear();
    tramos_.shrink_to_fit();
    n_registros_ = 0;
    // Emptied so that `dimensionar_indice` below builds a fresh index even when the old one
    // already had 16 slots.
    ranuras_.clear();
    vivas_ = 0;
    prefijos_.vaciar();
    bloques_.clear();
    // The block it pointed into is gone; with nothing remaining, the next text gets a new block.
    libre_ = nullptr;
    restante_ = 0;
    bytes_muertos_ = 0;
    bytes_usados_ = 0;
    dimensionar_indice(0);
}

} // namespace tarvelin
