// The accounts dialog: one card per cloud with its state, and connect / disconnect for each.
// Google signs in through the core, OneDrive and Dropbox through their workers (the dialog stays
// usable meanwhile), WebDAV through its own form. Every change is announced with
// `cuenta_actualizada`.
//
// The cards show the core's last account state; profiles are refreshed on a background thread
// and the cards follow when the answers arrive. Closing the dialog cancels a sign-in still
// waiting for the browser (its port is released at once); the worker itself ends and deletes
// itself on its own.
#pragma once

#include "core/registros.h"

#include <QDialog>
#include <QPointer>

#include <map>
#include <string>

class QFrame;
class QPushButton;
class QVBoxLayout;

namespace tarvelin {
class HiloAutenticacionProveedor;
class NucleoAplicacion;
} // namespace tarvelin

namespace tarvelin::ui {

class DialogoGestionCuentas : public QDialog {
    Q_OBJECT

public:
    // `nucleo` must outlive the dialog.
    explicit DialogoGestionCuentas(NucleoAplicacion& nucleo, QWidget* padre = nullptr);
    ~DialogoGestionCuentas() override;

    void cargar_tarjetas_proveedores();
    void conectar_proveedor(const std::string& id);
    void conectar_onedrive();
    void conectar_dropbox();
    // The browser sign-in of a cloud without a flow of its own.
    void conectar_nube(const std::string& id);
    void desvincular_proveedor(const std::string& id);
    void on_exito_onedrive(const Json& perfil);
    void on_error_onedrive(const QString& mensaje);
    void on_exito_dropbox(const Json& perfil);
    void on_error_dropbox(const QString& mensaje);

    // The detail line of a card: the description, or the account and its quota.
    static QString linea_detalle(const Json& resumen, const Json* cuenta);

    QPointer<HiloAutenticacionProveedor> hilo_onedrive;
    QPointer<HiloAutenticacionProveedor> hilo_dropbox;
    std::map<std::string, QPointer<HiloAutenticacionProveedor>> hilos_otras_nubes;

    // The card of a provider ("Card_" + id), or null.
    QFrame* tarjeta(const std::string& id) const;

signals:
    void cuenta_actualizada(const QString& id_proveedor);

private:
    QFrame* _construir_tarjeta_proveedor(const std::string& id, const Json& resumen);

    NucleoAplicacion& nucleo_;
    QWidget* contenedor_;
    QVBoxLayout* lista_;
};

} // namespace tarvelin::ui
