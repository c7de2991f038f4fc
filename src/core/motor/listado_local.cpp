/*
 * Reads one folder into a name-sorted vector of entries, and packs such a vector into a compact
 * form that is unpacked later. Both halves rest on the same base string: listing puts it before
 * each name, packing cuts it off the paths that start with it, and unpacking puts it back. The
 * packed form keeps its records in input order, so the sorting survives. It does not store the
 * folder, so unpacking must be given the one used for packing.
 */
#include "core/motor/listado_local.h"

#include "plataforma/directorio.h"
#include "utils/rutas_utf8.h"

#include <algorithm>
#include <filesystem>

namespace tarvelin {

namespace {

// The folder's path with one separator at its end, which its entries' paths extend.
std::string base_de(const std::string& carpeta) {
    const char separador = static_cast<char>(std::filesystem::path::preferred_separator);
    // With '/' as separator, "/datos" becomes "/datos/", while "/" stays as it is instead of
    // turning into "//". An empty path stays empty, so names are not made absolute.
    return carpeta.empty() || carpeta.back() == separador ? carpeta : carpeta + separador;
}

} // namespace

std::optional<std::vector<EntradaLocal>> listar_local(const std::string& carpeta, bool con_estado) {
    auto listado = plataforma::listar_directorio(ruta_utf8(carpeta), con_estado);
    if (!listado) {
        return std::nullopt;
    }
    // The folder is normalised, so joining by hand gives a normalised path without the cost of
    // normalising 100,000 names one by one.
    const std::string base = base_de(carpeta);
    std::vector<EntradaLocal> entradas;
    entradas.reserve(listado->size());
    for (auto& e : *listado) {
        if (e.es_enlace && e.es_directorio) {
            continue;
        }
        // Built before the push_back below, which moves the name out of `e`.
        std::string ruta = base + e.nombre;
        entradas.push_back(
            {std::move(e.nombre), std::move(ruta), e.es_directorio, e.es_enlace, e.estado});
    }
    // Compares char values, not locale order: "Z" comes before "a".
    std::sort(entradas.begin(), entradas.end(),
              [](const EntradaLocal& a, const EntradaLocal& b) { return a.nombre < b.nombre; });
    return entradas;
}

ListadoGuardado::ListadoGuardado(const std::vector<EntradaLocal>& entradas,
                                 const std::string& carpeta) {
    const std::string base = base_de(carpeta);
    // A first pass only measures, so the text is allocated once. For base "/a/", the path
    // "/a/b.txt" named "b.txt" counts 5 bytes; equal lengths are taken as equal texts here, which
    // affects the reservation alone.
    std::size_t bytes = 0;
    for (const auto& e : entradas) {
        const bool extiende = e.ruta.size() > base.size() && e.ruta.starts_with(base);
        const std::size_t ruta = extiende ? e.ruta.size() - base.size() : e.ruta.size();
        bytes += ruta + (e.nombre.size() == ruta ? 0 : e.nombre.size());
    }
    textos_.reserve(bytes);
    registros_.reserve(entradas.size());
    for (const auto& e : entradas) {
        Registro r;
        r.desde = static_cast<std::uint32_t>(textos_.size());
        const bool extiende = e.ruta.size() > base.size() && e.ruta.starts_with(base);
        const std::string_view ruta =
            extiende ? std::string_view(e.ruta).substr(base.size()) : std::string_view(e.ruta);
        textos_.append(ruta);
        r.largo_ruta = static_cast<std::uint32_t>(ruta.size());
        // A differing name goes right after its path, where unpacking looks for it. Otherwise
        // largo_nombre keeps IGUAL, which stays distinct from 0, an empty name.
        if (e.nombre != ruta) {
            textos_.append(e.nombre);
            r.largo_nombre = static_cast<std::uint32_t>(e.nombre.size());
        }
        r.marcas =
            static_cast<std::uint8_t>((e.es_directorio ? DIRECTORIO : 0) |
                                      (e.es_enlace ? ENLACE : 0) | (extiende ? 0 : RUTA_ENTERA));
        if (e.estado) {
            r.marcas |= CON_ESTADO | (e.estado->es_directorio ? ESTADO_DIRECTORIO : 0) |
                        (e.estado->es_especial ? ESPECIAL : 0) | (e.estado->ctime ? CON_CTIME : 0);
            r.tamano = e.estado->tamano;
            r.mtime = e.estado->mtime;
            // The 0.0 is a filler: CON_CTIME tells a missing ctime from a real zero.
            r.ctime = e.estado->ctime.value_or(0.0);
        }
        registros_.push_back(r);
    }
}

std::vector<EntradaLocal> ListadoGuardado::entradas(const std::string& carpeta) const {
    const std::string base = base_de(carpeta);
    std::vector<EntradaLocal> entradas;
    entradas.reserve(registros_.size());
    for (const auto& r : registros_) {
        // A view into textos_; the strings built from it below are copies, so the entries do not
        // depend on this object.
        const std::string_view ruta(textos_.data() + r.desde, r.largo_ruta);
        EntradaLocal e;
        e.ruta = (r.marcas & RUTA_ENTERA) ? std::string(ruta) : base + std::string(ruta);
        e.nombre = r.largo_nombre == IGUAL
                       ? std::string(ruta)
                       : std::string(textos_.data() + r.desde + r.largo_ruta, r.largo_nombre);
        e.es_directorio = (r.marcas & DIRECTORIO) != 0;
        e.es_enlace = (r.marcas & ENLACE) != 0;
        // Without the mark, estado stays empty rather than becoming a state of size 0.
        if (r.marcas & CON_ESTADO) {
            plataforma::EstadoArchivo estado;
            estado.tamano = r.tamano;
            estado.mtime = r.mtime;
            estado.es_directorio = (r.marcas & ESTADO_DIRECTORIO) != 0;
            estado.es_especial = (r.marcas & ESPECIAL) != 0;
            if (r.marcas & CON_CTIME) {
                estado.ctime = r.ctime;
            }
            e.estado = estado;
        }
        entradas.push_back(std::move(e));
    }
    return entradas;
}

} // namespace tarvelin
