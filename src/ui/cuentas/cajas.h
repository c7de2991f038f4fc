// The standard message and question boxes of the accounts screens. Texts are always plain: an
// address, a user name or a server's message is shown as typed, never read as markup.
#pragma once

#include <QMessageBox>
#include <QString>

namespace tarvelin::ui {

inline void caja_mensaje(QWidget* padre, QMessageBox::Icon tipo, const QString& titulo,
                         const QString& texto) {
    QMessageBox caja(tipo, titulo, texto, QMessageBox::Ok, padre);
    caja.setObjectName(QStringLiteral("caja_mensaje"));
    caja.setTextFormat(Qt::PlainText);
    caja.exec();
}

// Yes/No with No as the default; true for Yes.
inline bool caja_pregunta(QWidget* padre, const QString& titulo, const QString& texto) {
    QMessageBox caja(QMessageBox::Question, titulo, texto, QMessageBox::Yes | QMessageBox::No,
                     padre);
    caja.setObjectName(QStringLiteral("caja_pregunta"));
    caja.setTextFormat(Qt::PlainText);
    caja.setDefaultButton(QMessageBox::No);
    return caja.exec() == QMessageBox::Yes;
}

} // namespace tarvelin::ui
