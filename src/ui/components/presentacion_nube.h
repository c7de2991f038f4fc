// How the window shows a cloud: the short label of the home cards, the tinted provider icon,
// and a label that never reads rich text (names come from servers).
#pragma once

#include <QIcon>
#include <QLabel>
#include <QString>

#include <string>

namespace tarvelin::ui {

// "OneDrive", "Dropbox", "WebDAV"; "Google Drive" for google_drive and any other id.
QString etiqueta_tarjeta_nube(const std::string& id_proveedor);
// The provider's icon in its brand colour (Google keeps its own colours; unknown ids: Google).
QIcon icono_nube(const std::string& id_proveedor, int tamano);
// A QLabel that shows `texto` as plain text.
QLabel* etiqueta_plana(const QString& texto, QWidget* padre);

} // namespace tarvelin::ui
