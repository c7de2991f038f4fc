/*
 * Answers the whole provider interface with fixed results, touching neither network nor disk. The
 * only state is the presentation record chosen at construction, which feeds the four attribute
 * getters and the default profile's user name.
 */
#include "services/proveedores/proveedor_no_disponible.h"

namespace tarvelin {

// With an unknown id the base record is used, so id_proveedor() then returns the base id and not
// the text passed in.
ProveedorNoDisponible::ProveedorNoDisponible(std::string_view id_proveedor)
    : datos_(presentacion_de(id_proveedor).value_or(PRESENTACION_BASE)) {}

std::string ProveedorNoDisponible::id_proveedor() const {
    return std::string(datos_.id_proveedor);
}
std::string ProveedorNoDisponible::nombre_visual() const {
    return std::string(datos_.nombre_visual);
}
std::string ProveedorNoDisponible::icono_nombre() const {
    return std::string(datos_.icono_nombre);
}
std::string ProveedorNoDisponible::color_marca() const {
    return std::string(datos_.color_marca);
}

bool ProveedorNoDisponible::autenticar(const Progreso& /*progreso*/) {
    return false;
}

bool ProveedorNoDisponible::esta_autenticado() {
    return false;
}

Json ProveedorNoDisponible::obtener_perfil_usuario(bool /*forzar_refresco*/) {
    return perfil_por_defecto(std::string(datos_.nombre_usuario_defecto));
}

// No failure is recorded here. The inherited listar_por_paginas therefore hands over one empty
// page and returns true, unless the thread already holds a recorded failure.
ProveedorNube::Lista ProveedorNoDisponible::listar_carpetas(const std::string& /*id_padre*/,
                                                            const std::string& /*filtro_texto*/) {
    return {};
}

ProveedorNube::Lista
ProveedorNoDisponible::listar_archivos_y_carpetas(const std::string& /*id_padre*/,
                                                  const std::string& /*filtro_texto*/) {
    return {};
}

Json ProveedorNoDisponible::crear_carpeta(const std::string& /*nombre*/,
                                          const std::string& /*id_padre*/) {
    return Json::object();
}

Json ProveedorNoDisponible::subir_archivo(const std::filesystem::path& /*ruta_local*/,
                                          const std::string& /*nombre*/,
                                          const std::string& /*id_padre*/,
                                          const std::optional<std::string>& /*id_archivo*/,
                                          std::int64_t /*tamano_bytes*/) {
    // Unlike crear_carpeta, which returns an empty record, an upload needs a filled one, because
    // callers read `exito` and `error` from it.
    return resultado_subida_fallida("No autenticado");
}

bool ProveedorNoDisponible::descargar_archivo(const std::string& /*id_remoto*/,
                                              const std::filesystem::path& /*ruta*/) {
    return false;
}

bool ProveedorNoDisponible::eliminar_elemento(const std::string& /*id_remoto*/) {
    return false;
}

// True because this class stores no session, so nothing of one can remain on disk.
bool ProveedorNoDisponible::cerrar_sesion() {
    return true;
}

} // namespace tarvelin
