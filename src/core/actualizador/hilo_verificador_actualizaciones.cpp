/*
 * Fetches the update manifest on a worker thread and turns the answer into one signal: newer
 * version, nothing new, or error. run() lets each stage end the check early (no address,
 * cancelled, transport, status, JSON), so the version is compared only on a parsed object.
 */
#include "core/actualizador/hilo_verificador_actualizaciones.h"

#include "core/actualizador/version.h"
#include "services/http/cliente_http.h"

namespace tarvelin::actualizador {

// The build's own address can be empty too; run() reports that case.
HiloVerificadorActualizaciones::HiloVerificadorActualizaciones(QObject* padre, std::string url_api)
    : QThread(padre), url_api_(url_api.empty() ? url_manifiesto() : std::move(url_api)) {}

void HiloVerificadorActualizaciones::run() {
    if (url_api_.empty()) {
        // A build without a manifest address has nothing to ask.
        if (!cancelado_) {
            emit error_verificacion(QStringLiteral("Esta compilación no tiene servidor de "
                                                   "actualizaciones configurado"));
        }
        return;
    }
    http::Peticion peticion;
    peticion.url = url_api_;
    peticion.cabeceras = {
        {"User-Agent", std::string("Tarvelin-Enterprise-Client/") + VERSION_ACTUAL}};
    peticion.tiempo_limite = std::chrono::milliseconds(TIEMPO_LIMITE_MS);
    peticion.solo_https = true;
    peticion.archivo_ca = archivo_ca_;
    peticion.cuerpo_maximo = TAMANO_MAXIMO_MANIFIESTO;
    // The byte counts are ignored: the callback is here so that cancel() reaches a request already
    // under way.
    peticion.progreso_descarga = [this](std::int64_t, std::int64_t) { return !cancelado_.load(); };

    http::ClienteHttp cliente;
    const http::Respuesta respuesta = cliente.ejecutar(peticion);
    if (cancelado_) {
        return;
    }
    if (!respuesta.transporte_ok()) {
        emit error_verificacion(QString::fromStdString(respuesta.error));
        return;
    }
    if (respuesta.estado != 200) {
        emit error_verificacion(
            QStringLiteral("Servidor respondió con código %1").arg(respuesta.estado));
        return;
    }
    // With exceptions off, bad JSON comes back as a discarded value; an exception leaving run()
    // would end the program.
    const Json datos = Json::parse(respuesta.cuerpo, nullptr, false);
    if (datos.is_discarded() || !datos.is_object()) {
        emit error_verificacion(
            QStringLiteral("La respuesta del servidor no es un objeto JSON válido"));
        return;
    }
    // A manifest without a version yields the running one, which is not newer than itself, so it
    // ends as "no updates".
    const std::string version = version_manifiesto(datos);
    if (es_version_mas_nueva(version)) {
        emit actualizacion_disponible(datos);
    } else {
        emit sin_actualizaciones(QString::fromStdString(version));
    }
}

} // namespace tarvelin::actualizador
