#include "services/proveedores/registros_nube.h"

#include <charconv>

namespace tarvelin {

std::optional<DatosPresentacion> presentacion_de(std::string_view id_proveedor) {
    for (const auto& datos : PRESENTACION_PROVEEDORES) {
        if (datos.id_proveedor == id_proveedor) {
            return datos;
        }
    }
    return std::nullopt;
}

bool es_id_proveedor(std::string_view id_proveedor) {
    return presentacion_de(id_proveedor).has_value();
}

bool es_carpeta(const Json& entrada) {
    if (!entrada.is_object()) {
        return false;
    }
    auto it = entrada.find("mimeType");
    if (it == entrada.end() || !it->is_string()) {
        return false;
    }
    const auto& tipo = it->get_ref<const std::string&>();
    return tipo == TIPO_CARPETA || tipo == MARCA_CARPETA_SIMPLE;
}

std::int64_t tamano_entrada(const Json& entrada) {
    if (!entrada.is_object()) {
        return 0;
    }
    auto it = entrada.find("size");
    if (it == entrada.end()) {
        return 0;
    }
    if (it->is_number_integer()) {
        return it->get<std::int64_t>();
    }
    if (it->is_number_float()) {
        return static_cast<std::int64_t>(it->get<double>());
    }
    if (it->is_string()) {
        const auto& texto = it->get_ref<const std::string&>();
        std::int64_t valor = 0;
        auto [fin, ec] = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
        if (ec == std::errc() && fin == texto.data() + texto.size()) {
            return valor;
        }
    }
    return 0;
}

Json entrada_carpeta(std::string id, std::string nombre, std::string modificado) {
    return Json{{"id", std::move(id)},
                {"name", std::move(nombre)},
                {"mimeType", TIPO_CARPETA},
                {"modifiedTime", std::move(modificado)}};
}

Json registro_carpeta_creada(std::string id, std::string nombre) {
    return Json{{"id", std::move(id)}, {"name", std::move(nombre)}, {"mimeType", TIPO_CARPETA}};
}

Json resultado_subida_exitosa(std::string id, std::string nombre, std::string hash) {
    return Json{{"exito", true},
                {"id", std::move(id)},
                {"name", std::move(nombre)},
                {"md5Checksum", std::move(hash)}};
}

Json resultado_subida_fallida(std::string error) {
    return Json{{"exito", false}, {"error", std::move(error)}};
}

Json perfil_por_defecto(std::string nombre, bool autenticado) {
    return Json{{"nombre", std::move(nombre)},
                {"correo", ""},
                {"uso_bytes", 0},
                {"limite_bytes", 0},
                {"autenticado", autenticado}};
}

} // namespace tarvelin
