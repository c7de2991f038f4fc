/*
 * Answers plain HTTP requests on a local port and records the address of the one that carries a
 * sign-in answer. escuchar must succeed first; atender_peticion then alternates between polling
 * the open connections for a complete request and waiting a short slice for new ones. A complete
 * request from the own user goes through responder to the recorder, which stores its URI and
 * supplies the page; the caller reads that URI back afterwards. Connections stay in the shared
 * list between calls, so a half-received request can be finished by the next call.
 */
#include "services/oauth/servidor_loopback.h"

#include "plataforma/red.h"

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <utility>
#include <vector>

namespace tarvelin::oauth {

namespace {

using Reloj = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A redirect is one request line and a few headers; anything larger is not one.
constexpr qsizetype MAXIMO_CABECERAS = 32 * 1024;
// A connection that opened but never finished its request is dropped after this.
constexpr milliseconds VIDA_CONEXION{15000};
// Data on an open connection does not wake waitForNewConnection, so with connections open the
// slice shrinks to 20 ms to read them soon. With none, 200 ms is enough, as a new connection ends
// the wait early.
constexpr milliseconds TRAMO_SIN_CONEXIONES{200};
constexpr milliseconds TRAMO_CON_CONEXIONES{20};
constexpr int ESPERA_ESCRITURA_MS = 3000;

struct Conexion {
    std::unique_ptr<QTcpSocket> socket;
    QByteArray recibido;
    Reloj::time_point inicio;
    bool ajena = false; // opened by another local user
};

// Path and query of the request target; an absolute-form target keeps only its path part.
std::string destino_de(const QByteArray& cabeceras) {
    // For `GET /?code=a HTTP/1.1` the split gives three parts and the second, `/?code=a`, is the
    // target; a line without a second part yields `/`.
    qsizetype fin_linea = cabeceras.indexOf('\n');
    QByteArray linea = cabeceras.left(fin_linea < 0 ? cabeceras.size() : fin_linea).trimmed();
    QList<QByteArray> partes = linea.split(' ');
    std::string destino = partes.size() >= 2 ? partes[1].toStdString() : std::string("/");
    if (!destino.empty() && destino.front() != '/') {
        // The search for the path starts after `://`, so the slashes of the scheme are skipped. A
        // target without a path, such as `*` or a bare scheme and host, becomes `/`.
        std::size_t esquema = destino.find("://");
        std::size_t ruta =
            esquema == std::string::npos ? std::string::npos : destino.find('/', esquema + 3);
        destino = ruta == std::string::npos ? std::string("/") : destino.substr(ruta);
    }
    return destino.empty() ? std::string("/") : destino;
}

// Returns the offset just past the blank line that ends the headers, or -1 while it has not
// arrived. `GET / HTTP/1.1` is 14 bytes, so followed directly by the CRLF blank line it gives 18.
// Bare LF endings are accepted too.
qsizetype fin_cabeceras(const QByteArray& datos) {
    qsizetype crlf = datos.indexOf("\r\n\r\n");
    if (crlf >= 0) {
        return crlf + 4;
    }
    qsizetype lf = datos.indexOf("\n\n");
    return lf >= 0 ? lf + 2 : -1;
}

} // namespace

std::optional<std::string> destino_peticion(std::string_view recibido) {
    const QByteArray datos(recibido.data(), static_cast<qsizetype>(recibido.size()));
    const qsizetype fin = fin_cabeceras(datos);
    if (fin < 0) {
        return std::nullopt;
    }
    return destino_de(datos.left(fin));
}

AplicacionWSGIExitoHTML::AplicacionWSGIExitoHTML(std::string html) : html_(std::move(html)) {}

const std::string& AplicacionWSGIExitoHTML::atender(const std::string& uri) {
    bool trae_respuesta =
        uri.find("code=") != std::string::npos || uri.find("error=") != std::string::npos;
    // A later icon request has neither mark and cannot overwrite a recorded redirect, while a
    // newer request with one replaces it. The test is a plain substring search; the parameters
    // themselves are parsed later by the receiver.
    if (trae_respuesta || ultima_uri_.empty()) {
        ultima_uri_ = uri;
    }
    return html_;
}

std::map<std::string, std::string> parsear_consulta(std::string_view uri) {
    std::map<std::string, std::string> valores;
    std::size_t inicio = uri.find('?');
    if (inicio == std::string_view::npos) {
        return valores;
    }
    std::string_view consulta = uri.substr(inicio + 1);
    consulta = consulta.substr(0, consulta.find('#'));
    auto decodificar = [](std::string_view texto) {
        QByteArray bytes(texto.data(), static_cast<qsizetype>(texto.size()));
        // Plus signs go first: `a+b%2Bc` becomes `a b+c`. Decoding the escapes first would turn
        // the encoded plus into a blank as well.
        bytes.replace('+', ' ');
        return QByteArray::fromPercentEncoding(bytes).toStdString();
    };
    while (!consulta.empty()) {
        std::size_t amp = consulta.find('&');
        std::string_view par = consulta.substr(0, amp);
        if (!par.empty()) {
            // A name without `=` gets an empty value, and empty pairs are skipped: `a=1&&b&a=2`
            // gives a=1 and an empty b.
            std::size_t igual = par.find('=');
            std::string nombre = decodificar(par.substr(0, igual));
            std::string valor = igual == std::string_view::npos
                                    ? std::string()
                                    : decodificar(par.substr(igual + 1));
            valores.emplace(std::move(nombre), std::move(valor)); // the first value wins
        }
        if (amp == std::string_view::npos) {
            break;
        }
        consulta.remove_prefix(amp + 1);
    }
    return valores;
}

struct ServidorLoopback::Impl {
    AplicacionWSGIExitoHTML& aplicacion;
    std::string host;
    // Null while not listening; uri_completa dereferences it, so requests may be answered only
    // while the server is up.
    std::unique_ptr<QTcpServer> servidor;
    std::vector<Conexion> conexiones;

