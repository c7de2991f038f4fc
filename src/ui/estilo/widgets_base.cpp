/*
 * Paints the window background gradient and the accent strip on cards. Both paint handlers look up
 * the theme on each repaint, while a card's style sheet is text fixed when actualizar_estilo last
 * ran, so after a theme switch that method has to be called.
 */
#include "ui/estilo/widgets_base.h"

#include "ui/estilo/estilos.h"
#include "ui/estilo/tema.h"

#include <QColor>
#include <QLinearGradient>
#include <QPainter>

namespace tarvelin::ui {

namespace {

constexpr qreal ALTO_FRANJA = 2.5;
// Half of ALTO_FRANJA, which makes the ends of the strip full semicircles.
constexpr qreal RADIO_FRANJA = 1.25;

} // namespace

BackgroundWidget::BackgroundWidget(QWidget* parent) : QWidget(parent) {}

void BackgroundWidget::paintEvent(QPaintEvent* /*evento*/) {
    QPainter pintor(this);
    pintor.setRenderHint(QPainter::Antialiasing);
    QLinearGradient degradado(0, 0, 0, height());
    // These literals repeat fondo_app and superficie_base of the two palettes, so a change there
    // has to be made here too.
    const bool oscuro = es_tema_oscuro();
    degradado.setColorAt(0.0, QColor(oscuro ? "#000000" : "#f8fafc"));
    degradado.setColorAt(1.0, QColor(oscuro ? "#121214" : "#ffffff"));
    pintor.fillRect(rect(), degradado);
}

TarjetaConFranjaSuperior::TarjetaConFranjaSuperior(QWidget* parent)
    : TarjetaConFranjaSuperior(QStringLiteral("TarjetaConFranja"), parent) {}

TarjetaConFranjaSuperior::TarjetaConFranjaSuperior(QWidget* parent, const QString& nombre_objeto)
    : TarjetaConFranjaSuperior(nombre_objeto, parent) {}

TarjetaConFranjaSuperior::TarjetaConFranjaSuperior(const QString& nombre_objeto, QWidget* parent)
    : QFrame(parent) {
    // The name must be set first: actualizar_estilo builds the selector from objectName().
    setObjectName(nombre_objeto);
    actualizar_estilo();
}

void TarjetaConFranjaSuperior::actualizar_estilo() {
    setStyleSheet(get_stylesheet(objectName()));
    update();
}

void TarjetaConFranjaSuperior::paintEvent(QPaintEvent* evento) {
    // The frame is painted first so that the strip lies on top of it.
    QFrame::paintEvent(evento);
    QPainter pintor(this);
    pintor.setRenderHint(QPainter::Antialiasing);
    pintor.setPen(Qt::NoPen);
    pintor.setBrush(QColor(color_token("azul_accion")));
    pintor.drawRoundedRect(QRectF(0, 0, width(), ALTO_FRANJA), RADIO_FRANJA, RADIO_FRANJA);
}

} // namespace tarvelin::ui
