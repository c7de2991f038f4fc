/*
 * Downloads a file on a worker thread and ends with a path signal, an error signal, or neither
 * when cancelled. During the transfer a single callback checks the cancel flag, limits how often
 * progress is emitted and lets the inactivity watcher decide whether to continue. Afterwards the
 * transport result, HTTP status and file size are checked in that order, and only a file that
 * passes them all makes the temporary folder outlive this run.
 */
#include "core/actualizador/hilo_descarga_actualizacion.h"

#include "core/actualizador/version.h"
#include "services/http/cliente_http.h"
#include "services/http/vigilante_inactividad.h"
#include "utils/rutas_utf8.h"

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>

namespace tarvelin::actualizador {

namespace fs = std::filesystem;

HiloDescargaActualizacion::HiloDescargaActualizacion(std::string url, std::string nombre_archivo,
                                                     QObject* padre)
    : QThread(padre), url_(std::move(url)), nombre_archivo_(std::move(nombre_archivo)) {}

void HiloDescargaActualizacion::run() {
    // A fresh folder that only this user can enter: nobody else can put a file of their own in
    // the installer's place, before or after it is written.
    QTemporaryDir carpeta(QDir::tempPath() + QStringLiteral("/tarvelin-actualizacion-XXXXXX"));
    if (!carpeta.isValid()) {
        emit error_descarga(QStringLiteral("No se pudo crear la carpeta temporal de descarga: ") +
                            carpeta.errorString());
        return;
    }
    const fs::path destino = ruta_qt(carpeta.path()) / ruta_utf8(nombre_archivo_);

    http::VigilanteInactividad vigilante(TIEMPO_INACTIVIDAD);
    const auto inicio = std::chrono::steady_clock::now();
    // Set one second back so that the first callback with data passes the 100 ms test and reports
    // at once.
    auto ultimo_informe = inicio - std::chrono::seconds(1);
    bool final_informado = false;

    http::Peticion peticion;
    peticion.url = url_;
    peticion.cabeceras = {
        {"User-Agent", std::string("Tarvelin-Enterprise-AutoUpdater/") + VERSION_ACTUAL}};
    // There is no limit on the total time; a stalled transfer is ended by the watcher in the
    // callback instead.
    peticion.tiempo_limite = std::chrono::milliseconds(0);
    peticion.solo_https = true;
    peticion.archivo_ca = archivo_ca_;
    peticion.archivo_destino = destino;
    peticion.cuerpo_maximo = 1024 * 1024; // an error page is read into memory: keep it small
    peticion.progreso_descarga = [&](std::int64_t recibidos, std::int64_t total) {
        if (cancelado_) {
            return false;
        }
        const auto ahora = std::chrono::steady_clock::now();
        const bool completo = total > 0 && recibidos == total;
        // Completion skips the 100 ms wait: if the last bytes come 40 ms after a report, 100 % is
        // still emitted. `final_informado` then silences repeated calls with the same total.
        if (recibidos > 0 &&
            ((ahora - ultimo_informe >= std::chrono::milliseconds(100) && !final_informado) ||
             (completo && !final_informado))) {
            ultimo_informe = ahora;
            final_informado = completo;
            // The floor of one millisecond keeps the division finite. The speed is the average
            // since the start: 10485760 bytes in 4 s give 2.5.
            const double segundos =
                std::max(0.001, std::chrono::duration<double>(ahora - inicio).count());
            const double velocidad = static_cast<double>(recibidos) / segundos / 1048576.0;
            const int porcentaje = total > 0 ? static_cast<int>(static_cast<double>(recibidos) *
                                                                100.0 / static_cast<double>(total))
                                             : 0;
            emit progreso_descarga(porcentaje, recibidos, total, velocidad);
        }
        return vigilante.seguir(recibidos);
    };

    http::ClienteHttp cliente;
    const http::Respuesta respuesta = cliente.ejecutar(peticion);
    std::error_code ec;
    // Checked before the errors, because a cancelled transfer would otherwise be announced as a
    // failed one. A file that finished just before the cancellation is discarded too.
    if (cancelado_) {
        fs::remove(destino, ec);
        carpeta.remove();
        return;
    }
    QString error;
    if (!respuesta.transporte_ok()) {
        error = vigilante.agotado()
                    ? QString::fromStdString(vigilante.descripcion("El servidor de descargas"))
                    : QString::fromStdString(respuesta.error);
    } else if (respuesta.estado != 200) {
        error = QStringLiteral("El servidor de descargas respondió con código HTTP %1")
                    .arg(respuesta.estado);
    } else {
        // If the size cannot be read, `ec` is set and the test below rejects the file, whatever
        // value came back.
        const auto tamano = static_cast<std::int64_t>(fs::file_size(destino, ec));
        const auto anunciado = respuesta.cabecera("content-length");
        // A missing or unreadable length leaves -1, which skips the comparison. With 5000
        // announced and 4999 on disk, the file is refused as incomplete.
        std::int64_t total = -1;
        if (anunciado) {
            try {
                total = std::stoll(*anunciado);
            } catch (...) {
                total = -1;
            }
        }
        if (ec || tamano <= TAMANO_MINIMO) {
            error = QStringLiteral("El archivo descargado está vacío o corrupto.");
        } else if (total >= 0 && tamano != total) {
            error = QStringLiteral("El archivo descargado está incompleto (%1 de %2 bytes).")
                        .arg(tamano)
                        .arg(total);
        }
    }
    if (!error.isEmpty()) {
        fs::remove(destino, ec);
        carpeta.remove();
        emit error_descarga(error);
        return;
    }
    // Until here the folder would vanish with `carpeta` at the end of the function; the receiver
    // of the signal needs the file to remain.
    carpeta.setAutoRemove(false);
    emit descarga_completada(texto_qt(destino));
}

} // namespace tarvelin::actualizador
