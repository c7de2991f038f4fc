/*
 * Signs in to the clouds other than Google, one thread class per kind of sign-in, over a base that
 * finds the cloud and drops progress and error texts once cancelled. The runs share one path:
 * announce, get the cloud from the manager, sign in, look at the cancel flag, then fetch the
 * profile and emit it. Failures and exceptions end as an error text. The texts are Spanish and
 * have to keep the wording of their catalogue entries, or `texto_motor_en_idioma` no longer
 * recognises them.
 */
#include "core/autenticacion/hilos_autenticacion_proveedores.h"

#include "services/proveedores/gestor_proveedores.h"

namespace tarvelin {

namespace {
// The Dropbox thread's default way to learn why a sign-in failed, used when its constructor is
// given no reader.
std::string motivo_fallo_inicio(ProveedorNube& nube) {
    return nube.motivo_fallo_inicio();
}
} // namespace

// A null manager means the shared instance; passing one lets a caller supply its own clouds.
HiloAutenticacionProveedor::HiloAutenticacionProveedor(GestorProveedores* gestor, QObject* padre)
    : QThread(padre), gestor_(gestor ? *gestor : GestorProveedores::obtener_instancia()) {}

// The caller holds the returned pointer for the whole run, which keeps the cloud alive during its
// blocking calls.
std::shared_ptr<ProveedorNube> HiloAutenticacionProveedor::proveedor(const std::string& id) const {
    return gestor_.obtener_proveedor(id);
}

// Also the target of the callbacks handed to the clouds, so a message that arrives after a cancel
// is dropped here.
void HiloAutenticacionProveedor::emitir_progreso(const std::string& texto) {
    if (!_cancelado) {
        emit progreso(QString::fromStdString(texto));
    }
}

// Since the flag is tested here, the runs can report from their catch blocks without asking first:
// an exception raised after the user gave up stays silent.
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
        const ProveedorNube::Progreso aviso = [this](const std::string& t) { emitir_progreso(t); };
        // The browser wait ends early when the user gives up.
        const bool ok = nube->autenticar(aviso, parada_.get_token());
        // Needed even when the sign-in succeeded: if the user gave up just before it ended, the
        // profile must not be fetched.
        if (_cancelado) {
            return;
        }
        if (!ok) {
            emitir_error("No se pudo completar la autenticación con Microsoft OneDrive.");
            return;
        }
        const Json perfil = nube->obtener_perfil_usuario();
        // Tested again because the profile request takes time too, and `exito` is emitted
        // directly, without a helper that checks. The profile goes out as the cloud gives it, even
        // if empty.
        if (!_cancelado) {
            emit exito(perfil);
        }
    } catch (const std::exception& e) {
        emitir_error(std::string("Error de conexión con OneDrive: ") + e.what());
    }
}

// --- Any other cloud ----------------------------------------------------------------------------

HiloAutenticacionNube::HiloAutenticacionNube(std::string id_proveedor, QObject* padre,
                                             GestorProveedores* gestor)
    : HiloAutenticacionProveedor(gestor, padre), id_proveedor_(std::move(id_proveedor)) {}

void HiloAutenticacionNube::run() {
    auto nube = proveedor(id_proveedor_);
    // Read ahead of the try block because the catch block names the cloud as well.
    const std::string nombre = nube->nombre_visual();
    try {
        emitir_progreso("Iniciando conexión con " + nombre + "...");
        const ProveedorNube::Progreso aviso = [this](const std::string& t) { emitir_progreso(t); };
        // The stop token lets a cancel end the wait inside the cloud; the flag below then keeps
        // the outcome quiet.
        const bool ok = nube->autenticar(aviso, parada_.get_token());
        if (_cancelado) {
            return;
        }
        if (!ok) {
            emitir_error("No se pudo completar la autenticación con " + nombre + ".");
            return;
        }
        const Json perfil = nube->obtener_perfil_usuario();
        if (!_cancelado) {
            emit exito(perfil);
        }
    } catch (const std::exception& e) {
        emitir_error("Error de conexión con " + nombre + ": " + e.what());
    }
}

// --- Dropbox ----------------------------------------------------------------------------------

HiloAutenticacionDropbox::HiloAutenticacionDropbox(QObject* padre, GestorProveedores* gestor,
                                                   LectorUltimoError lector)
    : HiloAutenticacionProveedor(gestor, padre),
      lector_(lector ? std::move(lector) : LectorUltimoError(motivo_fallo_inicio)) {}

void HiloAutenticacionDropbox::run() {
    try {
        emitir_progreso("Iniciando conexión con Dropbox...");
        auto nube = proveedor(std::string(ID_DROPBOX));
        const ProveedorNube::Progreso aviso = [this](const std::string& t) { emitir_progreso(t); };
        const bool ok = nube->autenticar(aviso, parada_.get_token());
        if (_cancelado) {
            return;
        }
        if (!ok) {
            // Asked of the same cloud object right after its failure. A reason is shown as it is,
            // and an empty one gives way to the general sentence.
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

void HiloVerificacionWebDAV::run() {
    try {
        // The address is shown to the user, while the user name and password stay out of the text.
        emitir_progreso("Verificando credenciales en " + url_ + "...");
        auto nube = proveedor(proveedor_id_);
        // Only a cloud signed in by form takes a server address; any other refuses.
        const bool ok = nube->configurar_servidor(url_, usuario_, contrasena_);
        if (_cancelado) {
            return;
        }
        // The call gives a plain false whether the server refused or never answered, so one
        // sentence has to cover both.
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
