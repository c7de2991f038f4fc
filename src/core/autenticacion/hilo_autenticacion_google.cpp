/*
 * Runs the Google sign-in or the profile refresh away from the caller's thread and reports through
 * signals. `run` picks the task from the mode; each task makes blocking calls on the shared
 * service and looks at the cancel flag after them, before it reports a result.
 */
#include "core/autenticacion/hilo_autenticacion_google.h"

#include "services/proveedores/google/servicio_google_drive.h"
#include "utils/hilo_completo.h"

namespace tarvelin {

HiloAutenticacionGoogle::HiloAutenticacionGoogle(
    std::shared_ptr<google::ServicioGoogleDrive> servicio, QString modo, QObject* padre)
    : QThread(padre), servicio_(std::move(servicio)), modo_(std::move(modo)) {}

void HiloAutenticacionGoogle::run() {
    // Its HTTP connections are gone when a wait for this thread returns (see hilo_completo.h).
    ejecutar_en_hilo_completo([this] {
        if (modo_ == MODO_LOGIN) {
            iniciar_sesion();
        } else if (modo_ == MODO_REFRESCAR) {
            refrescar_perfil();
        }
    });
}

void HiloAutenticacionGoogle::iniciar_sesion() {
    try {
        emit progreso_estado("Preparando autorización con Google...");
        emit esperando_navegador("Se abrirá tu navegador para autorizar la cuenta de Google.");
        const auto credenciales = servicio_->autenticar();
        // Looked at before the credentials, so that a sign-in the user gave up is not reported as
        // a failed one.
        if (_cancelado) {
            return;
        }
        if (!credenciales || !credenciales->es_valida()) {
            emit error("No se completó la autorización de la cuenta de Google.");
            return;
        }
        emit progreso_estado("Obteniendo información del perfil y cuota...");
        // Uses the credentials just obtained, so the profile belongs to the account that has
        // signed in.
        Json perfil = servicio_->obtener_perfil_y_almacenamiento(nullptr, credenciales);
        if (_cancelado) {
            return;
        }
        // The account is already authorised here, so an unusable profile is replaced by a generic
        // one and the sign-in still succeeds. `refrescar_perfil` reports an error in the same
        // case.
        if (!perfil.is_object() || perfil.empty()) {
            perfil = Json{{"nombre", "Usuario Google"},
                          {"correo", "Cuenta conectada"},
                          {"foto_url", ""},
                          {"limite_bytes", 0},
                          {"uso_bytes", 0}};
        }
        emit exito(perfil);
    } catch (const std::exception& e) {
        if (!_cancelado) {
            emit error(QString("Error durante el inicio de sesión: ") +
                       QString::fromUtf8(e.what()));
        }
    }
}

void HiloAutenticacionGoogle::refrescar_perfil() {
    try {
        // Without a session there is nothing to query, so the refresh ends here and does not start
        // a sign-in.
        if (!servicio_->esta_autenticado()) {
            emit error("No hay ninguna sesión activa para actualizar.");
            return;
        }
        emit progreso_estado("Consultando cuota en Google Drive...");
        const Json perfil = servicio_->obtener_perfil_y_almacenamiento();
        if (_cancelado) {
            return;
        }
        if (perfil.is_object() && !perfil.empty()) {
            emit exito(perfil);
        } else {
            emit error("No se pudo obtener la información de la cuenta.");
        }
    } catch (const std::exception& e) {
        if (!_cancelado) {
            emit error(QString("Error al consultar cuenta: ") + QString::fromUtf8(e.what()));
        }
    }
}

} // namespace tarvelin
