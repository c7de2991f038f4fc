// The Google sign-in on its own thread, in one of two modes: the interactive sign-in (which may
// open the browser) and the silent profile refresh. Ends in exactly one of `exito` (the profile
// map: nombre, correo, foto_url, limite_bytes, uso_bytes) or `error` (a Spanish text for the
// user), unless cancelled first: once `cancelar` has been called nothing more is emitted. A
// blocking call in progress is not interrupted; it ends by its own time limit.
#pragma once

#include "services/proveedores/registros_nube.h"

#include <QString>
#include <QThread>

#include <atomic>
#include <memory>

namespace tarvelin {

namespace google {
class ServicioGoogleDrive;
}

class HiloAutenticacionGoogle : public QThread {
    Q_OBJECT

public:
    static constexpr const char* MODO_LOGIN = "login";
    static constexpr const char* MODO_REFRESCAR = "refrescar";

    // A mode that is neither does nothing (no signal).
    explicit HiloAutenticacionGoogle(std::shared_ptr<google::ServicioGoogleDrive> servicio,
                                     QString modo = MODO_LOGIN, QObject* padre = nullptr);

    void cancelar() { _cancelado = true; }
    bool cancelado() const { return _cancelado; }
    const QString& modo() const { return modo_; }

signals:
    void esperando_navegador(const QString& texto);
    void progreso_estado(const QString& texto);
    void exito(const tarvelin::Json& perfil);
    void error(const QString& mensaje);

protected:
    void run() override;

private:
    void iniciar_sesion();
    void refrescar_perfil();

    std::shared_ptr<google::ServicioGoogleDrive> servicio_;
    const QString modo_;
    std::atomic<bool> _cancelado{false};
};

} // namespace tarvelin
