// One check of the update manifest on its own thread: fetched over https only, with a size cap,
// compared with the running version, reported through one of three queued signals.
#pragma once

#include "services/proveedores/registros_nube.h"

#include <QString>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tarvelin::actualizador {

class HiloVerificadorActualizaciones : public QThread {
    Q_OBJECT
public:
    static constexpr int TIEMPO_LIMITE_MS = 5000;
    // A manifest is a few hundred bytes; anything near this is not one.
    static constexpr std::int64_t TAMANO_MAXIMO_MANIFIESTO = 1024 * 1024;

    // `url_api` empty: the build's manifest address.
    explicit HiloVerificadorActualizaciones(QObject* padre = nullptr, std::string url_api = {});

    // Extra certificate authorities for the request (tests with their own server).
    void establecer_archivo_ca(std::filesystem::path archivo) { archivo_ca_ = std::move(archivo); }
    void cancelar() { cancelado_ = true; }

signals:
    void actualizacion_disponible(const tarvelin::Json& datos);
    void sin_actualizaciones(const QString& version);
    void error_verificacion(const QString& error);

protected:
    void run() override;

private:
    const std::string url_api_;
    std::optional<std::filesystem::path> archivo_ca_;
    std::atomic<bool> cancelado_{false};
};

} // namespace tarvelin::actualizador
