// Where the window's files (assets/icons) are found.
#pragma once

#include <QString>

namespace tarvelin::ui {

// The base folder: the executable's folder when assets/icons sits beside it (an installed
// build), otherwise the source tree this build came from (a development build). Fixed at the
// first call.
const QString& directorio_base_recursos();
// directorio_base_recursos() + "/assets/icons", with forward slashes.
const QString& directorio_iconos();

} // namespace tarvelin::ui
