/*
 * Connects a cloud account or checks a WebDAV server on a worker thread, with the same course in
 * each worker: announce the start, take the provider from the registry, sign in or configure it,
 * then fetch the profile and emit it. `cancelar`, called from another thread, sets the flag and
 * requests the stop that the workers share. The emit helpers filter on that flag, and the workers
 * test it again after blocking calls.
 */
#include "core/autenticacion/hilos_autenticacion_proveedores.h"

#include "services/proveedores/dropbox/proveedor_dropbox.h"
#include "services/proveedores/gestor_proveedores.h"
#include "services/proveedores/onedrive/proveedor_onedrive.h"
#include "services/proveedores/webdav/proveedor_webdav.h"

namespace tarvelin {

namespace {
// The Dropbox provider keeps why its last sign-in failed; other classes have no such text.
std::string ultimo_error_dropbox(ProveedorNube& nube) {
    // A provider of another class and a Dropbox provider without a stored text both give "", which
    // the Dropbox worker replaces with its general message.
    if (auto* dropbox = dynamic_cast<ProveedorDropbox*>(&nube)) {
        return dropbox->ultimo_error().value_or(std::string());
    }
    return {};
}
} // namespace

HiloAutenticacionProveedor::HiloAutenticacionProveedor(GestorProveedores* gestor, QObject* padre)
    : QThread(padre), gestor_(gestor ? *gestor : GestorProveedores::obtener_instancia()) {}

std::shared_ptr<ProveedorNube> HiloAutenticacionProveedor::proveedor(const std::string& id) const {
    return gestor_.obtener_proveedor(id);
}

// The flag is tested at the moment of emission, because a provider may still report progress from
// inside a call that began before the cancellation.
void HiloAutenticacionProveedor::emitir_progreso(const std::string& texto) {
    if (!_cancelado) {
        emit progreso(QString::fromStdString(texto));
    }
}

// The same filter lets the `catch` blocks below report without testing the flag themselves.
void HiloAutenticacionProveedor::emitir_error(const std::string& texto) {
    if (!_cancelado) {
        emit error(QString::fromStdString(texto));
    }
}

// --- OneDrive ---------------------------------------------------------------------------------

HiloAutenticacionOneDrive::HiloAutenticacionOneDrive(QObject* padre, GestorProveedores* gestor)
    : HiloAutenticacionProveedor(gestor, padre) {}

void HiloAutenticacionOneDrive::run() {
    try {
        emitir_progreso("Iniciando conexión con Microsoft OneDrive...");
        auto nube = proveedor(std::string(ID_ONEDRIVE));
        // Passes the provider's own progress texts through `emitir_progreso`, so they stop after a
        // cancellation too.
        const ProveedorNube::Progreso aviso = [this](const std::string& t) { emitir_progreso(t); };
        // The real provider can drop its browser wait when the user gives up.
        auto* real = dynamic_cast<ProveedorOneDrive*>(nube.get());
        // Only the concrete class takes the stop token. With another implementation a cancellation
        // is noticed when `autenticar` returns.
        const bool ok =
            real ? real->autenticar(aviso, parada_.get_token()) : nube->autenticar(aviso);
        // Tested before `ok`, so a sign-in that ended because of the cancellation is not handled
        // as a failure, and no profile is requested for a result nobody waits for.
        if (_cancelado) {
            return;
        }
        if (!ok) {
            emitir_error("No se pudo completar la autenticación con Microsoft OneDrive.");
            return;
        }
        const Json perfil = nube->obtener_perfil_usuario();
        // The cancellation may have come during the profile request. `exito` is emitted directly,
        // without a filtering helper, so it needs its own test.
        if (!_cancelado) {
            emit exito(perfil);
        }
    } catch (const std::exception& e) {
        emitir_error(std::string("Error de conexión con OneDrive: ") + e.what());
    }
}

// --- Dropbox ----------------------------------------------------------------------------------

HiloAutenticacionDropbox::HiloAutenticacionDropbox(QObject* padre, GestorProveedores* gestor,
                                                   LectorUltimoError lector)
    : HiloAutenticacionProveedor(gestor, padre),
      lector_(lector ? std::move(lector) : LectorUltimoError(ultimo_error_dropbox)) {}

// Follows the OneDrive course, except that a failed sign-in is explained with the text that
// `lector_` reads from the provider.
void HiloAutenticacionDropbox::run() {
    try {
        emitir_progreso("Iniciando conexión con Dropbox...");
        auto nube = proveedor(std::string(ID_DROPBOX));
        const ProveedorNube::Progreso aviso = [this](const std::string& t) { emitir_progreso(t); };
        auto* real = dynamic_cast<ProveedorDropbox*>(nube.get());
        const bool ok =
            real ? real->autenticar(aviso, parada_.get_token()) : nube->autenticar(aviso);
        if (_cancelado) {
            return;
        }
        if (!ok) {
            // Read only after a failure that was not a cancellation. A reader that gives "" leads
            // to the general message; one that gives "Permiso denegado" has that text shown as it
            // is.
            const std::string motivo = lector_(*nube);
            emitir_error(motivo.empty() ? "No se pudo validar la sesión de Dropbox." : motivo);
            return;
        }
        const Json perfil = nube->obtener_perfil_usuario();
        if (!_cancelado) {
            emit exito(perfil);
        }
    } catch (const std::exception& e) {
        emitir_error(std::string("Error al conectar con Dropbox: ") + e.what());
    }
}

// --- WebDAV -----------------------------------------------------------------------------------

HiloVerificacionWebDAV::HiloVerificacionWebDAV(std::string url, std::string usuario,
                                               std::string contrasena, std::string proveedor_id,
                                               QObject* padre, GestorProveedores* gestor)
    : HiloAutenticacionProveedor(gestor, padre), url_(std::move(url)), usuario_(std::move(usuario)),
      contrasena_(std::move(contrasena)),
      proveedor_id_(proveedor_id.empty() ? std::string(ID_WEBDAV) : std::move(proveedor_id)) {}

// No stop token reaches this check: after `cancelar` the server call still runs to its end, and
// its result is then discarded.
void HiloVerificacionWebDAV::run() {
    try {
        emitir_progreso("Verificando credenciales en " + url_ + "...");
        auto nube = proveedor(proveedor_id_);
        // Only the WebDAV provider takes a server address; any other answers as a refusal.
        auto webdav = std::dynamic_pointer_cast<ProveedorWebDAV>(nube);
        // The cast gives null for a provider of another class, and `&&` then skips the call. When
        // `ok` is true, `nube` is therefore known to hold a WebDAV provider for the profile
        // request below.
        const bool ok = webdav && webdav->configurar_servidor(url_, usuario_, contrasena_);
        if (_cancelado) {
            return;
        }
        // One message covers refused credentials, a server that did not answer and a provider of
        // the wrong class, as `ok` does not tell them apart.
        if (!ok) {
            emitir_error(
                "El servidor rechazó las credenciales o no respondió a la consulta WebDAV.");
            return;
        }
        const Json perfil = nube->obtener_perfil_usuario();
        if (!_cancelado) {
            emit exito(perfil);
        }
    } catch (const std::exception& e) {
        emitir_error(std::string("Fallo al conectar con servidor WebDAV: ") + e.what());
    }
}

} // namespace tarvelin
