// An icon made of one square image at its own size and the same drawn at twice the pixels, that
// behaves like the single image everywhere except on a screen of higher density, where the
// second one is shown instead of the first scaled up.
//
// Giving QIcon both images with addPixmap() is not the same: it then counts the larger one as a
// larger size and shows it scaled down where a widget's icon size exceeds the icon's, so icons
// would grow on ordinary screens.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace tarvelin::ui {

// `sencillo` is lado x lado pixels, `doble` twice that (an empty `doble` means `sencillo`
// scaled up where it is needed).
QIcon icono_doble_densidad(const QPixmap& sencillo, const QPixmap& doble);

} // namespace tarvelin::ui
