/*
 * Produces the style sheets and shadows of the interface for the theme active at the moment of the
 * call. Each style function hands a QSS template to qss(), which replaces the "@" markers with
 * local values, palette tokens or the font stack. The result is a plain string that no longer
 * follows the theme, so callers must ask again and set it anew after a theme change. In the
 * templates the order of the rules matters: when several states of equal weight match, the later
 * rule wins.
 */
#include "ui/estilo/estilos.h"

#include "ui/estilo/tema.h"

#include <QColor>
#include <QGraphicsDropShadowEffect>
#include <QWidget>

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace tarvelin::ui {

namespace {

using Valores = std::initializer_list<std::pair<const char*, QString>>;

// Fills a style-sheet template: "@nombre" becomes the value of that name in `valores`, else the
// active palette's token of that name, and "@fuentes" the font stack. QSS keeps its own braces,
// which is why the marker is "@". Inserted values are not scanned again.
QString qss(const char* plantilla, Valores valores = {}) {
    // Works in one pass from left to right, copying ordinary characters and replacing each marker
    // where it stands. With "@ab;" at i = 0, `fin` stops at 3, the name is mid(1, 2) = "ab", and
    // the scan goes on at the semicolon.
    const QString texto = QString::fromUtf8(plantilla);
    // Read again on each call, so a change of theme shows in the next sheet that is asked for.
    const Paleta& paleta = obtener_paleta_activa();
    QString resultado;
    // Most markers are replaced by text of another length, so double the template's size is
    // reserved to limit reallocations; it is not an upper bound.
    resultado.reserve(texto.size() * 2);
    qsizetype i = 0;
    while (i < texto.size()) {
        if (texto[i] != u'@') {
            resultado.append(texto[i++]);
            continue;
        }
        qsizetype fin = i + 1;
        // Takes the longest run of letters, digits and underscores. That is why "@borde_pulsado"
        // is never read as "@borde" followed by text, and why a marker must be followed by some
        // other character, such as a semicolon, a quote or a space.
        while (fin < texto.size() && (texto[fin].isLetterOrNumber() || texto[fin] == u'_')) {
            ++fin;
        }
        const QString nombre = texto.mid(i + 1, fin - i - 1);
        // Local values are searched first, so a template may use a name that also exists in the
        // palette and get its own value. If a name is listed twice, the first entry counts.
        const auto propio = std::find_if(valores.begin(), valores.end(), [&](const auto& valor) {
            return nombre == QLatin1String(valor.first);
        });
        if (propio != valores.end()) {
            resultado.append(propio->second);
        } else if (nombre == QLatin1String("fuentes")) {
            resultado.append(PILA_FUENTES);
        } else {
            // Stops on a misspelt token in debug builds; Q_ASSERT_X disappears when debugging is
            // off. A lone "@" gives an empty name and ends up here as well, so templates cannot
            // contain a literal "@".
            Q_ASSERT_X(paleta.contains(nombre), "qss", "unknown colour token");
            resultado.append(paleta.value(nombre));
        }
        // Continues behind the name, leaving the character that ended it to be copied as ordinary
        // text.
        i = fin;
    }
    return resultado;
}

// For colours that have no palette token. fromLatin1 is enough because the arguments are plain
// ASCII colour values.
QString segun_tema(const char* oscuro, const char* claro) {
    return QString::fromLatin1(es_tema_oscuro() ? oscuro : claro);
}

// Background of text fields, lists and indicators.
QString fondo_control() {
    // Handed to the templates as the local value "fondo", so fields, combo boxes, radio buttons
    // and check boxes keep the same background.
    return segun_tema("#18181b", "#ffffff");
}

// Card surface with a subtle border; the folder cards, the glass frames and the striped cards
// share it.
QString superficie_tarjeta(const QString& selector) {
    // The selector is joined outside the template, so qss() never scans it and it is used exactly
    // as given. The caller decides how far the rule reaches: a whole class or one named widget.
    return selector + qss(" { background-color: @superficie_tarjeta;"
                          " border: 1px solid @borde_sutil; border-radius: 10px; }");
}

} // namespace

// The way for other sources to use the template syntax. No local values can be passed, so each
// marker must be a palette token or "@fuentes".
QString qss_con_paleta(const char* plantilla) {
    return qss(plantilla);
}

// The most prominent button. The gradient runs from top to bottom, as only y changes from 0 to 1.
// The resting colours come from the palette, while the hover and pressed ones are fixed and look
// the same in both themes.
QString boton_llamativo_style() {
    // border-top must stay after border, which sets all four sides and would erase the lighter top
    // edge. The hover, pressed and disabled rules set border again and so drop that edge on
    // purpose of their own look. The pressed rule follows hover because a pressed button is
    // normally hovered too; its padding-top moves the label down slightly.
    return qss(R"(
QPushButton {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1,
        stop:0 @azul_llamativo_inicio, stop:1 @azul_llamativo_fin);
    color: #ffffff;
    border: 1px solid rgba(255, 255, 255, 0.28);
    border-top: 1px solid rgba(255, 255, 255, 0.40);
    border-radius: 8px;
    font-family: @fuentes;
    font-size: 13px;
    font-weight: 700;
    padding: 0 20px;
    outline: none;
}
QPushButton:hover {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #8496E6, stop:1 #5B6FC9);
    border: 1px solid rgba(255, 255, 255, 0.45);
}
QPushButton:pressed {
    background: #4B5DB7;
    border: 1px solid rgba(0, 0, 0, 0.30);
    padding-top: 2px;
}
QPushButton:disabled {
    background: rgba(112, 133, 222, 0.25);
    color: rgba(255, 255, 255, 0.40);
    border: 1px solid rgba(255, 255, 255, 0.08);
}
QPushButton:focus { outline: none; }
)");
}

