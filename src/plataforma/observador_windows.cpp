#include "plataforma/observador.h"

#include <process.h>
#include <windows.h>

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

namespace tarvelin::plataforma {

namespace fs = std::filesystem;
using Reloj = std::chrono::steady_clock;

namespace {

constexpr DWORD FILTRO = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                         FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE |
                         FILE_NOTIFY_CHANGE_CREATION;

// 64 KiB is the most a network share accepts; the buffer must be DWORD-aligned.
constexpr std::size_t PALABRAS_BUFFER = 64 * 1024 / sizeof(DWORD);

// A lone "old name" record still unpaired after this long is something moved out of the tree.
constexpr DWORD ESPERA_PAREJA_MS = 100;

bool es_directorio(const fs::path& ruta) {
    DWORD atributos = GetFileAttributesW(ruta.c_str());
    return atributos != INVALID_FILE_ATTRIBUTES && (atributos & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Case-insensitive, as the file system is: `ruta` is `base` or lies below it.
bool dentro_de(const std::wstring& ruta, const std::wstring& base) {
    if (ruta.size() < base.size() || base.empty()) {
        return false;
    }
    if (CompareStringOrdinal(ruta.c_str(), static_cast<int>(base.size()), base.c_str(),
                             static_cast<int>(base.size()), TRUE) != CSTR_EQUAL) {
        return false;
    }
    if (ruta.size() == base.size()) {
        return true;
    }
    const wchar_t siguiente = ruta[base.size()];
    const wchar_t ultimo = base.back();
    return siguiente == L'\\' || siguiente == L'/' || ultimo == L'\\' || ultimo == L'/';
}

} // namespace

DescripcionObservador descripcion_observador() {
    return {"WinAPI Nativa", "ReadDirectoryChangesW"};
}

struct ObservadorRecursivo::Estado {
    enum class Fase { preparado, corriendo, detenido };

    struct Raiz {
        Estado* estado = nullptr;
        fs::path ruta;
        HANDLE carpeta = INVALID_HANDLE_VALUE;
        OVERLAPPED solapado{};
        std::vector<DWORD> buffer = std::vector<DWORD>(PALABRAS_BUFFER);
        bool en_curso = false; // a read is outstanding
    };

    // The thread is a Win32 one: its handle can be waited on with a time limit, and it builds
    // with every Windows toolchain whatever its C++ thread support.
    std::shared_ptr<ManejadorEventosArchivo> manejador;
    HANDLE evento_parar = nullptr;
    HANDLE evento_listo = nullptr; // set once the first reads are issued
    HANDLE hilo = nullptr;
    Fase fase = Fase::preparado;

    std::atomic<bool> parar{false};
    std::atomic<bool> entregar_eventos{true};

    // Touched by the caller before `iniciar`, afterwards by the thread only.
    std::vector<std::unique_ptr<Raiz>> raices;
    bool hay_nombre_viejo = false;
    fs::path nombre_viejo;
    Reloj::time_point nombre_viejo_desde;

    ~Estado() {
        for (auto& raiz : raices) {
            if (raiz->carpeta != INVALID_HANDLE_VALUE) {
                CloseHandle(raiz->carpeta);
            }
        }
        for (HANDLE h : {evento_parar, evento_listo, hilo}) {
            if (h != nullptr) {
                CloseHandle(h);
            }
        }
    }

    void entregar(TipoEventoArchivo tipo, const fs::path& origen, bool directorio,
                  const fs::path& destino = {}) {
        if (!entregar_eventos.load()) {
            return;
        }
        EventoArchivo evento{tipo, origen, destino, directorio};
        try {
            switch (tipo) {
            case TipoEventoArchivo::creado:
                manejador->on_created(evento);
                break;
            case TipoEventoArchivo::modificado:
                manejador->on_modified(evento);
                break;
            case TipoEventoArchivo::borrado:
                manejador->on_deleted(evento);
                break;
            case TipoEventoArchivo::movido:
                manejador->on_moved(evento);
                break;
            }
        } catch (...) {
            // A failing handler must not end the watching.
        }
    }

    // A folder that arrives with content (moved in, or filled before the notice was read):
    // the system reports only the folder, so its content is reported here.
    void reportar_contenido(const fs::path& carpeta) {
        std::error_code ec;
        fs::recursive_directory_iterator it(carpeta, fs::directory_options::skip_permission_denied,
                                            ec);
        for (; !ec && it != fs::recursive_directory_iterator() && !parar.load(); it.increment(ec)) {
            std::error_code ec_tipo;
            entregar(TipoEventoArchivo::creado, it->path(), it->is_directory(ec_tipo));
        }
    }

    void vaciar_nombre_viejo() {
        if (hay_nombre_viejo) {
            hay_nombre_viejo = false;
            entregar(TipoEventoArchivo::borrado, nombre_viejo, false);
        }
    }

    void al_nombre_nuevo(const fs::path& ruta) {
        const bool directorio = es_directorio(ruta);
        if (!hay_nombre_viejo) {
            entregar(TipoEventoArchivo::creado, ruta, directorio);
            if (directorio) {
                reportar_contenido(ruta);
            }
            return;
        }
        hay_nombre_viejo = false;
        entregar(TipoEventoArchivo::movido, nombre_viejo, directorio, ruta);
        if (directorio) {
            // The content moved with the folder; its new paths are news to the listener.
            std::error_code ec;
            fs::recursive_directory_iterator it(ruta, fs::directory_options::skip_permission_denied,
                                                ec);
            for (; !ec && it != fs::recursive_directory_iterator() && !parar.load();
                 it.increment(ec)) {
                std::error_code ec_tipo;
                entregar(TipoEventoArchivo::movido,
                         nombre_viejo / it->path().lexically_relative(ruta),
                         it->is_directory(ec_tipo), it->path());
            }
        }
    }

    void procesar(Raiz& raiz, DWORD bytes) {
        const auto* inicio = reinterpret_cast<const BYTE*>(raiz.buffer.data());
        DWORD pos = 0;
        while (pos + offsetof(FILE_NOTIFY_INFORMATION, FileName) <= bytes) {
            const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(inicio + pos);
            std::wstring nombre(info->FileName, info->FileNameLength / sizeof(WCHAR));
            const fs::path ruta = raiz.ruta / nombre;
            if (hay_nombre_viejo && info->Action != FILE_ACTION_RENAMED_NEW_NAME) {
                vaciar_nombre_viejo();
            }
            switch (info->Action) {
            case FILE_ACTION_ADDED: {
                const bool directorio = es_directorio(ruta);
                entregar(TipoEventoArchivo::creado, ruta, directorio);
                if (directorio) {
                    reportar_contenido(ruta);
                }
                break;
            }
            case FILE_ACTION_REMOVED:
                entregar(TipoEventoArchivo::borrado, ruta, false);
                break;
            case FILE_ACTION_MODIFIED:
                entregar(TipoEventoArchivo::modificado, ruta, es_directorio(ruta));
                break;
            case FILE_ACTION_RENAMED_OLD_NAME:
                hay_nombre_viejo = true;
                nombre_viejo = ruta;
                nombre_viejo_desde = Reloj::now();
                break;
            case FILE_ACTION_RENAMED_NEW_NAME:
                al_nombre_nuevo(ruta);
                break;
            default:
                break;
            }
            if (info->NextEntryOffset == 0 || parar.load()) {
                break;
            }
            pos += info->NextEntryOffset;
        }
    }

    bool emitir_lectura(Raiz& raiz) {
        raiz.solapado = OVERLAPPED{};
        // With a completion routine the event member is free for the caller's own use.
        raiz.solapado.hEvent = reinterpret_cast<HANDLE>(&raiz);
        BOOL ok = ReadDirectoryChangesW(raiz.carpeta, raiz.buffer.data(),
                                        static_cast<DWORD>(raiz.buffer.size() * sizeof(DWORD)),
                                        TRUE, FILTRO, nullptr, &raiz.solapado, &al_completar);
        raiz.en_curso = ok != FALSE;
        return raiz.en_curso;
    }

    static VOID CALLBACK al_completar(DWORD error, DWORD bytes, LPOVERLAPPED solapado) {
        auto& raiz = *reinterpret_cast<Raiz*>(solapado->hEvent);
        Estado& e = *raiz.estado;
        raiz.en_curso = false;
        if (e.parar.load() || error == ERROR_OPERATION_ABORTED) {
            return;
        }
        if (error == ERROR_NOTIFY_ENUM_DIR || (error == ERROR_SUCCESS && bytes == 0)) {
            // More changes than the buffer holds: the details are lost, the tree needs a look.
            e.vaciar_nombre_viejo();
            e.entregar(TipoEventoArchivo::modificado, raiz.ruta, true);
        } else if (error != ERROR_SUCCESS) {
            // The root itself went away (deleted or moved): nothing more comes from it.
            e.vaciar_nombre_viejo();
            e.entregar(TipoEventoArchivo::borrado, raiz.ruta, true);
            return;
        } else {
            e.procesar(raiz, bytes);
        }
        if (!e.parar.load()) {
            e.emitir_lectura(raiz);
        }
    }

    void bucle() {
        for (auto& raiz : raices) {
            emitir_lectura(*raiz);
        }
        SetEvent(evento_listo);
        while (!parar.load()) {
            const DWORD espera = hay_nombre_viejo ? ESPERA_PAREJA_MS : INFINITE;
            DWORD r = WaitForSingleObjectEx(evento_parar, espera, TRUE);
            if (r == WAIT_IO_COMPLETION) {
                if (hay_nombre_viejo && Reloj::now() - nombre_viejo_desde >=
                                            std::chrono::milliseconds(ESPERA_PAREJA_MS)) {
                    vaciar_nombre_viejo();
                }
                continue;
            }
            if (r == WAIT_TIMEOUT) {
                vaciar_nombre_viejo();
                continue;
            }
            break; // stop requested, or the wait failed
        }
        // Reads must be finished before their buffers go away: cancel them, then let the
        // cancelled completions run.
        for (auto& raiz : raices) {
            if (raiz->en_curso) {
                CancelIo(raiz->carpeta);
            }
        }
        for (int intentos = 0; intentos < 100; ++intentos) {
            bool alguna = false;
            for (auto& raiz : raices) {
                alguna = alguna || raiz->en_curso;
            }
            if (!alguna) {
                break;
            }
            SleepEx(10, TRUE);
        }
    }

    static unsigned __stdcall principal(void* argumento) {
        // The thread owns one reference, so the state outlives a caller that stopped waiting.
        std::unique_ptr<std::shared_ptr<Estado>> propio(
            static_cast<std::shared_ptr<Estado>*>(argumento));
        (*propio)->bucle();
        return 0;
    }
};

ObservadorRecursivo::ObservadorRecursivo(std::shared_ptr<ManejadorEventosArchivo> manejador)
    : estado_(std::make_shared<Estado>()) {
    estado_->manejador = std::move(manejador);
    estado_->evento_parar = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    estado_->evento_listo = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

ObservadorRecursivo::~ObservadorRecursivo() {
    detener();
}

bool ObservadorRecursivo::disponible() {
    return true;
}

bool ObservadorRecursivo::agregar_raiz(const fs::path& raiz) {
    auto& e = *estado_;
    if (e.fase != Estado::Fase::preparado || e.evento_parar == nullptr ||
        e.evento_listo == nullptr || !e.manejador) {
        return false;
    }
    if (!es_directorio(raiz)) {
        return false;
    }
    const std::wstring nueva = raiz.native();
    for (const auto& otra : e.raices) {
        if (dentro_de(nueva, otra->ruta.native())) {
            return true; // already covered by a subtree watch
        }
    }
    HANDLE carpeta = CreateFileW(
        raiz.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    if (carpeta == INVALID_HANDLE_VALUE) {
        return false;
    }
    // A root already watched inside the new one would report everything twice.
    for (auto it = e.raices.begin(); it != e.raices.end();) {
        if (dentro_de((*it)->ruta.native(), nueva)) {
            CloseHandle((*it)->carpeta);
            it = e.raices.erase(it);
        } else {
            ++it;
        }
    }
    auto nueva_raiz = std::make_unique<Estado::Raiz>();
    nueva_raiz->estado = &e;
    nueva_raiz->ruta = raiz;
    nueva_raiz->carpeta = carpeta;
    e.raices.push_back(std::move(nueva_raiz));
    return true;
}

bool ObservadorRecursivo::iniciar() {
    auto& e = *estado_;
    if (e.fase != Estado::Fase::preparado || e.raices.empty()) {
        return false;
    }
    auto* referencia = new std::shared_ptr<Estado>(estado_);
    uintptr_t hilo = _beginthreadex(nullptr, 0, &Estado::principal, referencia, 0, nullptr);
    if (hilo == 0) {
        delete referencia;
        return false;
    }
    e.hilo = reinterpret_cast<HANDLE>(hilo);
    e.fase = Estado::Fase::corriendo;
    // The system records changes only from the first read on, so return once it is issued.
    HANDLE esperas[2] = {e.evento_listo, e.hilo};
    WaitForMultipleObjects(2, esperas, FALSE, INFINITE);
    return true;
}

bool ObservadorRecursivo::detener(std::chrono::milliseconds espera) {
    auto& e = *estado_;
    if (e.fase == Estado::Fase::preparado) {
        e.fase = Estado::Fase::detenido;
        return true;
    }
    if (e.hilo == nullptr) {
        return true;
    }
    e.fase = Estado::Fase::detenido;
    e.entregar_eventos.store(false);
    e.parar.store(true);
    SetEvent(e.evento_parar);
    const auto ms = static_cast<DWORD>(espera.count() < 0 ? 0 : espera.count());
    // Still inside a handler or a long folder walk after the wait: it ends by itself, keeping
    // its own reference to the state, and delivers nothing more.
    return WaitForSingleObject(e.hilo, ms) == WAIT_OBJECT_0;
}

} // namespace tarvelin::plataforma
