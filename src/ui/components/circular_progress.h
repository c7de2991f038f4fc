// The activity ring: a track, an arc from 12 o'clock clockwise, and the percentage in the middle.
// A new value animates from what is shown now, so rapid reports never queue up.
#pragma once

#include <QPropertyAnimation>
#include <QWidget>

namespace tarvelin::ui {

class CircularProgress : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double valor_animado READ valor_animado WRITE set_valor_animado)

public:
    static constexpr int DURACION_ANIMACION_MS = 450;

    explicit CircularProgress(int diametro = 220, int grosor = 14, QWidget* padre = nullptr);

    // Clamped to 0..100; animates the shown value towards it.
    void set_value(int valor);
    int valor() const { return valor_; }
    double valor_animado() const { return valor_animado_; }
    void set_valor_animado(double v);
    // The arc's colour for a shown value: green from 99.5, the accent below.
    static QColor color_arco(double valor_mostrado);

protected:
    void paintEvent(QPaintEvent* evento) override;

private:
    int grosor_;
    int valor_ = 0;
    double valor_animado_ = 0.0;
    QPropertyAnimation animacion_;
};

} // namespace tarvelin::ui
