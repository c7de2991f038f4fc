#include "plataforma/tema_sistema.h"

#include <windows.h>

namespace tarvelin::plataforma {

std::optional<bool> leer_modo_oscuro_registro() {
    DWORD valor = 1;
    DWORD tamano = sizeof(valor);
    const LSTATUS r = RegGetValueW(
        HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
        L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &valor, &tamano);
    // A missing key or value (older systems, a policy-trimmed profile) means the light default.
    if (r != ERROR_SUCCESS) {
        return false;
    }
    return valor == 0;
}

} // namespace tarvelin::plataforma
