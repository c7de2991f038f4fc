// The process-wide registry of cloud providers: one shared instance per provider id, created on
// first request from a factory per id, and the id of the active provider (in memory only; every
// start begins with Google Drive).
//
// The start-up installs the Google Drive provider built on the window's own Google service
// (`instalar_proveedor`) before anything else asks for it, so that the window, the engine and
// every provider caller share one service object and one token file.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "services/proveedores/proveedor_nube.h"

namespace tarvelin {

class GestorProveedores {
public:
    using Fabrica = std::function<std::shared_ptr<ProveedorNube>()>;

    // The one registry of the program, made with the default factories on the first call.
    static GestorProveedores& obtener_instancia();

    // A registry with the default factories (`registrar_fabricas_predeterminadas`) and no
    // instances yet. The program uses `obtener_instancia`; tests build their own.
    GestorProveedores();
    GestorProveedores(const GestorProveedores&) = delete;
    GestorProveedores& operator=(const GestorProveedores&) = delete;

    // Trimmed and lower-cased; empty or not a registered id gives "google_drive".
    static std::string normalizar_id(std::string_view id);

    // The record of the cloud registered under this id written exactly, in any registry; null
    // for any other text. The stock clouds are always registered.
    static const HabilidadesProveedor* habilidades_registradas(std::string_view id);

    // The instance for the normalised id, created with its factory on the first request and the
    // same instance on every later one. Never null.
    std::shared_ptr<ProveedorNube> obtener_proveedor(std::string_view id = ID_GOOGLE_DRIVE);
    std::shared_ptr<ProveedorNube> obtener_proveedor_activo();

    // Takes an id of this registry exactly as written (no trimming or lower-casing here). False,
    // and nothing changes, for any other text.
    bool establecer_proveedor_activo(std::string_view id);
    std::string id_proveedor_activo() const;

    // The ids of this registry: the stock ones in their fixed order, then the others in the
    // order they were registered.
    std::vector<std::string> ids_proveedores() const;

    // One provider summary per id in `ids_proveedores` order, creating missing instances;
    // `autenticado` is each provider's `esta_autenticado` and `requiere_sesion` its
    // `requiere_nuevo_inicio_sesion` at the time of the call (local, no network).
    std::vector<Json> listar_proveedores_disponibles();

    // Puts a ready instance under an id of this registry, replacing any earlier one. False for
    // an unknown id or a null instance.
    bool instalar_proveedor(std::string_view id, std::shared_ptr<ProveedorNube> proveedor);

    // Sets how the instance for an id is made when none exists yet; instances already made are
    // kept. A new id joins the registry: its instance is made at once, and the record it declares
    // (`habilidades`) is what the rest of the program knows about it. False for an empty factory,
    // a blank id, or a new id whose instance is null or declares another id.
    bool registrar_fabrica(std::string_view id, Fabrica fabrica);

private:
    mutable std::mutex mutex_; // guards the four members below
    std::vector<std::string> _orden;
    std::map<std::string, Fabrica, std::less<>> _clases_proveedores;
    std::map<std::string, std::shared_ptr<ProveedorNube>, std::less<>> _instancias_proveedores;
    std::string _id_proveedor_activo{ID_GOOGLE_DRIVE};
};

// Registers the factory of every provider class. It lives beside the providers
// (fabricas_proveedores.cpp) so that adding a cloud touches only that file.
void registrar_fabricas_predeterminadas(GestorProveedores& gestor);

} // namespace tarvelin
