/*
 * Gives the program its Windows console and process services: usable standard streams, hidden
 * input typed at the console, a callback for console control events, and stack addresses as text.
 * The callback is the one piece of shared state: instalar_aviso_terminacion stores it under
 * cerrojo_aviso, and the system's handler thread copies it out through tomar_aviso before running
 * it. Console text is UTF-16 on the system's side and UTF-8 on the callers' side.
 */
#include "plataforma/proceso.h"
#include "plataforma/utf16_windows.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <exception>

namespace tarvelin::plataforma {

namespace {

SRWLOCK cerrojo_aviso = SRWLOCK_INIT;
std::function<void()> aviso_terminacion; // guarded by cerrojo_aviso

// Returns a copy so that the callback runs with no lock held: SRW locks are not recursive, and a
// callback that installed another would deadlock.
std::function<void()> tomar_aviso() {
    AcquireSRWLockShared(&cerrojo_aviso);
    std::function<void()> copia = aviso_terminacion;
    ReleaseSRWLockShared(&cerrojo_aviso);
    return copia;
}

BOOL WINAPI al_recibir_control(DWORD tipo) {
    switch (tipo) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: {
        // The system calls this on a thread of its own, so the callback may block briefly.
        std::function<void()> aviso = tomar_aviso();
        if (aviso) {
            aviso();
            return TRUE;
        }
        // FALSE passes the event to the next handler, in the end the system's own, which ends the
        // process.
        return FALSE;
    }
    default:
        return FALSE;
    }
}

bool flujo_valido(FILE* flujo, DWORD estandar) {
    HANDLE manejador = GetStdHandle(estandar);
    return manejador != nullptr && manejador != INVALID_HANDLE_VALUE && _fileno(flujo) >= 0;
}

std::string a_utf8(const std::wstring& texto) {
    if (texto.empty()) {
        return {};
    }
    // This call only measures. With an explicit length no terminator is counted, so "ñ" gives n =
    // 2, exactly the string's size.
    int n = WideCharToMultiByte(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()), nullptr,
                                0, nullptr, nullptr);
    if (n <= 0) {
        return {};
    }
    std::string salida(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()), salida.data(), n,
                        nullptr, nullptr);
    return salida;
}

} // namespace

void preparar_flujos_estandar() {
    // A windowed process has no standard streams: point them at the null device.
    if (!flujo_valido(stdout, STD_OUTPUT_HANDLE)) {
        FILE* f = nullptr;
        freopen_s(&f, "NUL", "w", stdout);
    }
    if (!flujo_valido(stderr, STD_ERROR_HANDLE)) {
        FILE* f = nullptr;
        freopen_s(&f, "NUL", "w", stderr);
    }
    SetConsoleOutputCP(CP_UTF8);
}

bool es_terminal(int descriptor) {
    return _isatty(descriptor) != 0;
}

std::optional<std::string> leer_secreto_terminal(std::string_view aviso) {
    // CONIN$ is the console itself, so the secret can be typed even when standard input is
    // redirected.
    HANDLE entrada =
        CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (entrada == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    HANDLE salida =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (salida != INVALID_HANDLE_VALUE) {
        std::wstring texto = a_utf16(aviso);
        DWORD escritos = 0;
        WriteConsoleW(salida, texto.data(), static_cast<DWORD>(texto.size()), &escritos, nullptr);
    }
    DWORD modo = 0;
    if (!GetConsoleMode(entrada, &modo)) {
        CloseHandle(entrada);
        if (salida != INVALID_HANDLE_VALUE) {
            CloseHandle(salida);
        }
        return std::nullopt;
    }
    // Line input makes each read wait for Enter. The mode as found stays in modo and must be put
    // back before the handle closes, or the console would stay without echo.
    SetConsoleMode(entrada, (modo & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT);
    std::wstring linea;
    wchar_t bloque[256];
    DWORD leidos = 0;
    bool completo = false;
    // A long line arrives in pieces: 300 characters plus CR LF come as 256 and then 46, and only
    // the second piece ends the loop.
    while (ReadConsoleW(entrada, bloque, 256, &leidos, nullptr) && leidos > 0) {
        linea.append(bloque, leidos);
        if (linea.find(L'\n') != std::wstring::npos) {
            completo = true;
            break;
        }
    }
    SetConsoleMode(entrada, modo);
    if (salida != INVALID_HANDLE_VALUE) {
        DWORD escritos = 0;
        WriteConsoleW(salida, L"\r\n", 2, &escritos, nullptr);
        CloseHandle(salida);
    }
    CloseHandle(entrada);
    while (!linea.empty() && (linea.back() == L'\n' || linea.back() == L'\r')) {
        linea.pop_back();
    }
    // Enter alone gives an empty string; no result means that input ended with nothing typed.
    if (!completo && linea.empty()) {
        return std::nullopt;
    }
    return a_utf8(linea);
}

void instalar_aviso_terminacion(std::function<void()> al_pedir_fin) {
    AcquireSRWLockExclusive(&cerrojo_aviso);
    // Must be read before the assignment: replacing a callback then leaves the handler registered
    // as it is.
    const bool primera_vez = !aviso_terminacion;
    aviso_terminacion = std::move(al_pedir_fin);
    ReleaseSRWLockExclusive(&cerrojo_aviso);
    if (primera_vez) {
        SetConsoleCtrlHandler(al_recibir_control, TRUE);
    }
}

std::vector<std::string> pila_llamadas(int omitir) {
    void* direcciones[62];
    // The extra 1 leaves out this function's own frame: omitir = 2 skips 3, and a negative value
    // counts as 0.
    const USHORT total = CaptureStackBackTrace(static_cast<DWORD>(1 + (omitir > 0 ? omitir : 0)),
                                               62, direcciones, nullptr);
    std::vector<std::string> marcos;
    for (USHORT i = 0; i < total; ++i) {
        char linea[32];
        std::snprintf(linea, sizeof linea, "%p", direcciones[i]);
        marcos.emplace_back(linea);
    }
    return marcos;
}

std::string nombre_canal_usuario(std::string_view nombre, const std::filesystem::path&) {
    // Named pipes are not paths; the local server restricts the pipe to this user itself.
    return std::string(nombre);
}

} // namespace tarvelin::plataforma
