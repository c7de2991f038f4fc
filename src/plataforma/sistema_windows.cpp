/*
 * Provides the same file and folder services through Win32 calls, with handles kept as integers in
 * `manejador_`. Times are converted from FILETIME ticks to seconds in the same form as on Linux.
 * The writer opens the file in its constructor, stops at the first failed write, and flushes in
 * `terminar`; the destructor closes a handle that was not finished. The mapped reader keeps just
 * the view, since its handles are closed before the constructor returns.
 */
#include "plataforma/sistema.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

namespace tarvelin::plataforma {

namespace {
// Unset and empty variables both come back as an empty path.
std::filesystem::path variable(const wchar_t* nombre) {
    const wchar_t* valor = _wgetenv(nombre);
    if (valor == nullptr || *valor == L'\0') {
        return {};
    }
    return std::filesystem::path(valor);
}

// FILETIME counts 100 ns ticks since 1601-01-01.
constexpr unsigned long long TICKS_HASTA_1970 = 116444736000000000ULL;
} // namespace

std::filesystem::path directorio_base_datos() {
    if (auto local = variable(L"LOCALAPPDATA"); !local.empty()) {
        return local;
    }
    return variable(L"USERPROFILE");
}

std::string nombre_sistema() {
    return "Windows";
}

std::filesystem::path carpeta_personal() {
    return variable(L"USERPROFILE");
}

// GetModuleFileNameW does not say how much room it needs. When the path is cut short it returns
// the full buffer size, so the buffer doubles, 260 then 520 and so on, until the result is smaller
// than it.
std::filesystem::path ruta_ejecutable() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) {
            return {};
        }
        if (n < buffer.size()) {
            // On success `n` leaves out the terminator, so this trims the unused tail.
            buffer.resize(n);
            return std::filesystem::path(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::optional<EstadoArchivo> estado_archivo(const std::filesystem::path& ruta) {
    WIN32_FILE_ATTRIBUTE_DATA datos{};
    if (!GetFileAttributesExW(ruta.c_str(), GetFileExInfoStandard, &datos)) {
        return std::nullopt;
    }
    EstadoArchivo estado;
    // Joins two 32-bit halves: high 1 and low 5 give 4294967301 bytes. The high half is widened
    // before the shift, as shifting a 32-bit value by 32 is undefined.
    estado.tamano = (static_cast<std::int64_t>(datos.nFileSizeHigh) << 32) | datos.nFileSizeLow;
    unsigned long long ticks =
        (static_cast<unsigned long long>(datos.ftLastWriteTime.dwHighDateTime) << 32) |
        datos.ftLastWriteTime.dwLowDateTime;
    // Dates before 1970 become 0; the unsigned subtraction would otherwise wrap to a huge number.
    unsigned long long desde_1970 = ticks >= TICKS_HASTA_1970 ? ticks - TICKS_HASTA_1970 : 0;
    // 15000000 ticks after 1970 give 1 whole second plus 5000000 * 100 = 500000000 ns, so 1.5.
    // Whole seconds and remainder are split in integers first, which matches the two fields Linux
    // supplies.
    estado.mtime = static_cast<double>(desde_1970 / 10000000ULL) +
                   static_cast<double>((desde_1970 % 10000000ULL) * 100ULL) * 1e-9;
    estado.es_directorio = (datos.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    estado.es_especial = (datos.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0;
    // The change time is not among the attributes above; it needs the file opened for
    // attribute reading only (no sharing is refused).
    HANDLE h = CreateFileW(ruta.c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // When the file cannot be opened, `ctime` stays without a value and the other facts are still
    // returned. The backup flag in the call above is what lets a folder be opened too.
    if (h != INVALID_HANDLE_VALUE) {
        FILE_BASIC_INFO basica{};
        if (GetFileInformationByHandleEx(h, FileBasicInfo, &basica, sizeof basica)) {
            const auto cambio = static_cast<unsigned long long>(basica.ChangeTime.QuadPart);
            const unsigned long long desde =
                cambio >= TICKS_HASTA_1970 ? cambio - TICKS_HASTA_1970 : 0;
            estado.ctime = static_cast<double>(desde / 10000000ULL) +
                           static_cast<double>((desde % 10000000ULL) * 100ULL) * 1e-9;
        }
        CloseHandle(h);
    }
    return estado;
}

ArchivoPorPartes::ArchivoPorPartes(const std::filesystem::path& ruta, bool solo_propietario) {
    (void)solo_propietario; // the per-user data folder's inherited access is already private
    // A share mode of 0 keeps others from opening the file until it is closed, and makes this call
    // fail if someone already has it open.
    HANDLE h = CreateFileW(ruta.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    // INVALID_HANDLE_VALUE is -1 as an integer, the same mark `manejador_` uses for closed.
    if (h == INVALID_HANDLE_VALUE) {
        return;
    }
    manejador_ = reinterpret_cast<std::intptr_t>(h);
    ok_ = true;
}

ArchivoPorPartes::~ArchivoPorPartes() {
    if (manejador_ != -1) {
        CloseHandle(reinterpret_cast<HANDLE>(manejador_));
    }
}

bool ArchivoPorPartes::escribir(std::string_view parte) {
    HANDLE h = reinterpret_cast<HANDLE>(manejador_);
    const char* datos = parte.data();
    std::size_t restante = parte.size();
    while (ok_ && restante > 0) {
        // WriteFile takes a 32-bit count, so large texts go out in pieces of at most 1 GiB; 2.5
        // GiB takes at least three calls.
        const DWORD pedido = static_cast<DWORD>(std::min<std::size_t>(restante, 1u << 30));
        DWORD escritos = 0;
        // A call that succeeds but writes nothing counts as a failure, otherwise the loop could
        // spin forever.
        ok_ = WriteFile(h, datos, pedido, &escritos, nullptr) != 0 && escritos > 0;
        datos += escritos;
        restante -= escritos;
    }
    return ok_;
}

bool ArchivoPorPartes::terminar() {
    if (manejador_ == -1) {
        return false;
    }
    HANDLE h = reinterpret_cast<HANDLE>(manejador_);
    // Marks the object closed first, so the destructor does not close the handle a second time.
    manejador_ = -1;
    ok_ = ok_ && FlushFileBuffers(h) != 0;
    // CloseHandle stands on the left of && so that it runs even when `ok_` is already false; the
    // flush above is skipped in that case.
    ok_ = CloseHandle(h) != 0 && ok_;
    return ok_;
}

ArchivoMapeado::ArchivoMapeado(const std::filesystem::path& ruta) {
    // Sharing for deletion lets another process rename or replace the file while this handle is
    // open.
    HANDLE h = CreateFileW(
        ruta.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return;
    }
    LARGE_INTEGER tamano{};
    if (GetFileSizeEx(h, &tamano) && tamano.QuadPart >= 0) {
        if (tamano.QuadPart == 0) {
            // Valid with a null `datos_`, which `texto` turns into an empty view.
            valido_ = true; // a mapping of nothing cannot be made
        } else if (static_cast<unsigned long long>(tamano.QuadPart) <= SIZE_MAX) {
            HANDLE mapeo = CreateFileMappingW(h, nullptr, PAGE_READONLY, 0, 0, nullptr);
            if (mapeo != nullptr) {
                // The view keeps the mapping and the file alive once their handles are closed.
                void* p = MapViewOfFile(mapeo, FILE_MAP_READ, 0, 0, 0);
                if (p != nullptr) {
                    datos_ = static_cast<const char*>(p);
                    // The view is rounded up to whole pages, so the length comes from the file and
                    // not from the mapping.
                    tamano_ = static_cast<std::size_t>(tamano.QuadPart);
                    valido_ = true;
                }
                CloseHandle(mapeo);
            }
        }
    }
    CloseHandle(h);
}

ArchivoMapeado::~ArchivoMapeado() {
    if (datos_ != nullptr) {
        UnmapViewOfFile(datos_);
    }
}

// Without the flag that allows copying, a move to another volume fails instead of becoming a copy
// that could be seen half done.
bool reemplazar_archivo(const std::filesystem::path& origen, const std::filesystem::path& destino) {
    // Write-through: the call returns once the move is on the disk.
    return MoveFileExW(origen.c_str(), destino.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// Access is inherited from the parent folder. The result comes from a check afterwards, because
// create_directories also returns false when the folder already existed.
bool crear_carpeta_privada(const std::filesystem::path& ruta) {
    std::error_code ec;
    std::filesystem::create_directories(ruta, ec);
    return std::filesystem::is_directory(ruta, ec);
}

bool restringir_a_propietario(const std::filesystem::path& ruta) {
    (void)ruta;
    return false;
}

} // namespace tarvelin::plataforma
