// The drawn-in-code versions of the icons, used when an asset file is missing or unreadable.
#pragma once

#include <QPainterPath>
#include <QString>

namespace tarvelin::ui {

// The outline of shape `tipo` on a 24 by 24 grid, meant to be stroked (round caps and joins, no
// fill). An unknown name gives a circle of diameter 16 at 4,4.
QPainterPath trazado_forma(const QString& tipo);

} // namespace tarvelin::ui
