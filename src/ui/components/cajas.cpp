/*
 * Each box is a local QMessageBox that is given its object name, passed through preparar_caja for
 * plain text, style and button texts, and then run with exec(), which blocks until the user
 * answers. The buttons must already be in the box when it is prepared, because only those found
 * there get a text and a cursor.
 */
#include "ui/components/cajas.h"

#include "ui/estilo/estilos.h"
#include "ui/estilo/tema.h"
#include "utils/i18n.h"

#include <QPushButton>

namespace tarvelin::ui {

QString estilo_caja_mensaje() {
    const Paleta& p = obtener_paleta_activa();
    // The size rule comes after the shared button style so that it wins over a QPushButton rule of
    // equal weight there.
    return QStringLiteral("QMessageBox { background-color: %1; }"
                          "QMessageBox QLabel { color: %2; background: transparent; border: none;"
                          " font-family: %3; font-size: 13px; }")
               .arg(p.value(QStringLiteral("superficie_tarjeta")),
                    p.value(QStringLiteral("texto_primario")), PILA_FUENTES) +
           boton_secundario_style() +
           QStringLiteral("QPushButton { min-width: 84px; min-height: 32px; }");
}

void preparar_caja(QMessageBox& caja) {
    caja.setTextFormat(Qt::PlainText);
    caja.setStyleSheet(estilo_caja_mensaje());
    const std::pair<QMessageBox::StandardButton, const char*> textos[] = {
        {QMessageBox::Ok, "btn_aceptar"},   {QMessageBox::Yes, "caja_boton_si"},
        {QMessageBox::No, "caja_boton_no"}, {QMessageBox::Cancel, "btn_cancelar"},
        {QMessageBox::Close, "btn_cerrar"},
    };
    for (const auto& [boton, clave] : textos) {
        // button() gives null for a standard button the box lacks, so one table serves every box.
        if (QAbstractButton* b = caja.button(boton)) {
            b->setText(_t(clave));
            b->setCursor(Qt::PointingHandCursor);
        }
    }
}

void caja_mensaje(QWidget* padre, QMessageBox::Icon tipo, const QString& titulo,
                  const QString& texto) {
    QMessageBox caja(tipo, titulo, texto, QMessageBox::Ok, padre);
    caja.setObjectName(QStringLiteral("caja_mensaje"));
    preparar_caja(caja);
    caja.exec();
}

bool caja_pregunta(QWidget* padre, const QString& titulo, const QString& texto,
                   bool no_por_defecto) {
    QMessageBox caja(QMessageBox::Question, titulo, texto, QMessageBox::Yes | QMessageBox::No,
                     padre);
    caja.setObjectName(QStringLiteral("caja_pregunta"));
    preparar_caja(caja);
    caja.setDefaultButton(no_por_defecto ? QMessageBox::No : QMessageBox::Yes);
    // Esc and the window's close button count as No, so dismissing the question returns false.
    return caja.exec() == QMessageBox::Yes;
}

} // namespace tarvelin::ui
