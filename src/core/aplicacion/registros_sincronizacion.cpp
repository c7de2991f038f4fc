/*
 * Keeps the folder and file records in memory and applies edits to them, reporting back what
 * changed so the caller can react. Local paths are compared through `normalizar_ruta`, so two
 * spellings of a path meet in one record. Operations by index answer none when it is out of range.
 * Pointers handed out lead into the vectors themselves, so they must not be kept across a later
 * insertion, removal or replacement.
 */
#include "core/aplicacion/registros_sincronizacion.h"

#include "core/explorador/nombres_remotos.h"
#include "core/motor/rutas_locales.h"

#include <algorithm>
#include <tuple>

namespace tarvelin {

namespace {

// Folds an empty text into none, so one `value_or` covers both "not given" and "given empty".
std::optional<std::string> no_vacio(const std::optional<std::string>& texto) {
    if (texto && !texto->empty()) {
        return texto;
    }
    return std::nullopt;
}

// The size is cast to int to keep the comparison signed; an empty list rejects every index.
template <typename T> bool fuera_de_rango(int indice, const std::vector<T>& lista) {
    return indice < 0 || indice >= static_cast<int>(lista.size());
}

std::string proveedor_de(const std::string& proveedor) {
    return proveedor.empty() ? std::string(PROVEEDOR_POR_DEFECTO) : proveedor;
}

} // namespace

// `ruta_drive_visual` is left out: a change in the displayed path alone does not count as a new
// destination.
bool mismo_destino(const CarpetaSincronizada& a, const CarpetaSincronizada& b) {
    return std::tie(a.proveedor, a.nombre_drive, a.id_drive, a.id_padre_drive) ==
           std::tie(b.proveedor, b.nombre_drive, b.id_drive, b.id_padre_drive);
}

// Paths are stored as they come, which is why the lookups normalise the stored side too.
void RegistrosSincronizacion::reemplazar(std::vector<CarpetaSincronizada> carpetas,
                                         std::vector<ArchivoIndividual> archivos) {
    carpetas_ = std::move(carpetas);
    archivos_ = std::move(archivos);
}

// Updates the record of this local path or appends one. The result says, in order, whether it is
// new, whether an existing one changed destination, and where it is.
RegistrosSincronizacion::CambioCarpeta
RegistrosSincronizacion::poner_carpeta(const std::string& ruta_local,
                                       const DestinoCarpeta& destino) {
    const std::string local = normalizar_ruta(ruta_local);
    // Without a path given, the chosen cloud's own root names the place.
    auto visual = [&](const std::string& proveedor) {
        // With `nombre_drive` "Fotos" and no path, this gives the provider's root followed by " /
        // Fotos".
        return no_vacio(destino.ruta_drive_visual)
            .value_or(raiz_visual(proveedor) + " / " + destino.nombre_drive);
    };
    for (auto& carpeta : carpetas_) {
        if (normalizar_ruta(carpeta.ruta_local) == local) {
            // Copied before the fields are overwritten; a reference would compare the record with
            // itself.
            const CarpetaSincronizada antes = carpeta;
            carpeta.nombre_drive = destino.nombre_drive;
            carpeta.id_drive = destino.id_drive;
            carpeta.id_padre_drive = destino.id_padre_drive;
            // No provider given keeps the record's own. This must be settled before the visual
            // path, which is built from it.
            carpeta.proveedor =
                no_vacio(destino.proveedor).value_or(proveedor_de(carpeta.proveedor));
            carpeta.ruta_drive_visual = visual(carpeta.proveedor);
            return {false, !mismo_destino(antes, carpeta), &carpeta};
        }
    }
    CarpetaSincronizada nueva;
    nueva.ruta_local = local;
    nueva.nombre_drive = destino.nombre_drive;
    nueva.id_drive = destino.id_drive;
    nueva.id_padre_drive = destino.id_padre_drive;
    nueva.proveedor = no_vacio(destino.proveedor).value_or(PROVEEDOR_POR_DEFECTO);
    nueva.ruta_drive_visual = visual(nueva.proveedor);
    carpetas_.push_back(std::move(nueva));
    return {true, false, &carpetas_.back()};
}

// Fields left none are not treated alike: both ids and the visual path are cleared, while name and
// provider keep their values. A choice holding only a name therefore drops a stored `id_drive`,
// and that counts as a changed destination.
std::optional<RegistrosSincronizacion::CambioCarpeta>
RegistrosSincronizacion::cambiar_destino(int indice, const SeleccionCarpetaNube& eleccion) {
    if (fuera_de_rango(indice, carpetas_)) {
        return std::nullopt;
    }
    auto& carpeta = carpetas_[static_cast<std::size_t>(indice)];
    const CarpetaSincronizada antes = carpeta;
    carpeta.id_drive = eleccion.id_drive;
    carpeta.id_padre_drive = eleccion.id_padre_drive;
    if (eleccion.nombre_drive) {
        carpeta.nombre_drive = *eleccion.nombre_drive;
    }
    carpeta.ruta_drive_visual = eleccion.ruta_drive_visual;
    if (auto proveedor = no_vacio(eleccion.proveedor)) {
        carpeta.proveedor = *proveedor;
    }
    return CambioCarpeta{false, !mismo_destino(antes, carpeta), &carpeta};
}

// Later records move down one place: after removing index 1, the former index 2 is 1. Indexes held
// by the caller are stale from then on.
std::optional<CarpetaSincronizada> RegistrosSincronizacion::quitar_carpeta(int indice) {
    if (fuera_de_rango(indice, carpetas_)) {
        return std::nullopt;
    }
    auto quitada = std::move(carpetas_[static_cast<std::size_t>(indice)]);
    carpetas_.erase(carpetas_.begin() + indice);
    return quitada;
}

std::optional<ArchivoIndividual> RegistrosSincronizacion::quitar_archivo(int indice) {
    if (fuera_de_rango(indice, archivos_)) {
        return std::nullopt;
    }
    auto quitado = std::move(archivos_[static_cast<std::size_t>(indice)]);
    archivos_.erase(archivos_.begin() + indice);
    return quitado;
}

std::optional<ArchivoIndividual> RegistrosSincronizacion::archivo(int indice) const {
    if (fuera_de_rango(indice, archivos_)) {
        return std::nullopt;
    }
    return archivos_[static_cast<std::size_t>(indice)];
}

// The first match in list order wins, so with nested folders the earlier record is returned, not
// the deepest.
const CarpetaSincronizada*
RegistrosSincronizacion::carpeta_que_contiene(const std::string& ruta) const {
    const std::string absoluta = normalizar_ruta(ruta);
    for (const auto& carpeta : carpetas_) {
        if (!carpeta.ruta_local.empty() &&
            esta_dentro_de(absoluta, normalizar_ruta(carpeta.ruta_local))) {
            return &carpeta;
        }
    }
    return nullptr;
}

// A stored record without a provider matches the default one; the argument itself is compared as
// given.
const ArchivoIndividual*
RegistrosSincronizacion::archivo_con_destino(const std::string& proveedor,
                                             const std::string& nombre) const {
    for (const auto& registro : archivos_) {
        if (proveedor_de(registro.proveedor) == proveedor && registro.nombre == nombre) {
            return &registro;
        }
    }
    return nullptr;
}

void RegistrosSincronizacion::anotar_subida(ArchivoIndividual registro) {
    // One spelling per file: "C:/a.txt" from a file dialog and "C:\\a.txt" are one record.
    registro.local = normalizar_ruta(registro.local);
    auto existente =
        std::find_if(archivos_.begin(), archivos_.end(), [&](const ArchivoIndividual& a) {
            return normalizar_ruta(a.local) == registro.local;
        });
    // A new file goes to the front of the list, while a known one is replaced where it stands.
    if (existente == archivos_.end()) {
        archivos_.insert(archivos_.begin(), std::move(registro));
        return;
    }
    // An upload without a remote id inherits the old one only if provider and name are unchanged;
    // under another destination that id would point to a different item.
    if (!registro.id_remoto && existente->proveedor == registro.proveedor &&
        existente->nombre == registro.nombre) {
        registro.id_remoto = existente->id_remoto;
    }
    *existente = std::move(registro);
}

} // namespace tarvelin
