/*
 * Carries a start path or the activation word from a second launch to the running process over a
 * local socket. The client functions block, with a time limit on each wait, and take an empty
 * channel name as no channel. A launch has to ask for a running instance before calling escuchar,
 * because escuchar removes the existing socket name. On the server, one slot handles a connection
 * from start to end on the owner's thread: front callback, reading, decoding, then the path
 * callback.
 */
#include "core/aplicacion/inicio/instancia_unica.h"

#include "core/aplicacion/ruta_datos.h"
#include "plataforma/proceso.h"
#include "utils/rutas_utf8.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>

#include <system_error>

namespace tarvelin {

namespace fs = std::filesystem;

namespace {

// Length of the valid UTF-8 sequence starting at `s[i]`, 0 when it is not one (overlong forms,
// surrogates and code points above U+10FFFF included).
std::size_t largo_secuencia_valida(const unsigned char* s, std::size_t n, std::size_t i) {
    // The first byte fixes the length, and the second may have a narrower range than 80..BF: from
    // A0 after E0 and from 90 after F0 bars overlong forms, up to 9F after ED bars surrogates, up
    // to 8F after F4 stops at U+10FFFF. So C3 A9 gives 2, while E0 80 80 gives 0.
    const unsigned char b = s[i];
    if (b < 0x80) {
        return 1;
    }
    std::size_t largo = 0;
    unsigned char min2 = 0x80;
    unsigned char max2 = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        largo = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        largo = 3;
        if (b == 0xE0) {
            min2 = 0xA0;
        } else if (b == 0xED) {
            max2 = 0x9F;
        }
    } else if (b >= 0xF0 && b <= 0xF4) {
        largo = 4;
        if (b == 0xF0) {
            min2 = 0x90;
        } else if (b == 0xF4) {
            max2 = 0x8F;
        }
    } else {
        return 0;
    }
    // The length test must come first: it keeps the reads of s[i + 1] and of the later bytes
    // inside the buffer when a sequence is cut off at the end.
    if (i + largo > n || s[i + 1] < min2 || s[i + 1] > max2) {
        return 0;
    }
    for (std::size_t k = 2; k < largo; ++k) {
        if (s[i + k] < 0x80 || s[i + k] > 0xBF) {
            return 0;
        }
    }
    return largo;
}

} // namespace

QString nombre_canal_instancia() {
    return QString::fromStdString(
        plataforma::nombre_canal_usuario(NOMBRE_SERVIDOR_INSTANCIA, _obtener_ruta_datos()));
}

QByteArray carga_instancia(const std::optional<fs::path>& ruta_inicial) {
    // An empty path counts as none, so the activation word is sent in its place.
    if (ruta_inicial && !ruta_inicial->empty()) {
        const std::string texto = texto_utf8(*ruta_inicial);
        return QByteArray(texto.data(), static_cast<qsizetype>(texto.size()));
    }
    return QByteArray(MENSAJE_ACTIVAR);
}

std::string decodificar_carga_instancia(const QByteArray& datos) {
    const auto* s = reinterpret_cast<const unsigned char*>(datos.constData());
    const auto n = static_cast<std::size_t>(datos.size());
    std::string valido;
    valido.reserve(n);
    for (std::size_t i = 0; i < n;) {
        const std::size_t largo = largo_secuencia_valida(s, n, i);
        // Drops one byte, not the length the first byte announced, so valid text after a broken
        // sequence survives: E2 82 41 loses E2, then 82, and keeps "A".
        if (largo == 0) {
            ++i;
            continue;
        }
        valido.append(reinterpret_cast<const char*>(s + i), largo);
        i += largo;
    }
    return QString::fromStdString(valido).trimmed().toStdString();
}

bool entregar_a_instancia_existente(const std::optional<fs::path>& ruta_inicial,
                                    const QString& nombre) {
    if (nombre.isEmpty()) {
        return false;
    }
    QLocalSocket socket;
    socket.connectToServer(nombre);
    if (!socket.waitForConnected(ESPERA_CONEXION_MS)) {
        return false;
    }
    // Being connected already decides the answer; the waits below only give the bytes time to
    // leave before the socket is destroyed at the end of the function.
    socket.write(carga_instancia(ruta_inicial));
    socket.waitForBytesWritten(ESPERA_ESCRITURA_MS);
    socket.disconnectFromServer();
    // The disconnection may have finished at once, and then there is nothing to wait for.
    if (socket.state() != QLocalSocket::UnconnectedState) {
        socket.waitForDisconnected(ESPERA_ESCRITURA_MS);
    }
    return true;
}

