#include "services/proveedores/gestor_proveedores.h"

#include <algorithm>
#include <cctype>

#include "services/proveedores/proveedor_no_disponible.h"

namespace tarvelin {

namespace {

// A record describes a cloud class rather than one registry's instance, so every registry shares
// one table. The instance that declared a record stays alive with it: the record's texts may live
// in that instance. Records are never replaced, so pointers to them stay valid.
struct RegistroHabilidades {
    HabilidadesProveedor habilidades;
    std::shared_ptr<ProveedorNube> declarante;
};

struct TablaHabilidades {
    std::mutex mutex;
    std::map<std::string, RegistroHabilidades, std::less<>> registros;
};

TablaHabilidades& tabla_habilidades() {
    static TablaHabilidades tabla;
    return tabla;
}

void anotar_habilidades(const std::string& id, std::shared_ptr<ProveedorNube> declarante) {
    auto& tabla = tabla_habilidades();
    std::lock_guard bloqueo(tabla.mutex);
    tabla.registros.try_emplace(id, RegistroHabilidades{declarante->habilidades(), declarante});
}

std::string recortado_minusculas(std::string_view id) {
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
    return normal;
}

} // namespace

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
        _orden.emplace_back(id);
        _clases_proveedores[std::string(id)] = [id] {
            return std::make_shared<ProveedorNoDisponible>(id);
        };
    }
    registrar_fabricas_predeterminadas(*this);
}

std::string GestorProveedores::normalizar_id(std::string_view id) {
    std::string normal = recortado_minusculas(id);
    if (!habilidades_registradas(normal)) {
        return std::string(ID_GOOGLE_DRIVE);
    }
    return normal;
}

const HabilidadesProveedor* GestorProveedores::habilidades_registradas(std::string_view id) {
    // The stock records are constants: no lock on the paths that ask for every file.
    if (const HabilidadesProveedor* serie = habilidades_de_serie(id)) {
        return serie;
    }
    auto& tabla = tabla_habilidades();
    std::lock_guard bloqueo(tabla.mutex);
    auto it = tabla.registros.find(id);
    return it == tabla.registros.end() ? nullptr : &it->second.habilidades;
}

std::shared_ptr<ProveedorNube> GestorProveedores::obtener_proveedor(std::string_view id) {
    std::string normal = normalizar_id(id);
    std::lock_guard bloqueo(mutex_);
    auto it = _instancias_proveedores.find(normal);
    if (it != _instancias_proveedores.end()) {
        return it->second;
    }
    auto fabrica = _clases_proveedores.find(normal);
    if (fabrica == _clases_proveedores.end()) {
        // Registered in another registry only: this one answers as for any unknown id.
        normal = std::string(ID_GOOGLE_DRIVE);
        if (auto google = _instancias_proveedores.find(normal);
            google != _instancias_proveedores.end()) {
            return google->second;
        }
        fabrica = _clases_proveedores.find(normal);
    }
    auto proveedor = fabrica->second();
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
    std::lock_guard bloqueo(mutex_);
    if (!_clases_proveedores.contains(id)) {
        return false;
    }
    _id_proveedor_activo = std::string(id);
    return true;
}

std::string GestorProveedores::id_proveedor_activo() const {
    std::lock_guard bloqueo(mutex_);
    return _id_proveedor_activo;
}

std::vector<std::string> GestorProveedores::ids_proveedores() const {
    std::lock_guard bloqueo(mutex_);
    return _orden;
}

std::vector<Json> GestorProveedores::listar_proveedores_disponibles() {
    std::vector<Json> resumenes;
    const std::string activo = id_proveedor_activo();
    for (const std::string& id : ids_proveedores()) {
        auto proveedor = obtener_proveedor(id);
        const HabilidadesProveedor* h = habilidades_registradas(id);
        resumenes.push_back(Json{{"id", id},
                                 {"nombre", proveedor->nombre_visual()},
                                 {"icono", proveedor->icono_nombre()},
                                 {"color", proveedor->color_marca()},
                                 {"autenticado", proveedor->esta_autenticado()},
                                 {"requiere_sesion", proveedor->requiere_nuevo_inicio_sesion()},
                                 {"descripcion", h ? h->presentacion.descripcion : ""},
                                 {"activo", id == activo}});
    }
    return resumenes;
}

bool GestorProveedores::instalar_proveedor(std::string_view id,
                                           std::shared_ptr<ProveedorNube> proveedor) {
    std::lock_guard bloqueo(mutex_);
    if (!proveedor || !_clases_proveedores.contains(id)) {
        return false;
    }
    _instancias_proveedores[std::string(id)] = std::move(proveedor);
    return true;
}

bool GestorProveedores::registrar_fabrica(std::string_view id, Fabrica fabrica) {
    if (!fabrica || id.empty() || recortado_minusculas(id) != id) {
        return false;
    }
    {
        std::lock_guard bloqueo(mutex_);
        if (auto it = _clases_proveedores.find(id); it != _clases_proveedores.end()) {
            it->second = std::move(fabrica);
            return true;
        }
    }
    // A new cloud: its record comes from the provider itself, so it is made now, outside the
    // lock (a provider may ask the registry while it is built).
    std::shared_ptr<ProveedorNube> proveedor = fabrica();
    if (!proveedor || proveedor->id_proveedor() != id) {
        return false;
    }
    const std::string clave(id);
    anotar_habilidades(clave, proveedor);
    std::lock_guard bloqueo(mutex_);
    if (_clases_proveedores.try_emplace(clave, std::move(fabrica)).second) {
        _orden.push_back(clave);
        _instancias_proveedores.try_emplace(clave, std::move(proveedor));
    }
    return true;
}

} // namespace tarvelin