// A tinted button with coloured text instead of a solid fill. Pressing returns it to its resting
// background and marks the state by the border and the shifted label.
QString boton_destacado_style() {
    return qss(R"(
QPushButton {
    background-color: @azul_destacado_fondo;
    color: @azul_destacado_texto;
    border: 1px solid @azul_destacado_borde;
    border-radius: 8px;
    font-family: @fuentes;
    font-size: 12px;
    font-weight: 700;
    padding: 0 16px;
    outline: none;
}
QPushButton:hover {
    background-color: @azul_destacado_hover;
    border: 1px solid @azul_accion_hover;
}
QPushButton:pressed {
    background-color: @azul_destacado_fondo;
    border: 1px solid @azul_accion_pressed;
    padding-top: 2px;
}
QPushButton:disabled {
    background-color: rgba(148, 163, 184, 0.10);
    color: @texto_apoyo;
    border: 1px solid @borde_sutil;
}
QPushButton:focus { outline: none; }
)");
}

// A solid accent button with white text in both themes. The disabled fill is a fixed translucent
// blue, so it does not change with the palette's accent.
QString boton_primario_style() {
    return qss(R"(
QPushButton {
    background-color: @azul_accion;
    color: #ffffff;
    border: 1px solid rgba(255, 255, 255, 0.15);
    border-radius: 8px;
    font-family: @fuentes;
    font-size: 12px;
    font-weight: 600;
    padding: 0 16px;
    outline: none;
}
QPushButton:hover {
    background-color: @azul_accion_hover;
    border: 1px solid rgba(255, 255, 255, 0.25);
}
QPushButton:pressed {
    background-color: @azul_accion_pressed;
    border: 1px solid rgba(0, 0, 0, 0.25);
    padding-top: 2px;
}
QPushButton:disabled {
    background-color: rgba(37, 99, 235, 0.25);
    color: rgba(255, 255, 255, 0.35);
    border: 1px solid rgba(255, 255, 255, 0.06);
}
QPushButton:focus { outline: none; }
)");
}

