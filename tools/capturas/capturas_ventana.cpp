// Renders the main window to PNG files so it can be looked at without a desktop: every tab, in
// both themes and both languages, with a run's figures and a connected account filled in.
// Usage: capturas_ventana CARPETA_SALIDA [SUFIJO]   (QT_SCALE_FACTOR=2 for a high-DPI set)
#include "core/aplicacion/nucleo_aplicacion.h"
#include "ui/aplicacion_ventana.h"
#include "ui/ventana/ventana_principal.h"
#include "utils/i18n.h"

#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <cstdlib>

using namespace tarvelin;

namespace {

void esperar(int ms) {
    QElapsedTimer reloj;
    reloj.start();
    while (reloj.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

// The figures of a run in progress, as the core would report them.
void rellenar(ui::VentanaPrincipal& v) {
    EstadoCuentas cuentas;
    cuentas.conectado = true;
    cuentas.cuentas = {Json{{"id", "google_drive"},
                            {"nombre", "Google Drive"},
                            {"correo", "ana.garcia@example.com"},
                            {"uso_bytes", 5368709120},
                            {"limite_bytes", 16106127360}},
                       Json{{"id", "webdav"},
                            {"nombre", "WebDAV / Nextcloud"},
                            {"correo", "ana@nube.example.org"},
                            {"uso_bytes", 0},
                            {"limite_bytes", 0}}};
    v.actualizar_estado_cuentas(cuentas);
    v.mostrar_progreso(64);
    v.mostrar_velocidad(12.6 * 1024 * 1024, 95);
    v.mostrar_estadisticas(3208, 5008, 0);
    v.mostrar_texto_estado("Subiendo: Proyectos/Informe anual 2026.pdf");
    v.mostrar_proxima_ejecucion("Próximo escaneo en: 00:42:17");
    for (const char* linea : {"[Sync] Iniciando escaneo completo de 2 carpetas...",
                              "[Directorio] Carpeta creada en WebDAV / Nextcloud: Proyectos",
                              "[Subida] Informe anual 2026.pdf (4.20 MB)",
                              "[Watchdog] Cambio detectado: notas <borrador> & ideas.txt"}) {
        v.nucleo().log(linea);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: capturas_ventana OUTPUT_FOLDER [SUFFIX]\n");
        return 2;
    }
    QTemporaryDir datos;
    qputenv("LOCALAPPDATA", datos.path().toUtf8());
    qputenv("TARVELIN_ARCHIVO_CLAVE", (datos.path() + QStringLiteral("/clave")).toUtf8());
    QApplication app(argc, argv);
    ui::instalar_sustitutos_fuentes();
    app.setStyleSheet(ui::estilo_cajas_mensaje());
    QFont base(QStringLiteral("Segoe UI"), 10);
    base.setStyleHint(QFont::SansSerif);
    QApplication::setFont(base);

    const QString salida = QString::fromLocal8Bit(argv[1]);
    const QString sufijo = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    QDir().mkpath(salida);

    ui::OpcionesVentana opciones;
    opciones.ruta_datos = datos.path().toStdString() + "/Tarvelin Enterprise";
    opciones.bandeja_disponible = false;
    ui::VentanaPrincipal v(std::nullopt, false, opciones);
    v.nucleo().establecer_eco_consola(false);
    v.show();
    rellenar(v);

    const char* nombres[] = {"inicio", "explorador", "programacion", "actividad", "consola",
                             "ajustes"};
    int escritas = 0;
    for (const char* idioma : {"es", "en"}) {
        v.aplicar_idioma(idioma);
        for (const char* tema : {"claro", "oscuro"}) {
            v.cambiar_tema(tema, false);
            for (int i = 0; i < 6; ++i) {
                v.tabs->setCurrentIndex(i);
                esperar(i == 3 ? 600 : 60); // the ring's animation
                const QString archivo = QStringLiteral("%1/%2_%3_%4%5.png")
                                            .arg(salida, QString::fromLatin1(nombres[i]),
                                                 QString::fromLatin1(tema),
                                                 QString::fromLatin1(idioma), sufijo);
                if (v.grab().save(archivo)) {
                    ++escritas;
                }
            }
        }
    }
    std::printf("%d pictures in %s\n", escritas, qPrintable(salida));
    v.salir_aplicacion();
    return escritas == 24 ? 0 : 1;
}
