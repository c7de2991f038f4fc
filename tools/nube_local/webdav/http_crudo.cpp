/*
 * Accepts TCP connections on a loopback port, turns the bytes of each into requests for one
 * handler, and writes its answers back. One detached thread accepts and starts another for each
 * connection, which loops over requests until the peer closes, goes idle, asks to close or sends
 * something malformed. ConexionCruda holds the read-ahead buffer that request line, headers and
 * body are taken from in turn, so bytes left over from one request begin the next. The body must
 * therefore be drained before the next request is read.
 */
#include "http_crudo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "../util.h"

namespace tarvelin::nube_local::webdav {

namespace {

// Bounds both a line still lacking its CRLF and the sum of a request's header lines, which keeps
// the buffer limited.
constexpr std::size_t kMaximoCabeceras = 64u << 10;
// Per wait, not per request: a slow body may take longer in total as long as some bytes arrive
// within each five seconds.
constexpr int kEsperaInactivaMs = 5000;
constexpr std::size_t kBloque = 256u << 10;

bool enviar_todo(int s, const char* datos, std::size_t n) {
    while (n > 0) {
        // send may take fewer bytes than offered, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error return; without it SIGPIPE would end the whole process.
        const ssize_t escritos = ::send(s, datos, n, MSG_NOSIGNAL);
        if (escritos <= 0) {
            return false;
        }
        datos += escritos;
        n -= static_cast<std::size_t>(escritos);
    }
    return true;
}

} // namespace

const char* texto_estado(int estado) {
    switch (estado) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 207:
        return "Multi-Status";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 412:
        return "Precondition Failed";
    case 415:
        return "Unsupported Media Type";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// The bytes of one connection, read ahead into a buffer.
class ConexionCruda {
public:
    // Borrows the descriptor; the connection's thread closes it once atender has returned.
    explicit ConexionCruda(int s) : socket_(s) {}

    // Waits for more bytes; false on a closed or idle connection.
    bool rellenar() {
        pollfd p{socket_, POLLIN, 0};
        if (::poll(&p, 1, kEsperaInactivaMs) <= 0) {
            return false;
        }
        char bloque[64 << 10];
        const ssize_t n = ::recv(socket_, bloque, sizeof bloque, 0);
        if (n <= 0) {
            return false;
        }
        if (inicio_ > 0 && inicio_ == datos_.size()) {
            datos_.clear();
            inicio_ = 0;
        }
        datos_.append(bloque, static_cast<std::size_t>(n));
        return true;
    }

    std::size_t disponibles() const { return datos_.size() - inicio_; }
    const char* actual() const { return datos_.data() + inicio_; }
    void avanzar(std::size_t n) {
        // Consumed bytes are skipped by an offset instead of being erased from the front. n must
        // not exceed disponibles().
        inicio_ += n;
        if (inicio_ == datos_.size()) {
            datos_.clear();
            inicio_ = 0;
        }
    }

    // One line ending in CRLF, without it.
    std::optional<std::string> linea() {
        for (;;) {
            // Built anew on each round because rellenar can move the storage. The search restarts
            // at the front, so a CR and LF split across two reads are still found together.
            const std::string_view vista(actual(), disponibles());
            const auto fin = vista.find("\r\n");
            if (fin != std::string_view::npos) {
                std::string texto(vista.substr(0, fin));
                avanzar(fin + 2);
                return texto;
            }
            if (disponibles() > kMaximoCabeceras || !rellenar()) {
                return std::nullopt;
            }
        }
    }

    // Hands exactly `n` bytes to `receptor`.
    bool leer(std::uint64_t n, const std::function<void(const char*, std::size_t)>& receptor) {
        while (n > 0) {
            if (disponibles() == 0 && !rellenar()) {
                return false;
            }
            // With 10 bytes wanted and 4 buffered, receptor gets 4 now and the rest after further
            // reads. Bytes beyond n stay buffered for what follows the body.
            const std::size_t tomar =
                static_cast<std::size_t>(std::min<std::uint64_t>(n, disponibles()));
            receptor(actual(), tomar);
            avanzar(tomar);
            n -= tomar;
        }
        return true;
    }

    int socket() const { return socket_; }

private:
    int socket_;
    std::string datos_;
    std::size_t inicio_ = 0;
};

// Reads the body to its end even after receptor refuses, so the connection stays aligned on the
// next request; false alone therefore does not mean a broken connection, roto_ does. Chunked
// framing wins over a Content-Length, and with neither the body counts as empty.
bool CuerpoCrudo::leer(const std::function<bool(const char*, std::size_t)>& receptor) {
    if (consumido_) {
        return false;
    }
    consumido_ = true;
    bool aceptado = true;
    auto entregar = [&](const char* d, std::size_t n) {
        // Counted before the refusal test, so bytes() gives what arrived, not what receptor kept.
        bytes_ += n;
        if (aceptado && !receptor(d, n)) {
            aceptado = false;
        }
    };
    if (trozos_) {
        for (;;) {
            auto tamano = conexion_.linea();
            if (!tamano) {
                roto_ = true;
                return false;
            }
            // The size line is hexadecimal and parsing stops at the first other character:
            // "1a;x=y" gives 26.
            const std::uint64_t n = std::strtoull(tamano->c_str(), nullptr, 16);
            if (n == 0) {
                // Trailers, if any, end with an empty line.
                while (auto l = conexion_.linea()) {
                    if (l->empty()) {
                        return aceptado;
                    }
                }
                roto_ = true;
                return false;
            }
            // Chunk data is followed by its own CRLF, which linea() takes away; left in place it
            // would be read as an empty size line and end the body early.
            if (!conexion_.leer(n, entregar) || !conexion_.linea()) {
                roto_ = true;
                return false;
            }
        }
    }
    if (largo_ && !conexion_.leer(*largo_, entregar)) {
        roto_ = true;
        return false;
    }
    return aceptado;
}

std::optional<std::string> CuerpoCrudo::leer_todo(std::size_t maximo) {
    std::string texto;
    const bool ok = leer([&](const char* d, std::size_t n) {
        // Exactly maximo bytes still pass. Beyond that the text is given up, but the rest is still
        // read, so the connection can go on after an error answer.
        if (texto.size() + n > maximo) {
            return false;
        }
        texto.append(d, n);
        return true;
    });
    if (!ok) {
        return std::nullopt;
    }
    return texto;
}

bool CuerpoCrudo::descartar() {
    if (!consumido_) {
        leer([](const char*, std::size_t) { return true; });
    }
    return !roto_;
}

std::string PeticionCruda::cabecera(const std::string& nombre_minusculas) const {
    const auto it = cabeceras.find(nombre_minusculas);
    return it == cabeceras.end() ? std::string{} : it->second;
}

ServidorCrudo::ServidorCrudo(ManejadorCrudo manejador) : manejador_(std::move(manejador)) {}

ServidorCrudo::~ServidorCrudo() {
    detener();
}

int ServidorCrudo::iniciar() {
    escucha_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (escucha_ < 0) {
        return -1;
    }
    int si = 1;
    ::setsockopt(escucha_, SOL_SOCKET, SO_REUSEADDR, &si, sizeof si);
    sockaddr_in direccion{};
    direccion.sin_family = AF_INET;
    direccion.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    direccion.sin_port = 0;
    socklen_t largo = sizeof direccion;
    if (::bind(escucha_, reinterpret_cast<sockaddr*>(&direccion), sizeof direccion) != 0 ||
        ::listen(escucha_, 128) != 0 ||
        ::getsockname(escucha_, reinterpret_cast<sockaddr*>(&direccion), &largo) != 0) {
        ::close(escucha_);
        escucha_ = -1;
        return -1;
    }
    puerto_ = ntohs(direccion.sin_port);
    std::thread([this] { aceptar(); }).detach();
    return puerto_;
}

void ServidorCrudo::detener() {
    parar_ = true;
    // shutdown wakes threads blocked in poll or recv on these sockets, while closing is left to
    // each thread. Under the lock no descriptor in the set can have been closed and its number
    // reused.
    std::lock_guard bloqueo(mutex_);
    for (int s : conexiones_) {
        ::shutdown(s, SHUT_RDWR);
    }
}

void ServidorCrudo::aceptar() {
    while (!parar_) {
        pollfd p{escucha_, POLLIN, 0};
        // The timeout lets the loop look at parar_ about five times a second even when nobody
        // connects.
        if (::poll(&p, 1, 200) <= 0) {
            continue;
        }
        const int s = ::accept4(escucha_, nullptr, nullptr, SOCK_CLOEXEC);
        if (s < 0) {
            continue;
        }
        int si = 1;
        ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &si, sizeof si);
        {
            std::lock_guard bloqueo(mutex_);
            conexiones_.insert(s);
        }
        std::thread([this, s] {
            atender(s);
            {
                // Erased before close: once closed, the kernel may give the number to a new
                // connection, whose entry this erase would then remove.
                std::lock_guard bloqueo(mutex_);
                conexiones_.erase(s);
            }
            ::close(s);
        }).detach();
    }
}

void ServidorCrudo::atender(int s) {
    ConexionCruda conexion(s);
    while (!parar_) {
        auto primera = conexion.linea();
        if (!primera) {
            return;
        }
        if (primera->empty()) {
            continue; // a stray CRLF between requests
        }
        PeticionCruda peticion;
        {
            const auto a = primera->find(' ');
            // The target lies between the first and the last space: in "GET /a?b HTTP/1.1" these
            // are at 3 and 8, giving "/a?b" and the path "/a". A line with fewer than two spaces
            // closes the connection unanswered.
            const auto b = primera->rfind(' ');
            if (a == std::string::npos || b == a) {
                return;
            }
            peticion.metodo = primera->substr(0, a);
            peticion.destino = primera->substr(a + 1, b - a - 1);
            peticion.ruta = peticion.destino.substr(0, peticion.destino.find('?'));
        }
        std::size_t total = 0;
        for (;;) {
            auto l = conexion.linea();
            if (!l) {
                return;
            }
            if (l->empty()) {
                break;
            }
            total += l->size();
            if (total > kMaximoCabeceras) {
                return;
            }
            const auto dos_puntos = l->find(':');
            if (dos_puntos == std::string::npos) {
                continue;
            }
            // A repeated header keeps its last value.
            peticion.cabeceras[minusculas(l->substr(0, dos_puntos))] =
                recortar(l->substr(dos_puntos + 1));
        }
        std::optional<std::uint64_t> largo;
        if (auto v = leer_entero(peticion.cabecera("content-length"))) {
            largo = *v;
        }
        const bool trozos = minusculas(peticion.cabecera("transfer-encoding")) == "chunked";
        CuerpoCrudo cuerpo(conexion, largo, trozos);
        // A client that sent this header may hold its body back until told to go on, so the
        // interim answer must leave before the handler starts reading.
        if (minusculas(peticion.cabecera("expect")) == "100-continue") {
            const char* seguir = "HTTP/1.1 100 Continue\r\n\r\n";
            enviar_todo(s, seguir, std::strlen(seguir));
        }

        RespuestaCruda respuesta;
        try {
            manejador_(peticion, cuerpo, respuesta);
        } catch (const std::exception& e) {
            // Starts over so that no header or file set before the exception goes out with the
            // 500.
            respuesta = RespuestaCruda{};
            respuesta.estado = 500;
            respuesta.cuerpo = e.what();
        }
        // descartar comes first so that it runs even when the client asks to close; on a kept
        // connection, unread body bytes would be taken for the next request line.
        const bool sigue =
            cuerpo.descartar() && minusculas(peticion.cabecera("connection")) != "close";

        std::uint64_t largo_respuesta = respuesta.cuerpo.size();
        std::FILE* archivo = nullptr;
        if (respuesta.archivo) {
            archivo = std::fopen(respuesta.archivo->c_str(), "rb");
            std::error_code ec;
            largo_respuesta = archivo ? std::filesystem::file_size(*respuesta.archivo, ec) : 0;
        }
        std::string cabeza = "HTTP/1.1 " + std::to_string(respuesta.estado) + " " +
                             texto_estado(respuesta.estado) + "\r\n";
        for (const auto& [nombre, valor] : respuesta.cabeceras) {
            cabeza += nombre + ": " + valor + "\r\n";
        }
        // A HEAD or 204 answer ends with its headers; body bytes sent after them would be read as
        // the start of the next answer.
        const bool sin_cuerpo = peticion.metodo == "HEAD" || respuesta.estado == 204;
        if (!sin_cuerpo) {
            cabeza += "Content-Length: " + std::to_string(largo_respuesta) + "\r\n";
        }
        cabeza += sigue ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
        bool ok = enviar_todo(s, cabeza.data(), cabeza.size());
        if (ok && !sin_cuerpo) {
            if (archivo) {
                std::vector<char> bloque(kBloque);
                std::size_t n = 0;
                while (ok && (n = std::fread(bloque.data(), 1, bloque.size(), archivo)) > 0) {
                    ok = enviar_todo(s, bloque.data(), n);
                }
            } else {
                ok = enviar_todo(s, respuesta.cuerpo.data(), respuesta.cuerpo.size());
            }
        }
        if (archivo) {
            std::fclose(archivo);
        }
        if (!ok || !sigue) {
            return;
        }
    }
}

} // namespace tarvelin::nube_local::webdav
