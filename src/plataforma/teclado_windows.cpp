/*
 * Waits for the browser, compares the title of the foreground window with the given text, and on a
 * match plays Ctrl+W as four key events. The keys go to whatever window has the focus, so the
 * title check must come right before them.
 */
#include "plataforma/teclado.h"
#include "plataforma/utf16_windows.h"

#include <windows.h>

#include <string>

namespace tarvelin::plataforma {

namespace {

constexpr BYTE TECLA_CONTROL = 17; // VK_CONTROL
// Letter keys use the code of their capital, here 'W'.
constexpr BYTE TECLA_W = 87;
constexpr DWORD TECLA_ARRIBA = 2; // KEYEVENTF_KEYUP

// The title can change between the two calls, so the final length is the number actually copied.
// The extra character is for the terminator.
std::wstring titulo_ventana(HWND ventana) {
    int largo = GetWindowTextLengthW(ventana);
    if (largo <= 0) {
        return {};
    }
    std::wstring titulo(static_cast<std::size_t>(largo) + 1, L'\0');
    int copiados = GetWindowTextW(ventana, titulo.data(), largo + 1);
    titulo.resize(copiados > 0 ? static_cast<std::size_t>(copiados) : 0);
    return titulo;
}

} // namespace

void cerrar_pestana_si_en_primer_plano(std::string_view prefijo_titulo_utf8) {
    // Give the browser a moment to render the page and put its title on the window.
    Sleep(120);
    std::wstring prefijo = a_utf16(prefijo_titulo_utf8);
    HWND ventana = GetForegroundWindow();
    // Empty text would be found in every title.
    if (prefijo.empty() || ventana == nullptr) {
        return;
    }
    if (titulo_ventana(ventana).find(prefijo) == std::wstring::npos) {
        return;
    }
    // Each press needs its release, or the system would go on treating Ctrl as held down.
    keybd_event(TECLA_CONTROL, 0, 0, 0);
    keybd_event(TECLA_W, 0, 0, 0);
    Sleep(40);
    keybd_event(TECLA_W, 0, TECLA_ARRIBA, 0);
    keybd_event(TECLA_CONTROL, 0, TECLA_ARRIBA, 0);
}

} // namespace tarvelin::plataforma
