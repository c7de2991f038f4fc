// Renders the main window to PNG files so it can be looked at without a desktop: every tab, in
// both themes and both languages, with a run's figures and a connected account filled in.
// Usage: capturas_ventana CARPETA_SALIDA [SUFIJO]   (QT_SCALE_FACTOR=2 for a high-DPI set)
#include "core/aplicacion/nucleo_aplicacion.h"
#include "core/aplicacion/textos_motor.h"
#include "services/proveedores/gestor_proveedores.h"
#include "services/proveedores/reglas_nombres.h"
#include "ui/aplicacion_ventana.h"
#include "ui/components/dialogo_nueva_carpeta.h"
#include "ui/components/dialogo_selector_carpeta_drive.h"
#include "ui/components/dialogo_selector_nube_destino.h"
#include "ui/tabs/tab_ajustes.h"
#include "ui/tabs/tab_explorador_drive.h"
#include "ui/tabs/tab_inicio.h"
#include "ui/tabs/tab_programacion.h"
#include "ui/ventana/ventana_principal.h"
#include "utils/i18n.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <tuple>

using namespace tarvelin;

namespace {

// Runs pending events in rounds until `ms` have passed, because main has no exec() to deliver
// them. A plain sleep would leave the window unpainted and queued results undelivered. A slow
// handler can stretch the wait beyond `ms`.
void esperar(int ms) {
    QElapsedTimer reloj;
    reloj.start();
    while (reloj.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

// A signed-in cloud with a few folders and files, so the pickers and the explorer have content.
class NubeMuestra : public ProveedorNube {
public:
    // Must match the ID_GOOGLE_DRIVE key that main installs this object under.
    std::string id_proveedor() const override { return "google_drive"; }
    std::string nombre_visual() const override { return "Google Drive"; }
    bool autenticar(const Progreso& = {}) override { return true; }
    // Always signed in; the locked look of the tabs is therefore switched on by hand in main and
    // not by signing out.
    bool esta_autenticado() override { return true; }
    Json obtener_perfil_usuario(bool = false) override {
        return Json{{"nombre", "Ana García"}, {"correo", "ana.garcia@example.com"}};
    }
    // Both arguments are ignored, so any folder that is opened shows the same five entries. The
    // angle brackets in the last name show up a view that would treat names as markup.
    Lista listar_carpetas(const std::string& = "root", const std::string& = {}) override {
        Lista r;
        for (const char* n :
             {"Proyectos", "Facturas 2026", "Fotos familia", "Informes", "Contratos <firmados>"}) {
            r.push_back(entrada_carpeta(std::string("id_") + n, n));
        }
        return r;
    }
    // Returns 251 rows: the 5 folders first, then 5 documents, 1 foreign link and 240 images.
    Lista listar_archivos_y_carpetas(const std::string& id = "root",
                                     const std::string& f = {}) override {
        Lista r = listar_carpetas(id, f);
        struct A {
            const char *nombre, *tipo;
            std::int64_t tamano;
        };
        // Two entries have an empty type and one has size 0, so the table is also seen with those
        // values.
        for (const A& a :
             {A{"Informe anual 2026.pdf", "application/pdf", 4404019},
              A{"Presupuesto.xlsx", "", 88211}, A{"Presentación clientes.pptx", "", 12582912},
              A{"logo.png", "image/png", 23552}, A{"notas.txt", "text/plain", 0}}) {
            // The size travels as a string, as the Drive API sends it, and not as a JSON number.
            r.push_back(Json{{"id", std::string("f_") + a.nombre},
                             {"name", a.nombre},
                             {"mimeType", a.tipo},
                             {"size", std::to_string(a.tamano)},
                             {"modifiedTime", "2026-03-14T09:26:00.000Z"},
                             {"webViewLink", "https://drive.google.com/file/d/x"}});
        }
        // A link that is not the cloud's own page: its row's button is drawn disabled.
        r.push_back(Json{{"id", "f_ajeno"},
                         {"name", "acceso directo.url"},
                         {"mimeType", "text/plain"},
                         {"size", "96"},
                         {"modifiedTime", "2026-03-12T18:02:00.000Z"},
                         {"webViewLink", "http://otro.example/x"}});
        // Enough rows for the table to scroll, as a real folder would.
        for (int i = 1; i <= 240; ++i) {
            // Room to spare: "IMG_0240.jpg" takes 12 characters and the terminator. Padding to
            // four digits makes the order by name the same as the order by number.
            char nombre[32];
            std::snprintf(nombre, sizeof nombre, "IMG_%04d.jpg", i);
            // The name is part of the id, so no two image rows share one. Sizes grow with the
            // index, from 2007919 bytes for the first to 3900560 for the last, so the rows can be
            // told apart.
            r.push_back(Json{{"id", std::string("f_") + nombre},
                             {"name", nombre},
                             {"mimeType", "image/jpeg"},
                             {"size", std::to_string(2'000'000 + i * 7919)},
                             {"modifiedTime", "2026-02-01T10:15:00.000Z"},
                             {"webViewLink", "https://drive.google.com/file/d/x"}});
        }
        return r;
    }
    // The operations that would change the cloud do nothing and return an empty or negative
    // result; the pictures need only the listings.
    Json crear_carpeta(const std::string&, const std::string& = "root") override { return {}; }
    Json subir_archivo(const std::filesystem::path&, const std::string&, const std::string&,
                       const std::optional<std::string>& = {}, std::int64_t = 0) override {
        return {};
    }
    bool descargar_archivo(const std::string&, const std::filesystem::path&) override {
        return false;
    }
    bool eliminar_elemento(const std::string&) override { return false; }
    bool cerrar_sesion() override { return true; }
};

// The home tab's cards as the core would list them.
void rellenar_inicio(ui::VentanaPrincipal& v) {
    // The entries differ on purpose in what they fill in: the first folder keeps the default
    // provider of its struct, and the third has no visual path.
    std::vector<CarpetaSincronizada> carpetas(3);
    carpetas[0].ruta_local = "/home/ana/Documentos/Proyectos";
    carpetas[0].nombre_drive = "Proyectos";
    carpetas[0].ruta_drive_visual = "Mi unidad / Trabajo / Proyectos";
    carpetas[1].ruta_local = "/home/ana/Imágenes/Fotos familia";
    carpetas[1].nombre_drive = "Fotos familia";
    carpetas[1].proveedor = "webdav";
    carpetas[1].ruta_drive_visual = "WebDAV / Nextcloud / Fotos familia";
    carpetas[2].ruta_local = "/home/ana/Contabilidad";
    carpetas[2].nombre_drive = "Contabilidad";
    carpetas[2].proveedor = "dropbox";
    std::vector<ArchivoIndividual> archivos(2);
    archivos[0].local = "/home/ana/Escritorio/Contrato de alquiler firmado.pdf";
    archivos[0].nombre = "Contrato de alquiler firmado.pdf";
    archivos[0].tamano = 1843200;
    archivos[0].fecha = "14/03/2026 09:26";
    // No size or date is given for this file, so its card is drawn from the struct's defaults.
    archivos[1].local = "/home/ana/Descargas/notas.txt";
    archivos[1].nombre = "notas.txt";
    archivos[1].proveedor = "onedrive";
    v.actualizar_elementos_sincronizados(carpetas, archivos);
}

// The figures of a run in progress, as the core would report them.
void rellenar(ui::VentanaPrincipal& v) {
    // These values go straight to the window's own methods, without passing through the core, so
    // no run has to take place.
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
    // Has to agree with the statistics two lines down: 3208 / 5008 is 0.6406, hence 64.
    v.mostrar_progreso(64);
    // The first value is a rate in bytes: 12.6 MiB, about 13.2 million.
    v.mostrar_velocidad(12.6 * 1024 * 1024, 95);
    v.mostrar_estadisticas(3208, 5008, 0);
    v.mostrar_texto_estado("Subiendo: Proyectos/Informe anual 2026.pdf");
    v.mostrar_proxima_ejecucion("Próximo escaneo en: 00:42:17");
    // Beyond plain lines, the samples hold what a rich-text console could spoil: angle brackets,
    // an ampersand, a line break and runs of spaces.
    for (const char* linea : {"[Sync] Iniciando escaneo completo de 2 carpetas...",
                              "[Directorio] Carpeta creada en WebDAV / Nextcloud: Proyectos",
                              "[Subida] Informe anual 2026.pdf (4.20 MB)",
                              "[Watchdog] Cambio detectado: notas <borrador> & ideas.txt",
                              "[Error] Respuesta del servidor:\n    507  Insufficient Storage"}) {
        // Unlike the figures above, the lines enter through the core's log, so they take its route
        // to the window.
        v.nucleo().log(linea);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: capturas_ventana OUTPUT_FOLDER [SUFFIX]\n");
        return 2;
    }
    // Outlives the window, being declared first, and deletes itself with its contents when main
    // returns.
    QTemporaryDir datos;
    // Set before anything below could look up the data folder or the key file, so both are found
    // in the temporary folder.
    qputenv("LOCALAPPDATA", datos.path().toUtf8());
    qputenv("TARVELIN_ARCHIVO_CLAVE", (datos.path() + QStringLiteral("/clave")).toUtf8());
    QApplication app(argc, argv);
    ui::instalar_sustitutos_fuentes();
    QFont base(QStringLiteral("Segoe UI"), 10);
    base.setStyleHint(QFont::SansSerif);
    QApplication::setFont(base);

    const QString salida = QString::fromLocal8Bit(argv[1]);
    // Goes before ".png" in each name, so a second set at another scale can share the folder with
    // the first; without the argument nothing is added.
    const QString sufijo = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    QDir().mkpath(salida);

    GestorProveedores gestor;
    ui::OpcionesVentana opciones;
    opciones.gestor = &gestor;
    opciones.ruta_datos = datos.path().toStdString() + "/Tarvelin Enterprise";
    opciones.bandeja_disponible = false;
    // The Google profile the settings tab's account card shows, as a sign-in stores it.
    std::filesystem::create_directories(opciones.ruta_datos);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the window is built. The folder has to exist by then, since a stream does not create
    // it.
    std::ofstream(opciones.ruta_datos / "config_sync.json") << Json{
        {"cuenta", Json{{"nombre", "Ana García"},
                        {"correo", "ana.garcia@example.com"},
                        {"uso_bytes", 5368709120},
                        {"limite_bytes", 16106127360}}}}.dump();
    ui::VentanaPrincipal v(std::nullopt, false, opciones);
    v.nucleo().establecer_eco_consola(false);
    // The sample accounts below stay as drawn: no profile query replaces them.
    v.nucleo().establecer_refresco_perfiles(false);
    // Comes before the explorer is loaded below, which needs a cloud to list.
    gestor.instalar_proveedor(ID_GOOGLE_DRIVE, std::make_shared<NubeMuestra>());
    v.show();
    rellenar(v);
    rellenar_inicio(v);
    v.explorador()->cargar_contenido();
    // Gives the explorer's listing time to arrive and be drawn before the first grab.
    esperar(300);

    // In the order of the window's tabs: the index that selects a tab also picks its name here, so
    // moving a tab means moving its name.
    const char* nombres[] = {"inicio",    "explorador", "programacion",
                             "actividad", "consola",    "ajustes"};
    int escritas = 0;
    // One window serves all the combinations: language and theme are changed on it in place, which
    // also exercises the retranslation of widgets that already exist.
    for (const char* idioma : {"es", "en"}) {
        v.aplicar_idioma(idioma);
        for (const char* tema : {"claro", "oscuro"}) {
            v.cambiar_tema(tema, false);
            for (int i = 0; i < 6; ++i) {
                v.tabs->setCurrentIndex(i);
                esperar(i == 3 ? 600 : 60); // the ring's animation
                const QString archivo =
                    QStringLiteral("%1/%2_%3_%4%5.png")
                        .arg(salida, QString::fromLatin1(nombres[i]), QString::fromLatin1(tema),
                             QString::fromLatin1(idioma), sufijo);
                // A failed save is passed over and leaves the count short, which the exit code
                // reports at the end.
                if (v.grab().save(archivo)) {
                    ++escritas;
                }
            }
        }
    }
    // The locked tabs (no account connected), both themes and languages.
    const std::tuple<int, ui::Pestana*, const char*> bloqueadas[] = {
        {1, v.explorador(), "explorador_bloqueado"},
        {2, v.tab_programacion, "programacion_bloqueada"},
        {5, v.ajustes(), "ajustes_bloqueado"}};
    // The indexes 1, 2 and 5 in the table follow the same tab order as `nombres`, and each must
    // belong to the page beside it, or the picture would show a tab that is not locked.
    for (const char* idioma : {"es", "en"}) {
        v.aplicar_idioma(idioma);
        for (const char* tema : {"claro", "oscuro"}) {
            v.cambiar_tema(tema, false);
            for (const auto& [indice, pestana, nombre] : bloqueadas) {
                // Only the page's lock is switched; the sample accounts stay in place. It is
                // locked before it is shown and released after the grab, so the next pass starts
                // from an open tab.
                pestana->establecer_bloqueado(true);
                v.tabs->setCurrentIndex(indice);
                esperar(60);
                if (v.grab().save(QStringLiteral("%1/%2_%3_%4%5.png")
                                      .arg(salida, QString::fromLatin1(nombre),
                                           QString::fromLatin1(tema), QString::fromLatin1(idioma),
                                           sufijo))) {
                    ++escritas;
                }
                pestana->establecer_bloqueado(false);
            }
        }
    }
    v.aplicar_idioma("es");
    // The pickers, in both themes and languages.
    auto guardar = [&](QWidget& w, const char* nombre, const char* tema, const char* idioma) {
        // Shown without exec(), so the program goes on to take the picture. The wait is longer
        // than for the tabs because each dialog is new and is laid out for the first time.
        w.show();
        esperar(250);
        if (w.grab().save(QStringLiteral("%1/%2_%3_%4%5.png")
                              .arg(salida, QString::fromLatin1(nombre), QString::fromLatin1(tema),
                                   QString::fromLatin1(idioma), sufijo))) {
            ++escritas;
        }
        w.hide();
    };
    for (const char* idioma : {"es", "en"}) {
        v.aplicar_idioma(idioma);
        for (const char* tema : {"claro", "oscuro"}) {
            v.cambiar_tema(tema, false);
            std::vector<Json> conectados;
            // Keeps the two clouds whose accounts `rellenar` drew, so the picker and the main
            // window tell the same story. An entry without an id compares as an empty string and
            // is left out.
            for (const Json& p : gestor.listar_proveedores_disponibles()) {
                if (p.value("id", "") == "google_drive" || p.value("id", "") == "webdav") {
                    conectados.push_back(p);
                }
            }
            ui::DialogoSelectorNubeDestino destino(gestor, conectados, QDir::homePath(),
                                                   QStringLiteral("Proyectos"));
            destino.mostrar_cuentas(v.nucleo().cuentas().cuentas_activas());
            guardar(destino, "selector_destino", tema, idioma);
            ui::DialogoSelectorCarpetaDrive carpeta(gestor, QStringLiteral("Proyectos"));
            // Lets the folder list from the sample cloud come in before the dialog is shown.
            esperar(300);
            guardar(carpeta, "selector_carpeta", tema, idioma);
            ui::DialogoNuevaCarpeta nueva(
                QStringLiteral("Google Drive"),
                ruta_remota_en_idioma(QStringLiteral("Mi unidad / Proyectos")));
            // A name with a colon and a question mark, which Windows does not allow in file names.
            // It is set but not submitted, so the picture shows how the dialog reacts to the text
            // alone.
            nueva.campo_nombre->setText(QStringLiteral("Facturas:2026?"));
            guardar(nueva, "nueva_carpeta", tema, idioma);
            // A name the chosen cloud reserves, with its reason.
            ui::DialogoNuevaCarpeta reservado(
                QStringLiteral("Microsoft OneDrive"),
                ruta_remota_en_idioma(QStringLiteral("Raíz OneDrive")), nullptr,
                reglas_nombres_onedrive());
            reservado.campo_nombre->setText(QStringLiteral("CON"));
            // Plays the part of the Enter key, since nobody is there to press it. The grab has to
            // come afterwards, when the dialog has dealt with the name under the OneDrive rules it
            // was given.
            emit reservado.campo_nombre->returnPressed();
            guardar(reservado, "nueva_carpeta_reservado", tema, idioma);
        }
    }
    std::printf("%d pictures in %s\n", escritas, qPrintable(salida));
    v.salir_aplicacion();
    // The sum for 2 languages and 2 themes: 6 tabs give 24, 3 locked tabs give 12 and 4 dialogs
    // give 16, together 52. A new picture in any loop changes this number.
    return escritas == 52 ? 0 : 1;
}
