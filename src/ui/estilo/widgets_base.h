// The two painted base widgets of the interface: the window background and the card with an
// accent strip along its top edge.
#pragma once

#include <QFrame>
#include <QString>
#include <QWidget>

namespace tarvelin::ui {

// Fills its whole rectangle with a vertical gradient of the active theme (dark: #000000 to
// #121214; light: #f8fafc to #ffffff). The main window puts it behind everything.
class BackgroundWidget : public QWidget {
    Q_OBJECT
public:
    explicit BackgroundWidget(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* evento) override;
};

// A card (surface, subtle border, radius 10) selected in its style sheet by its object name,
// with a 2.5 px accent strip painted across the top. The strip always takes the active palette
// at paint time; the card's own colours change only through actualizar_estilo().
class TarjetaConFranjaSuperior : public QFrame {
    Q_OBJECT
public:
    explicit TarjetaConFranjaSuperior(QWidget* parent = nullptr);
    explicit TarjetaConFranjaSuperior(const QString& nombre_objeto, QWidget* parent = nullptr);
    TarjetaConFranjaSuperior(QWidget* parent, const QString& nombre_objeto);

    // Sets the style sheet again from the active palette and repaints.
    void actualizar_estilo();

protected:
    void paintEvent(QPaintEvent* evento) override;
};

} // namespace tarvelin::ui
