#include "core/mapa_archivos_cache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace tarvelin {

namespace {

constexpr std::size_t BLOQUE_TEXTO = std::size_t{1} << 20;
const char TEXTO_VACIO[] = "";

} // namespace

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

MapaArchivosCache::MapaArchivosCache() {
    dimensionar_indice(0);
}

VistaEntradaCache MapaArchivosCache::vista(const Registro& r) {
    VistaEntradaCache v;
    v.mtime = r.mtime;
    v.size = r.size;
    if (r.id != nullptr) {
        v.id = std::string_view(r.id, r.n_id);
    }
    if (r.md5 != nullptr) {
        v.md5 = std::string_view(r.md5, r.n_md5);
    }
    if (!std::isnan(r.ctime)) {
        v.ctime = r.ctime;
    }
    if (r.remoto != nullptr) {
        v.remoto = std::string_view(r.remoto, r.n_remoto);
    }
    return v;
}

std::uint32_t MapaArchivosCache::huella_de(std::string_view clave) {
    const std::uint64_t h = std::hash<std::string_view>{}(clave);
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

std::size_t MapaArchivosCache::ranura_ideal(std::uint32_t huella) const {
    // Fibonacci hashing: the top bits of the product are well mixed whatever the hash's quality.
    return static_cast<std::uint32_t>(huella * 2654435769u) >> desplazamiento_;
}

std::size_t MapaArchivosCache::ranura_de(std::string_view clave, std::uint32_t huella) const {
    const std::size_t mascara = ranuras_.size() - 1;
    for (std::size_t i = ranura_ideal(huella);; i = (i + 1) & mascara) {
        const Ranura& s = ranuras_[i];
        if (s.posicion == 0) {
            return i;
        }
        if (s.huella == huella) {
            const Registro& r = registros_[s.posicion - 1];
            if (r.n_clave == clave.size() &&
                std::memcmp(r.clave, clave.data(), clave.size()) == 0) {
                return i;
            }
        }
    }
}

// Linear probing without tombstones: the entries after the hole that may move into it do.
void MapaArchivosCache::quitar_ranura(std::size_t ranura) {
    const std::size_t mascara = ranuras_.size() - 1;
    std::size_t hueco = ranura;
    for (std::size_t j = (ranura + 1) & mascara; ranuras_[j].posicion != 0; j = (j + 1) & mascara) {
        const std::size_t ideal = ranura_ideal(ranuras_[j].huella);
        const bool en_medio =
            hueco <= j ? (ideal > hueco && ideal <= j) : (ideal > hueco || ideal <= j);
        if (!en_medio) {
            ranuras_[hueco] = ranuras_[j];
            hueco = j;
        }
    }
    ranuras_[hueco] = Ranura{};
}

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
    desplazamiento_ = 32 - bits;
    const std::size_t mascara = capacidad - 1;
    for (std::size_t k = 0; k < registros_.size(); ++k) {
        const Registro& r = registros_[k];
        if (r.clave == nullptr) {
            continue;
        }
        std::size_t i = ranura_ideal(r.huella);
        while (ranuras_[i].posicion != 0) {
            i = (i + 1) & mascara;
        }
        ranuras_[i] = Ranura{static_cast<std::uint32_t>(k + 1), r.huella};
    }
}

const char* MapaArchivosCache::guardar_texto(std::string_view texto) {
    if (texto.empty()) {
        return TEXTO_VACIO;
    }
    if (texto.size() > restante_) {
        const std::size_t tamano = std::max({BLOQUE_TEXTO, primer_bloque_, texto.size()});
        primer_bloque_ = 0;
        bloques_.push_back(std::make_unique_for_overwrite<char[]>(tamano));
        libre_ = bloques_.back().get();
        restante_ = tamano;
    }
    char* destino = libre_;
    std::memcpy(destino, texto.data(), texto.size());
    libre_ += texto.size();
    restante_ -= texto.size();
    bytes_usados_ += texto.size();
    return destino;
}

void MapaArchivosCache::poner_texto(const char*& destino, std::uint32_t& largo,
                                    std::optional<std::string_view> t) {
    if (destino != nullptr && t && t->size() == largo &&
        std::memcmp(destino, t->data(), largo) == 0) {
        return; // the same text: nothing to store again
    }
    if (destino != nullptr) {
        bytes_muertos_ += largo;
    }
    if (!t) {
        destino = nullptr;
        largo = 0;
        return;
    }
    destino = guardar_texto(*t);
    largo = static_cast<std::uint32_t>(t->size());
}

