#include "core/aplicacion/estado_controles.h"

namespace tarvelin {

std::optional<std::int64_t> valor_opcion(const OpcionLista* inicio, std::size_t cantidad,
                                         std::string_view texto) {
    for (std::size_t i = 0; i < cantidad; ++i) {
        if (inicio[i].texto == texto) {
            return inicio[i].valor;
        }
    }
    return std::nullopt;
}

std::optional<std::string_view> texto_opcion(const OpcionLista* inicio, std::size_t cantidad,
                                             std::int64_t valor) {
    for (std::size_t i = 0; i < cantidad; ++i) {
        if (inicio[i].valor == valor) {
            return inicio[i].texto;
        }
    }
    return std::nullopt;
}

int hilos_de_texto(std::string_view texto) {
    return static_cast<int>(valor_opcion(OPCIONES_HILOS, texto).value_or(HILOS_SIN_TABLA));
}

std::int64_t bytes_de_ancho_banda(std::string_view texto) {
    return valor_opcion(OPCIONES_ANCHO_BANDA, texto).value_or(0);
}

std::optional<int> minutos_de_frecuencia(std::string_view texto) {
    auto minutos = valor_opcion(OPCIONES_TIEMPO, texto);
    if (!minutos) {
        return std::nullopt;
    }
    return static_cast<int>(*minutos);
}

} // namespace tarvelin
