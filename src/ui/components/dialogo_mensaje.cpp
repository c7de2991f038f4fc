/*
 * Builds and runs a modal message dialog with an icon, a heading, a text, an optional card of key
 * and value rows, and one button. The mostrar_ functions differ only in the type name they hand to
 * ejecutar, which creates the dialog, waits for it to close and turns the outcome into a bool. The
 * type name reaches aspecto_de, which picks the colours and the icon; the rest of the layout is
 * the same for every type.
 */
#include "ui/components/dialogo_mensaje.h"

#include "ui/estilo/estilos.h"
#include "ui/estilo/tema.h"
#include "ui/iconos/iconos.h"
#include "utils/i18n.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarvelin::ui {

namespace {

// What distinguishes one message type from another. Background and border come in a dark and a
// light variant, of which the constructor picks one; `color`, the icon's colour, has no such pair.
// `forma` and `grosor` go to the icon drawing as they are.
struct AspectoTipo {
    QString color;
    QString fondo_oscuro, fondo_claro;
    QString borde_oscuro, borde_claro;
    QString forma;
    double grosor;
};

// Accepts Spanish and English names in any letter case. A name it does not know, an empty one
// included, falls through to the blue look at the end instead of failing.
AspectoTipo aspecto_de(const QString& tipo) {
    const QString t = tipo.toLower();
    if (t == QLatin1String("exito") || t == QLatin1String("success") || t == QLatin1String("ok")) {
        // The values follow the field order of AspectoTipo: colour, dark and light background,
        // dark and light border, shape, thickness. Nearly all are strings, so two swapped entries
        // would still compile and only show up as wrong colours.
        return {color_token("verde_aviso"),
                "rgba(34, 197, 94, 0.12)",
                color_token("verde_aviso_fondo"),
                "rgba(34, 197, 94, 0.25)",
                color_token("verde_aviso_borde"),
                "check",
                2.2};
    }
    if (t == QLatin1String("advertencia") || t == QLatin1String("warning")) {
        return {color_token("ambar"),
                "rgba(245, 158, 11, 0.12)",
                color_token("ambar_aviso_fondo"),
                "rgba(245, 158, 11, 0.25)",
                color_token("amarillo_carpeta"),
                "info",
                2.0};
    }
    if (t == QLatin1String("error") || t == QLatin1String("critical") ||
        t == QLatin1String("danger")) {
        // Errors and warnings share the "info" shape and the same thickness; only the colours tell
        // them apart.
        return {color_token("rojo_error"),
                "rgba(239, 68, 68, 0.12)",
                color_token("rojo_fondo_suave"),
                "rgba(239, 68, 68, 0.25)",
                color_token("rojo_borde_suave"),
                "info",
                2.0};
    }
    return {color_token("azul_aviso"),
            "rgba(59, 130, 246, 0.12)",
            color_token("azul_fondo_suave"),
            "rgba(59, 130, 246, 0.25)",
            color_token("azul_borde_suave"),
            "info",
            2.0};
}

// A QLabel guesses the format by default and would render text that looks like markup; fixing it
// to plain text shows headings, messages and details exactly as passed.
QLabel* etiqueta(const QString& texto, QWidget* padre) {
    auto* l = new QLabel(texto, padre);
    l->setTextFormat(Qt::PlainText);
    return l;
}

bool ejecutar(const QString& tipo, const QString& titulo, const QString& encabezado,
              const QString& mensaje, const DetallesMensaje& detalles, QWidget* parent,
              const QString& texto_boton) {
    // The dialog is a local object, so it and its child widgets are gone once the answer is known.
    // An empty button text is replaced here by the localised "accept", so the constructor receives
    // the final text.
    DialogoMensajeNativo dialogo(titulo, encabezado, mensaje, tipo, detalles,
                                 texto_boton.isEmpty() ? _t("btn_aceptar") : texto_boton, parent);
    // True only when the button was used; Esc or closing the window rejects the dialog and gives
    // false.
    return dialogo.exec() == QDialog::Accepted;
}

} // namespace

