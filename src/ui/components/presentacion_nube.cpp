#include "ui/components/presentacion_nube.h"

#include "services/proveedores/habilidades_proveedor.h"
#include "services/proveedores/registros_nube.h"
#include "ui/estilo/tema.h"
#include "ui/iconos/iconos.h"

namespace tarvelin::ui {

namespace {

QString texto(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

QString etiqueta_tarjeta_nube(const std::string& id) {
    return texto(habilidades_o_predeterminadas(id).nombre_corto);
}

QIcon icono_nube(const std::string& id, int tamano) {
    const DatosPresentacion& p = habilidades_o_predeterminadas(id).presentacion;
    const QString color = texto(p.color_marca);
    // The clouds' own glyphs; Google's keeps its own colours.
    if (p.icono_nombre == "google") {
        return Iconos::google(tamano);
    }
    if (p.icono_nombre == "onedrive") {
        return Iconos::onedrive(tamano, color);
    }
    if (p.icono_nombre == "dropbox") {
        return Iconos::dropbox(tamano, color);
    }
    if (p.icono_nombre == "webdav") {
        return Iconos::webdav(tamano, color);
    }
    return Iconos::crear_icono_vectorial(texto(p.icono_nombre), tamano, color);
}

QLabel* etiqueta_plana(const QString& texto, QWidget* padre) {
    auto* l = new QLabel(texto, padre);
    // QLabel's default format guesses from the content, so a name holding HTML tags would be
    // rendered as markup instead of shown as typed.
    l->setTextFormat(Qt::PlainText);
    return l;
}

} // namespace tarvelin::ui
