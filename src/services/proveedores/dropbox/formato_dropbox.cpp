#include "services/proveedores/dropbox/formato_dropbox.h"
#include "services/proveedores/guardia_destino.h"
#include "utils/json_seguro.h"

#include <QString>

#include <algorithm>

namespace tarvelin::dropbox {

std::string ruta_de_id(std::string_view id) {
    if (id.empty() || id == ID_RAIZ || id == "/") {
        return {};
    }
    std::string ruta(id);
    if (ruta.front() != '/') {
        ruta.insert(ruta.begin(), '/');
    }
    return ruta;
}

std::string unir_ruta(std::string_view id_padre, std::string_view nombre) {
    std::string ruta = ruta_de_id(id_padre);
    ruta += '/';
    ruta += nombre;
    // The search resumes at the same position after each erase, so longer runs of slashes shrink
    // too. Parent "/a/" and name "b" give "/a//b", then "/a/b".
    for (auto doble = ruta.find("//"); doble != std::string::npos; doble = ruta.find("//", doble)) {
        ruta.erase(doble, 1);
    }
    return ruta;
}

std::optional<std::string> ruta_de_id_segura(std::string_view id) {
    auto normalizada = guardia::normalizar_ruta(ruta_de_id(id));
    if (!normalizada || normalizada->empty()) {
        return normalizada;
    }
    return "/" + *normalizada;
}

std::optional<std::string> unir_ruta_segura(std::string_view id_padre, std::string_view nombre) {
    auto padre = ruta_de_id_segura(id_padre);
    if (!padre || !guardia::nombre_valido(nombre)) {
        return std::nullopt;
    }
    return *padre + "/" + std::string(nombre);
}

bool entrada_listada_valida(const Json& entrada, std::string_view id_padre) {
    const std::string nombre = json_util::texto(entrada, "name");
    const auto esperada = unir_ruta_segura(id_padre, nombre);
    const auto ruta = guardia::normalizar_ruta(json_util::texto(entrada, "path_lower"));
    if (!esperada || !ruta) {
        return false;
    }
    return QString::fromStdString(*esperada).compare(QString::fromStdString("/" + *ruta),
                                                     Qt::CaseInsensitive) == 0;
}

std::string identidad(const Json& metadatos) {
    if (!metadatos.is_object()) {
        return {};
    }
    // The order matters: the path wins whenever it is a non-empty string, and "id" is the
    // fallback.
    for (const char* clave : {"path_lower", "id"}) {
        auto it = metadatos.find(clave);
        if (it != metadatos.end() && it->is_string() &&
            !it->get_ref<const std::string&>().empty()) {
            return it->get<std::string>();
        }
    }
    return {};
}

std::optional<std::string> argumento_cabecera(const Json& argumentos) {
    // dump is strict about UTF-8 by default and throws type_error on invalid bytes, which becomes
    // an absent result here.
    try {
        // ensure_ascii escapes 0x7F and everything above it, with surrogate pairs beyond the BMP.
        return argumentos.dump(-1, ' ', true);
    } catch (const Json::type_error&) {
        return std::nullopt;
    }
}

PiezaSesion pieza_siguiente(std::int64_t recibidos, std::int64_t total, std::int64_t tamano_pieza) {
    // Strictly greater, so a remainder of exactly one piece goes out with the finish instead of as
    // an append followed by an empty finish.
    if (total - recibidos > tamano_pieza) {
        return {TipoPieza::anexo, recibidos, tamano_pieza};
    }
    return {TipoPieza::final, recibidos, std::max<std::int64_t>(0, total - recibidos)};
}

std::vector<PiezaSesion> plan_sesion(std::int64_t total, std::int64_t tamano_pieza) {
    std::vector<PiezaSesion> plan;
    // A piece size of zero or less would never advance the loop below.
    if (total < 0 || tamano_pieza <= 0) {
        return plan;
    }
    plan.push_back({TipoPieza::inicio, 0, std::min(total, tamano_pieza)});
    // For a total of 10 and pieces of 4: start 0–4, append 4–8, finish with the last 2. For a
    // total of 4, the start carries everything and the finish is empty at offset 4.
    for (std::int64_t recibidos = plan.back().longitud;;) {
        plan.push_back(pieza_siguiente(recibidos, total, tamano_pieza));
        if (plan.back().tipo == TipoPieza::final) {
            return plan;
        }
        recibidos += plan.back().longitud;
    }
}

std::optional<std::int64_t> desplazamiento_correcto(std::string_view cuerpo) {
    const Json respuesta = interpretar_json<Json>(cuerpo);
    if (!respuesta.is_object()) {
        return std::nullopt;
    }
    auto error = respuesta.find("error");
    if (error == respuesta.end() || !error->is_object()) {
        return std::nullopt;
    }
    // Points at the object holding the offset error: the outer one for an append, or one level
    // down for a finish.
    const Json* detalle = &*error;
    if (detalle->value(".tag", "") == "lookup_failed") {
        auto interior = detalle->find("lookup_failed");
        if (interior == detalle->end() || !interior->is_object()) {
            return std::nullopt;
        }
        detalle = &*interior;
    }
    if (detalle->value(".tag", "") != "incorrect_offset") {
        return std::nullopt;
    }
    auto valor = detalle->find("correct_offset");
    if (valor == detalle->end() || !valor->is_number_integer()) {
        return std::nullopt;
    }
    const auto desplazamiento = entero_acotado(*valor, -1).value_or(-1);
    if (desplazamiento < 0) {
        return std::nullopt;
    }
    return desplazamiento;
}

} // namespace tarvelin::dropbox
