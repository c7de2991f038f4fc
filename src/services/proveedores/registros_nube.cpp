/*
 * Looks up provider presentation data, reads single fields out of JSON records and builds the
 * records that providers return. The readers check the shape before touching a value, so an odd
 * entry gives false, an empty name or size 0. The builders take their texts by value and move them
 * into the object.
 */
#include "services/proveedores/registros_nube.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tarvelin {

// The returned copy holds views of string literals, so it stays valid for the whole run.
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
    // `get_ref` throws on a value of another type, hence the string check above.
    const auto& tipo = it->get_ref<const std::string&>();
    return tipo == TIPO_CARPETA || tipo == MARCA_CARPETA_SIMPLE;
}

std::string nombre_en_ruta(const Json& entrada) {
    if (!entrada.is_object()) {
        return {};
    }
    // The order decides: a `nombre_ruta` that is a text wins even when empty, and one of another
    // type is passed over for `name`.
    for (const char* clave : {"nombre_ruta", "name"}) {
        if (auto it = entrada.find(clave); it != entrada.end() && it->is_string()) {
            return it->get<std::string>();
        }
    }
    return {};
}

std::int64_t tamano_entrada(const Json& entrada) {
    if (!entrada.is_object()) {
        return 0;
    }
    auto it = entrada.find("size");
    if (it == entrada.end()) {
        return 0;
    }
    // A value that cannot be read as a bounded integer ends as 0, the same as a missing one.
    return entero_acotado(*it).value_or(0);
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

// The limit is 0, not null, because null stands for an account without a limit.
Json perfil_por_defecto(std::string nombre, bool autenticado) {
    return Json{{"nombre", std::move(nombre)},
                {"correo", ""},
                {"uso_bytes", 0},
                {"limite_bytes", 0},
                {"autenticado", autenticado}};
}

} // namespace tarvelin
