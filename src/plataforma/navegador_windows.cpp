/*
 * Converts the address to UTF-16 and has ShellExecuteW open it with the handler registered for its
 * scheme.
 */
#include "plataforma/navegador.h"
#include "plataforma/utf16_windows.h"

#include <windows.h>

#include <shellapi.h>

namespace tarvelin::plataforma {

bool abrir_url(const std::string& url) {
    std::wstring direccion = a_utf16(url);
    // An empty conversion result counts as failure, before the shell is asked.
    if (direccion.empty()) {
        return false;
    }
    // The returned HINSTANCE is just a status number, so there is no handle to release.
    HINSTANCE r =
        ShellExecuteW(nullptr, L"open", direccion.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecuteW reports success with a value above 32.
    return reinterpret_cast<INT_PTR>(r) > 32;
}

} // namespace tarvelin::plataforma
