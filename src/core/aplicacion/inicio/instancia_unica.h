// One running instance per user. A second launch hands its request (a path, or "ACTIVATE") to
// the first over a local socket and exits; the first brings itself to the front and passes an
// existing path on to the destination flow.
//
// Protocol: the client connects within 600 ms, writes the UTF-8 payload (no length prefix, no
// terminator), waits at most 1000 ms for it to be written and disconnects. The server, per
// connection: bring to front, read what arrives within 500 ms, decode (invalid UTF-8 bytes
// dropped), trim, dispatch an existing path, close.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QLocalServer;

namespace tarvelin {

inline constexpr const char* NOMBRE_SERVIDOR_INSTANCIA = "TarvelinEnterprise_SingleInstance_IPC";
inline constexpr const char* MENSAJE_ACTIVAR = "ACTIVATE";

inline constexpr int ESPERA_CONEXION_MS = 600;
inline constexpr int ESPERA_ESCRITURA_MS = 1000;
inline constexpr int ESPERA_LECTURA_MS = 500;

// The name the socket actually uses: NOMBRE_SERVIDOR_INSTANCIA inside a folder only this user
// can enter (see plataforma::nombre_canal_usuario), so another user can neither reach our
// instance nor pose as it.
QString nombre_canal_instancia();

// The payload for a start path: its UTF-8 bytes, or "ACTIVATE" without one.
QByteArray carga_instancia(const std::optional<std::filesystem::path>& ruta_inicial);

// The payload as text: invalid UTF-8 bytes dropped, surrounding white space trimmed.
std::string decodificar_carga_instancia(const QByteArray& datos);

// The client side. True when a running instance took the request: the caller then exits with 0.
bool entregar_a_instancia_existente(const std::optional<std::filesystem::path>& ruta_inicial,
                                    const QString& nombre = nombre_canal_instancia());

// The console line a launch prints when the running instance took its request.
std::string texto_entregado(const std::optional<std::string>& ruta_inicial);

// Whether an instance is listening, asked without a request (an empty payload, which at most
// brings its window to the front).
bool hay_instancia_en_ejecucion(const QString& nombre = nombre_canal_instancia());

// What a launch can know of a running instance: none answers, one answers, or there is no
// private place for the channel at all, so a running one could not be reached.
enum class EstadoInstancia { ninguna, en_ejecucion, sin_canal };
EstadoInstancia consultar_instancia(const QString& nombre = nombre_canal_instancia());

// The server side, owned by the first instance for its whole life. Callbacks run on the thread
// that owns this object (the GUI thread).
class ServidorInstanciaUnica : public QObject {
    Q_OBJECT

public:
    using AlTraerAlFrente = std::function<void()>;
    using AlRecibirRuta = std::function<void(const std::string&)>;

    ServidorInstanciaUnica(AlTraerAlFrente traer_al_frente, AlRecibirRuta recibir_ruta,
                           QObject* padre = nullptr);
    ~ServidorInstanciaUnica() override;

    // Removes a stale server of that name left by a crashed instance, then listens; only this
    // user's processes may connect. False when listening failed (the caller goes on without).
    bool escuchar(const QString& nombre = nombre_canal_instancia());
    bool escuchando() const;

private slots:
    void _al_recibir_mensaje_ipc();

private:
    AlTraerAlFrente traer_al_frente_;
    AlRecibirRuta recibir_ruta_;
    QLocalServer* servidor_; // child of this object
};

} // namespace tarvelin
