#include "core/motor/listado_local.h"

#include "plataforma/directorio.h"
#include "utils/rutas_utf8.h"

#include <algorithm>
#include <filesystem>

namespace tarvelin {

std::optional<std::vector<EntradaLocal>> listar_local(const std::string& carpeta, bool con_estado) {
    auto listado = plataforma::listar_directorio(ruta_utf8(carpeta), con_estado);
    if (!listado) {
        return std::nullopt;
    }
    // The folder is normalised, so joining by hand gives a normalised path without the cost of
    // normalising 100,000 names one by one.
    const char separador = static_cast<char>(std::filesystem::path::preferred_separator);
    const std::string base =
        carpeta.empty() || carpeta.back() == separador ? carpeta : carpeta + separador;
    std::vector<EntradaLocal> entradas;
    entradas.reserve(listado->size());
    for (auto& e : *listado) {
        if (e.es_enlace && e.es_directorio) {
            continue;
        }
        std::string ruta = base + e.nombre;
        entradas.push_back(
            {std::move(e.nombre), std::move(ruta), e.es_directorio, e.es_enlace, e.estado});
    }
    std::sort(entradas.begin(), entradas.end(),
              [](const EntradaLocal& a, const EntradaLocal& b) { return a.nombre < b.nombre; });
    return entradas;
}

} // namespace tarvelin