// Uses the same table as the dialog, so the colour returned matches the icon's for any type,
// unknown ones included.
QString DialogoMensajeNativo::color_tipo(const QString& tipo) {
    return aspecto_de(tipo).color;
}

DialogoMensajeNativo::DialogoMensajeNativo(const QString& titulo, const QString& encabezado,
                                           const QString& mensaje, const QString& tipo,
                                           const DetallesMensaje& detalles,
                                           const QString& texto_boton, QWidget* padre)
    : QDialog(padre) {
    setObjectName(QStringLiteral("DialogoMensajeNativo"));
    setWindowTitle(titulo);
    setAccessibleName(encabezado);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // The height depends on whether there are details, not on how many: 220 without them, and 90
    // more to make room for the card.
    setFixedSize(520, detalles.empty() ? 220 : 310);
    // The theme is read once, so a dialog already open keeps the variant it was built with.
    const bool oscuro = es_tema_oscuro();
    setStyleSheet(QStringLiteral("QDialog#DialogoMensajeNativo { background: %1; color: %2;"
                                 " font-family: %3; }"
                                 "QLabel { background: transparent; border: none; }")
                      .arg(color_token("superficie_dialogo"), COLOR_TEXTO_PRIMARIO, PILA_FUENTES));

    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(24, 22, 24, 20);
    raiz->setSpacing(14);

    auto* cabecera = new QHBoxLayout();
    cabecera->setSpacing(14);
    const AspectoTipo a = aspecto_de(tipo);
    auto* tile = new QLabel(this);
    tile->setObjectName(QStringLiteral("tile_icono_mensaje"));
    tile->setFixedSize(40, 40);
    tile->setAlignment(Qt::AlignCenter);
    // The dialog's sheet removes background and border from every QLabel. The tile is one too, so
    // it needs this sheet of its own to show its coloured square.
    tile->setStyleSheet(
        QStringLiteral("QLabel#tile_icono_mensaje { background: %1; border: 1px "
                       "solid %2; border-radius: 8px; }")
            .arg(oscuro ? a.fondo_oscuro : a.fondo_claro, oscuro ? a.borde_oscuro : a.borde_claro));
    tile->setPixmap(Iconos::crear_icono_vectorial(a.forma, 20, a.color, a.grosor).pixmap(20, 20));
    cabecera->addWidget(tile, 0, Qt::AlignTop);

    auto* textos = new QVBoxLayout();
    textos->setSpacing(4);
    auto* lbl_encabezado = etiqueta(encabezado, this);
    lbl_encabezado->setObjectName(QStringLiteral("lbl_encabezado_mensaje"));
    QFont fuente_encabezado(QStringLiteral("Segoe UI Variable Display"), 12);
    fuente_encabezado.setWeight(QFont::DemiBold);
    lbl_encabezado->setFont(fuente_encabezado);
    lbl_encabezado->setWordWrap(true);
    lbl_encabezado->setStyleSheet(QStringLiteral("color: %1;").arg(COLOR_TEXTO_PRIMARIO));
    auto* lbl_mensaje = etiqueta(mensaje, this);
    lbl_mensaje->setObjectName(QStringLiteral("lbl_mensaje_dialogo"));
    lbl_mensaje->setFont(QFont(QStringLiteral("Segoe UI"), 9));
    lbl_mensaje->setWordWrap(true);
    lbl_mensaje->setStyleSheet(QStringLiteral("color: %1;").arg(COLOR_TEXTO_SECUNDARIO));
    textos->addWidget(lbl_encabezado);
    textos->addWidget(lbl_mensaje);
    // The stretch factor gives the texts all the width the icon leaves, and the wrapped labels
    // break their lines to that width.
    cabecera->addLayout(textos, 1);
    raiz->addLayout(cabecera);

    if (!detalles.empty()) {
        auto* tarjeta = new QFrame(this);
        tarjeta->setObjectName(QStringLiteral("CardDetallesMensaje"));
        tarjeta->setStyleSheet(
            QStringLiteral("QFrame#CardDetallesMensaje { background: %1; border: 1px solid %2;"
                           " border-radius: 8px; }")
                .arg(color_token("superficie_recuadro"), color_token("borde_sutil")));
        auto* filas = new QVBoxLayout(tarjeta);
        filas->setContentsMargins(14, 10, 14, 10);
        filas->setSpacing(7);
        QFont fuente_valor(QStringLiteral("Segoe UI"), 9);
        fuente_valor.setWeight(QFont::DemiBold);
        // Rows appear in the order in which `detalles` is iterated. The colon is added here, so
        // keys come without one.
        for (const auto& [clave, valor] : detalles) {
            auto* fila = new QHBoxLayout();
            auto* lbl_clave = etiqueta(clave + QLatin1Char(':'), tarjeta);
            lbl_clave->setFont(QFont(QStringLiteral("Segoe UI"), 9));
            lbl_clave->setStyleSheet(QStringLiteral("color: %1;").arg(color_token("texto_apoyo")));
            auto* lbl_valor = etiqueta(valor, tarjeta);
            lbl_valor->setFont(fuente_valor);
            lbl_valor->setStyleSheet(QStringLiteral("color: %1;").arg(COLOR_TEXTO_PRIMARIO));
            fila->addWidget(lbl_clave);
            // The stretch between the two labels pushes the key to the left edge and the value to
            // the right, which lines the values up across rows.
            fila->addStretch(1);
            fila->addWidget(lbl_valor);
            filas->addLayout(fila);
        }
        raiz->addWidget(tarjeta);
    }

    // Takes up the spare height of the fixed-size dialog, so the button stays at the bottom
    // however short the message is.
    raiz->addStretch(1);
    auto* pie = new QHBoxLayout();
    pie->addStretch(1);
    auto* boton = new QPushButton(texto_boton, this);
    boton->setObjectName(QStringLiteral("btn_aceptar_mensaje"));
    boton->setAccessibleName(texto_boton);
    boton->setFixedSize(110, 36);
    boton->setCursor(Qt::PointingHandCursor);
    boton->setStyleSheet(boton_destacado_style());
    // As the default button it also answers to Enter, which then counts as a click and accepts the
    // dialog.
    boton->setDefault(true);
    connect(boton, &QPushButton::clicked, this, &QDialog::accept);
    pie->addWidget(boton);
    raiz->addLayout(pie);
}

// The name passed must be one that aspecto_de knows: a misspelt one would raise no error and would
// just show the blue look.
bool mostrar_mensaje_exito(const QString& titulo, const QString& encabezado, const QString& mensaje,
                           const DetallesMensaje& detalles, QWidget* parent,
                           const QString& texto_boton) {
    return ejecutar(QStringLiteral("exito"), titulo, encabezado, mensaje, detalles, parent,
                    texto_boton);
}

// "info" has no branch of its own in aspecto_de; it gets its look from the final return.
bool mostrar_mensaje_info(const QString& titulo, const QString& encabezado, const QString& mensaje,
                          const DetallesMensaje& detalles, QWidget* parent,
                          const QString& texto_boton) {
    return ejecutar(QStringLiteral("info"), titulo, encabezado, mensaje, detalles, parent,
                    texto_boton);
}

bool mostrar_mensaje_advertencia(const QString& titulo, const QString& encabezado,
                                 const QString& mensaje, const DetallesMensaje& detalles,
                                 QWidget* parent, const QString& texto_boton) {
    return ejecutar(QStringLiteral("advertencia"), titulo, encabezado, mensaje, detalles, parent,
                    texto_boton);
}

} // namespace tarvelin::ui
