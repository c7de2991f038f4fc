// The update dialog: the version change, the list of changes and, on request, the download of
// the installer with live progress, then the silent install. Where no installer can run here,
// "Cerrar" and Escape only close the dialog and the program keeps working.
#pragma once

#include "services/proveedores/registros_nube.h"

#include <QDialog>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;

namespace tarvelin::actualizador {
class HiloDescargaActualizacion;
}

namespace tarvelin::ui {

struct OpcionesDialogoActualizacion {
    bool instalador_disponible = false; // "Cerrar" quits the program only where it can install
    std::function<void()> salir;        // default: the application quits
    std::function<bool(const std::filesystem::path&)> instalar; // default: the real one
    std::function<bool(const std::string&)> abrir_pagina;       // default: the browser
    std::optional<std::filesystem::path> archivo_ca;            // tests' own server
};

class DialogoActualizacion : public QDialog {
    Q_OBJECT

public:
    using Opciones = OpcionesDialogoActualizacion;

    DialogoActualizacion(const Json& datos, QWidget* padre = nullptr, Opciones opciones = {});
    ~DialogoActualizacion() override;

    std::string version_remota;
    std::string build_date;
    std::string download_url; // empty: the manifest names no installer
    std::vector<std::string> changelog;

    // Widgets tests reach.
    QPushButton* btn_cerrar = nullptr;
    QPushButton* btn_actualizar = nullptr;
    QFrame* panel_progreso = nullptr;
    QLabel* lbl_estado = nullptr;
    QLabel* lbl_velocidad = nullptr;
    QLabel* lbl_metricas = nullptr;
    QLabel* lbl_error = nullptr;
    QProgressBar* barra = nullptr;
    bool actualizacion_completada() const { return _actualizacion_completada; }
    bool descargando() const;

    void iniciar_descarga();
    void _on_progreso(int porcentaje, qint64 recibidos, qint64 total, double velocidad);
    void _on_completada(const QString& ruta);
    void _on_error(const QString& error);

protected:
    void keyPressEvent(QKeyEvent* evento) override;
    void closeEvent(QCloseEvent* evento) override;

private:
    void construir();
    void al_pulsar_cerrar();
    void detener_descarga();

    Opciones opciones_;
    bool _actualizacion_completada = false;
    QPointer<actualizador::HiloDescargaActualizacion> hilo_descarga;
};

} // namespace tarvelin::ui
