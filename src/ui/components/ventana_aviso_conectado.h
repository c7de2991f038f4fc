// The self-closing notice after a successful Google sign-in: an emblem, "¡Conectado!", the
// address, and a bar that counts down 2.5 s.
#pragma once

#include <QDialog>
#include <QTimer>

class QLabel;
class QProgressBar;

namespace tarvelin::ui {

class VentanaAvisoConectado : public QDialog {
    Q_OBJECT

public:
    static constexpr int INTERVALO_MS = 40;

    explicit VentanaAvisoConectado(const QString& correo = {}, int duracion_ms = 2500,
                                   QWidget* padre = nullptr);

    int tiempo_restante_ms() const { return tiempo_restante_ms_; }
    QProgressBar* barra() const { return barra_; }
    QLabel* etiqueta_cuenta_atras() const { return lbl_cuenta_; }
    // The rich text of the body for an address (escaped: it comes from the cloud).
    static QString texto_cuerpo(const QString& correo);

public slots:
    // One 40 ms step of the countdown.
    void avanzar();

private:
    const int duracion_total_ms_;
    int tiempo_restante_ms_;
    QTimer temporizador_;
    QProgressBar* barra_;
    QLabel* lbl_cuenta_;
};

} // namespace tarvelin::ui
