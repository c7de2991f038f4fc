// Texts of the window that follow the chosen language. Two catalogues are compiled in, Spanish
// ("es", the default and the fallback) and English ("en"); one process-wide language decides
// which one `_t` reads. Texts outside the catalogues (dialogs, toasts, log lines) stay Spanish.
//
// Callers run on the GUI thread; the active language is kept so that a read from another thread
// is still well defined.
#pragma once

#include <QString>
#include <QVariant>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvelin {

// Named values for the placeholders of a text, e.g. {{"usado", "1.00 GB"}, {"porcentaje", 42}}.
using ParametrosTexto = std::vector<std::pair<std::string, QVariant>>;

class GestorI18n {
public:
    // The one instance, created at the first call with `idioma_inicial` ("es" when that code has
    // no catalogue); the argument of any later call is ignored.
    static GestorI18n& obtener_instancia(const std::string& idioma_inicial = "es");

    // True and the language switched when `idioma` has a catalogue; false and nothing changes
    // otherwise.
    bool establecer_idioma(const std::string& idioma);
    // "es" or "en".
    const std::string& idioma_actual() const;

    // The text of `clave` in the active language, else the Spanish text, else the key itself.
    // With parameters, each "{nombre}" is replaced by the parameter of that name (numbers in
    // plain decimal); parameters the text does not name are ignored. When any placeholder has no
    // parameter, or a brace stands alone, the text comes back with nothing replaced. Without
    // parameters the text comes back as stored, braces included.
    QString t(std::string_view clave, const ParametrosTexto& parametros = {}) const;

    GestorI18n(const GestorI18n&) = delete;
    GestorI18n& operator=(const GestorI18n&) = delete;

private:
    explicit GestorI18n(const std::string& idioma_inicial);
};

// The lookup every screen uses: GestorI18n::obtener_instancia().t(clave, parametros).
QString _t(std::string_view clave, const ParametrosTexto& parametros = {});
bool establecer_idioma_global(const std::string& idioma);
std::string obtener_idioma_global();

// The keys of a catalogue in catalogue order; empty for a language without a catalogue.
const std::vector<std::string_view>& claves_catalogo(const std::string& idioma);
// The stored text of `clave` in the catalogue of `idioma`, without fallback or replacement.
std::optional<QString> texto_catalogo(const std::string& idioma, std::string_view clave);

} // namespace tarvelin
