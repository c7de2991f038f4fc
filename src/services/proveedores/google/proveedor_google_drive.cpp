/*
 * Carries out the program's cloud operations on Google Drive by finding a client for the calling
 * thread, passing the request to the Drive service and turning its answer into the program's own
 * records. File and folder operations first go through `_obtener_cliente`, which clears the
 * thread's failure record and reuses a cached client or builds one from stored credentials; a null
 * client makes them return their empty or failed form. The client map is shared between threads
 * under a mutex. Signing in and signing out both drop the cached profile, so it cannot outlive the
 * account it describes.
 */
#include "services/proveedores/google/proveedor_google_drive.h"
#include "utils/json_seguro.h"
#include "utils/rutas_utf8.h"

#include <system_error>

#include "plataforma/sistema.h"

namespace tarvelin {

namespace fs = std::filesystem;

namespace {

// Looked up on the first call and kept for the life of the program; C++ makes that first
// initialisation safe between threads. The id must be one that `presentacion_de` knows, as its
// result is dereferenced directly.
const DatosPresentacion& datos_google() {
    static const DatosPresentacion datos = *presentacion_de(ID_GOOGLE_DRIVE);
    return datos;
}

// The service made by a provider that was given none: data-folder paths, and a token left by the
// older product adopted when this product has none yet.
std::shared_ptr<google::ServicioGoogleDrive>
servicio_propio(const std::optional<fs::path>& ruta_credenciales,
                const std::optional<fs::path>& ruta_token) {
    const fs::path base = plataforma::directorio_base_datos();
    const fs::path datos = base / ruta_utf8(google::NOMBRE_CARPETA_DATOS);
    const fs::path credenciales =
        ruta_credenciales.value_or(datos / ruta_utf8(google::NOMBRE_ARCHIVO_CREDENCIALES));
    // Each path falls back on its own, so a caller may give the token's place and still use the
    // default credentials file.
    const fs::path token = ruta_token.value_or(datos / ruta_utf8(google::NOMBRE_ARCHIVO_TOKEN));

    std::error_code ec;
    const fs::path legado = base / ruta_utf8(google::NOMBRE_CARPETA_DATOS_LEGADA) /
                            ruta_utf8(google::NOMBRE_ARCHIVO_TOKEN);
    // The calls with an error code do not throw on file system errors, so a failed adoption does
    // not prevent the service from being made. The old token is copied, not moved, and
    // skip_existing keeps a token that appears after the check.
    if (!fs::exists(token, ec) && fs::exists(legado, ec)) {
        fs::create_directories(token.parent_path(), ec);
        fs::copy_file(legado, token, fs::copy_options::skip_existing, ec);
    }
    return std::make_shared<google::ServicioGoogleDrive>(credenciales, token);
}

} // namespace

// The two paths count only when no service is given. Either way `servicio_` ends up set, which is
// why the methods below use it without a null check.
ProveedorGoogleDrive::ProveedorGoogleDrive(std::shared_ptr<google::ServicioGoogleDrive> servicio,
                                           const std::optional<fs::path>& ruta_credenciales,
                                           const std::optional<fs::path>& ruta_token)
    : servicio_(servicio ? std::move(servicio) : servicio_propio(ruta_credenciales, ruta_token)) {}

std::string ProveedorGoogleDrive::id_proveedor() const {
    return std::string(datos_google().id_proveedor);
}
std::string ProveedorGoogleDrive::nombre_visual() const {
    return std::string(datos_google().nombre_visual);
}
std::string ProveedorGoogleDrive::icono_nombre() const {
    return std::string(datos_google().icono_nombre);
}
std::string ProveedorGoogleDrive::color_marca() const {
    return std::string(datos_google().color_marca);
}

void ProveedorGoogleDrive::guardar_cliente(std::shared_ptr<google::ClienteDrive> cliente) {
    std::lock_guard bloqueo(mutex_clientes_);
    // Every one-shot worker thread leaves a client (and its idle connections) behind when it
    // ends; past a handful, forget the others. A thread still using one keeps it alive through
    // its own reference and simply builds a new one next time.
    if (clientes_.size() >= MAXIMO_CLIENTES_EN_CACHE) {
        clientes_.clear();
    }
    // Replaces whatever this thread had stored. The system may give an ended thread's id to a new
    // thread, which then takes over a client that nobody else is using.
    clientes_[std::this_thread::get_id()] = std::move(cliente);
}

std::shared_ptr<google::ClienteDrive> ProveedorGoogleDrive::_obtener_cliente() {
    // Every operation starts here: the thread's failure record describes this one only.
    limpiar_fallo_proveedor();
    {
        // The lock covers the lookup alone. The returned shared pointer is a copy, so the client
        // stays alive even if another thread clears the map meanwhile.
        std::lock_guard bloqueo(mutex_clientes_);
        auto it = clientes_.find(std::this_thread::get_id());
        if (it != clientes_.end()) {
            return it->second;
        }
    }
    // Outside the lock: a renewal may take a while. Operations never open a browser; only
    // `autenticar` (the user's own sign-in) does.
    auto credenciales = servicio_->autenticar(false);
    if (!credenciales) {
        // Gone (revoked, or never made) needs the user; a renewal that failed for now does not.
        if (servicio_->esta_autenticado()) {
            anotar_fallo_proveedor(TipoFallo::operacion,
                                   "no se pudo renovar la sesión de Google Drive");
        } else {
            anotar_fallo_proveedor(TipoFallo::autenticacion,
                                   "la cuenta de Google Drive necesita conectarse de nuevo");
        }
        return nullptr;
    }
    auto cliente = servicio_->construir_cliente(credenciales);
    // A null client is not stored, so the thread's next operation tries again instead of finding
    // the null in the map.
    if (cliente) {
        guardar_cliente(cliente);
    }
    return cliente;
}

// The sign-in the user starts: called without the false that `_obtener_cliente` passes, the
// service may open the browser. On failure the cached clients and the profile stay as they were.
bool ProveedorGoogleDrive::autenticar(const Progreso& /*progreso*/) {
    auto credenciales = servicio_->autenticar();
    if (!credenciales) {
        return false;
    }
    // Overwrites this thread's earlier client, so its next operation uses the new credentials
    // instead of the old ones.
    guardar_cliente(servicio_->construir_cliente(credenciales));
    _perfil_cache.invalidar();
    return true;
}

bool ProveedorGoogleDrive::esta_autenticado() {
    return servicio_->esta_autenticado();
}

Json ProveedorGoogleDrive::obtener_perfil_usuario(bool forzar_refresco) {
    // The function runs when the cache has no fresh profile or a refresh is forced; otherwise the
    // stored record is returned and the service is not asked.
    return _perfil_cache.obtener_o_consultar(forzar_refresco, [this] {
        const Json datos = servicio_->obtener_perfil_y_almacenamiento();
        Json perfil = Json::object();
        perfil["nombre"] =
            json_util::texto(datos, "nombre", std::string(datos_google().nombre_usuario_defecto));
        perfil["correo"] = json_util::texto(datos, "correo", "");
        perfil["uso_bytes"] = json_util::natural(datos, "uso_bytes", 0);
        // Three cases are kept apart: no field gives 0, an explicit null stays null, and a number
        // is passed on. Reading a null as 0 would make an unlimited account look like one without
        // any space.
        auto limite = datos.find("limite_bytes");
        if (limite == datos.end()) {
            perfil["limite_bytes"] = 0;
        } else if (limite->is_null()) {
            perfil["limite_bytes"] = nullptr; // an account without a storage limit
        } else {
            perfil["limite_bytes"] = json_util::natural(datos, "limite_bytes", 0);
        }
        perfil["autenticado"] = esta_autenticado();
        return perfil;
    });
}

ProveedorNube::Lista
ProveedorGoogleDrive::listar_archivos_y_carpetas(const std::string& id_padre,
                                                 const std::string& filtro_texto) {
    auto cliente = _obtener_cliente();
    // Returning here keeps the reason `_obtener_cliente` recorded; the service's listing would
    // begin by clearing it.
    if (!cliente) {
        return {};
    }
    return servicio_->listar_archivos_y_carpetas(*cliente, id_padre, filtro_texto);
}

bool ProveedorGoogleDrive::listar_por_paginas(const std::string& id_padre,
                                              const std::string& filtro_texto, bool solo_carpetas,
                                              const Pagina& pagina) {
    auto cliente = _obtener_cliente();
    if (!cliente) {
        return false;
    }
    // Tells a stop made here, once all folders are known, from one the receiver asked for; the
    // service answers false to both.
    bool carpetas_completas = false;
    const bool completo = servicio_->listar_archivos_y_carpetas_por_paginas(
        *cliente, id_padre, filtro_texto, [&](Lista&& entradas) {
            if (!solo_carpetas) {
                return pagina(std::move(entradas));
            }
            // Folders come first: the first file means every folder has been seen.
            Lista carpetas;
            bool hay_archivo = false;
            for (auto& e : entradas) {
                if (e.value("mimeType", "") == TIPO_CARPETA) {
                    carpetas.push_back(std::move(e));
                } else {
                    hay_archivo = true;
                }
            }
            // The receiver is called even when the page holds no folders, so it may get an empty
            // list.
            const bool seguir = pagina(std::move(carpetas));
            // For example, page one holds three folders and the listing goes on; page two holds
            // one folder and two files, so that folder is delivered, the flag is set and the
            // listing stops. The service returns false, yet the final result is true. If the
            // receiver declines a page, the flag stays false.
            carpetas_completas = seguir && hay_archivo;
            return seguir && !hay_archivo;
        });
    return completo || carpetas_completas;
}

// Keeps the name order of the full listing. That listing's limit counts files as well, but Drive
// sends the folders first, so files do not crowd them out.
ProveedorNube::Lista ProveedorGoogleDrive::listar_carpetas(const std::string& id_padre,
                                                           const std::string& filtro_texto) {
    Lista carpetas;
    for (auto& elemento : listar_archivos_y_carpetas(id_padre, filtro_texto)) {
        if (elemento.value("mimeType", "") == TIPO_CARPETA) {
            carpetas.push_back(std::move(elemento));
        }
    }
    return carpetas;
}

Json ProveedorGoogleDrive::crear_carpeta(const std::string& nombre, const std::string& id_padre) {
    auto cliente = _obtener_cliente();
    if (!cliente) {
        return Json::object();
    }
    auto creada = servicio_->crear_carpeta(*cliente, nombre, id_padre);
    if (!creada) {
        return Json::object();
    }
    // The id comes from Drive's answer, while the name is the one requested.
    return registro_carpeta_creada(json_util::texto(*creada, "id", ""), nombre);
}

Json ProveedorGoogleDrive::subir_archivo(const fs::path& ruta_local, const std::string& nombre,
                                         const std::string& id_padre,
                                         const std::optional<std::string>& id_archivo,
                                         std::int64_t tamano_bytes) {
    auto cliente = _obtener_cliente();
    if (!cliente) {
        return resultado_subida_fallida("No autenticado");
    }
    // A creation that fails here throws through this method; the failed-upload record above is
    // only for a missing client.
    const Json subido =
        servicio_->subir_archivo(*cliente, ruta_local, nombre, id_padre, id_archivo, tamano_bytes);
    // If the answer has no name, the requested one is used; a missing id or checksum becomes an
    // empty string.
    return resultado_subida_exitosa(json_util::texto(subido, "id", ""),
                                    json_util::texto(subido, "name", nombre),
                                    json_util::texto(subido, "md5Checksum", ""));
}

bool ProveedorGoogleDrive::descargar_archivo(const std::string& id_remoto,
                                             const fs::path& ruta_destino_local) {
    auto cliente = _obtener_cliente();
    if (!cliente) {
        return false;
    }
    std::error_code ec;
    // A bare file name such as "a.txt" has no parent folder to create. An error in creating one is
    // not reported here; the result is that of the download.
    if (ruta_destino_local.has_parent_path()) {
        fs::create_directories(ruta_destino_local.parent_path(), ec);
    }
    // Calls the client directly with the service's retry options, so a download follows the same
    // attempts and waits as the service is set up for.
    return google::ejecutar_con_reintentos(
               [&] { return cliente->descargar_contenido(id_remoto, ruta_destino_local); },
               servicio_->opciones_reintento())
        .ok();
}

bool ProveedorGoogleDrive::eliminar_elemento(const std::string& id_remoto) {
    auto cliente = _obtener_cliente();
    if (!cliente) {
        return false;
    }
    return servicio_->eliminar_archivo(*cliente, id_remoto);
}

bool ProveedorGoogleDrive::cerrar_sesion() {
    {
        // The inner block releases the lock before the service is called. A client in use on
        // another thread lives until that thread lets go of it, but no later operation finds it in
        // the map.
        std::lock_guard bloqueo(mutex_clientes_);
        clientes_.clear();
    }
    _perfil_cache.invalidar();
    return servicio_->cerrar_sesion();
}

} // namespace tarvelin