    std::string uri_completa(const std::string& destino) const {
        std::string nombre = host.find(':') != std::string::npos ? "[" + host + "]" : host;
        return "http://" + nombre + ":" + std::to_string(servidor->serverPort()) + destino;
    }

    void responder(QTcpSocket& socket, const QByteArray& cabeceras) {
        // The URI is recorded before anything is sent, so it is kept even if the browser leaves
        // before reading the page.
        const std::string& pagina = aplicacion.atender(uri_completa(destino_de(cabeceras)));
        QByteArray respuesta;
        respuesta += "HTTP/1.1 200 OK\r\n";
        respuesta += "Content-type: text/html; charset=utf-8\r\n";
        respuesta += "Content-Length: " + QByteArray::number(static_cast<qint64>(pagina.size()));
        respuesta += "\r\nConnection: close\r\n\r\n";
        respuesta.append(pagina.data(), static_cast<qsizetype>(pagina.size()));
        socket.write(respuesta);
        // `write` only queues the bytes and no event loop is there to send them. The loop pushes
        // them out and gives up when one wait fails or reaches 3 s.
        while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(ESPERA_ESCRITURA_MS)) {
        }
        socket.disconnectFromHost();
    }

    // Another local user could read the sign-in address (with its state) from the browser's
    // command line and deliver it first: only our own user's connections may end the wait.
    void rechazar(QTcpSocket& socket) {
        static const QByteArray pagina =
            "Esta conexi\xC3\xB3n no pertenece a este usuario; no se acepta.\n";
        QByteArray respuesta = "HTTP/1.1 403 Forbidden\r\nContent-type: text/plain; charset=utf-8"
                               "\r\nContent-Length: " +
                               QByteArray::number(pagina.size()) + "\r\nConnection: close\r\n\r\n" +
                               pagina;
        socket.write(respuesta);
        while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(ESPERA_ESCRITURA_MS)) {
        }
        socket.disconnectFromHost();
    }

    void aceptar_pendientes() {
        while (servidor->hasPendingConnections()) {
            QTcpSocket* nueva = servidor->nextPendingConnection();
            if (nueva != nullptr) {
                // Looked up while the connection is surely open; not found counts as foreign.
                const bool ajena =
                    !plataforma::conexion_local_propia(nueva->localPort(), nueva->peerPort());
                conexiones.push_back({std::unique_ptr<QTcpSocket>(nueva), {}, Reloj::now(), ajena});
            }
        }
    }

    // Reads what each open connection has sent; answers the first complete request.
    bool revisar_conexiones() {
        auto ahora = Reloj::now();
        for (auto it = conexiones.begin(); it != conexiones.end();) {
            QTcpSocket& socket = *it->socket;
            if (socket.bytesAvailable() == 0) {
                socket.waitForReadyRead(0); // a poll: fetches whatever has arrived
            }
            it->recibido += socket.readAll();
            qsizetype fin = fin_cabeceras(it->recibido);
            if (fin >= 0 && it->ajena) {
                rechazar(socket);
                it = conexiones.erase(it);
                continue;
            }
            if (fin >= 0) {
                responder(socket, it->recibido.left(fin));
                // Erasing invalidates `it`, so the pass ends here; the other connections remain
                // for the next call.
                conexiones.erase(it);
                return true;
            }
            // Checked after the test for a complete request, so one that arrived in full still
            // counts when its sender has already disconnected. The age runs from acceptance, not
            // from the last byte received.
            bool descartar = it->recibido.size() > MAXIMO_CABECERAS ||
                             socket.state() != QAbstractSocket::ConnectedState ||
                             ahora - it->inicio > VIDA_CONEXION;
            it = descartar ? conexiones.erase(it) : std::next(it);
        }
        return false;
    }
};

