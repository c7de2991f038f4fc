// UTF-8 to UTF-16 for the Windows backends, whose OS calls take wide strings.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace tarvelin::plataforma {

// Empty when the input is empty or not valid UTF-8.
inline std::wstring a_utf16(std::string_view texto) {
    if (texto.empty()) {
        return {};
    }
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, texto.data(),
                                static_cast<int>(texto.size()), nullptr, 0);
    if (n <= 0) {
        return {};
    }
    std::wstring salida(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, texto.data(), static_cast<int>(texto.size()),
                        salida.data(), n);
    return salida;
}

} // namespace tarvelin::plataforma
