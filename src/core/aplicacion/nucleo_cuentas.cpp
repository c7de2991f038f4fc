// Account state and the Google sign-in: the connected accounts pushed to the user interface,
// the interactive sign-in and silent profile refresh on their worker, and the sign-out.
#include "core/aplicacion/nucleo_aplicacion.h"
#include "core/autenticacion/hilo_autenticacion_google.h"
#include "services/proveedores/gestor_proveedores.h"
#include "services/proveedores/google/servicio_google_drive.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <thread>

namespace tarvelin {

namespace {

// "correo", else "nombre", else "".
std::string correo_o_nombre(const Json& perfil) {
    std::string texto = json_util::texto(perfil, "correo");
    return texto.empty() ? json_util::texto(perfil, "nombre") : texto;
}

} // namespace

void NucleoAplicacion::actualizar_interfaz_estado_cuenta(bool forzar_refresco) {
    // A signed-out account's profile must not reappear when it signs in again as someone else.
    for (const auto& resumen : gestor_.listar_proveedores_disponibles()) {
        if (!json_util::booleano(resumen, "autenticado")) {
            perfiles_conocidos_.erase(json_util::texto(resumen, "id"));
        }
    }
    publicar_estado_cuentas(perfiles_conocidos_);
    if (refresco_perfiles_) {
        refrescar_perfiles_en_segundo_plano(forzar_refresco);
    }
}

void NucleoAplicacion::refrescar_perfiles_en_segundo_plano(bool forzar_refresco,
                                                           std::function<void()> al_terminar) {
    std::vector<std::pair<std::string, std::shared_ptr<ProveedorNube>>> conectados;
    for (const auto& resumen : gestor_.listar_proveedores_disponibles()) {
        if (json_util::booleano(resumen, "autenticado")) {
            const std::string id = json_util::texto(resumen, "id");
            conectados.emplace_back(id, gestor_.obtener_proveedor(id));
        }
    }
    const std::uint64_t numero = ++refrescos_perfiles_;
    // Detached: a server that does not answer keeps only this thread waiting, and a core that
    // is destroyed meanwhile is never called back (the flag is read on the core's thread).
    std::thread([conectados = std::move(conectados), forzar_refresco, numero,
                 al_terminar = std::move(al_terminar), vivo = vivo_, destino = this]() mutable {
        std::map<std::string, Json> perfiles;
        for (const auto& [id, proveedor] : conectados) {
            try {
                perfiles[id] = proveedor->obtener_perfil_usuario(forzar_refresco);
            } catch (...) {
                // A failed query leaves that account without address and quota.
            }
        }
        auto* app = QCoreApplication::instance();
        if (app == nullptr) {
            return;
        }
        QMetaObject::invokeMethod(
            app,
            [perfiles = std::move(perfiles), numero, al_terminar = std::move(al_terminar), vivo,
             destino] {
                if (!*vivo) {
                    return;
                }
                if (numero > destino->refresco_perfiles_mostrado_) {
                    destino->refresco_perfiles_mostrado_ = numero;
                    for (const auto& [id, perfil] : perfiles) {
                        destino->perfiles_conocidos_[id] = perfil;
                    }
                    destino->publicar_estado_cuentas(destino->perfiles_conocidos_);
                }
                if (al_terminar) {
                    al_terminar();
                }
            },
            Qt::QueuedConnection);
    }).detach();
}

void NucleoAplicacion::publicar_estado_cuentas(const std::map<std::string, Json>& perfiles) {
    std::vector<Json> cuentas;
    for (const auto& resumen : gestor_.listar_proveedores_disponibles()) {
        if (!json_util::booleano(resumen, "autenticado")) {
            continue;
        }
        const std::string id = json_util::texto(resumen, "id");
        Json perfil = Json::object();
        if (auto it = perfiles.find(id); it != perfiles.end() && it->second.is_object()) {
            perfil = it->second;
        }
        std::string correo = correo_o_nombre(perfil);
        if (id == ID_GOOGLE_DRIVE && correo.empty()) {
            correo = json_util::texto(perfil_cuenta_, "correo");
        }
        Json limite = 0;
        if (auto it = perfil.find("limite_bytes"); it != perfil.end()) {
            // Google Drive reports null for an account without a storage limit.
            if (it->is_number()) {
                limite = *it;
            } else if (it->is_null() && id == ID_GOOGLE_DRIVE) {
                limite = nullptr;
            }
        }
        cuentas.push_back(Json{{"id", id},
                               {"nombre", json_util::texto(resumen, "nombre")},
                               {"correo", correo},
                               {"uso_bytes", json_util::entero(perfil, "uso_bytes", 0)},
                               {"limite_bytes", limite}});
    }
    _cuentas_activas_cache = cuentas;
    _estado_conectado_cache = !cuentas.empty() || servicio_drive_->esta_autenticado();

    EstadoCuentas estado;
    estado.conectado = _estado_conectado_cache;
    estado.perfil = perfil_cuenta_;
    if (estado.conectado) {
        estado.cuentas = std::move(cuentas);
    }
    emit estado_->estado_cuentas(estado);
}

bool NucleoAplicacion::autenticacion_google_en_curso() const {
    return hilo_auth && hilo_auth->isRunning();
}

void NucleoAplicacion::iniciar_autenticacion_google() {
    if (autenticacion_google_en_curso()) {
        mostrar_toast("Ya hay un proceso de autenticación en curso.");
        return;
    }
    log("[Auth] Iniciando proceso de autenticación con Google...");
    mostrar_toast("Abriendo navegador para autorizar la cuenta de Google...");

    _es_login_interactivo = true;
    hilo_auth = std::make_unique<HiloAutenticacionGoogle>(servicio_drive_,
                                                          HiloAutenticacionGoogle::MODO_LOGIN);
    auto* hilo = hilo_auth.get();
    connect(hilo, &HiloAutenticacionGoogle::progreso_estado, this,
            [this](const QString& t) { log(t.toStdString()); });
    connect(hilo, &HiloAutenticacionGoogle::esperando_navegador, this,
            [this](const QString& t) { log("[Info] " + t.toStdString()); });
    connect(hilo, &HiloAutenticacionGoogle::exito, this,
            [this](const Json& perfil) { on_autenticacion_exitosa(perfil); });
    connect(hilo, &HiloAutenticacionGoogle::error, this,
            [this](const QString& mensaje) { on_autenticacion_error(mensaje); });
    hilo->start();
}

void NucleoAplicacion::actualizar_perfil_google() {
    if (!servicio_drive_->esta_autenticado()) {
        actualizar_interfaz_estado_cuenta();
        return;
    }
    if (autenticacion_google_en_curso()) {
        return;
    }
    _es_login_interactivo = false;
    hilo_auth = std::make_unique<HiloAutenticacionGoogle>(servicio_drive_,
                                                          HiloAutenticacionGoogle::MODO_REFRESCAR);
    auto* hilo = hilo_auth.get();
    connect(hilo, &HiloAutenticacionGoogle::exito, this,
            [this](const Json& perfil) { on_autenticacion_exitosa(perfil); });
    connect(hilo, &HiloAutenticacionGoogle::error, this,
            [this](const QString& mensaje) { log("[Error] " + mensaje.toStdString()); });
    hilo->start();
}

void NucleoAplicacion::on_autenticacion_exitosa(const Json& perfil) {
    perfil_cuenta_ = perfil.is_object() ? perfil : Json::object();
    guardar_configuracion();
    actualizar_interfaz_estado_cuenta();

    const std::string nombre = json_util::texto(perfil_cuenta_, "nombre", "Usuario Google");
    const std::string correo = json_util::texto(perfil_cuenta_, "correo");
    log("[Auth] Sesión activa con Google Drive: " + nombre + " (" + correo + ")");
    const std::string direccion = correo.empty() ? nombre : correo;
    mostrar_toast("Conectado exitosamente: " + direccion);
    if (_es_login_interactivo) {
        _es_login_interactivo = false;
        emit estado_->aviso_conectado(direccion);
    }
    emit estado_->sesion_google_iniciada();
}

void NucleoAplicacion::on_autenticacion_error(const QString& mensaje) {
    const std::string texto = mensaje.toStdString();
    log("[Advertencia] " + texto);
    mostrar_toast(texto, true);
    actualizar_interfaz_estado_cuenta();
}

void NucleoAplicacion::cerrar_sesion_google() {
    try {
        gestor_.obtener_proveedor(ID_GOOGLE_DRIVE)->cerrar_sesion();
    } catch (...) {
    }
    perfil_cuenta_ = Json::object();
    guardar_configuracion();
    actualizar_interfaz_estado_cuenta();
    log("[Auth] Sesión de Google Drive cerrada.");
    mostrar_toast("Sesión cerrada correctamente.");
    emit estado_->sesion_google_cerrada("Sesión cerrada. Inicia sesión para ver tus archivos.");
}

void NucleoAplicacion::mostrar_dialogo_cuentas() {
    emit estado_->frente_pedido();
    preguntas_.mostrar_dialogo_cuentas();
    actualizar_interfaz_estado_cuenta();
}

void NucleoAplicacion::on_cuenta_multinube_actualizada(const std::string& id_proveedor) {
    log("[Multi-Nube] Estado de cuenta actualizado para " + id_proveedor);
    actualizar_interfaz_estado_cuenta();
}

} // namespace tarvelin
