// Sign-in (OneDrive, Dropbox) and server check (WebDAV) on their own threads, through the
// provider registry. Each ends in exactly one of `exito` (the provider's profile record) or
// `error` (a Spanish text for the user), unless cancelled first: once `cancelar` has been called
// nothing more is emitted. A OneDrive or Dropbox sign-in waiting for the browser stops waiting
// and releases its loopback port as soon as it is cancelled; other blocking calls end by their
// own time limits.
#pragma once

#include "services/proveedores/registros_nube.h"

#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

namespace tarvelin {

class GestorProveedores;
class ProveedorNube;

// What the three workers share: the registry, the cancellation flag and the signals.
class HiloAutenticacionProveedor : public QThread {
    Q_OBJECT

public:
    void cancelar() {
        _cancelado = true;
        parada_.request_stop();
    }
    bool cancelado() const { return _cancelado; }

signals:
    void progreso(const QString& texto);
    void exito(const tarvelin::Json& perfil);
    void error(const QString& mensaje);

protected:
    // `gestor`: the registry (none: the process-wide one); it must outlive the thread.
    HiloAutenticacionProveedor(GestorProveedores* gestor, QObject* padre);
    std::shared_ptr<ProveedorNube> proveedor(const std::string& id) const;
    void emitir_progreso(const std::string& texto);
    void emitir_error(const std::string& texto);

    GestorProveedores& gestor_;
    std::atomic<bool> _cancelado{false};
    std::stop_source parada_;
};

class HiloAutenticacionOneDrive : public HiloAutenticacionProveedor {
    Q_OBJECT

public:
    explicit HiloAutenticacionOneDrive(QObject* padre = nullptr,
                                       GestorProveedores* gestor = nullptr);

protected:
    void run() override;
};

class HiloAutenticacionDropbox : public HiloAutenticacionProveedor {
    Q_OBJECT

public:
    // Reads the provider's last sign-in failure text ("" when it has none).
    using LectorUltimoError = std::function<std::string(ProveedorNube&)>;

    // Without a reader, the Dropbox provider's own `ultimo_error` is read.
    explicit HiloAutenticacionDropbox(QObject* padre = nullptr, GestorProveedores* gestor = nullptr,
                                      LectorUltimoError lector = {});

protected:
    void run() override;

private:
    LectorUltimoError lector_;
};

// The browser sign-in of a cloud without a worker of its own, with texts built from its name.
class HiloAutenticacionNube : public HiloAutenticacionProveedor {
    Q_OBJECT

public:
    explicit HiloAutenticacionNube(std::string id_proveedor, QObject* padre = nullptr,
                                   GestorProveedores* gestor = nullptr);

protected:
    void run() override;

private:
    const std::string id_proveedor_;
};

class HiloVerificacionWebDAV : public HiloAutenticacionProveedor {
    Q_OBJECT

public:
    // An empty provider id means "webdav". The password is held only for the check.
    HiloVerificacionWebDAV(std::string url, std::string usuario, std::string contrasena,
                           std::string proveedor_id = "webdav", QObject* padre = nullptr,
                           GestorProveedores* gestor = nullptr);

protected:
    void run() override;

private:
    const std::string url_;
    const std::string usuario_;
    const std::string contrasena_;
    const std::string proveedor_id_;
};

} // namespace tarvelin
