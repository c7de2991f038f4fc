// The option lists of the settings that the window offers as lists: the text each item shows
// (and the settings file stores) and the value it stands for. Only the settings file and the
// list boxes read the texts; everything else works with the values.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarvelin {

struct OpcionLista {
    std::string_view texto;
    std::int64_t valor;
};

// Parallel transfers: text shown and pool size.
inline constexpr std::array<OpcionLista, 10> OPCIONES_HILOS = {{
    {"x1 (Conservador)", 1},
    {"x2", 2},
    {"x3", 3},
    {"x4", 4},
    {"x5 (Equilibrado)", 5},
    {"x6", 6},
    {"x7", 7},
    {"x8", 8},
    {"x9", 9},
    {"x10 (Turbo Enterprise)", 10},
}};

// Upload limit: text shown and bytes per second (0: no limit). "KB" and "MB" are units of 1024,
// the same units every size on screen uses, so "10 MB/s" here and "10.00 MB/s" on the activity
// tab mean the same rate.
inline constexpr std::array<OpcionLista, 6> OPCIONES_ANCHO_BANDA = {{
    {"Sin límite (Máxima velocidad)", 0},
    {"10 MB/s", std::int64_t{10} * 1024 * 1024},
    {"5 MB/s", std::int64_t{5} * 1024 * 1024},
    {"2 MB/s", std::int64_t{2} * 1024 * 1024},
    {"1 MB/s", std::int64_t{1} * 1024 * 1024},
    {"500 KB/s", std::int64_t{500} * 1024},
}};

// Periodic full scans: text shown and minutes.
inline constexpr std::array<OpcionLista, 8> OPCIONES_TIEMPO = {{
    {"5 minutos", 5},
    {"15 minutos", 15},
    {"30 minutos", 30},
    {"1 hora", 60},
    {"2 horas", 120},
    {"6 horas", 360},
    {"12 horas", 720},
    {"24 horas", 1440},
}};

// The value of a list text; none when the list does not offer it.
std::optional<std::int64_t> valor_opcion(std::span<const OpcionLista> lista,
                                         std::string_view texto);
// The text of a list value; none when the list does not offer it.
std::optional<std::string_view> texto_opcion(std::span<const OpcionLista> lista,
                                             std::int64_t valor);

} // namespace tarvelin