ServidorLoopback::ServidorLoopback(AplicacionWSGIExitoHTML& aplicacion, std::string host)
    : impl_(std::make_unique<Impl>(Impl{aplicacion, std::move(host), nullptr, {}})) {}

ServidorLoopback::~ServidorLoopback() {
    cerrar();
}

bool ServidorLoopback::escuchar(std::uint16_t puerto, std::string& error) {
    cerrar();
    impl_->servidor = std::make_unique<QTcpServer>();
    if (!impl_->servidor->listen(QHostAddress(QHostAddress::LocalHost), puerto)) {
        error = "No se pudo abrir el puerto " + std::to_string(puerto) +
                " en 127.0.0.1 para recibir la autorización del navegador: " +
                impl_->servidor->errorString().toStdString();
        // The error text has to be read before this. With a null server, puerto returns 0 and
        // atender_peticion returns false at once.
        impl_->servidor.reset();
        return false;
    }
    return true;
}

std::uint16_t ServidorLoopback::puerto() const {
    return impl_->servidor ? impl_->servidor->serverPort() : 0;
}

bool ServidorLoopback::atender_peticion(std::chrono::milliseconds espera, std::stop_token parada) {
    if (!impl_->servidor) {
        return false;
    }
    const auto fin = Reloj::now() + espera;
    for (;;) {
        // Open connections are checked before the time and the stop token, so a request already
        // received is answered even with a zero wait.
        if (impl_->revisar_conexiones()) {
            return true;
        }
        auto restante = std::chrono::duration_cast<milliseconds>(fin - Reloj::now());
        if (parada.stop_requested() || restante <= milliseconds::zero()) {
            return false;
        }
        auto tramo = std::min(restante, impl_->conexiones.empty() ? TRAMO_SIN_CONEXIONES
                                                                  : TRAMO_CON_CONEXIONES);
        if (impl_->servidor->waitForNewConnection(static_cast<int>(tramo.count()))) {
            impl_->aceptar_pendientes();
        }
    }
}

void ServidorLoopback::cerrar() {
    // The sockets are children of the QTcpServer, which deletes any still left when it is
    // destroyed; clearing the list first prevents a second deletion.
    impl_->conexiones.clear();
    if (impl_->servidor) {
        impl_->servidor->close();
        impl_->servidor.reset();
    }
}

} // namespace tarvelin::oauth
