// Renders the update dialog to PNG files in both themes: the list of changes, a download under
// way, and a failed download. Usage: capturas_actualizacion CARPETA_SALIDA
#include "ui/actualizacion/dialogo_actualizacion.h"
#include "ui/aplicacion_ventana.h"
#include "ui/estilo/tema.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QThread>

#include <cstdio>

using namespace tarvelin;

namespace {

// Keeps the event loop turning for at least ms milliseconds, because a bare sleep would leave a
// shown widget unpainted. Each pass handles pending events for up to 10 ms and then sleeps 5 ms,
// so the wait can overrun a little. A QApplication must already exist.
void esperar(int ms) {
    QElapsedTimer reloj;
    reloj.start();
    while (reloj.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: capturas_actualizacion OUTPUT_FOLDER\n");
        return 2;
    }
    QApplication app(argc, argv);
    ui::instalar_sustitutos_fuentes();
    QFont base(QStringLiteral("Segoe UI"), 10);
    // Where Segoe UI is not installed, the hint steers font matching to a sans serif face.
    base.setStyleHint(QFont::SansSerif);
    QApplication::setFont(base);
    const QString salida = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(salida);

    // The second entry is long enough to need wrapping, and the last one carries markup, so the
    // picture shows whether server text is drawn literally.
    const Json manifiesto = {
        {"version", "1.2.0"},
        {"build_date", "2026-11-30"},
        {"download_url_installer", "https://descargas.example.com/Tarvelin_Enterprise_Setup.exe"},
        {"changelog",
         {"Subidas a OneDrive por sesiones más rápidas en archivos grandes.",
          "La pestaña de actividad muestra el tiempo restante con más precisión en conexiones "
          "lentas y redes móviles compartidas.",
          "Correcciones en la sincronización en tiempo real de carpetas con miles de archivos.",
          "<b>Texto del servidor</b> mostrado tal cual."}}};

    int escritas = 0;
    // Takes the name without folder or extension. The widget has to be shown and given time before
    // grab, and a failed save adds 0, which the exit code picks up.
    auto guardar = [&](QWidget& w, const QString& nombre) {
        w.show();
        esperar(150);
        escritas += w.grab().save(QStringLiteral("%1/%2.png").arg(salida, nombre)) ? 1 : 0;
        w.hide();
    };
    for (const char* tema : {"claro", "oscuro"}) {
        // Set before the dialogs of this pass are built. Each state then gets a new dialog in its
        // own block, so nothing carries over from the previous picture.
        ui::establecer_tema(QString::fromLatin1(tema));
        const QString t = QString::fromLatin1(tema);
        {
            ui::DialogoActualizacion d(manifiesto, nullptr, {});
            guardar(d, QStringLiteral("actualizacion_cambios_%1").arg(t));
        }
        {
            ui::DialogoActualizacion d(manifiesto, nullptr, {});
            // A download under way, as its progress reports draw it.
            d.btn_actualizar->setEnabled(false);
            d.btn_actualizar->setText(QStringLiteral(" Descargando..."));
            d.btn_cerrar->setEnabled(false);
            d.panel_progreso->show();
            d.lbl_estado->setText(QStringLiteral("Descargando Tarvelin Enterprise v1.2.0..."));
            // 44040192 of 104857600 bytes is 42 MiB of 100 MiB, which agrees with the 42 passed
            // first.
            d._on_progreso(42, 44040192, 104857600, 3.4);
            guardar(d, QStringLiteral("actualizacion_descargando_%1").arg(t));
        }
        {
            ui::DialogoActualizacion d(manifiesto, nullptr, {});
            d._on_error(QStringLiteral("El servidor de descargas respondió con código HTTP 503"));
            guardar(d, QStringLiteral("actualizacion_error_%1").arg(t));
        }
        {
            // A manifest with neither an installer address nor a changelog, to picture the dialog
            // with both missing.
            Json sin_cambios = {{"version", "1.2.0"}};
            ui::DialogoActualizacion d(sin_cambios, nullptr, {});
            guardar(d, QStringLiteral("actualizacion_sin_instalador_%1").arg(t));
        }
    }
    std::printf("%d images written to %s\n", escritas, qPrintable(salida));
    // Two themes times four dialog states make 8, so one failed save is enough to return 1.
    return escritas == 8 ? 0 : 1;
}
