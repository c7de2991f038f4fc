// The window's link to the desktop: the file-manager action registered at start, the
// run-at-login box, the mark of every watched folder and its removal, and the update checks
// (4 s after start, then every 30 minutes) that open the update dialog.
#pragma once

#include "core/aplicacion/integracion_shell.h"

#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <filesystem>

namespace tarvelin::actualizador {
class HiloVerificadorActualizaciones;
}

namespace tarvelin::ui {

class VentanaPrincipal;

class IntegracionEscritorio : public QObject, public IntegracionShell {
    Q_OBJECT

public:
    static constexpr int PRIMERA_COMPROBACION_MS = 4000;
    static constexpr int INTERVALO_COMPROBACION_MS = 1800000;

    IntegracionEscritorio(VentanaPrincipal& ventana, std::filesystem::path ruta_datos);
    ~IntegracionEscritorio() override;

    // Registers the file-manager action and arms the update checks.
    void arrancar();

    void aplicar_icono_carpeta(const std::string& carpeta) override;
    void reparar_icono_carpeta(const std::string& carpeta) override;
    void configurar_inicio_windows(bool activar) override;

    // One background check; a build without a manifest address never checks.
    void verificar_actualizaciones_segundo_plano();

private:
    std::filesystem::path archivo_icono();

    VentanaPrincipal& ventana_;
    const std::filesystem::path ruta_datos_;
    QTimer timer_ota_;
    QPointer<actualizador::HiloVerificadorActualizaciones> hilo_actualizador_;
    // Folder marks start a program (gio) or touch the file manager's settings: never on the
    // window's thread. One thread, so a mark and its removal keep their order.
    QThreadPool marcas_;
};

} // namespace tarvelin::ui