// The neutral button. Apart from the shifted label its states are told by surface: raised when
// hovered, base with an accent border when pressed. All its colours are palette tokens, so it
// needs no local values.
QString boton_secundario_style() {
    return qss(R"(
QPushButton {
    background-color: @superficie_tarjeta;
    color: @texto_primario;
    border: 1px solid @borde_medio;
    border-radius: 8px;
    font-family: @fuentes;
    font-size: 12px;
    font-weight: 600;
    padding: 0 16px;
    outline: none;
}
QPushButton:hover { background-color: @superficie_elevada; }
QPushButton:pressed {
    background-color: @superficie_base;
    border: 1px solid @azul_accion;
    padding-top: 2px;
}
QPushButton:disabled {
    background-color: @superficie_elevada;
    color: @texto_apoyo;
    border: 1px solid @borde_sutil;
}
QPushButton:focus { outline: none; }
)");
}

// Differs from the neutral button by its reds, which are not in the palette and are therefore
// chosen here for each theme.
QString boton_peligro_style() {
    const bool oscuro = es_tema_oscuro();
    // Names such as "texto" and "borde" exist only in the value list below the template;
    // "@fuentes" and "@superficie_tarjeta" still come from outside it. Inserted values are not
    // scanned again, so the list calls color_token() for the card surface: writing
    // "@superficie_tarjeta" there would put the marker itself into the sheet.
    return qss(R"(
QPushButton {
    background-color: @superficie_tarjeta;
    color: @texto;
    border: 1px solid @borde;
    border-radius: 8px;
    font-family: @fuentes;
    font-size: 12px;
    font-weight: 600;
    padding: 0 16px;
    outline: none;
}
QPushButton:hover {
    background-color: @fondo_hover;
    border: 1px solid #ef4444;
    color: @texto_hover;
}
QPushButton:pressed {
    background-color: @fondo_pulsado;
    border: 1px solid @borde_pulsado;
    padding-top: 2px;
}
QPushButton:disabled {
    background-color: @fondo_inactivo;
    color: @texto_inactivo;
    border: 1px solid @borde_inactivo;
}
QPushButton:focus { outline: none; }
)",
               {
                   {"texto", oscuro ? "#f87171" : "#dc2626"},
                   {"borde", oscuro ? "#7f1d1d" : "#fca5a5"},
                   {"fondo_hover", oscuro ? "rgba(239, 68, 68, 0.15)" : "#fef2f2"},
                   {"texto_hover", oscuro ? "#fca5a5" : "#b91c1c"},
                   {"fondo_pulsado", oscuro ? "rgba(239, 68, 68, 0.25)" : "#fee2e2"},
                   {"borde_pulsado", oscuro ? "#dc2626" : "#b91c1c"},
                   // The dark theme keeps the card surface when disabled.
                   {"fondo_inactivo", oscuro ? color_token("superficie_tarjeta") : "#f8fafc"},
                   {"texto_inactivo", oscuro ? "rgba(248, 113, 113, 0.35)" : "#fca5a5"},
                   {"borde_inactivo", oscuro ? "rgba(127, 29, 29, 0.35)" : "#fecaca"},
               });
}

