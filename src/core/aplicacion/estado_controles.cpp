/*
 * Searches a list of options in both directions, from shown text to value and back; the text must
 * match exactly, and no match gives an empty optional, leaving the fallback to the caller.
 */
#include "core/aplicacion/estado_controles.h"

#include <algorithm>

namespace tarvelin {

std::optional<std::int64_t> valor_opcion(std::span<const OpcionLista> lista,
                                         std::string_view texto) {
    const auto it =
        std::ranges::find_if(lista, [&](const OpcionLista& o) { return o.texto == texto; });
    return it == lista.end() ? std::nullopt : std::optional(it->valor);
}

std::optional<std::string_view> texto_opcion(std::span<const OpcionLista> lista,
                                             std::int64_t valor) {
    // If two items share a value, the earlier one's text is given.
    const auto it =
        std::ranges::find_if(lista, [&](const OpcionLista& o) { return o.valor == valor; });
    return it == lista.end() ? std::nullopt : std::optional(it->texto);
}

} // namespace tarvelin
