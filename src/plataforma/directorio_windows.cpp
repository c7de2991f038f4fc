/*
 * Lists a folder with the Win32 find calls, which deliver name, attributes, size and write time
 * together, so no file is opened or asked separately. Names become UTF-8 and times become seconds
 * since 1970. An error in the middle of the walk discards the entries already gathered.
 */
#include "plataforma/directorio.h"

#include <windows.h>

namespace tarvelin::plataforma {

namespace {
constexpr unsigned long long TICKS_HASTA_1970 = 116444736000000000ULL;

// The first call measures, counting the final null: "abc" gives n = 4 and a string of 3. An empty
// name or a failed conversion gives an empty string.
std::string a_utf8(const wchar_t* ancho) {
    int n = WideCharToMultiByte(CP_UTF8, 0, ancho, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) {
        return {};
    }
    std::string texto(static_cast<std::size_t>(n - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, ancho, -1, texto.data(), n, nullptr, nullptr);
    return texto;
}
} // namespace

std::optional<std::vector<EntradaDirectorio>> listar_directorio(const std::filesystem::path& ruta,
                                                                bool con_estado) {
    std::wstring patron = (ruta / L"*").wstring();
    WIN32_FIND_DATAW datos{};
    HANDLE h = FindFirstFileExW(patron.c_str(), FindExInfoBasic, &datos, FindExSearchNameMatch,
                                nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (h == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    std::vector<EntradaDirectorio> entradas;
    do {
        // Inside do-while, continue still evaluates the condition, so the walk moves on to the
        // next entry.
        if (wcscmp(datos.cFileName, L".") == 0 || wcscmp(datos.cFileName, L"..") == 0) {
            continue;
        }
        EntradaDirectorio entrada;
        entrada.nombre = a_utf8(datos.cFileName);
        entrada.es_directorio = (datos.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        entrada.es_enlace = (datos.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        if (con_estado && !entrada.es_directorio) {
            EstadoArchivo estado;
            // High half 1 and low half 5 give 4294967301 bytes.
            estado.tamano =
                (static_cast<std::int64_t>(datos.nFileSizeHigh) << 32) | datos.nFileSizeLow;
            unsigned long long ticks =
                (static_cast<unsigned long long>(datos.ftLastWriteTime.dwHighDateTime) << 32) |
                datos.ftLastWriteTime.dwLowDateTime;
            unsigned long long desde_1970 =
                ticks >= TICKS_HASTA_1970 ? ticks - TICKS_HASTA_1970 : 0;
            // Seconds and remainder are converted apart: 15000000 ticks give 1 + 0.5 = 1.5. Times
            // before 1970 were already raised to 0.
            estado.mtime = static_cast<double>(desde_1970 / 10000000ULL) +
                           static_cast<double>((desde_1970 % 10000000ULL) * 100ULL) * 1e-9;
            entrada.estado = estado;
        }
        entradas.push_back(std::move(entrada));
    } while (FindNextFileW(h, &datos));
    // Read before FindClose, which could replace the error code that separates a finished walk
    // from a broken one.
    bool completo = GetLastError() == ERROR_NO_MORE_FILES;
    FindClose(h);
    if (!completo) {
        return std::nullopt;
    }
    return entradas;
}

} // namespace tarvelin::plataforma
