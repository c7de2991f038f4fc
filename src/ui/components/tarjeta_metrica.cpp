#include "ui/components/tarjeta_metrica.h"

#include "ui/components/estado_vivo.h"
#include "ui/estilo/estilos.h"
#include "ui/estilo/tema.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tarvelin::ui {

TarjetaMetrica::TarjetaMetrica(const QString& titulo, const QString& valor, const QIcon& icono,
                               const QString& color_acento, QWidget* padre)
    : QFrame(padre), color_acento_(color_acento) {
    setObjectName(QStringLiteral("TarjetaMetrica"));
    auto* fila = new QHBoxLayout(this);
    fila->setContentsMargins(14, 12, 14, 12);
    fila->setSpacing(12);
    if (!icono.isNull()) {
        caja_icono_ = new QLabel(this);
        caja_icono_->setObjectName(QStringLiteral("caja_icono_metrica"));
        caja_icono_->setFixedSize(36, 36);
        caja_icono_->setAlignment(Qt::AlignCenter);
        caja_icono_->setPixmap(icono.pixmap(20, 20));
        fila->addWidget(caja_icono_);
    }
    auto* col = new QVBoxLayout();
    col->setSpacing(2);
    lbl_titulo_ = new QLabel(titulo, this);
    lbl_titulo_->setTextFormat(Qt::PlainText);
    lbl_valor_ = new QLabel(valor, this);
    lbl_valor_->setTextFormat(Qt::PlainText);
    marcar_estado_vivo(lbl_valor_, titulo);
    col->addWidget(lbl_titulo_);
    col->addWidget(lbl_valor_);
    fila->addLayout(col);
    fila->addStretch(1);
    setAccessibleName(titulo);
    apply_shadow(this, 10, 2, 25);
    refrescar_estilos_tema();
}

// The accessible description is updated together with the label, so assistive tools read the same
// value as the screen shows.
void TarjetaMetrica::set_valor(const QString& texto) {
    lbl_valor_->setText(texto);
    setAccessibleDescription(texto);
}

void TarjetaMetrica::set_titulo(const QString& texto) {
    lbl_titulo_->setText(texto);
    setAccessibleName(texto);
    marcar_estado_vivo(lbl_valor_, texto);
}

QString TarjetaMetrica::valor() const {
    return lbl_valor_->text();
}

QString TarjetaMetrica::titulo() const {
    return lbl_titulo_->text();
}

void TarjetaMetrica::refrescar_estilos_tema() {
    setStyleSheet(QStringLiteral("QFrame#TarjetaMetrica { background: %1; border: 1px solid %2; "
                                 "border-radius: 8px; }"
                                 "QFrame#TarjetaMetrica:hover { background: %3; border-color: %4;"
                                 " }")
                      .arg(color_token("superficie_tarjeta"), color_token("borde_sutil"),
                           color_token("superficie_elevada"), color_token("borde_medio")));
    if (caja_icono_) {
        caja_icono_->setStyleSheet(
            QStringLiteral("QLabel#caja_icono_metrica { background: %1; border: 1px solid %2; "
                           "border-radius: 8px; }")
                .arg(color_token("fondo_insignia"), color_token("borde_insignia")));
    }
    lbl_titulo_->setStyleSheet(QStringLiteral("color: %1; font-size: 11px; font-weight: 600; "
                                              "background: transparent; border: none; "
                                              "font-family: %2;")
                                   .arg(COLOR_TEXTO_SECUNDARIO, PILA_FUENTES));
    lbl_valor_->setStyleSheet(QStringLiteral("color: %1; font-size: 15px; font-weight: 700; "
                                             "background: transparent; border: none; "
                                             "font-family: %2;")
                                  .arg(color_acento_, PILA_FUENTES));
}

} // namespace tarvelin::ui
