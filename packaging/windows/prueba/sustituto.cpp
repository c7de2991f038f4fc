// A tiny Windows program that stands in for the real build when the installer is tested without
// the cross-built folder: "--help" prints and ends, anything else keeps running with a window
// until it is closed, as the program does.
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

LRESULT CALLBACK procesar(HWND ventana, UINT mensaje, WPARAM w, LPARAM l) {
    if (mensaje == WM_CLOSE) {
        DestroyWindow(ventana);
        return 0;
    }
    if (mensaje == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(ventana, mensaje, w, l);
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::printf("Uso: Tarvelin Enterprise [--help]\n");
            return 0;
        }
    }
    WNDCLASSW clase{};
    clase.lpfnWndProc = procesar;
    clase.hInstance = GetModuleHandleW(nullptr);
    clase.lpszClassName = L"SustitutoTarvelin";
    RegisterClassW(&clase);
    CreateWindowW(clase.lpszClassName, L"Tarvelin Enterprise", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                  nullptr, nullptr, clase.hInstance, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        DispatchMessageW(&msg);
    }
    return 0;
}
