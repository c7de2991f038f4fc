// A button painted inside a table cell (the explorer's per-row "open on the web"). A real button
// widget per row makes the view re-lay out every one of them whenever rows are added, which
// stalls the window on folders of tens of thousands of entries; a painted one costs nothing
// until it is on screen. The cell's item gives the text, the icon and, by its enabled flag,
// whether the button can be pressed.
#pragma once

#include <QColor>
#include <QStyledItemDelegate>

namespace tarvelin::ui {

class DelegadoBotonFila : public QStyledItemDelegate {
    Q_OBJECT

public:
    struct Colores {
        QColor texto;
        QColor fondo;
        QColor fondo_encima;
        QColor borde;
        QColor inactivo;
    };

    explicit DelegadoBotonFila(QObject* padre = nullptr);

    void establecer_colores(const Colores& colores) { colores_ = colores; }
    // The button's area inside a cell.
    static QRect rectangulo_boton(const QRect& celda);

    void paint(QPainter* pintor, const QStyleOptionViewItem& opcion,
               const QModelIndex& indice) const override;
    QSize sizeHint(const QStyleOptionViewItem& opcion, const QModelIndex& indice) const override;

signals:
    // A click inside the button, or Space on the focused cell, of an enabled cell.
    void pulsado(const QModelIndex& indice);

protected:
    bool editorEvent(QEvent* evento, QAbstractItemModel* modelo, const QStyleOptionViewItem& opcion,
                     const QModelIndex& indice) override;

private:
    Colores colores_;
};

} // namespace tarvelin::ui
