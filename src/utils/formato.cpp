/*
 * Turns a byte count or a number of seconds into text of a fixed form, with a set answer when
 * there is no value.
 */
#include "utils/formato.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>

namespace tarvelin {

std::string formatear_bytes(std::optional<double> bytes) {
    if (!bytes) {
        return "0 B";
    }
    static constexpr std::array<const char*, 5> UNIDADES = {"B", "KB", "MB", "GB", "TB"};
    double valor = *bytes;
    std::size_t unidad = 0;
    // Stopping at the last unit keeps the index inside UNIDADES: 1536 is divided once and gives
    // "1.50 KB", while 1024 TB stays "1024.00 TB".
    while (valor >= 1024.0 && unidad + 1 < UNIDADES.size()) {
        valor /= 1024.0;
        ++unidad;
    }
    // to_chars ignores the process locale, so the separator stays a point.
    std::array<char, 64> texto{};
    auto [fin, ec] = std::to_chars(texto.data(), texto.data() + texto.size(), valor,
                                   std::chars_format::fixed, 2);
    if (ec != std::errc{}) {
        return "0 B";
    }
    return std::string(texto.data(), fin) + " " + UNIDADES[unidad];
}

std::string formatear_tiempo_restante(std::optional<double> segundos) {
    // Written as a negated comparison so that NaN, which fails every comparison, is caught too.
    if (!segundos || !(*segundos >= 0.0) || *segundos > 604800.0) {
        return "--:--";
    }
    // Drops the fraction: 3723.9 becomes 3723, which is 1 hour, 2 minutes and 3 seconds.
    auto total = static_cast<std::int64_t>(*segundos);
    auto horas = total / 3600;
    auto minutos = (total % 3600) / 60;
    auto resto = total % 60;
    char texto[48];
    if (horas > 0) {
        std::snprintf(texto, sizeof texto, "%02lldh %02lldm %02llds", static_cast<long long>(horas),
                      static_cast<long long>(minutos), static_cast<long long>(resto));
    } else {
        std::snprintf(texto, sizeof texto, "%02lldm %02llds", static_cast<long long>(minutos),
                      static_cast<long long>(resto));
    }
    return texto;
}

} // namespace tarvelin
