#include "core/aplicacion/textos_motor.h"

#include "utils/i18n.h"

#include <array>
#include <regex>
#include <string_view>
#include <utility>

namespace tarvelin {

namespace {

// The engine's fixed texts and their keys; the Spanish catalogue holds the same words.
constexpr std::array<std::pair<std::string_view, std::string_view>, 10> FIJOS = {{
    {"Sincronizando archivos a máxima velocidad...", "estado_sincronizando_maxima"},
    {"Sincronización interrumpida", "estado_sincronizacion_interrumpida"},
    {"Analizando cambios recientes en tiempo real...", "motor_analizando_cambios"},
    {"Sincronización interrumpida por error.", "motor_interrumpida_error"},
    {"Actualización quirúrgica finalizada instantáneamente.", "motor_quirurgica_finalizada"},
    {"¡Estructura 100% sincronizada y al día!", "motor_estructura_al_dia"},
    {"Analizando árbol de archivos local...", "motor_analizando_arbol"},
    {"Comparando estructura con la nube...", "motor_comparando"},
    {"Sincronización detenida: la cuenta necesita conectarse de nuevo.", "motor_detenida_cuenta"},
    {"Conectando con Google Drive...", "motor_conectando_google"},
}};

} // namespace

std::string texto_motor_en_idioma(const std::string& texto) {
    if (obtener_idioma_global() == "es") {
        return texto;
    }
    for (const auto& [es, clave] : FIJOS) {
        if (texto == es) {
            return _t(clave).toStdString();
        }
    }
    static const std::regex sincronizando(
        R"(Sincronizando: (\d+) subidas y (\d+) limpiezas \(Hilos: x(\d+)\))");
    static const std::regex finalizada(
        R"(Sincronización finalizada: (\d+) elementos procesados\.)");
    std::smatch m;
    if (std::regex_match(texto, m, sincronizando)) {
        return _t("motor_sincronizando", {{"subidas", QString::fromStdString(m[1].str())},
                                          {"limpiezas", QString::fromStdString(m[2].str())},
                                          {"hilos", QString::fromStdString(m[3].str())}})
            .toStdString();
    }
    if (std::regex_match(texto, m, finalizada)) {
        return _t("motor_finalizada", {{"elementos", QString::fromStdString(m[1].str())}})
            .toStdString();
    }
    return texto;
}

} // namespace tarvelin
