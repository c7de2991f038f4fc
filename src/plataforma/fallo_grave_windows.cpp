/*
 * Turns an unhandled Windows exception into a text report and then ends the process with the
 * exception's code. The installer stores the report path and registers a process-wide filter; the
 * system later calls that filter on the faulting thread. The filter builds the text in fixed stack
 * buffers and sends each one to standard error and to the report file. A shared thread id lets
 * just one thread report. The paths must be stored before the filter can run, since it reads them
 * without creating them.
 */
#include "plataforma/fallo_grave.h"

#include <windows.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace tarvelin::plataforma {

namespace {

// Made before any fault, so the filter allocates nothing: the heap may be what failed.
std::wstring* ruta_registro = nullptr;
// Set together with `ruta_registro`, which is why `abrir_registro` tests just that one for null.
// Neither is freed, so both stay valid for a fault during shutdown.
std::wstring* carpeta_registro = nullptr;

// The thread writing a report; a fault inside the filter itself ends the process at once.
volatile LONG hilo_informando = 0;

constexpr DWORD kMontonDanado = 0xC0000374;  // STATUS_HEAP_CORRUPTION
constexpr DWORD kDesbordeBufer = 0xC0000409; // STATUS_STACK_BUFFER_OVERRUN
constexpr int kMarcosMaximos = 48;

// A report line being built in a fixed buffer; text past its end is cut.
struct Texto {
    char datos[8192];
    std::size_t largo = 0;

    // `vsnprintf` returns the length the whole text would have had, so `largo` is capped at the
    // last byte, which holds the terminator. With `largo` at 8000 and a 500-byte piece, 191 bytes
    // fit, `largo` becomes 8191 and later calls return at once.
    void anadir(const char* formato, ...) {
        if (largo >= sizeof datos - 1) {
            return;
        }
        va_list argumentos;
        va_start(argumentos, formato);
        const int n = std::vsnprintf(datos + largo, sizeof datos - largo, formato, argumentos);
        va_end(argumentos);
        if (n > 0) {
            largo = std::min(largo + static_cast<std::size_t>(n), sizeof datos - 1);
        }
    }
};

// Returns string literals, so nothing is allocated. A code that falls to the default can still be
// identified, because the caller prints its number beside the name.
const char* nombre_fallo(DWORD codigo) {
    switch (codigo) {
    case EXCEPTION_ACCESS_VIOLATION:
        return "acceso no válido a memoria";
    case EXCEPTION_IN_PAGE_ERROR:
        return "página de memoria ilegible";
    case EXCEPTION_STACK_OVERFLOW:
        return "desbordamiento de pila";
    case EXCEPTION_ILLEGAL_INSTRUCTION:
        return "instrucción no válida";
    case EXCEPTION_PRIV_INSTRUCTION:
        return "instrucción privilegiada";
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
        return "división entera por cero";
    case EXCEPTION_DATATYPE_MISALIGNMENT:
        return "dato desalineado";
    case kMontonDanado:
        return "montón de memoria dañado";
    case kDesbordeBufer:
        return "desbordamiento de un búfer en la pila";
    default:
        return "excepción del sistema";
    }
}

// "libcurl-4.dll+0x1a2b3" when the address lies in a loaded module, else the bare address.
void anadir_direccion(Texto& texto, DWORD64 direccion) {
    HMODULE modulo = nullptr;
    wchar_t ruta[MAX_PATH];
    // The lookup takes no reference on the module, so there is none to release. A module handle is
    // its load address, so subtracting it gives an offset that stays comparable between runs that
    // load the module elsewhere.
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                               GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(direccion), &modulo) &&
        GetModuleFileNameW(modulo, ruta, MAX_PATH) > 0) {
        const wchar_t* nombre = ruta;
        for (const wchar_t* c = ruta; *c != L'\0'; ++c) {
            if (*c == L'\\' || *c == L'/') {
                nombre = c + 1;
            }
        }
        // A UTF-16 unit needs at most three bytes in UTF-8, so the longest name fits.
        char nombre_utf8[MAX_PATH * 3];
        if (WideCharToMultiByte(CP_UTF8, 0, nombre, -1, nombre_utf8, sizeof nombre_utf8, nullptr,
                                nullptr) > 0) {
            texto.anadir(
                "%s+0x%llx", nombre_utf8,
                static_cast<unsigned long long>(direccion - reinterpret_cast<DWORD64>(modulo)));
            return;
        }
    }
    texto.anadir("0x%016llx", static_cast<unsigned long long>(direccion));
}

// The faulting thread's frames, innermost first, unwound from the fault's own context.
void anadir_pila(Texto& texto, const CONTEXT& contexto_fallo) {
#if defined(__x86_64__) || defined(_M_X64)
    // Works on a copy because each unwinding step overwrites the registers with the caller's.
    CONTEXT contexto = contexto_fallo;
    // A zero instruction pointer marks the end of the stack; the frame limit stops the walk when a
    // damaged stack never gets there.
    for (int i = 0; i < kMarcosMaximos && contexto.Rip != 0; ++i) {
        texto.anadir("  ");
        anadir_direccion(texto, contexto.Rip);
        texto.anadir("\n");
        DWORD64 base = 0;
        PRUNTIME_FUNCTION funcion = RtlLookupFunctionEntry(contexto.Rip, &base, nullptr);
        if (funcion == nullptr) {
            // A leaf function (or an address outside any code): its return address is on top.
            contexto.Rip = *reinterpret_cast<const DWORD64*>(contexto.Rsp);
            contexto.Rsp += sizeof(DWORD64);
            continue;
        }
        void* datos_manejador = nullptr;
        DWORD64 marco = 0;
        // Restores the caller's registers into `contexto` without running any exception handler.
        // From the second frame on, the printed address is therefore a return address, just after
        // the call.
        RtlVirtualUnwind(UNW_FLAG_NHANDLER, base, contexto.Rip, funcion, &contexto,
                         &datos_manejador, &marco, nullptr);
    }
#else
    texto.anadir("  ");
    anadir_direccion(texto, static_cast<DWORD64>(contexto_fallo.Eip));
    texto.anadir("\n");
#endif
}

