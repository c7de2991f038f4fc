// The one interface through which the program reaches a cloud (except the sync engine's Google
// path, which calls the Google Drive service itself).
//
// Identities. Every `id`, `id_padre`, `id_remoto` and `id_archivo` is an opaque string whose form
// belongs to the provider:
//   Google Drive  the Drive file id                                       top: "root"
//   OneDrive      the Graph drive item id                                 top: "root"
//   Dropbox       the item's lower-case path ("path_lower"), with "/"     top: "root", "" or "/"
//   WebDAV        the path relative to the server URL, no leading "/"     top: "root", "" or "/"
// "root" (ID_RAIZ) always means the top of the account's storage and is the default parent.
//
// Failures. Operations report failure with their empty form and never by exception: an empty
// list, an empty record (`Json::object()`), false, or an upload result with `exito` false and a
// Spanish `error`. The one exception to this rule is Google Drive's `subir_archivo`, whose final
// create lets the Drive error through after its retries (every caller catches per file).
// Beside the empty form, every operation that can reach the network records on the calling
// thread why it failed (fallo_proveedor.h): an empty list then reads "could not list" rather
// than "empty folder", and an authentication refusal (a 401 that a renewal did not cure, a
// revoked grant, a changed password) is told apart from other failures. After a refusal the
// provider reports `esta_autenticado()` false until the user connects the account again; its
// stored credentials stay on disk for that.
//
// Threads. One instance per provider id is shared by the GUI thread, the engine's pool and the
// background workers; each implementation keeps its own mutable state (token refresh, profile
// cache, per-thread clients) safe for that. Everything that can touch the network blocks and
// belongs on a worker thread, except `esta_autenticado`, which never leaves the machine.
//
// The records returned are those described in registros_nube.h.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "services/proveedores/cambios_remotos.h"
#include "services/proveedores/fallo_proveedor.h"
#include "services/proveedores/habilidades_proveedor.h"
#include "services/proveedores/registros_nube.h"
#include "services/proveedores/reglas_nombres.h"

namespace tarvelin {

class ProveedorNube {
public:
    // Receives one progress text during a sign-in (OneDrive and Dropbox use it).
    using Progreso = std::function<void(const std::string&)>;
    using Lista = std::vector<Json>;
    // Receives one page of a listing; answering false stops the listing after that page.
    using Pagina = std::function<bool(Lista&& pagina)>;

    virtual ~ProveedorNube() = default;

    // Presentation attributes; each provider class answers with its own constants.
    virtual std::string id_proveedor() const { return std::string(PRESENTACION_BASE.id_proveedor); }
    virtual std::string nombre_visual() const {
        return std::string(PRESENTACION_BASE.nombre_visual);
    }
    virtual std::string icono_nombre() const { return std::string(PRESENTACION_BASE.icono_nombre); }
    virtual std::string color_marca() const { return std::string(PRESENTACION_BASE.color_marca); }
    // What callers may know about this cloud without comparing ids; by default the record of
    // the stock provider with this id, or the base record.
    virtual const HabilidadesProveedor& habilidades() const {
        const HabilidadesProveedor* h = habilidades_de_serie(id_proveedor());
        return h ? *h : habilidades_base();
    }

    // Establishes a usable session: reuses stored credentials while they are usable, otherwise
    // runs the provider's sign-in (browser and loopback receiver) or connection test. Blocks for
    // as long as the user takes in the browser. True when a session exists afterwards.
    virtual bool autenticar(const Progreso& progreso = {}) = 0;
    // The same, giving up the browser wait once `parada` is asked to stop (where the sign-in has
    // such a wait; the others ignore it).
    virtual bool autenticar(const Progreso& progreso, std::stop_token /*parada*/) {
        return autenticar(progreso);
    }
    // Why the last sign-in failed, in Spanish, when the provider knows more than "it failed".
    virtual std::string motivo_fallo_inicio() const { return {}; }

    // Sign-in by form (TipoInicioSesion::formulario). The server address and user the account is
    // configured for ("" when the cloud has fixed ones or none is set; the address is then also
    // its web page and the base of its safe links). `configurar_servidor` takes new values,
    // tests them and keeps them only when the test succeeds; clouds signed in otherwise refuse.
    // `restaurar_configuracion_guardada` drops values a test refused and goes back to what is
    // stored, or to no session.
    virtual std::string direccion_servidor() const { return {}; }
    virtual std::string usuario_servidor() const { return {}; }
    virtual bool configurar_servidor(const std::string& /*url*/, const std::string& /*usuario*/,
                                     const std::string& /*contrasena*/) {
        return false;
    }
    virtual void restaurar_configuracion_guardada() {}

