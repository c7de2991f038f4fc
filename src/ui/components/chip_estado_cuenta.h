// The account chip of the title bar: no account, one account, or several, with a tooltip that
// names them. A click asks for the accounts dialog (connect when none, manage otherwise).
#pragma once

#include "core/registros.h"

#include <QFrame>

#include <vector>

class QLabel;
class QPushButton;

namespace tarvelin::ui {

class ChipEstadoCuenta : public QFrame {
    Q_OBJECT

public:
    explicit ChipEstadoCuenta(QWidget* padre = nullptr);

    // `datos`: the Google profile; `cuentas_activas`: one account record per connected cloud.
    void actualizar_estado(bool conectado, const Json& datos = Json::object(),
                           const std::vector<Json>& cuentas_activas = {});

    bool cuenta_activa() const { return _cuenta_activa; }
    // The text shown (for tests and screen readers).
    QString texto() const;
    QPushButton* boton_conectar() const { return btn_conectar_; }

signals:
    void clic_conectar();
    void clic_perfil();

protected:
    void mousePressEvent(QMouseEvent* evento) override;

private:
    bool _cuenta_activa = false;
    Json _datos_cuenta = Json::object();
    QLabel* icono_;
    QLabel* punto_;
    QLabel* texto_;
    QPushButton* btn_conectar_;
};

// The chip's text for one account: the e-mail (or the name, or "Cuenta Conectada"), cut to 25
// characters plus "..." when longer than 28.
QString texto_cuenta_chip(const Json& cuenta);

} // namespace tarvelin::ui