void escribir(HANDLE destino, const Texto& texto) {
    // A process without a console can have a null standard error handle, and opening the report
    // file can fail; either way the other destination still gets its text.
    if (destino == nullptr || destino == INVALID_HANDLE_VALUE) {
        return;
    }
    DWORD escritos = 0;
    WriteFile(destino, texto.datos, static_cast<DWORD>(texto.largo), &escritos, nullptr);
}

HANDLE abrir_registro() {
    if (ruta_registro == nullptr) {
        return INVALID_HANDLE_VALUE;
    }
    // The result is ignored because the folder usually exists already. Just the last level is
    // created, so its parent must exist.
    CreateDirectoryW(carpeta_registro->c_str(), nullptr);
    // With append access alone, each write lands at the end of the file, so earlier reports are
    // kept.
    return CreateFileW(ruta_registro->c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

LONG WINAPI al_fallar(EXCEPTION_POINTERS* fallo) {
    const DWORD codigo = fallo->ExceptionRecord->ExceptionCode;
    const LONG yo = static_cast<LONG>(GetCurrentThreadId());
    // Claims the report atomically; the value returned is the previous owner. If thread 1200
    // faults first it gets 0 and goes on; if it faults again inside the filter it gets 1200 and
    // ends the process; thread 1300 also gets 1200 and sleeps. The claim is never released, as the
    // process ends here.
    const LONG anterior = InterlockedCompareExchange(&hilo_informando, yo, 0);
    if (anterior == yo) {
        TerminateProcess(GetCurrentProcess(), codigo); // a fault while reporting one
    }
    if (anterior != 0) {
        Sleep(INFINITE); // another thread is reporting its fault and ends the process
    }

    Texto cabeza;
    SYSTEMTIME ahora;
    GetLocalTime(&ahora);
    cabeza.anadir("\n--- REPORTE DE EXCEPCIÓN %04u-%02u-%02u %02u:%02u:%02u ---\n", ahora.wYear,
                  ahora.wMonth, ahora.wDay, ahora.wHour, ahora.wMinute, ahora.wSecond);
    cabeza.anadir("Tipo: %s (0x%08lX)\nMensaje: ", nombre_fallo(codigo),
                  static_cast<unsigned long>(codigo));
    const EXCEPTION_RECORD& registro = *fallo->ExceptionRecord;
    // For these two codes the first parameter is the kind of access (0 read, 1 write, 8 execute)
    // and the second the address that was touched, which differs from the address of the
    // instruction printed below.
    if ((codigo == EXCEPTION_ACCESS_VIOLATION || codigo == EXCEPTION_IN_PAGE_ERROR) &&
        registro.NumberParameters >= 2) {
        const ULONG_PTR tipo = registro.ExceptionInformation[0];
        cabeza.anadir("%s de la dirección 0x%016llX en ",
                      tipo == 0 ? "lectura" : (tipo == 8 ? "ejecución" : "escritura"),
                      static_cast<unsigned long long>(registro.ExceptionInformation[1]));
    } else {
        cabeza.anadir("en ");
    }
    anadir_direccion(cabeza, reinterpret_cast<DWORD64>(registro.ExceptionAddress));
    cabeza.anadir("\nOrigen: fallo no controlado en el hilo %lu (el proceso termina con el "
                  "código 0x%08lX)\nPila de llamadas:\n",
                  static_cast<unsigned long>(yo), static_cast<unsigned long>(codigo));

    // The head goes out before the unwinding, which reads the faulting thread's stack.
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    const HANDLE archivo = abrir_registro();
    escribir(error, cabeza);
    escribir(archivo, cabeza);
    // A second buffer gives the trace its full room, however long the head was.
    Texto pila;
    anadir_pila(pila, *fallo->ContextRecord);
    escribir(error, pila);
    escribir(archivo, pila);
    if (archivo != INVALID_HANDLE_VALUE) {
        FlushFileBuffers(archivo);
        CloseHandle(archivo);
    }
    // Ends the process without running destructors or exit handlers, which could touch the damaged
    // state. The file is flushed and closed before this, and the return below just satisfies the
    // filter's signature.
    TerminateProcess(GetCurrentProcess(), codigo);
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

// A repeated call replaces the stored paths instead of allocating new ones. It must not overlap a
// fault, since the filter reads these strings without a lock.
bool instalar_fin_por_fallo_grave(const std::filesystem::path& registro) {
    if (ruta_registro == nullptr) {
        ruta_registro = new std::wstring(registro.wstring());
        carpeta_registro = new std::wstring(registro.parent_path().wstring());
    } else {
        *ruta_registro = registro.wstring();
        *carpeta_registro = registro.parent_path().wstring();
    }
    SetUnhandledExceptionFilter(al_fallar);
    return true;
}

} // namespace tarvelin::plataforma
