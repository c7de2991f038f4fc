// The one place where text becomes a path and a path becomes text. The program keeps every path
// as UTF-8 text (or as a QString); a path built from a plain std::string, or read back with
// string(), goes through the ANSI code page on Windows and mangles any name outside it.
#pragma once

#include <QString>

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

inline std::filesystem::path ruta_qt(const QString& texto) {
    return std::filesystem::path(texto.toStdU16String());
}

inline QString texto_qt(const std::filesystem::path& ruta) {
    return QString::fromStdU16String(ruta.u16string());
}

} // namespace tarvelin
