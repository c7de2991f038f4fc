/*
 * Builds a placeholder page with a translated title above a fixed notice, and sets its texts and
 * styles through the same two refresh methods that later language and theme changes can call.
 */
#include "ui/tabs/tab_pendiente.h"

#include "ui/estilo/estilos.h"
#include "utils/i18n.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tarvelin::ui {

// clave_titulo is kept as a bare pointer and read again at each language refresh, so the string
// must outlive the tab, as a literal does.
TabPendiente::TabPendiente(const char* clave_titulo, const QString& nombre_objeto,
                           QWidget* padre)
    : Pestana(padre), clave_titulo_(clave_titulo) {
    setObjectName(nombre_objeto);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(32, 28, 32, 28);
    col->setSpacing(18);
    titulo_ = new QLabel(this);
    QFont fuente(QStringLiteral("Segoe UI Variable Display"), 26);
    fuente.setWeight(QFont::DemiBold);
    titulo_->setFont(fuente);
    aviso_ = new QLabel(this);
    aviso_->setObjectName(nombre_objeto + QStringLiteral("_aviso"));
    aviso_->setWordWrap(true);
    aviso_->setFont(QFont(QStringLiteral("Segoe UI"), 10));
    col->addWidget(titulo_);
    col->addWidget(aviso_);
    // The stretch takes the spare height and keeps both labels at the top.
    col->addStretch(1);
    refrescar_textos_idioma();
    refrescar_estilos_tema();
}

void TabPendiente::refrescar_estilos_tema() {
    titulo_->setStyleSheet(estilo_titulo_pestana());
    aviso_->setStyleSheet(estilo_subtitulo_pestana());
}

void TabPendiente::refrescar_textos_idioma() {
    titulo_->setText(_t(clave_titulo_));
    // Not a catalogue text: this page goes away when the tab is built.
    aviso_->setText(QStringLiteral("Esta sección todavía no está disponible en esta versión."));
}

} // namespace tarvelin::ui
