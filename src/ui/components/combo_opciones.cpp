/*
 * Ties a combo box to an option list by position: item i is option i. The value functions rely on
 * that order, while the text functions search the stored text kept as item data, which translation
 * leaves alone. Every call for one combo therefore needs the same list in the same order.
 */
#include "ui/components/combo_opciones.h"

#include "utils/i18n.h"

#include <QSignalBlocker>

#include <algorithm>

namespace tarvelin::ui {

QString texto_opcion(const char* clave, const OpcionLista& opcion) {
    if (clave) {
        return _t(clave);
    }
    return QString::fromUtf8(opcion.texto.data(), static_cast<qsizetype>(opcion.texto.size()));
}

void llenar_combo_opciones(QComboBox* combo, const char* const* claves, const OpcionLista* opciones,
                           std::size_t cantidad) {
    // Items are appended without clearing, so filling the same combo twice would duplicate them.
    for (std::size_t i = 0; i < cantidad; ++i) {
        const auto& o = opciones[i];
        combo->addItem(texto_opcion(claves[i], o),
                       QString::fromUtf8(o.texto.data(), static_cast<qsizetype>(o.texto.size())));
    }
}

void traducir_combo_opciones(QComboBox* combo, const char* const* claves,
                             const OpcionLista* opciones, std::size_t cantidad) {
    // Rewriting the current item's text can emit currentTextChanged; blocking keeps listeners from
    // taking a new language for a new choice.
    const QSignalBlocker bloqueo(combo);
    for (std::size_t i = 0; i < cantidad && static_cast<int>(i) < combo->count(); ++i) {
        combo->setItemText(static_cast<int>(i), texto_opcion(claves[i], opciones[i]));
    }
}

std::optional<std::int64_t> valor_actual(const QComboBox* combo,
                                         std::span<const OpcionLista> opciones) {
    const int i = combo->currentIndex();
    if (i < 0 || static_cast<std::size_t>(i) >= opciones.size()) {
        return std::nullopt;
    }
    return opciones[static_cast<std::size_t>(i)].valor;
}

bool seleccionar_valor(QComboBox* combo, std::span<const OpcionLista> opciones,
                       std::int64_t valor) {
    const auto it =
        std::ranges::find_if(opciones, [&](const OpcionLista& o) { return o.valor == valor; });
    // A miss gives the list's size here and is rejected next. With repeated values the first
    // option wins.
    const auto i = static_cast<int>(it - opciones.begin());
    if (it == opciones.end() || i >= combo->count()) {
        return false;
    }
    combo->setCurrentIndex(i);
    return true;
}

QString opcion_actual(const QComboBox* combo) {
    return combo->currentData().toString();
}

bool seleccionar_opcion(QComboBox* combo, const QString& guardado) {
    // findData gives -1 when nothing matches, and the current item then stays as it was.
    const int i = combo->findData(guardado);
    if (i < 0) {
        return false;
    }
    combo->setCurrentIndex(i);
    return true;
}

} // namespace tarvelin::ui
