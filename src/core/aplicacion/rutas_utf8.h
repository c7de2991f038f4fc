// UTF-8 text to path and back, as the application core keeps every path as UTF-8 text.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tarvelin {

inline std::filesystem::path ruta_utf8(std::string_view texto) {
    return std::filesystem::path(std::u8string(texto.begin(), texto.end()));
}

inline std::string texto_utf8(const std::filesystem::path& ruta) {
    const std::u8string texto = ruta.u8string();
    return std::string(texto.begin(), texto.end());
}

} // namespace tarvelin
