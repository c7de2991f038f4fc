// The two colour themes, light ("claro", slate) and dark ("oscuro", zinc), and the process-wide
// active one. Every window, tab and dialog takes its colours from here: a theme switch calls
// establecer_tema and then each owner applies its style sheets again.
#pragma once

#include "utils/sonda_tema.h"

#include <QMap>
#include <QString>

namespace tarvelin::ui {

using tarvelin::obtener_tema_efectivo;
using tarvelin::SondaTemaSistema;

// Token name -> QSS colour. Both palettes hold the same tokens; widgets name a role here instead
// of writing a colour.
using Paleta = QMap<QString, QString>;

extern const QString PILA_FUENTES;
extern const Paleta PALETA_CLARO;
extern const Paleta PALETA_OSCURO;

// "oscuro" (any case) selects the dark theme, anything else the light one; then the named
// colours below take the chosen palette's values.
void establecer_tema(const QString& tema_id);
// "claro" until the first establecer_tema, then "claro" or "oscuro".
QString obtener_tema_actual();
bool es_tema_oscuro();
const Paleta& obtener_paleta_activa();
// The active palette's colour for `token`; empty for an unknown token.
QString color_token(const char* token);

// Named colours of the active theme, rewritten by every establecer_tema (GUI thread only).
extern QString COLOR_FONDO_APP;
extern QString COLOR_SUPERFICIE_BASE;
extern QString COLOR_SUPERFICIE_TARJETA;
extern QString COLOR_SUPERFICIE_ELEVADA;
extern QString COLOR_BORDE_SUTIL;
extern QString COLOR_BORDE_MEDIO;
extern QString COLOR_AZUL_ACCION;
extern QString COLOR_ACENTO_PRIMARIO;
extern QString COLOR_AZUL_ACCION_HOVER;
extern QString COLOR_AZUL_ACCION_PRESSED;
extern QString COLOR_TEXTO_PRIMARIO;
extern QString COLOR_TEXTO_SECUNDARIO;
extern QString COLOR_TEXTO_APOYO;

// Named colours that are the same in both themes.
extern const QString COLOR_PASTEL_CIELO;     // accent
extern const QString COLOR_CIELO_FRANJA;     // accent
extern const QString COLOR_PASTEL_MENTA;     // success green
extern const QString COLOR_MENTA_CLARO;      // success green
extern const QString COLOR_PASTEL_VERDE;     // success green
extern const QString COLOR_PASTEL_MELOCOTON; // warning amber
extern const QString COLOR_PASTEL_ROSA;      // error red
extern const QString COLOR_PASTEL_LAVANDA;   // neutral slate

} // namespace tarvelin::ui
