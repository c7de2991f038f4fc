#include "ui/components/estado_vivo.h"

#include "utils/i18n.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QTextDocument>

namespace tarvelin::ui {

namespace {

constexpr const char* PROPIEDAD = "tarvelin_estado_vivo";
// The catalogue key of what the label is, read in the window's language when asked.
constexpr const char* PROPIEDAD_CLAVE = "tarvelin_estado_vivo_papel";

// Qt's own label interface strips "&" as if the text were a mnemonic; a status naming a file
// "R&D.txt" must be read as shown.
class AccesibleEstadoVivo : public QAccessibleWidget {
public:
    explicit AccesibleEstadoVivo(QLabel* etiqueta)
        : QAccessibleWidget(etiqueta, QAccessible::StaticText) {}

    QString text(QAccessible::Text tipo) const override {
        if (tipo == QAccessible::Description) {
            const QByteArray clave = widget()->property(PROPIEDAD_CLAVE).toByteArray();
            if (!clave.isEmpty()) {
                return _t(clave.toStdString());
            }
        }
        if (tipo != QAccessible::Name) {
            return QAccessibleWidget::text(tipo);
        }
        const auto* etiqueta = static_cast<const QLabel*>(widget());
        const QString texto = etiqueta->text();
        if (etiqueta->textFormat() == Qt::RichText ||
            (etiqueta->textFormat() == Qt::AutoText && Qt::mightBeRichText(texto))) {
            QTextDocument documento;
            documento.setHtml(texto);
            return documento.toPlainText();
        }
        return texto;
    }
};

QAccessibleInterface* fabrica(const QString&, QObject* objeto) {
    if (objeto != nullptr && objeto->property(PROPIEDAD).toBool()) {
        if (auto* etiqueta = qobject_cast<QLabel*>(objeto)) {
            return new AccesibleEstadoVivo(etiqueta);
        }
    }
    return nullptr;
}

} // namespace

void marcar_estado_vivo(QLabel* etiqueta, const QString& papel) {
    static const bool instalada = [] {
        QAccessible::installFactory(fabrica);
        return true;
    }();
    (void)instalada;
    etiqueta->setProperty(PROPIEDAD, true);
    etiqueta->setProperty(PROPIEDAD_CLAVE, QVariant());
    // QLabel announces a new text only while it has no accessible name of its own.
    etiqueta->setAccessibleName(QString());
    etiqueta->setAccessibleDescription(papel);
}

void marcar_estado_vivo(QLabel* etiqueta, const char* clave_papel) {
    marcar_estado_vivo(etiqueta, _t(clave_papel));
    etiqueta->setProperty(PROPIEDAD_CLAVE, QByteArray(clave_papel));
}

void refrescar_papeles_estado_vivo(QWidget* raiz) {
    for (QLabel* etiqueta : raiz->findChildren<QLabel*>()) {
        const QByteArray clave = etiqueta->property(PROPIEDAD_CLAVE).toByteArray();
        if (!clave.isEmpty()) {
            etiqueta->setAccessibleDescription(_t(clave.toStdString()));
        }
    }
}

bool es_estado_vivo(const QLabel* etiqueta) {
    return etiqueta->property(PROPIEDAD).toBool();
}

} // namespace tarvelin::ui
