// A list box over one of the settings' option lists: each item shows the option in the window's
// language and carries the stored (Spanish) text as its data, so the settings file and the core
// keep reading the same texts whatever the language.
#pragma once

#include "core/aplicacion/estado_controles.h"

#include <QComboBox>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tarvelin::ui {

// `claves`: one catalogue key per option, or nullptr where the stored text is only figures and
// units and reads the same in every language.
template <std::size_t N> using ClavesOpciones = std::array<const char*, N>;

// The option's text in the active language: its key's text, else the stored text.
QString texto_opcion(const char* clave, const OpcionLista& opcion);

void llenar_combo_opciones(QComboBox* combo, const char* const* claves, const OpcionLista* opciones,
                           std::size_t cantidad);
template <std::size_t N>
void llenar_combo_opciones(QComboBox* combo, const ClavesOpciones<N>& claves,
                           const std::array<OpcionLista, N>& opciones) {
    llenar_combo_opciones(combo, claves.data(), opciones.data(), N);
}

// Re-reads the item texts after a language change; the current item stays.
void traducir_combo_opciones(QComboBox* combo, const char* const* claves,
                             const OpcionLista* opciones, std::size_t cantidad);
template <std::size_t N>
void traducir_combo_opciones(QComboBox* combo, const ClavesOpciones<N>& claves,
                             const std::array<OpcionLista, N>& opciones) {
    traducir_combo_opciones(combo, claves.data(), opciones.data(), N);
}

// The value of the current item (the items are the list's options in order); none when no item
// is current.
std::optional<std::int64_t> valor_actual(const QComboBox* combo,
                                         std::span<const OpcionLista> opciones);
// Makes the item of `valor` current; false when the list has none.
bool seleccionar_valor(QComboBox* combo, std::span<const OpcionLista> opciones, std::int64_t valor);

// The stored text of the current item.
QString opcion_actual(const QComboBox* combo);
// Makes the item whose stored text is `guardado` current; false when the list has none.
bool seleccionar_opcion(QComboBox* combo, const QString& guardado);

} // namespace tarvelin::ui
