/*
 * Paints the look of a button in an item-view cell and turns clicks and the space bar on that cell
 * into one signal. Painting and hit testing both take their area from rectangulo_boton, so what
 * can be clicked is exactly what is drawn. The colour set is the only state kept; everything about
 * a row is read afresh from its index on each call.
 */
#include "ui/components/delegado_boton_fila.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace tarvelin::ui {

namespace {

constexpr int MARGEN_HORIZONTAL = 6;
constexpr int ALTO_BOTON = 26;
constexpr int LADO_ICONO = 12;
constexpr int SEPARACION = 4;

// Shared by paint and sizeHint: measuring with another font would make the hinted width wrong for
// the drawn text.
QFont fuente_boton(const QFont& base) {
    QFont f(base);
    f.setPixelSize(11);
    f.setWeight(QFont::DemiBold);
    return f;
}

} // namespace

// The starting colours are given by position, in the field order of Colores, and hold until
// establecer_colores replaces them.
DelegadoBotonFila::DelegadoBotonFila(QObject* padre)
    : QStyledItemDelegate(padre), colores_{QColor(0x4B, 0x5D, 0xB7), Qt::white,
                                           QColor(112, 133, 222, 38), QColor(0x70, 0x85, 0xDE),
                                           QColor(0x94, 0xa3, 0xb8)} {}

// A cell of 100 by 30 gives a button of 88 by 26 placed at (6, 2) inside it. A cell 20 high gives
// height 16, and one of 4 or less gives height 0, which paint then skips.
QRect DelegadoBotonFila::rectangulo_boton(const QRect& celda) {
    QRect caja = celda.adjusted(MARGEN_HORIZONTAL, 0, -MARGEN_HORIZONTAL, 0);
    caja.setHeight(std::min(ALTO_BOTON, std::max(0, celda.height() - 4)));
    caja.moveTop(celda.top() + (celda.height() - caja.height()) / 2);
    return caja;
}

void DelegadoBotonFila::paint(QPainter* pintor, const QStyleOptionViewItem& opcion,
                              const QModelIndex& indice) const {
    QStyleOptionViewItem o(opcion);
    // Fills in the index's text, icon and font, which the drawing below depends on.
    initStyleOption(&o, indice);
    const QWidget* vista = o.widget;
    QStyle* estilo = vista ? vista->style() : QApplication::style();
    // The cell's own background (selection, hover) as the view's style draws it.
    estilo->drawPrimitive(QStyle::PE_PanelItemViewItem, &o, pintor, vista);

    const bool activo = indice.flags().testFlag(Qt::ItemIsEnabled);
    const bool encima = activo && o.state.testFlag(QStyle::State_MouseOver);
    const QRect caja = rectangulo_boton(o.rect);
    // Tested after the background is drawn, so a cell too small for a button still shows its
    // selection or hover.
    if (caja.width() <= 0 || caja.height() <= 0) {
        return;
    }
    // The view uses the same painter for other cells, so pen, brush, font and hints are put back
    // at the end.
    pintor->save();
    pintor->setRenderHint(QPainter::Antialiasing);
    pintor->setPen(QPen(activo ? colores_.borde : colores_.inactivo, 1));
    pintor->setBrush(encima ? colores_.fondo_encima : colores_.fondo);
    pintor->drawRoundedRect(QRectF(caja).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);

    const QFont fuente = fuente_boton(o.font);
    const QFontMetrics medidas(fuente);
    const bool con_icono = !o.icon.isNull();
    const int ancho_contenido =
        (con_icono ? LADO_ICONO + SEPARACION : 0) + medidas.horizontalAdvance(o.text);
    // Icon and text are centred as one block. Content wider than the button starts at its left
    // edge, and the text is then elided to the room that remains.
    int x = caja.left() + std::max(0, (caja.width() - ancho_contenido) / 2);
    if (con_icono) {
        o.icon.paint(pintor, QRect(x, caja.center().y() - LADO_ICONO / 2, LADO_ICONO, LADO_ICONO),
                     Qt::AlignCenter, activo ? QIcon::Normal : QIcon::Disabled);
        x += LADO_ICONO + SEPARACION;
    }
    pintor->setFont(fuente);
    pintor->setPen(activo ? colores_.texto : colores_.inactivo);
    const QRect zona_texto(x, caja.top(), std::max(0, caja.right() - x), caja.height());
    pintor->drawText(zona_texto, Qt::AlignVCenter | Qt::AlignLeft,
                     medidas.elidedText(o.text, Qt::ElideRight, zona_texto.width()));
    pintor->restore();
}

QSize DelegadoBotonFila::sizeHint(const QStyleOptionViewItem& opcion,
                                  const QModelIndex& indice) const {
    QStyleOptionViewItem o(opcion);
    initStyleOption(&o, indice);
    const QFontMetrics medidas(fuente_boton(o.font));
    // The extra 4 is the same 4 that rectangulo_boton takes off, so a row at the hinted height of
    // 30 gets the full 26. Icon space is counted even for a cell without an icon.
    return {2 * MARGEN_HORIZONTAL + LADO_ICONO + SEPARACION + medidas.horizontalAdvance(o.text) +
                16,
            ALTO_BOTON + 4};
}

bool DelegadoBotonFila::editorEvent(QEvent* evento, QAbstractItemModel* modelo,
                                    const QStyleOptionViewItem& opcion, const QModelIndex& indice) {
    if (!indice.flags().testFlag(Qt::ItemIsEnabled)) {
        return QStyledItemDelegate::editorEvent(evento, modelo, opcion, indice);
    }
    // Only the release is examined, and its position must lie inside the painted button; elsewhere
    // in the cell the event takes the default path. Returning true marks it as handled.
    if (evento->type() == QEvent::MouseButtonRelease) {
        const auto* raton = static_cast<QMouseEvent*>(evento);
        if (raton->button() == Qt::LeftButton &&
            rectangulo_boton(opcion.rect).contains(raton->position().toPoint())) {
            emit pulsado(indice);
            return true;
        }
    } else if (evento->type() == QEvent::KeyPress) {
        const auto* tecla = static_cast<QKeyEvent*>(evento);
        if (tecla->key() == Qt::Key_Space && tecla->modifiers() == Qt::NoModifier) {
            emit pulsado(indice);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(evento, modelo, opcion, indice);
}

} // namespace tarvelin::ui