// The state is an argument and not a QSS pseudo-state, so a chip does not change its look when
// toggled: the caller has to set the other sheet.
QString chip_exclusion_style(bool activo) {
    if (activo) {
        // Fill, hover and disabled fill are one blue at three strengths: 0.15, 0.25 and 0.06. This
        // sheet also sets a heavier font than the inactive one, so the same label may need a
        // little more width.
        return qss(R"(
QPushButton {
    background-color: rgba(112, 133, 222, 0.15);
    color: @azul_accion;
    border: 1px solid @azul_accion;
    border-radius: 6px;
    font-family: @fuentes;
    font-size: 11px;
    font-weight: 600;
    padding: 4px 10px;
    outline: none;
}
QPushButton:hover { background-color: rgba(112, 133, 222, 0.25); }
QPushButton:focus { outline: none; }
QPushButton:disabled {
    background-color: rgba(112, 133, 222, 0.06);
    color: @texto_apoyo;
    border: 1px solid @borde_sutil;
}
)");
    }
    // The inactive chip is drawn with neutral surfaces and brightens its text on hover. The
    // disabled rule stands last, so it also overrides the hover colours.
    return qss(R"(
QPushButton {
    background-color: @superficie_tarjeta;
    color: @texto_secundario;
    border: 1px solid @borde_sutil;
    border-radius: 6px;
    font-family: @fuentes;
    font-size: 11px;
    padding: 4px 10px;
    outline: none;
}
QPushButton:hover {
    background-color: @superficie_elevada;
    color: @texto_primario;
    border: 1px solid @borde_medio;
}
QPushButton:focus { outline: none; }
QPushButton:disabled {
    background-color: @superficie_elevada;
    color: @texto_apoyo;
    border: 1px solid @borde_sutil;
}
)");
}

// The border is 1px wide in every state and only its colour changes, so the text does not jump
// when the field gets the focus.
QString input_style() {
    return qss(R"(
QLineEdit {
    background-color: @fondo;
    border: 1px solid @borde_medio;
    border-radius: 6px;
    color: @texto_primario;
    padding: 8px 12px;
    font-family: @fuentes;
    font-size: 12px;
}
QLineEdit:focus { border: 1px solid @azul_accion; }
QLineEdit:disabled {
    background-color: @superficie_elevada;
    color: @texto_apoyo;
    border: 1px solid @borde_sutil;
}
)",
               {{"fondo", fondo_control()}});
}

// Once the drop-down part is styled, Qt no longer draws the native arrow, so the sheet supplies an
// image. "@fondo" is used for both the closed box and its popup list, which keeps the two alike.
QString combobox_style() {
    return qss(
        R"(
QComboBox {
    padding: 6px 14px;
    border: 1px solid @borde_medio;
    border-radius: 6px;
    background-color: @fondo;
    color: @texto_primario;
    font-family: @fuentes;
    font-size: 12px;
    font-weight: 600;
}
QComboBox:hover { border: 1px solid @azul_accion; }
QComboBox:disabled {
    background-color: @superficie_elevada;
    color: @texto_apoyo;
    border: 1px solid @borde_sutil;
}
QComboBox::drop-down { border: none; width: 24px; }
QComboBox::down-arrow {
    image: url("@flecha");
    width: 12px;
    height: 12px;
    margin-right: 10px;
}
QComboBox QAbstractItemView {
    background-color: @fondo;
    color: @texto_primario;
    selection-background-color: @azul_accion;
    selection-color: #ffffff;
    border: 1px solid @borde_medio;
    border-radius: 6px;
    padding: 4px;
    outline: none;
}
)",
        {{"fondo", fondo_control()}, {"flecha", QStringLiteral(":/iconos/flecha_combo.png")}});
}

// The groove has no palette token and gets its colour for each theme here; the filled part uses
// the accent. Both have the same 2px corner radius, so the ends line up.
QString barra_progreso_style() {
    return qss(R"(
QProgressBar {
    background-color: @surco;
    border: none;
    border-radius: 2px;
    font-family: @fuentes;
}
QProgressBar::chunk {
    background-color: @azul_accion;
    border-radius: 2px;
}
)",
               {{"surco", segun_tema("#27272a", "#e2e8f0")}});
}