std::optional<VistaEntradaCache> MapaArchivosCache::buscar(std::string_view clave) const {
    const Ranura& s = ranuras_[ranura_de(clave, huella_de(clave))];
    if (s.posicion == 0) {
        return std::nullopt;
    }
    return vista(registros_[s.posicion - 1]);
}

void MapaArchivosCache::asignar(std::string_view clave, const VistaEntradaCache& entrada) {
    const std::uint32_t huella = huella_de(clave);
    std::size_t ranura = ranura_de(clave, huella);
    Registro* r = nullptr;
    if (ranuras_[ranura].posicion != 0) {
        r = &registros_[ranuras_[ranura].posicion - 1];
    } else {
        if ((vivas_ + 1) * 2 > ranuras_.size()) {
            dimensionar_indice(vivas_ + 1);
            ranura = ranura_de(clave, huella);
        }
        registros_.emplace_back();
        r = &registros_.back();
        r->clave = guardar_texto(clave);
        r->n_clave = static_cast<std::uint32_t>(clave.size());
        r->huella = huella;
        ranuras_[ranura] = Ranura{static_cast<std::uint32_t>(registros_.size()), huella};
        ++vivas_;
    }
    r->mtime = entrada.mtime;
    r->size = entrada.size;
    r->ctime = entrada.ctime ? *entrada.ctime : std::numeric_limits<double>::quiet_NaN();
    poner_texto(r->id, r->n_id, entrada.id);
    poner_texto(r->md5, r->n_md5, entrada.md5);
    poner_texto(r->remoto, r->n_remoto, entrada.remoto);
    compactar_si_conviene();
}

bool MapaArchivosCache::quitar(std::string_view clave, EntradaCache* quitada) {
    const std::size_t ranura = ranura_de(clave, huella_de(clave));
    if (ranuras_[ranura].posicion == 0) {
        return false;
    }
    Registro& r = registros_[ranuras_[ranura].posicion - 1];
    if (quitada != nullptr) {
        *quitada = vista(r).copia();
    }
    quitar_ranura(ranura);
    bytes_muertos_ +=
        r.n_clave + (r.id ? r.n_id : 0) + (r.md5 ? r.n_md5 : 0) + (r.remoto ? r.n_remoto : 0);
    r = Registro{};
    --vivas_;
    compactar_si_conviene();
    return true;
}

void MapaArchivosCache::compactar_si_conviene() {
    const std::size_t quitadas = registros_.size() - vivas_;
    const bool sobran_registros = quitadas > 4096 && quitadas > vivas_;
    const bool sobra_texto = bytes_muertos_ > BLOQUE_TEXTO && bytes_muertos_ * 2 > bytes_usados_;
    if (!sobran_registros && !sobra_texto) {
        return;
    }
    MapaArchivosCache nuevo;
    nuevo.reservar(vivas_, bytes_usados_ - bytes_muertos_);
    recorrer([&](std::string_view clave, const VistaEntradaCache& v) { nuevo.asignar(clave, v); });
    std::swap(registros_, nuevo.registros_);
    std::swap(ranuras_, nuevo.ranuras_);
    std::swap(desplazamiento_, nuevo.desplazamiento_);
    std::swap(bloques_, nuevo.bloques_);
    libre_ = nuevo.libre_;
    restante_ = nuevo.restante_;
    primer_bloque_ = nuevo.primer_bloque_;
    bytes_muertos_ = nuevo.bytes_muertos_;
    bytes_usados_ = nuevo.bytes_usados_;
}

void MapaArchivosCache::reservar(std::size_t entradas, std::size_t bytes_texto) {
    registros_.reserve(registros_.size() + entradas);
    if ((vivas_ + entradas) * 2 > ranuras_.size()) {
        dimensionar_indice(vivas_ + entradas);
    }
    if (bytes_texto > restante_) {
        primer_bloque_ = bytes_texto;
    }
}

void MapaArchivosCache::vaciar() {
    registros_.clear();
    registros_.shrink_to_fit();
    ranuras_.clear();
    vivas_ = 0;
    bloques_.clear();
    libre_ = nullptr;
    restante_ = 0;
    primer_bloque_ = 0;
    bytes_muertos_ = 0;
    bytes_usados_ = 0;
    dimensionar_indice(0);
}

} // namespace tarvelin
