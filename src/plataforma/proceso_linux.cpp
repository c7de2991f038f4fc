#include "plataforma/proceso.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace tarvelin::plataforma {

namespace {

bool descriptor_abierto(int fd) {
    return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

void escribir_todo(int fd, std::string_view texto) {
    while (!texto.empty()) {
        ssize_t n = ::write(fd, texto.data(), texto.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        texto.remove_prefix(static_cast<std::size_t>(n));
    }
}

// The terminal whose echo is off while a secret is typed, so that a Ctrl+C in the middle does
// not leave the user's shell without echo.
int terminal_sin_eco = -1;
termios ajustes_terminal_previos{};

extern "C" void restaurar_eco_y_terminar(int senal) {
    if (terminal_sin_eco >= 0) {
        ::tcsetattr(terminal_sin_eco, TCSAFLUSH, &ajustes_terminal_previos);
    }
    ::signal(senal, SIG_DFL);
    ::raise(senal);
}

// Self-pipe: the handler only writes one byte; a thread turns it into the callback.
int tubo_terminacion[2] = {-1, -1};
std::mutex mutex_aviso;
std::function<void()> aviso_terminacion; // guarded by mutex_aviso

extern "C" void al_recibir_senal_terminacion(int senal) {
    const int error_previo = errno;
    const char byte = static_cast<char>(senal);
    [[maybe_unused]] ssize_t n = ::write(tubo_terminacion[1], &byte, 1);
    errno = error_previo;
}

// Written by `instalar_aviso_terminacion` (no signal has number 0): the reader ends.
constexpr char FIN_LECTOR = 0;
// The reader thread while a callback is installed. Never destroyed, so that a process that ends
// with one installed is not stopped by a joinable thread's destructor.
std::thread* lector_avisos = nullptr;
std::mutex mutex_instalacion; // guards lector_avisos and the handlers

void leer_avisos_terminacion() {
    char byte = 0;
    while (true) {
        ssize_t n = ::read(tubo_terminacion[0], &byte, 1);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0 || byte == FIN_LECTOR) {
            return;
        }
        std::function<void()> aviso;
        {
            std::lock_guard<std::mutex> bloqueo(mutex_aviso);
            aviso = aviso_terminacion;
        }
        if (aviso) {
            aviso();
        } else {
            // Nobody wants the polite stop any more: the signal does what it does by default.
            ::signal(static_cast<unsigned char>(byte), SIG_DFL);
            ::raise(static_cast<unsigned char>(byte));
        }
    }
}

// "binario(simbolo+0x1a) [0x...]" with the symbol demangled when it can be.
std::string describir_marco(const char* linea) {
    std::string texto(linea);
    const auto abre = texto.find('(');
    const auto mas = texto.find('+', abre == std::string::npos ? 0 : abre);
    if (abre == std::string::npos || mas == std::string::npos || mas == abre + 1) {
        return texto;
    }
    const std::string simbolo = texto.substr(abre + 1, mas - abre - 1);
    int estado = 0;
    std::unique_ptr<char, decltype(&std::free)> legible(
        abi::__cxa_demangle(simbolo.c_str(), nullptr, nullptr, &estado), &std::free);
    if (estado != 0 || !legible) {
        return texto;
    }
    return texto.substr(0, abre + 1) + legible.get() + texto.substr(mas);
}

} // namespace

void preparar_flujos_estandar() {
    ::signal(SIGPIPE, SIG_IGN);
    // A closed 0, 1 or 2 would be handed to the next file the process opens, and every later
    // write to "standard output" would land in that file.
    for (int fd = 0; fd <= 2; ++fd) {
        if (!descriptor_abierto(fd)) {
            int nulo = ::open("/dev/null", O_RDWR | O_CLOEXEC);
            if (nulo >= 0 && nulo != fd) {
                ::dup2(nulo, fd);
                ::close(nulo);
            }
        }
    }
}

bool es_terminal(int descriptor) {
    return ::isatty(descriptor) == 1;
}

std::optional<std::string> leer_secreto_terminal(std::string_view aviso) {
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) {
        return std::nullopt;
    }
    termios previos{};
    if (::tcgetattr(tty, &previos) != 0) {
        ::close(tty);
        return std::nullopt;
    }
    escribir_todo(tty, aviso);

    ajustes_terminal_previos = previos;
    terminal_sin_eco = tty;
    struct sigaction nueva {};
    nueva.sa_handler = restaurar_eco_y_terminar;
    sigemptyset(&nueva.sa_mask);
    struct sigaction previa_int {};
    struct sigaction previa_term {};
    ::sigaction(SIGINT, &nueva, &previa_int);
    ::sigaction(SIGTERM, &nueva, &previa_term);

    termios sin_eco = previos;
    sin_eco.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    sin_eco.c_lflag |= ECHONL;
    ::tcsetattr(tty, TCSAFLUSH, &sin_eco);

    std::string linea;
    bool leido = false;
    char c = 0;
    while (true) {
        ssize_t n = ::read(tty, &c, 1);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        if (c == '\n' || c == '\r') {
            leido = true;
            break;
        }
        linea.push_back(c);
    }

