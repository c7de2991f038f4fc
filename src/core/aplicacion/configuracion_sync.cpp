#include "core/aplicacion/configuracion_sync.h"
#include "utils/json_seguro.h"

#include "utils/archivos.h"
#include "utils/rutas_utf8.h"

#include <QDateTime>

#include <algorithm>

namespace tarvelin {

void AjustesSync::fusionar(const Json& d) {
    if (!d.is_object()) {
        return;
    }
    auto_sync = json_util::booleano(d, "auto_sync", auto_sync);
    frecuencia = json_util::texto(d, "frecuencia", frecuencia);
    notificaciones = json_util::booleano(d, "notificaciones", notificaciones);
    exclusiones = json_util::texto(d, "exclusiones", exclusiones);
    modo_espejo = json_util::booleano(d, "modo_espejo", modo_espejo);
    hilos_velocidad = json_util::texto(d, "hilos_velocidad", hilos_velocidad);
    inicio_windows = json_util::booleano(d, "inicio_windows", inicio_windows);
    ancho_banda = json_util::texto(d, "ancho_banda", ancho_banda);
    tema = json_util::texto(d, "tema", tema);
    if (auto it = d.find("listado_completo_cada"); it != d.end() && it->is_number_integer()) {
        const auto n = it->get<long long>();
        listado_completo_cada = static_cast<int>(std::clamp<long long>(n, 0, 1000000));
    }
}

Json AjustesSync::to_dict() const {
    Json d = Json::object();
    d["auto_sync"] = auto_sync;
    d["frecuencia"] = frecuencia;
    d["notificaciones"] = notificaciones;
    d["exclusiones"] = exclusiones;
    d["modo_espejo"] = modo_espejo;
    d["hilos_velocidad"] = hilos_velocidad;
    d["inicio_windows"] = inicio_windows;
    d["ancho_banda"] = ancho_banda;
    d["tema"] = tema;
    if (listado_completo_cada != LISTADO_COMPLETO_POR_DEFECTO) {
        d["listado_completo_cada"] = listado_completo_cada;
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
        c.ajustes.fusionar(*it);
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
    raiz["ajustes"] = ajustes.to_dict();
    raiz["cuenta"] = cuenta.is_object() ? cuenta : Json::object();
    raiz["idioma"] = idioma;
    return raiz;
}

std::string ConfiguracionSync::serializar() const {
    // Invalid UTF-8 (a Linux file name in a folder record) is replaced rather than failing the
    // whole save.
    return to_dict().dump(4, ' ', false, Json::error_handler_t::replace);
}

ConfiguracionSync ConfiguracionSync::cargar(const std::filesystem::path& ruta, bool* ilegible) {
    if (ilegible != nullptr) {
        std::error_code ec;
        *ilegible = std::filesystem::exists(ruta, ec);
    }
    auto contenido = leer_archivo(ruta);
    if (!contenido) {
        return {};
    }
    Json raiz = interpretar_json<Json>(*contenido);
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
    const std::string texto = serializar();
    // Every start loads and saves the settings: a file that already says the same is left as
    // it is (no write, no flush to disk, no new modification time).
    if (leer_archivo(ruta) == texto) {
        return true;
    }
    return escribir_archivo_atomico(ruta, texto);
}

} // namespace tarvelin