    // Whether usable credentials exist locally. Reads only disk or memory; never the network, so
    // the GUI thread may call it as often as it likes.
    virtual bool esta_autenticado() = 0;

    // Whether the cloud refused a session whose credentials are still stored (a revoked grant, a
    // changed password): the account needs a new sign-in rather than a first one. Like
    // `esta_autenticado`, never leaves the machine.
    virtual bool requiere_nuevo_inicio_sesion() { return false; }

    // Profile record. The last record is kept for 300 seconds and a copy of it returned while it
    // is younger, unless `forzar_refresco`. Without a session: the provider's default record.
    virtual Json obtener_perfil_usuario(bool forzar_refresco = false) = 0;

    // Folder entries of the direct child folders of `id_padre`. `filtro_texto`, when not empty,
    // keeps the names containing it regardless of case. Failure: empty list.
    virtual Lista listar_carpetas(const std::string& id_padre = std::string(ID_RAIZ),
                                  const std::string& filtro_texto = {}) = 0;

    // Listing entries of the direct children of `id_padre`, files and folders, filtered as
    // above. Failure: empty list.
    virtual Lista listar_archivos_y_carpetas(const std::string& id_padre = std::string(ID_RAIZ),
                                             const std::string& filtro_texto = {}) = 0;

    // The listing of `listar_carpetas` (`solo_carpetas`) or of `listar_archivos_y_carpetas`,
    // handed to `pagina` page by page as the cloud delivers it, so that a folder of tens of
    // thousands of entries can be shown while the rest is still coming. True when the whole
    // listing was read; false when a page failed (recorded as for the others; the pages already
    // handed over stand) or `pagina` asked to stop. Clouds that answer in one piece hand over
    // one page.
    virtual bool listar_por_paginas(const std::string& id_padre, const std::string& filtro_texto,
                                    bool solo_carpetas, const Pagina& pagina) {
        Lista lista = solo_carpetas ? listar_carpetas(id_padre, filtro_texto)
                                    : listar_archivos_y_carpetas(id_padre, filtro_texto);
        if (lista.empty() && fallo_proveedor_hilo()) {
            return false;
        }
        pagina(std::move(lista)); // the one page is the whole listing, read in full
        return true;
    }

    // Change feed of the folder `id_raiz` and everything below it: the current position (none
    // when the cloud offers no feed or it could not be read), and every change since a stored
    // position. Ids in the changes have the form of this provider's ids.
    virtual std::optional<std::string> posicion_cambios(const std::string& /*id_raiz*/) {
        return std::nullopt;
    }
    virtual ResultadoCambios cambios_desde(const std::string& /*id_raiz*/,
                                           const std::string& /*posicion*/) {
        return {};
    }
    // Whether this provider's folder ids are paths (a changed folder then also changes the ids
    // of everything below it).
    virtual bool ids_son_rutas() const { return false; }
    // How this cloud treats names (letter case, refused characters and names); the default
    // refuses nothing and tells every spelling apart.
    virtual ReglasNombres reglas_nombres() const { return {}; }

    // Created-folder record; empty when nothing was created. When a folder of that name exists
    // already the providers differ (WebDAV reports it, Dropbox returns empty, OneDrive makes a
    // renamed second one): look it up with `listar_carpetas` first when the existing one is
    // wanted.
    virtual Json crear_carpeta(const std::string& nombre,
                               const std::string& id_padre = std::string(ID_RAIZ)) = 0;

    // Uploads `ruta_local` as `nombre` under `id_padre`. `id_archivo` names a remote file to
    // replace (Google Drive only; the others overwrite by parent and name). `tamano_bytes` is the
    // size the caller already knows; 0 lets the provider find out. Returns an upload result.
    virtual Json subir_archivo(const std::filesystem::path& ruta_local, const std::string& nombre,
                               const std::string& id_padre,
                               const std::optional<std::string>& id_archivo = std::nullopt,
                               std::int64_t tamano_bytes = 0) = 0;

    // Writes a remote file to a local path, creating the local folder. True on success.
    virtual bool descargar_archivo(const std::string& id_remoto,
                                   const std::filesystem::path& ruta_destino_local) = 0;

    // Deletes a remote file or folder. True on success.
    virtual bool eliminar_elemento(const std::string& id_remoto) = 0;

    // Forgets the session: in-memory credentials, the profile cache and the stored credential or
    // configuration file. True when nothing of the session remains on disk.
    virtual bool cerrar_sesion() = 0;
};

} // namespace tarvelin