    ::tcsetattr(tty, TCSAFLUSH, &previos);
    terminal_sin_eco = -1;
    ::sigaction(SIGINT, &previa_int, nullptr);
    ::sigaction(SIGTERM, &previa_term, nullptr);
    ::close(tty);
    if (!leido && linea.empty()) {
        return std::nullopt;
    }
    return linea;
}

void instalar_aviso_terminacion(std::function<void()> al_pedir_fin) {
    std::lock_guard<std::mutex> instalacion(mutex_instalacion);
    const bool quitar = !al_pedir_fin;
    {
        std::lock_guard<std::mutex> bloqueo(mutex_aviso);
        aviso_terminacion = std::move(al_pedir_fin);
    }
    if (quitar) {
        if (lector_avisos != nullptr) {
            // The default effect again, and the reader ends: no thread of it outlives the
            // command that installed it. A signal already queued is handled by the reader
            // first, with its default effect.
            ::signal(SIGTERM, SIG_DFL);
            ::signal(SIGINT, SIG_DFL);
            const char fin = FIN_LECTOR;
            [[maybe_unused]] ssize_t n = ::write(tubo_terminacion[1], &fin, 1);
            lector_avisos->join();
            delete lector_avisos;
            lector_avisos = nullptr;
        }
        return;
    }
    if (lector_avisos != nullptr) {
        return;
    }
    if (tubo_terminacion[0] < 0) {
        if (::pipe2(tubo_terminacion, O_CLOEXEC) != 0) {
            return;
        }
        // A burst of signals must never block the handler.
        ::fcntl(tubo_terminacion[1], F_SETFL, O_NONBLOCK);
    }
    lector_avisos = new std::thread(leer_avisos_terminacion);
    struct sigaction accion {};
    accion.sa_handler = al_recibir_senal_terminacion;
    sigemptyset(&accion.sa_mask);
    accion.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &accion, nullptr);
    ::sigaction(SIGINT, &accion, nullptr);
}

std::vector<std::string> pila_llamadas(int omitir) {
    void* direcciones[64];
    const int total = ::backtrace(direcciones, 64);
    std::vector<std::string> marcos;
    if (total <= 0) {
        return marcos;
    }
    std::unique_ptr<char*, decltype(&std::free)> simbolos(::backtrace_symbols(direcciones, total),
                                                          &std::free);
    // Our own frame is the first one.
    for (int i = 1 + (omitir > 0 ? omitir : 0); i < total; ++i) {
        marcos.push_back(simbolos ? describir_marco(simbolos.get()[i]) : std::string("?"));
    }
    return marcos;
}

namespace {

// A folder that is ours and closed to everyone else: in a shared one another user could squat
// the channel's name and swallow our requests.
bool carpeta_privada(const std::string& ruta) {
    struct stat st {};
    return ::lstat(ruta.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 077) == 0;
}

// The longest path a local socket can be bound to.
constexpr std::size_t LARGO_MAXIMO_SOCKET = sizeof(sockaddr_un{}.sun_path) - 1;

// A short folder of this user for the channel of `carpeta_datos`, when the usual place gives a
// path too long for a socket: "/tmp/tarvelin-<uid>-<hash of the data folder>", made 0700.
// The shared folder is safe for it only because the folder must be ours and closed: one made
// first by another user is refused (its sticky bit keeps ours from being replaced), and then
// there is no channel. Empty in that case.
std::string carpeta_corta(const std::filesystem::path& carpeta_datos) {
    std::uint64_t hash = 14695981039346656037ull; // FNV-1a: the same in every build
    for (const char c : carpeta_datos.string()) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    char texto[17];
    std::snprintf(texto, sizeof texto, "%016llx", static_cast<unsigned long long>(hash));
    const std::string carpeta =
        "/tmp/tarvelin-" + std::to_string(::getuid()) + "-" + std::string(texto);
    ::mkdir(carpeta.c_str(), 0700);
    return carpeta_privada(carpeta) ? carpeta : std::string();
}

} // namespace

std::string nombre_canal_usuario(std::string_view nombre,
                                 const std::filesystem::path& carpeta_datos) {
    std::string carpeta;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime != nullptr && *runtime == '/' && carpeta_privada(runtime)) {
        carpeta = runtime;
    } else {
        if (carpeta_datos.empty()) {
            return {};
        }
        carpeta = (carpeta_datos / "canal").string();
        ::mkdir(carpeta.c_str(), 0700);
        if (!carpeta_privada(carpeta)) {
            return {};
        }
    }
    if (carpeta.back() != '/') {
        carpeta.push_back('/');
    }
    if (carpeta.size() + nombre.size() > LARGO_MAXIMO_SOCKET) {
        carpeta = carpeta_corta(carpeta_datos);
        if (carpeta.empty()) {
            return {};
        }
        carpeta.push_back('/');
    }
    return carpeta + std::string(nombre);
}

} // namespace tarvelin::plataforma
