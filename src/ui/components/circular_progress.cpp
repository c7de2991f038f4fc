/*
 * Draws a percentage ring whose shown value follows its target. set_value stores the target and
 * starts the animation, which writes the valor_animado property through set_valor_animado, and
 * each write asks for a repaint. paintEvent uses the animated value alone, so arc, colour and
 * figure agree in every frame.
 */
#include "ui/components/circular_progress.h"

#include "ui/estilo/tema.h"
#include "utils/i18n.h"

#include <QPainter>

#include <algorithm>

namespace tarvelin::ui {

// The animation finds its property by name, so this string must match the Q_PROPERTY declaration.
CircularProgress::CircularProgress(int diametro, int grosor, QWidget* padre)
    : QWidget(padre), grosor_(grosor), animacion_(this, "valor_animado") {
    setObjectName(QStringLiteral("progress_ring"));
    setAccessibleName(_t("accesible_progreso_sincronizacion"));
    setFixedSize(diametro, diametro);
    animacion_.setDuration(DURACION_ANIMACION_MS);
    animacion_.setEasingCurve(QEasingCurve::OutCubic);
}

void CircularProgress::set_value(int valor) {
    valor_ = std::clamp(valor, 0, 100);
    animacion_.stop();
    animacion_.setStartValue(valor_animado_);
    animacion_.setEndValue(static_cast<double>(valor_));
    animacion_.start();
}

void CircularProgress::set_valor_animado(double v) {
    valor_animado_ = v;
    setAccessibleDescription(QString::number(static_cast<int>(v)) + QLatin1Char('%'));
    update();
}

// The figure is truncated, so at 99.7 the arc is already green while the text still reads 99%.
QColor CircularProgress::color_arco(double valor_mostrado) {
    return QColor(valor_mostrado >= 99.5 ? color_token("verde_exito") : color_token("azul_accion"));
}

void CircularProgress::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path; insetting by half its width keeps the stroke inside. With 220
    // and 14 the rectangle starts at 7 and measures 206.
    const double medio = grosor_ / 2.0;
    const QRectF rect(medio, medio, width() - grosor_, height() - grosor_);

    QPen pista(QColor(color_token("surco")), grosor_, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pista);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(rect);

    if (valor_animado_ > 0.0) {
        QPen arco(color_arco(valor_animado_), grosor_, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        // At 25 the span is -1440, a quarter turn ending at 3 o'clock.
        p.setPen(arco);
        // Qt angles are in 1/16 degree, counter-clockwise: negative spans run clockwise.
        p.drawArc(rect, 90 * 16, static_cast<int>(-valor_animado_ / 100.0 * 360.0 * 16));
    }

    QFont fuente(QStringLiteral("Segoe UI Variable Display"));
    fuente.setStyleHint(QFont::SansSerif);
    fuente.setBold(true);
    fuente.setPixelSize(36);
    p.setFont(fuente);
    p.setPen(QColor(color_token("texto_primario")));
    p.drawText(rect, Qt::AlignCenter,
               QString::number(static_cast<int>(valor_animado_)) + QLatin1Char('%'));
}

} // namespace tarvelin::ui
