// Labels that carry live state (a status line, a badge, a counter, a path): a screen reader
// reads the text such a label shows and hears each change, and what the label is goes into its
// accessible description, never into a fixed name that would hide the text.
#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace tarvelin::ui {

// Marks `etiqueta` as live state described by `papel` (may be called again to change `papel`).
// Its accessible name is from then on exactly the text it shows (plain text as given; rich text
// as read), and every `setText` tells assistive technology the name changed.
void marcar_estado_vivo(QLabel* etiqueta, const QString& papel);
// The same with what the label is named by a catalogue key: assistive technology reads it in the
// window's language at the time it asks.
void marcar_estado_vivo(QLabel* etiqueta, const char* clave_papel);

// Puts the description of every label under `raiz` marked with a key in the active language
// (an interface Qt made before the label was marked reads the description it was given).
void refrescar_papeles_estado_vivo(QWidget* raiz);

// Whether `marcar_estado_vivo` was applied (tests walk every such label).
bool es_estado_vivo(const QLabel* etiqueta);

} // namespace tarvelin::ui
