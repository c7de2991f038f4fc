#include "core/motor/nombres_destino.h"

#include "core/gestor_cache.h"
#include "core/motor/control_ejecucion.h"
#include "core/motor/rutas_locales.h"
#include "core/registros.h"
#include "services/proveedores/gestor_proveedores.h"
#include "services/proveedores/proveedor_nube.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>

namespace tarvelin {

namespace {

bool sin_reglas(const ReglasNombres& r) {
    return !r.sin_distincion_mayusculas && r.caracteres_prohibidos.empty() &&
           !r.sin_espacios_extremos && !r.sin_punto_final && r.nombres_reservados.empty() &&
           r.fragmentos_reservados.empty() && r.longitud_maxima == 0 && r.longitud_maxima_ruta == 0;
}

// What becomes of one entry among its siblings.
struct Decision {
    NombreDestino destino;
    std::optional<std::size_t> gemela; // the sibling sent under the same name instead
};

// What the path of `entrada` would be too long for, or "".
std::string motivo_ruta(const EntradaLocal& entrada, const DestinoNombres& destino) {
    const std::size_t maximo = destino.reglas.longitud_maxima_ruta;
    if (maximo == 0 || destino.raiz_local.empty() ||
        !esta_dentro_de(entrada.ruta, destino.raiz_local)) {
        return {};
    }
    // Look-alikes are single UTF-16 units, like what they replace: the local lengths hold.
    const std::size_t longitud = destino.longitud_raiz_remota +
                                 longitud_utf16(entrada.ruta.substr(destino.raiz_local.size()));
    if (longitud <= maximo) {
        return {};
    }
    return "su ruta en la nube tendría " + std::to_string(longitud) + " caracteres, más de " +
           std::to_string(maximo);
}

// Whether the cache holds the entry: it was sent before, under its own name.
bool conocida(const GestorCache* cache, const EntradaLocal& entrada) {
    return cache && (entrada.es_directorio ? cache->obtener_id_carpeta(entrada.ruta).has_value()
                                           : cache->obtener_archivo(entrada.ruta).has_value());
}

std::vector<Decision> decidir(const std::vector<EntradaLocal>& entradas,
                              const DestinoNombres& destino, const GestorCache* cache) {
    const ReglasNombres& reglas = destino.reglas;
    std::vector<Decision> decisiones(entradas.size());
    std::vector<std::size_t> orden(entradas.size());
    std::iota(orden.begin(), orden.end(), std::size_t{0});
    // A sibling already sent keeps its place: a twin that appears later must not go over it.
    // Among the others, byte order: the same sibling wins on every run and on every machine.
    std::vector<char> enviada_antes(entradas.size());
    for (std::size_t i = 0; i < entradas.size(); ++i) {
        enviada_antes[i] = conocida(cache, entradas[i]);
    }
    std::sort(orden.begin(), orden.end(), [&](std::size_t a, std::size_t b) {
        if (enviada_antes[a] != enviada_antes[b]) {
            return enviada_antes[a] > enviada_antes[b];
        }
        return entradas[a].nombre < entradas[b].nombre;
    });
    std::unordered_map<std::string, std::size_t> enviados;
    for (std::size_t i : orden) {
        decisiones[i].destino = nombre_destino(entradas[i].nombre, reglas);
        if (decisiones[i].destino.motivo.empty()) {
            decisiones[i].destino.motivo = motivo_ruta(entradas[i], destino);
        }
        if (!decisiones[i].destino.motivo.empty()) {
            continue;
        }
        auto [it, nuevo] =
            enviados.try_emplace(clave_nombre(decisiones[i].destino.nombre, reglas), i);
        if (!nuevo) {
            decisiones[i].gemela = it->second;
        }
    }
    return decisiones;
}

std::string clase(const EntradaLocal& entrada) {
    return entrada.es_directorio ? "Carpeta " : "Archivo ";
}

// The line for an entry that is not sent; "" when it is.
std::string linea_omision(const std::vector<EntradaLocal>& entradas,
                          const std::vector<Decision>& decisiones, std::size_t i,
                          const DestinoNombres& destino) {
    const EntradaLocal& entrada = entradas[i];
    const Decision& decision = decisiones[i];
    if (!decision.destino.motivo.empty()) {
        return "[Omitido] " + clase(entrada) + entrada.ruta + ": " + destino.nube +
               " no admite este nombre (" + decision.destino.motivo + ").";
    }
    if (!decision.gemela) {
        return {};
    }
    const EntradaLocal& gemela = entradas[*decision.gemela];
    const bool por_mayusculas =
        clave_nombre(entrada.nombre, destino.reglas) == clave_nombre(gemela.nombre, destino.reglas);
    const std::string causa = por_mayusculas
                                  ? destino.nube + " no distingue mayúsculas de minúsculas"
                                  : "ambos se guardarían como «" + decision.destino.nombre + "»";
    return "[Omitido] " + clase(entrada) + entrada.ruta + ": ocupa en " + destino.nube +
           " el mismo nombre que " + gemela.ruta + " (" + causa + "); solo se sincroniza " +
           gemela.ruta + ".";
}

void olvidar(GestorCache& cache, const EntradaLocal& entrada) {
    if (entrada.es_directorio) {
        cache.olvidar_carpeta(entrada.ruta);
    } else {
        cache.eliminar_archivo(entrada.ruta);
    }
}

} // namespace

DestinoNombres destino_nombres(const CarpetaSincronizada& carpeta, GestorProveedores& gestor) {
    const std::string id = carpeta.proveedor.empty() ? PROVEEDOR_POR_DEFECTO : carpeta.proveedor;
    if (id == PROVEEDOR_POR_DEFECTO) {
        return {}; // Drive tells every spelling apart and refuses none of them
    }
    auto proveedor = gestor.obtener_proveedor(id);
    return {proveedor->reglas_nombres(), proveedor->nombre_visual(),
            normalizar_ruta(carpeta.ruta_local), longitud_utf16(carpeta.nombre_drive)};
}

void preparar_nombres_destino(std::vector<EntradaLocal>& entradas, const DestinoNombres& destino,
                              ControlEjecucion& control, GestorCache* cache) {
    if (sin_reglas(destino.reglas)) {
        return;
    }
    const auto decisiones = decidir(entradas, destino, cache);
    // Every line is made before any entry moves: a line names the sibling that is sent.
    std::vector<std::string> omisiones(entradas.size());
    for (std::size_t i = 0; i < entradas.size(); ++i) {
        omisiones[i] = linea_omision(entradas, decisiones, i, destino);
    }
    std::vector<EntradaLocal> enviadas;
    enviadas.reserve(entradas.size());
    for (std::size_t i = 0; i < entradas.size(); ++i) {
        EntradaLocal& entrada = entradas[i];
        if (!omisiones[i].empty()) {
            control.emitir_omitido(omisiones[i]);
            if (cache) {
                olvidar(*cache, entrada);
            }
            continue;
        }
        const NombreDestino& nombre = decisiones[i].destino;
        if (!nombre.sustituido.empty()) {
            // Said once, when it is first sent; the cache then knows the file or folder.
            if (!conocida(cache, entrada)) {
                control.emitir_mensaje("[Nombre] " + clase(entrada) + entrada.ruta +
                                       " se guarda en " + destino.nube + " como «" + nombre.nombre +
                                       "» (" + destino.nube + " " + nombre.sustituido + ").");
            }
        }
        enviadas.push_back(std::move(entrada));
        enviadas.back().nombre = nombre.nombre;
    }
    entradas = std::move(enviadas);
}

const RevisionNombres::Carpeta& RevisionNombres::carpeta(const std::string& ruta,
                                                         const DestinoNombres& destino) {
    auto [it, nueva] = carpetas_.try_emplace(ruta);
    if (!nueva) {
        return it->second;
    }
    Carpeta& c = it->second;
    auto hermanas = listar_local(ruta);
    if (!hermanas) {
        return c;
    }
    c.legible = true;
    std::erase_if(*hermanas, [this](const EntradaLocal& e) {
        return excluido_ && excluido_(e.nombre, e.ruta);
    });
    const auto decisiones = decidir(*hermanas, destino, cache_);
    for (std::size_t i = 0; i < hermanas->size(); ++i) {
        const EntradaLocal& e = (*hermanas)[i];
        c.omisiones[e.ruta] = linea_omision(*hermanas, decisiones, i, destino);
        if (decisiones[i].gemela) {
            c.gemelas[(*hermanas)[*decisiones[i].gemela].ruta].emplace_back(e.ruta,
                                                                            e.es_directorio);
        }
    }
    return c;
}

std::optional<std::string> RevisionNombres::omision(const std::string& ruta,
                                                    const std::string& raiz,
                                                    const DestinoNombres& destino) {
    if (sin_reglas(destino.reglas) || !esta_dentro_de(ruta, raiz) || ruta == raiz) {
        return std::nullopt;
    }
    // From the item up to the folder record's root: each level among its own siblings.
    for (std::string actual = ruta; actual != raiz && esta_dentro_de(actual, raiz);
         actual = carpeta_padre(actual)) {
        const Carpeta& c = carpeta(carpeta_padre(actual), destino);
        if (!c.legible) {
            return std::nullopt;
        }
        auto it = c.omisiones.find(actual);
        const bool omitida = it != c.omisiones.end() && !it->second.empty();
        if (cache_ && actual == ruta) {
            // The sent twin and the left-out ones share one remote item: nothing recorded for a
            // left-out one (a deletion of it in mirror mode) may reach that item.
            if (auto gemelas = c.gemelas.find(actual); gemelas != c.gemelas.end()) {
                for (const auto& [r, es_directorio] : gemelas->second) {
                    olvidar(*cache_, EntradaLocal{{}, r, es_directorio, false, std::nullopt});
                }
            }
            if (omitida) {
                // A file or a folder: whichever it is, nothing recorded for it stands.
                cache_->eliminar_archivo(actual);
                cache_->olvidar_carpeta(actual);
            }
        }
        if (omitida) {
            return it->second;
        }
        if (carpeta_padre(actual) == actual) {
            break;
        }
    }
    return std::nullopt;
}

std::string nombre_enviado(const std::string& nombre, const ReglasNombres& reglas) {
    return nombre_destino(nombre, reglas).nombre;
}

} // namespace tarvelin
