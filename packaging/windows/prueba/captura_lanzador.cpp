// Stands in for powershell.exe in a test prefix, where Wine's own is a stub that prints a
// truncated command line and does nothing: writes the whole command line it was started with,
// as UTF-8, to the file named by CAPTURA_LANZADOR, so a test can read the launcher's script.
#include <windows.h>

#include <string>

int wmain() {
    wchar_t destino[MAX_PATH] = {};
    if (GetEnvironmentVariableW(L"CAPTURA_LANZADOR", destino, MAX_PATH) == 0) {
        return 1;
    }
    const wchar_t* linea = GetCommandLineW();
    const int n = WideCharToMultiByte(CP_UTF8, 0, linea, -1, nullptr, 0, nullptr, nullptr);
    std::string texto(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, linea, -1, texto.data(), n, nullptr, nullptr);
    HANDLE h = CreateFileW(destino, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return 1;
    }
    DWORD escritos = 0;
    WriteFile(h, texto.data(), static_cast<DWORD>(texto.size()), &escritos, nullptr);
    CloseHandle(h);
    return 0;
}
