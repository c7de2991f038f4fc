// The frameless window's own title bar: emblem, product title, account chip and the three
// window buttons.
#pragma once

#include <QFrame>

class QLabel;
class QPushButton;

namespace tarvelin::ui {

class ChipEstadoCuenta;

class BarraTitulo : public QFrame {
    Q_OBJECT

public:
    explicit BarraTitulo(QWidget* padre = nullptr);

    // The buttons' accessible names in the window's language.
    void refrescar_textos_idioma();
    void refrescar_estilos_tema();

    QLabel* lbl_icono;
    QLabel* lbl_titulo_app;
    ChipEstadoCuenta* chip_cuenta;
    QPushButton* btn_minimizar;
    QPushButton* btn_maximizar;
    QPushButton* btn_cerrar;
};

// The title as rich text: "Tarv" in the primary text colour and "elin" in the accent, both bold,
// then "Enterprise" smaller.
QString texto_titulo_aplicacion(const QString& color_primario);

} // namespace tarvelin::ui
