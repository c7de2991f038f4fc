/*
 * Draws the bar that stands in for the system's title bar on a frameless window. The constructor
 * builds the widgets once, and the two refresh methods can then be called as often as language or
 * theme change. The bar connects none of its buttons: the window that owns it wires the public
 * members to its own actions.
 */
#include "ui/ventana/barra_titulo.h"

#include "ui/components/chip_estado_cuenta.h"
#include "ui/estilo/estilos.h"
#include "ui/estilo/tema.h"
#include "ui/iconos/iconos.h"
#include "utils/i18n.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace tarvelin::ui {

// The palette names are resolved first and the caller's colour goes in afterwards, filling both
// places marked %1. With "#111111", "Tarv" and "Enterprise" take that colour while "elin" keeps
// the palette's accent. No space separates the first two spans, so they read as one word.
QString texto_titulo_aplicacion(const QString& color_primario) {
    return qss_con_paleta("<span style=\"font-weight:700; color:%1;\">Tarv</span><span "
                          "style=\"font-weight:700; color:@azul_accion;\">elin</span> <span "
                          "style=\"font-size:11px; font-weight:400; color:%1;\">Enterprise</span>")
        .arg(color_primario);
}

namespace {

// The button shows only a symbol, so the accessible name is what a screen reader can announce. It
// takes no keyboard focus, which leaves the focus in the page when a button is clicked. The parent
// owns it.
QPushButton* boton_ventana(const QString& texto, const QString& nombre, const QString& accesible,
                           QWidget* padre) {
    auto* b = new QPushButton(texto, padre);
    b->setObjectName(nombre);
    b->setAccessibleName(accesible);
    b->setFixedSize(30, 30);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

BarraTitulo::BarraTitulo(QWidget* padre) : QFrame(padre) {
    setObjectName(QStringLiteral("barra_titulo"));
    setFixedHeight(50);
    auto* fila = new QHBoxLayout(this);
    fila->setContentsMargins(20, 0, 12, 0);
    fila->setSpacing(0);

    lbl_icono = new QLabel(this);
    lbl_icono->setObjectName(QStringLiteral("lbl_icono"));
    lbl_icono->setFixedSize(26, 26);
    lbl_titulo_app = new QLabel(this);
    lbl_titulo_app->setObjectName(QStringLiteral("lbl_titulo_app"));
    lbl_titulo_app->setTextFormat(Qt::RichText);
    lbl_titulo_app->setFont(QFont(QStringLiteral("Segoe UI Variable Display"), 13));
    chip_cuenta = new ChipEstadoCuenta(this);

    btn_minimizar = boton_ventana(QStringLiteral("─"), QStringLiteral("btn_minimizar"),
                                  _t("accesible_minimizar"), this);
    btn_maximizar = boton_ventana(QStringLiteral("□"), QStringLiteral("btn_maximizar"),
                                  _t("accesible_maximizar"), this);
    btn_cerrar = boton_ventana(QStringLiteral("✕"), QStringLiteral("btn_cerrar"),
                               _t("accesible_cerrar_bandeja"), this);

    fila->addWidget(lbl_icono);
    fila->addWidget(lbl_titulo_app);
    // The stretch takes all spare width, keeping the emblem and title on the left and the chip and
    // buttons on the right.
    fila->addStretch(1);
    fila->addWidget(chip_cuenta);
    fila->addSpacing(10);
    fila->addWidget(btn_minimizar);
    fila->addWidget(btn_maximizar);
    fila->addWidget(btn_cerrar);
    refrescar_estilos_tema();
}

// Only the accessible names depend on the language here; the button symbols and the product title
// do not.
void BarraTitulo::refrescar_textos_idioma() {
    btn_minimizar->setAccessibleName(_t("accesible_minimizar"));
    btn_maximizar->setAccessibleName(_t("accesible_maximizar"));
    btn_cerrar->setAccessibleName(_t("accesible_cerrar_bandeja"));
}

void BarraTitulo::refrescar_estilos_tema() {
    const bool oscuro = es_tema_oscuro();
    // The object name in the selector limits the border and background to the bar itself. QLabel
    // is also a QFrame, so a plain QFrame rule would reach the labels inside.
    setStyleSheet(QStringLiteral("QFrame#barra_titulo { background: %1; border: none; "
                                 "border-bottom: 1px solid %2; border-top-left-radius: 10px; "
                                 "border-top-right-radius: 10px; }")
                      .arg(color_token("superficie_base"), color_token("borde_sutil")));
    lbl_icono->setPixmap(Iconos::emblem(26).pixmap(26, 26));
    lbl_icono->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    // The colours are written into the rich text itself, so a new style sheet alone would not
    // change them and the text must be built again.
    lbl_titulo_app->setText(texto_titulo_aplicacion(color_token("texto_primario")));
    lbl_titulo_app->setStyleSheet(QStringLiteral("background: transparent; border: none; color: "
                                                 "%1; font-family: %2; padding-left: 6px;")
                                      .arg(color_token("texto_primario"), PILA_FUENTES));
    // The hover tint has to contrast with the bar: a faint white over the dark theme, a faint
    // black over the light one.
    const QString estilo_boton =
        QStringLiteral("QPushButton { background: transparent; color: %1; font-size: 13px; "
                       "border: none; border-radius: 4px; outline: none; }"
                       "QPushButton:hover { background: %2; color: %3; }")
            .arg(color_token("texto_secundario"),
                 oscuro ? QStringLiteral("rgba(255,255,255,0.08)")
                        : QStringLiteral("rgba(0,0,0,0.06)"),
                 color_token("texto_primario"));
    btn_minimizar->setStyleSheet(estilo_boton);
    btn_maximizar->setStyleSheet(estilo_boton);
    // Closing has its own sheet so that its hover turns red. Palette names are replaced before %1
    // is filled in.
    btn_cerrar->setStyleSheet(
        qss_con_paleta("QPushButton { background: transparent; color: %1; font-size: 13px; border: "
                       "none; border-radius: 4px; outline: none; }QPushButton:hover { background: "
                       "@rojo_error; color: @sobre_acento; }")
            .arg(color_token("texto_secundario")));
}

} // namespace tarvelin::ui
