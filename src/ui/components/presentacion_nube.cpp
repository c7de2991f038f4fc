#include "ui/components/presentacion_nube.h"

#include "services/proveedores/registros_nube.h"
#include "ui/estilo/tema.h"
#include "ui/iconos/iconos.h"

namespace tarvelin::ui {

QString etiqueta_tarjeta_nube(const std::string& id) {
    if (id == ID_ONEDRIVE) {
        return QStringLiteral("OneDrive");
    }
    if (id == ID_DROPBOX) {
        return QStringLiteral("Dropbox");
    }
    if (id == ID_WEBDAV) {
        return QStringLiteral("WebDAV");
    }
    return QStringLiteral("Google Drive");
}

QIcon icono_nube(const std::string& id, int tamano) {
    if (id == ID_ONEDRIVE) {
        return Iconos::onedrive(tamano, color_token("marca_onedrive"));
    }
    if (id == ID_DROPBOX) {
        return Iconos::dropbox(tamano, color_token("marca_dropbox"));
    }
    if (id == ID_WEBDAV) {
        return Iconos::webdav(tamano, color_token("marca_webdav"));
    }
    return Iconos::google(tamano);
}

QLabel* etiqueta_plana(const QString& texto, QWidget* padre) {
    auto* l = new QLabel(texto, padre);
    l->setTextFormat(Qt::PlainText);
    return l;
}

} // namespace tarvelin::ui
