// The standard message and question boxes of the window: the one place they are made. Each box
// carries its own style sheet from the active palette, so it reads the same wherever it opens
// (a dialog's label colours never reach into it), and its buttons speak the window's language.
// Texts are always plain: an address, a user name or a server's message is shown as typed,
// never read as markup.
#pragma once

#include <QMessageBox>
#include <QString>

namespace tarvelin::ui {

// The style sheet every box gets, built from the active theme.
QString estilo_caja_mensaje();

// Gives `caja` the window's look and localised texts for its standard buttons.
void preparar_caja(QMessageBox& caja);

// One "Aceptar" button.
void caja_mensaje(QWidget* padre, QMessageBox::Icon tipo, const QString& titulo,
                  const QString& texto);

// Yes/No; true for Yes. No is the default unless `no_por_defecto` is false.
bool caja_pregunta(QWidget* padre, const QString& titulo, const QString& texto,
                   bool no_por_defecto = true);

} // namespace tarvelin::ui
