/*
 * Picks the folder holding assets/icons once per process and keeps both paths in function-local
 * statics, so the returned references stay valid until exit.
 */
#include "ui/recursos.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace tarvelin::ui {

const QString& directorio_base_recursos() {
    static const QString base = [] {
        const QString junto_ejecutable = QCoreApplication::applicationDirPath();
        // Without a QCoreApplication the path is empty, and the fallback is then kept for good.
        if (!junto_ejecutable.isEmpty() &&
            QFileInfo(junto_ejecutable + QStringLiteral("/assets/icons")).isDir()) {
            return QDir::fromNativeSeparators(junto_ejecutable);
        }
        return QStringLiteral(TARVELIN_DIR_PROYECTO);
    }();
    return base;
}

const QString& directorio_iconos() {
    static const QString carpeta = directorio_base_recursos() + QStringLiteral("/assets/icons");
    return carpeta;
}

} // namespace tarvelin::ui
