/*
 * Maps provider ids to factories and to shared instances made on demand, all behind one mutex. A
 * request normalises the id, looks for an instance and runs the factory only when there is none. A
 * new factory therefore matters only for an id that has no instance yet, while an installed
 * instance takes effect on the next request.
 */
#include "services/proveedores/gestor_proveedores.h"

#include <algorithm>
#include <cctype>

#include "services/proveedores/proveedor_no_disponible.h"

namespace tarvelin {

GestorProveedores& GestorProveedores::obtener_instancia() {
    // A function-local static is built once even when several threads make the first call; the
    // others wait for the constructor.
    static GestorProveedores instancia;
    return instancia;
}

GestorProveedores::GestorProveedores() {
    // Every id gets a factory even before the provider classes exist, so the registry never
    // hands out null.
    for (auto id : IDS_PROVEEDORES) {
        _clases_proveedores[std::string(id)] = [id] {
            return std::make_shared<ProveedorNoDisponible>(id);
        };
    }
    // Must follow the loop: run earlier, its factories would be overwritten by the placeholders.
    registrar_fabricas_predeterminadas(*this);
}

std::string GestorProveedores::normalizar_id(std::string_view id) {
    // isspace and tolower are undefined for negative char values, hence the unsigned char
    // parameters.
    auto es_blanco = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!id.empty() && es_blanco(id.front())) {
        id.remove_prefix(1);
    }
    while (!id.empty() && es_blanco(id.back())) {
        id.remove_suffix(1);
    }
    std::string normal(id);
    std::transform(normal.begin(), normal.end(), normal.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (!es_id_proveedor(normal)) {
        return std::string(ID_GOOGLE_DRIVE);
    }
    return normal;
}

std::shared_ptr<ProveedorNube> GestorProveedores::obtener_proveedor(std::string_view id) {
    const std::string normal = normalizar_id(id);
    // Held while the factory runs, so two threads cannot make two instances for one id. A factory
    // must not call back into this registry, because std::mutex is not recursive.
    std::lock_guard bloqueo(mutex_);
    auto it = _instancias_proveedores.find(normal);
    if (it != _instancias_proveedores.end()) {
        return it->second;
    }
    auto proveedor = _clases_proveedores.at(normal)();
    if (!proveedor) {
        proveedor = std::make_shared<ProveedorNoDisponible>(normal);
    }
    _instancias_proveedores[normal] = proveedor;
    return proveedor;
}

std::shared_ptr<ProveedorNube> GestorProveedores::obtener_proveedor_activo() {
    return obtener_proveedor(id_proveedor_activo());
}

bool GestorProveedores::establecer_proveedor_activo(std::string_view id) {
    if (!es_id_proveedor(id)) {
        return false;
    }
    std::lock_guard bloqueo(mutex_);
    _id_proveedor_activo = std::string(id);
    return true;
}

std::string GestorProveedores::id_proveedor_activo() const {
    std::lock_guard bloqueo(mutex_);
    return _id_proveedor_activo;
}

std::vector<Json> GestorProveedores::listar_proveedores_disponibles() {
    std::vector<Json> resumenes;
    // Copied before the loop, since this call and obtener_proveedor each take the mutex
    // themselves; holding it across the loop would deadlock.
    const std::string activo = id_proveedor_activo();
    for (auto id : IDS_PROVEEDORES) {
        auto proveedor = obtener_proveedor(id);
        const auto datos = presentacion_de(id);
        resumenes.push_back(Json{{"id", id},
                                 {"nombre", proveedor->nombre_visual()},
                                 {"icono", proveedor->icono_nombre()},
                                 {"color", proveedor->color_marca()},
                                 {"autenticado", proveedor->esta_autenticado()},
                                 {"requiere_sesion", proveedor->requiere_nuevo_inicio_sesion()},
                                 {"descripcion", datos ? datos->descripcion : ""},
                                 {"activo", id == activo}});
    }
    return resumenes;
}

bool GestorProveedores::instalar_proveedor(std::string_view id,
                                           std::shared_ptr<ProveedorNube> proveedor) {
    if (!es_id_proveedor(id) || !proveedor) {
        return false;
    }
    std::lock_guard bloqueo(mutex_);
    // Callers that already hold the earlier instance keep it alive through their own shared_ptr
    // and go on using it.
    _instancias_proveedores[std::string(id)] = std::move(proveedor);
    return true;
}

bool GestorProveedores::registrar_fabrica(std::string_view id, Fabrica fabrica) {
    if (!es_id_proveedor(id) || !fabrica) {
        return false;
    }
    std::lock_guard bloqueo(mutex_);
    _clases_proveedores[std::string(id)] = std::move(fabrica);
    return true;
}

} // namespace tarvelin
