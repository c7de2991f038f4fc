// What the explorer's table shows, by the names in its first column.
#pragma once

#include "ui/tabs/tab_explorador_drive.h"

#include <QStringList>
#include <QTableWidget>

namespace tarvelin::prueba {

// The names of the rows the filter leaves visible, in table order.
inline QStringList nombres_visibles(const ui::TabExploradorDrive& t) {
    QStringList r;
    for (int f = 0; f < t.tabla->rowCount(); ++f) {
        if (!t.tabla->isRowHidden(f)) {
            r << t.tabla->item(f, 0)->text().trimmed();
        }
    }
    return r;
}

// The row showing `nombre`, or -1.
inline int fila_de(const ui::TabExploradorDrive& t, const QString& nombre) {
    for (int f = 0; f < t.tabla->rowCount(); ++f) {
        if (t.tabla->item(f, 0)->text().trimmed() == nombre) {
            return f;
        }
    }
    return -1;
}

} // namespace tarvelin::prueba