// The indicator is 16px wide with a radius of 8px, exactly half, which makes it a circle. A
// checked one is filled whole with the accent, so no image is needed.
QString radio_button_style() {
    return qss(R"(
QRadioButton {
    color: @texto_primario;
    font-family: @fuentes;
    font-size: 11px;
    spacing: 8px;
    background: transparent;
}
QRadioButton::indicator {
    width: 16px;
    height: 16px;
    border-radius: 8px;
    border: 1px solid @borde_medio;
    background-color: @fondo;
}
QRadioButton::indicator:hover {
    border: 1px solid @azul_accion;
    background-color: @superficie_elevada;
}
QRadioButton::indicator:checked {
    border: 1px solid @azul_accion;
    background-color: @azul_accion;
}
QRadioButton:disabled { color: @texto_apoyo; }
QRadioButton::indicator:disabled {
    border: 1px solid @borde_sutil;
    background-color: @superficie_elevada;
}
)",
               {{"fondo", fondo_control()}});
}

QString checkbox_style() {
    // The disabled rules are appended at the end so that they come after hover and checked, and
    // win where both match. The mark is an image because a fill alone would not show a tick;
    // "@marca" ends at the closing quote of the url.
    return qss(R"(
QCheckBox {
    color: @texto_secundario;
    font-family: @fuentes;
    font-size: 11px;
    background: transparent;
}
QCheckBox::indicator {
    width: 18px;
    height: 18px;
    border-radius: 6px;
    border: 1px solid @borde_medio;
    background-color: @fondo;
}
QCheckBox::indicator:hover {
    border: 1px solid @azul_accion;
    background-color: @superficie_elevada;
}
QCheckBox::indicator:checked {
    border: 1px solid @azul_accion;
    background-color: @azul_accion;
    image: url("@marca");
}
)",
               {{"fondo", fondo_control()}, {"marca", ruta_marca_casilla()}}) +
           estilo_casilla_desactivada();
}

// A Qt resource path, kept in one function so that other sheets drawing a check box can use the
// same mark.
QString ruta_marca_casilla() {
    return QStringLiteral(":/iconos/marca_casilla.png");
}

// Meant to be appended after the rules of a check box, as checkbox_style does. The checked and
// disabled rule names two states, so it outweighs the single-state rules. It sets no image, so a
// mark given earlier stays visible on the faded fill.
QString estilo_casilla_desactivada() {
    return qss(R"(
QCheckBox:disabled { color: @texto_apoyo; }
QCheckBox::indicator:disabled {
    border: 1px solid @borde_sutil;
    background-color: @superficie_elevada;
}
QCheckBox::indicator:checked:disabled {
    border: 1px solid rgba(112, 133, 222, 0.35);
    background-color: rgba(112, 133, 222, 0.35);
}
)");
}

// Titles and texts: colour only; the caller's font gives size and weight.
QString estilo_titulo_pestana() {
    // Declarations without a selector, to be set directly on the label. They cannot be joined with
    // sheets made of full rules, such as checkbox_style.
    return qss("background: transparent; border: none; color: @texto_primario;"
               " font-family: @fuentes;");
}

// Card titles look the same as tab titles; the separate name lets one change without touching the
// callers of the other.
QString estilo_titulo_tarjeta() {
    return estilo_titulo_pestana();
}

// Same form as the title style, with the secondary text colour as the only difference.
QString estilo_subtitulo_pestana() {
    return qss("background: transparent; border: none; color: @texto_secundario;"
               " font-family: @fuentes;");
}

QString estilo_texto_secundario() {
    return estilo_subtitulo_pestana();
}

// Both selectors name just a class and so weigh the same; the QLabel rule must therefore stay
// second to win over the QFrame one.
QString tarjeta_carpeta_style() {
    // QLabel is a QFrame too: without the second rule every label inside the card would get
    // the card's border and background (and keep the system's text colour in the dark theme).
    return superficie_tarjeta(QStringLiteral("QFrame")) +
           qss(" QLabel { background: transparent; border: none; color: @texto_primario;"
               " font-family: @fuentes; }");
}

// Matches only a QFrame, or a class derived from it, whose object name is exactly `obj_name`, so
// child labels need no extra rule here. The widget must be given that name with setObjectName, or
// the sheet has no effect on it.
QString get_glass_style(const QString& obj_name) {
    return superficie_tarjeta(QStringLiteral("QFrame#") + obj_name);
}

