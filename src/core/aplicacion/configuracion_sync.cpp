/*
 * Moves the settings between typed fields and JSON text on disk. Loading parses the file, checks
 * that its root is an object and has desde_json fill a default configuration section by section;
 * saving builds the JSON again through to_dict, with escribir_ajustes for the settings, and writes
 * its text. A part of the wrong shape is passed over and leaves the defaults in place, so one bad
 * entry does not cost the others. Since guardar replaces the file, a caller told by cargar that it
 * was unusable must call apartar_ilegible first to keep the old text.
 */
#include "core/aplicacion/configuracion_sync.h"
#include "core/aplicacion/estado_controles.h"
#include "utils/json_seguro.h"

#include "utils/archivos.h"
#include "utils/rutas_utf8.h"

#include <QDateTime>

#include <algorithm>

namespace tarvelin {

namespace {

// A list's value from its stored text; the current value when the key is missing, not a text,
// or a text the list does not offer.
template <typename T>
T valor_de_texto(const Json& d, const char* clave, std::span<const OpcionLista> lista, T actual) {
    // The list holds 64-bit values and the cast narrows them to the field's type, so a list read
    // into an int field must hold only values that fit an int.
    const auto valor = valor_opcion(lista, json_util::texto(d, clave, ""));
    return valor ? static_cast<T>(*valor) : actual;
}

// A list value's stored text. A value no item stands for (the core never sets one) is written
// as its default's text.
template <typename T>
std::string texto_de_valor(std::span<const OpcionLista> lista, T valor, T defecto) {
    // The fallback is looked up even when the value itself is found, and value() throws if it has
    // no item. Every default in AjustesSync must therefore stay in its list, or each save would
    // fail.
    return std::string(texto_opcion(lista, valor).value_or(texto_opcion(lista, defecto).value()));
}

} // namespace

AjustesSync AjustesSync::iniciales() {
    AjustesSync a;
    a.exclusiones.clear();
    return a;
}

// Works on its own copy of the base and overwrites it key by key: {"tema": "oscuro"} over a base
// with auto_sync on changes the theme and leaves auto_sync on.
AjustesSync ConfiguracionSync::leer_ajustes(const Json& d, AjustesSync a) {
    if (!d.is_object()) {
        return a;
    }
    a.auto_sync = json_util::booleano(d, "auto_sync", a.auto_sync);
    a.frecuencia_minutos = valor_de_texto(d, "frecuencia", OPCIONES_TIEMPO, a.frecuencia_minutos);
    a.notificaciones = json_util::booleano(d, "notificaciones", a.notificaciones);
    a.exclusiones = json_util::texto(d, "exclusiones", a.exclusiones);
    a.modo_espejo = json_util::booleano(d, "modo_espejo", a.modo_espejo);
    a.hilos = valor_de_texto(d, "hilos_velocidad", OPCIONES_HILOS, a.hilos);
    a.inicio_windows = json_util::booleano(d, "inicio_windows", a.inicio_windows);
    a.limite_subida_bytes_s =
        valor_de_texto(d, "ancho_banda", OPCIONES_ANCHO_BANDA, a.limite_subida_bytes_s);
    a.tema = json_util::texto(d, "tema", a.tema);
    // A fractional number such as 5.0 is not a JSON integer and keeps the base value.
    if (auto it = d.find("listado_completo_cada"); it != d.end() && it->is_number_integer()) {
        const auto n = it->get<long long>();
        // Clamped while still 64 bits wide, so the narrowing cannot wrap: 5000000000 becomes
        // 1000000 and -3 becomes 0.
        a.listado_completo_cada = static_cast<int>(std::clamp<long long>(n, 0, 1000000));
    }
    return a;
}

Json ConfiguracionSync::escribir_ajustes(const AjustesSync& a) {
    Json d = Json::object();
    d["auto_sync"] = a.auto_sync;
    const AjustesSync defecto;
    d["frecuencia"] =
        texto_de_valor(OPCIONES_TIEMPO, a.frecuencia_minutos, defecto.frecuencia_minutos);
    d["notificaciones"] = a.notificaciones;
    d["exclusiones"] = a.exclusiones;
    d["modo_espejo"] = a.modo_espejo;
    d["hilos_velocidad"] = texto_de_valor(OPCIONES_HILOS, a.hilos, defecto.hilos);
    d["inicio_windows"] = a.inicio_windows;
    d["ancho_banda"] = texto_de_valor(OPCIONES_ANCHO_BANDA, a.limite_subida_bytes_s,
                                      defecto.limite_subida_bytes_s);
    d["tema"] = a.tema;
    // Leaving the key out loses nothing: desde_json reads over default settings, so a missing key
    // comes back as this same default.
    if (a.listado_completo_cada != LISTADO_COMPLETO_POR_DEFECTO) {
        d["listado_completo_cada"] = a.listado_completo_cada;
    }
    return d;
}

ConfiguracionSync ConfiguracionSync::desde_json(const Json& raiz) {
    ConfiguracionSync c;
    if (!raiz.is_object()) {
        return c;
    }
    if (auto it = raiz.find("carpetas"); it != raiz.end() && it->is_array()) {
        for (const auto& d : *it) {
            // Entries that are not objects are skipped and the rest keep their order: [{...}, 5,
            // {...}] gives two records.
            if (d.is_object()) {
                c.carpetas.push_back(CarpetaSincronizada::from_dict(d));
            }
        }
    }
    if (auto it = raiz.find("archivos"); it != raiz.end() && it->is_array()) {
        for (const auto& d : *it) {
            if (d.is_object()) {
                c.archivos.push_back(ArchivoIndividual::from_dict(d));
            }
        }
    }
    if (auto it = raiz.find("ajustes"); it != raiz.end()) {
        // No type check is needed here, as leer_ajustes returns its base for anything but an
        // object.
        c.ajustes = leer_ajustes(*it);
    }
    if (auto it = raiz.find("cuenta"); it != raiz.end() && it->is_object()) {
        c.cuenta = *it;
    }
    c.idioma = json_util::texto(raiz, "idioma", c.idioma);
    return c;
}

Json ConfiguracionSync::to_dict() const {
    Json raiz = Json::object();
    raiz["carpetas"] = Json::array();
    for (const auto& carpeta : carpetas) {
        raiz["carpetas"].push_back(carpeta.to_dict());
    }
    raiz["archivos"] = Json::array();
    for (const auto& archivo : archivos) {
        raiz["archivos"].push_back(archivo.to_dict());
    }
    raiz["ajustes"] = escribir_ajustes(ajustes);
    // The field is public and may hold any JSON, so anything but an object is written as an empty
    // one, the only shape desde_json takes back.
    raiz["cuenta"] = cuenta.is_object() ? cuenta : Json::object();
    raiz["idioma"] = idioma;
    return raiz;
}

// guardar compares this text with the file's, so a change in its formatting makes the next save
// rewrite every existing file.
std::string ConfiguracionSync::serializar() const {
    // Invalid UTF-8 (a Linux file name in a folder record) is replaced rather than failing the
    // whole save.
    return to_dict().dump(4, ' ', false, Json::error_handler_t::replace);
}

ConfiguracionSync ConfiguracionSync::cargar(const std::filesystem::path& ruta, bool* ilegible) {
    // The flag starts as "the file exists" and is cleared only once an object has been parsed, so
    // both early returns below report correctly without setting it.
    if (ilegible != nullptr) {
        std::error_code ec;
        *ilegible = std::filesystem::exists(ruta, ec);
    }
    auto contenido = leer_archivo(ruta);
    if (!contenido) {
        return {};
    }
    Json raiz = interpretar_json<Json>(*contenido);
    // Valid JSON with another root, such as a list, counts as unusable too.
    if (raiz.is_discarded() || !raiz.is_object()) {
        return {};
    }
    if (ilegible != nullptr) {
        *ilegible = false;
    }
    return desde_json(raiz);
}

std::optional<std::filesystem::path>
ConfiguracionSync::apartar_ilegible(const std::filesystem::path& ruta) {
    const std::string fecha =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")).toStdString();
    std::filesystem::path destino = ruta;
    destino += ruta_utf8(".corrupt-" + fecha);
    std::error_code ec;
    // Never over an earlier kept copy.
    for (int n = 2; std::filesystem::exists(destino, ec); ++n) {
        // Rebuilt from the original path each time so the suffixes do not pile up: a second copy
        // within the same second ends in "-2", a third in "-3".
        destino = ruta;
        destino += ruta_utf8(".corrupt-" + fecha + "-" + std::to_string(n));
    }
    std::filesystem::rename(ruta, destino, ec);
    if (ec) {
        return std::nullopt;
    }
    return destino;
}

bool ConfiguracionSync::guardar(const std::filesystem::path& ruta) const {
    // A missing file never equals the text, so the first save always writes.
    const std::string texto = serializar();
    // Every start loads and saves the settings: a file that already says the same is left as
    // it is (no write, no flush to disk, no new modification time).
    if (leer_archivo(ruta) == texto) {
        return true;
    }
    return escribir_archivo_atomico(ruta, texto);
}

} // namespace tarvelin
