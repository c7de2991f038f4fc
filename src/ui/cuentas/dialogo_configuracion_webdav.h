// The WebDAV server form: URL, user and password, verified against the server on a worker thread
// before anything is saved. A refused verification keeps the form open with what was typed.
#pragma once

#include "core/registros.h"

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tarvelin {
class GestorProveedores;
class HiloVerificacionWebDAV;
} // namespace tarvelin

namespace tarvelin::ui {

class DialogoConfiguracionWebDAV : public QDialog {
    Q_OBJECT

public:
    // `gestor` must outlive the dialog (the worker may outlive it: it holds the registry only
    // until it ends).
    explicit DialogoConfiguracionWebDAV(GestorProveedores& gestor, QWidget* padre = nullptr);
    ~DialogoConfiguracionWebDAV() override;

    // True for a plain-http address whose host is not this machine: the password would cross
    // the network readable by anyone on the way.
    static bool url_sin_cifrar_remota(const QString& url);

    void probar_y_guardar();
    void on_exito_verificacion(const Json& perfil);
    void on_error_verificacion(const QString& mensaje);

    bool datos_guardados = false;
    QPointer<HiloVerificacionWebDAV> hilo_verificacion;

    QLineEdit* input_url;
    QLineEdit* input_usuario;
    QLineEdit* input_contrasena;
    QLabel* lbl_aviso_http;
    QCheckBox* check_http;
    QLabel* lbl_estado;
    QPushButton* btn_cancelar;
    QPushButton* btn_conectar;

protected:
    void done(int resultado) override;

private:
    void actualizar_aviso_http();
    void restaurar_configuracion_guardada();

    GestorProveedores& gestor_;
};

} // namespace tarvelin::ui
