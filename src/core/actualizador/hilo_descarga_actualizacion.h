// Downloads the installer on its own thread: https only, into a fresh folder only this user can
// write, through a ".part" file renamed once complete; progress at most ten times a second.
#pragma once

#include <QString>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tarvelin::actualizador {

class HiloDescargaActualizacion : public QThread {
    Q_OBJECT
public:
    // No byte for this long ends the download; a slow link that keeps moving is fine.
    static constexpr std::chrono::seconds TIEMPO_INACTIVIDAD{60};
    static constexpr std::int64_t TAMANO_MINIMO = 1000; // this many bytes or fewer: refused

    HiloDescargaActualizacion(std::string url,
                              std::string nombre_archivo = "Tarvelin_Enterprise_Update.exe",
                              QObject* padre = nullptr);

    void establecer_archivo_ca(std::filesystem::path archivo) { archivo_ca_ = std::move(archivo); }
    void cancelar() { cancelado_ = true; }

signals:
    // `total` is 0 when the server announces no size; `velocidad` in MB/s.
    void progreso_descarga(int porcentaje, qint64 recibidos, qint64 total, double velocidad);
    void descarga_completada(const QString& ruta);
    void error_descarga(const QString& error);

protected:
    void run() override;

private:
    const std::string url_;
    const std::string nombre_archivo_;
    std::optional<std::filesystem::path> archivo_ca_;
    std::atomic<bool> cancelado_{false};
};

} // namespace tarvelin::actualizador