std::string texto_entregado(const std::optional<std::string>& ruta_inicial) {
    return ruta_inicial ? "Handed " + *ruta_inicial + " over to the running instance."
                        : std::string("Tarvelin Enterprise is already running.");
}

bool hay_instancia_en_ejecucion(const QString& nombre) {
    if (nombre.isEmpty()) {
        return false;
    }
    QLocalSocket socket;
    socket.connectToServer(nombre);
    if (!socket.waitForConnected(ESPERA_CONEXION_MS)) {
        return false;
    }
    socket.disconnectFromServer();
    return true;
}

EstadoInstancia consultar_instancia(const QString& nombre) {
    // Tested here because hay_instancia_en_ejecucion answers false both for an empty name and for
    // a channel where nobody replies.
    if (nombre.isEmpty()) {
        return EstadoInstancia::sin_canal;
    }
    return hay_instancia_en_ejecucion(nombre) ? EstadoInstancia::en_ejecucion
                                              : EstadoInstancia::ninguna;
}

ServidorInstanciaUnica::ServidorInstanciaUnica(AlTraerAlFrente traer_al_frente,
                                               AlRecibirRuta recibir_ruta, QObject* padre)
    : QObject(padre), traer_al_frente_(std::move(traer_al_frente)),
      recibir_ruta_(std::move(recibir_ruta)), servidor_(new QLocalServer(this)) {
    connect(servidor_, &QLocalServer::newConnection, this,
            &ServidorInstanciaUnica::_al_recibir_mensaje_ipc);
}

ServidorInstanciaUnica::~ServidorInstanciaUnica() = default;

bool ServidorInstanciaUnica::escuchar(const QString& nombre) {
    if (nombre.isEmpty()) {
        return false; // no private place for the channel
    }
    // No instance answered, so a socket of that name is a leftover of one that crashed.
    QLocalServer::removeServer(nombre);
    // Has to be set before listen, which creates the socket with these access rights.
    servidor_->setSocketOptions(QLocalServer::UserAccessOption);
    return servidor_->listen(nombre);
}

bool ServidorInstanciaUnica::escuchando() const {
    return servidor_->isListening();
}

void ServidorInstanciaUnica::_al_recibir_mensaje_ipc() {
    QLocalSocket* socket = servidor_->nextPendingConnection();
    if (socket == nullptr) {
        return;
    }
    // Has its own try block so that a failure while raising the window does not lose the path that
    // the client sent.
    try {
        if (traer_al_frente_) {
            traer_al_frente_();
        }
    } catch (...) {
    }
    try {
        // Everything that arrives within the 500 ms; a client that has written and left ends
        // the wait at once.
        QByteArray datos = socket->readAll();
        // One deadline covers all the reads: if bytes arrive after 300 ms, the next wait gets only
        // the remaining 200, so a slow client cannot hold this thread for longer by sending in
        // small pieces.
        QDeadlineTimer limite(ESPERA_LECTURA_MS);
        while (socket->state() == QLocalSocket::ConnectedState && !limite.hasExpired() &&
               socket->waitForReadyRead(static_cast<int>(limite.remainingTime()))) {
            datos += socket->readAll();
        }
        // A client that has left ends the loop, perhaps with bytes still in the buffer; this read
        // collects them.
        datos += socket->readAll();
        const std::string carga = decodificar_carga_instancia(datos);
        std::error_code ec;
        // The activation word is ruled out before the disk is asked, so a file named "ACTIVATE" is
        // not taken for a request to open it.
        if (!carga.empty() && carga != MENSAJE_ACTIVAR && fs::exists(ruta_utf8(carga), ec) &&
            recibir_ruta_) {
            recibir_ruta_(carga);
        }
    } catch (...) {
        // A broken request must never take the running instance down.
    }
    socket->close();
    // The socket is a child of servidor_ and would otherwise stay until the server is destroyed;
    // deletion waits for the event loop because the socket may still have events to deliver.
    socket->deleteLater();
}

} // namespace tarvelin
