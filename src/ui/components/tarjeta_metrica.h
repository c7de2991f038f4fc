// A small card with an icon, a title and a value in the card's accent colour.
#pragma once

#include "ui/estilo/tema.h"

#include <QFrame>
#include <QIcon>

class QLabel;

namespace tarvelin::ui {

class TarjetaMetrica : public QFrame {
    Q_OBJECT

public:
    TarjetaMetrica(const QString& titulo, const QString& valor = QStringLiteral("-"),
                   const QIcon& icono = {},
                   const QString& color_acento = color_token("azul_accion"),
                   QWidget* padre = nullptr);

    void set_valor(const QString& texto);
    void set_titulo(const QString& texto);
    QString valor() const;
    QString titulo() const;
    void refrescar_estilos_tema();

private:
    QString color_acento_;
    QLabel* caja_icono_ = nullptr;
    QLabel* lbl_titulo_;
    QLabel* lbl_valor_;
};

} // namespace tarvelin::ui
