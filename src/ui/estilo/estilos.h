// Qt style sheets for the recurring kinds of widget, built from the active palette at the moment
// of the call: a widget follows a theme switch only when its owner calls the function again.
#pragma once

#include <QString>

class QWidget;

namespace tarvelin::ui {

// A widget's own style sheet: every "@role" in `plantilla` becomes that role's colour in the
// active palette, "@fuentes" the font stack. Call it whenever the sheet is (re)applied.
QString qss_con_paleta(const char* plantilla);

QString boton_llamativo_style(); // call to action (start a run, sign in); same in both themes
QString boton_destacado_style(); // highlighted action (add a folder)
QString boton_primario_style();
QString boton_secundario_style();
QString boton_peligro_style(); // destructive action
QString chip_exclusion_style(bool activo);
QString input_style(); // QLineEdit
QString combobox_style();
QString barra_progreso_style();
QString radio_button_style();
QString checkbox_style();
// For check boxes styled by their owner: the white tick of a checked indicator (a QSS url) and
// the greyed look of a disabled box.
QString ruta_marca_casilla();
QString estilo_casilla_desactivada();
QString estilo_titulo_pestana();
QString estilo_titulo_tarjeta();
QString estilo_subtitulo_pestana();
QString estilo_texto_secundario();
QString tarjeta_carpeta_style();                  // any QFrame
QString get_glass_style(const QString& obj_name); // the QFrame with that object name
QString get_stylesheet(const QString& obj_name);  // TarjetaConFranjaSuperior of that name
QString boton_carpeta_drive_style();
QString scrollbar_style(int ancho = 7);

// A drop shadow below `widget` (offset 0, `offset_y`), its colour fixed now: black with alpha
// min(180, 3 × opacidad) in the dark theme, rgb(15, 23, 42) with alpha `opacidad` in the light
// one. Replaces any effect the widget had.
void apply_shadow(QWidget* widget, int blur_radius = 16, int offset_y = 4, int opacidad = 15);

} // namespace tarvelin::ui