// Another name for get_glass_style, with the same result.
QString get_stylesheet(const QString& obj_name) {
    return get_glass_style(obj_name);
}

// A compact button with accent text. It has no pressed or disabled rule, so in those states the
// base and hover rules go on applying.
QString boton_carpeta_drive_style() {
    return qss(R"(
QPushButton {
    background-color: @superficie_elevada;
    color: @azul_accion;
    border: 1px solid @borde_medio;
    border-radius: 6px;
    font-family: @fuentes;
    font-size: 11px;
    font-weight: 600;
    padding: 4px 10px;
    outline: none;
}
QPushButton:hover {
    background-color: @superficie_base;
    border: 1px solid @azul_accion;
}
QPushButton:focus { outline: none; }
)");
}

// `ancho` is the thickness in pixels, used as the width of vertical bars and the height of
// horizontal ones. With 7 the value becomes "7px", and the 1px margin on either side leaves a
// handle 5px thick. The minimum length of 28px keeps the handle easy to grab in long lists, and
// the arrow buttons are reduced to nothing.
QString scrollbar_style(int ancho) {
    return qss(R"(
QScrollBar:vertical {
    background: transparent;
    font-family: @fuentes;
    width: @ancho;
    margin: 0;
    border: none;
}
QScrollBar:horizontal {
    background: transparent;
    font-family: @fuentes;
    height: @ancho;
    margin: 0;
    border: none;
}
QScrollBar::handle:vertical {
    background: @asa;
    min-height: 28px;
    border-radius: 3px;
    margin: 0 1px;
}
QScrollBar::handle:horizontal {
    background: @asa;
    min-width: 28px;
    border-radius: 3px;
    margin: 1px 0;
}
QScrollBar::handle:vertical:hover, QScrollBar::handle:horizontal:hover { background: @asa_encima; }
QScrollBar::handle:vertical:pressed, QScrollBar::handle:horizontal:pressed { background: #7085DE; }
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical,
QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal {
    width: 0;
    height: 0;
    border: none;
    background: none;
}
QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical,
QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal { background: none; }
)",
               {{"ancho", QString::number(ancho) + QStringLiteral("px")},
                {"asa", segun_tema("rgba(255, 255, 255, 0.20)", "rgba(15, 23, 42, 0.20)")},
                {"asa_encima", segun_tema("rgba(255, 255, 255, 0.38)", "rgba(15, 23, 42, 0.38)")}});
}

// A null widget is accepted and ignored. The colour is fixed at the time of the call, so the
// shadow has to be applied again after a theme change.
void apply_shadow(QWidget* widget, int blur_radius, int offset_y, int opacidad) {
    if (widget == nullptr) {
        return;
    }
    // setGraphicsEffect below hands the effect to the widget, which holds one at a time: calling
    // this again deletes the earlier shadow, and any other graphics effect on the widget is
    // replaced too.
    auto* sombra = new QGraphicsDropShadowEffect(widget);
    sombra->setBlurRadius(blur_radius);
    // No sideways shift; a positive `offset_y` makes the shadow fall below the widget.
    sombra->setOffset(0, offset_y);
    // Black shadows on a black window need more strength to show, but past 180 they look like
    // holes; the light theme uses the slate of the primary text.
    const QColor color = es_tema_oscuro() ? QColor(0, 0, 0, std::clamp(3 * opacidad, 0, 180))
                                          : QColor(15, 23, 42, std::clamp(opacidad, 0, 255));
    // In the dark theme `opacidad` counts three times up to the cap: 12 gives 36, 60 gives 180,
    // and 70 would give 210 but stays at 180. The light theme takes the value as it is, held
    // between 0 and 255; a negative one becomes 0 in both.
    sombra->setColor(color);
    widget->setGraphicsEffect(sombra);
}

} // namespace tarvelin::ui
