// Renders the accounts dialog (no account, all four clouds connected), the WebDAV form and the
// message boxes they open to PNG files in both themes, over stand-in clouds, so they can be looked
// at without a desktop. Usage: capturas_cuentas CARPETA_SALIDA
#include "core/aplicacion/nucleo_aplicacion.h"
#include "core/aplicacion/textos_motor.h"
#include "services/proveedores/gestor_proveedores.h"
#include "ui/aplicacion_ventana.h"
#include "ui/components/cajas.h"
#include "ui/components/dialogo_mensaje.h"
#include "ui/cuentas/dialogo_configuracion_webdav.h"
#include "ui/cuentas/dialogo_gestion_cuentas.h"
#include "ui/ventana/ventana_principal.h"
#include "utils/i18n.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

using namespace tarvelin;

namespace {

// Stands in for the event loop, since main never calls exec(): timers, paints and queued signals
// are handled while this pumps them. The 5 ms sleep keeps an empty queue from spinning the
// processor. The clock is checked between rounds, so a wait lasts at least `ms` and can run over.
void esperar(int ms) {
    QElapsedTimer reloj;
    reloj.start();
    while (reloj.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

// A cloud that only answers who is signed in.
class NubeFigurada : public ProveedorNube {
public:
    NubeFigurada(std::string id, Json perfil) : id_(std::move(id)), perfil_(std::move(perfil)) {}
    std::string id_proveedor() const override { return id_; }
    std::string nombre_visual() const override {
        // An id without a presentation entry is shown as it stands, so the empty result is never
        // dereferenced.
        auto datos = presentacion_de(id_);
        return datos ? std::string(datos->nombre_visual) : id_;
    }
    // The sign-in answers are whatever main last wrote to the two flags. No server is asked, so a
    // state can be set and drawn at once.
    bool autenticar(const Progreso& = {}) override { return conectada; }
    bool esta_autenticado() override { return conectada; }
    bool requiere_nuevo_inicio_sesion() override { return caducada; }
    // The argument is ignored and the profile comes back even when `conectada` is false, so a
    // signed-out picture depends on the flags alone.
    Json obtener_perfil_usuario(bool = false) override { return perfil_; }
    Lista listar_carpetas(const std::string& = "root", const std::string& = {}) override {
        return {};
    }
    Lista listar_archivos_y_carpetas(const std::string& = "root",
                                     const std::string& = {}) override {
        return {};
    }
    Json crear_carpeta(const std::string&, const std::string& = "root") override {
        return Json::object();
    }
    Json subir_archivo(const std::filesystem::path&, const std::string&, const std::string&,
                       const std::optional<std::string>& = {}, std::int64_t = 0) override {
        return Json::object();
    }
    bool descargar_archivo(const std::string&, const std::filesystem::path&) override {
        return false;
    }
    bool eliminar_elemento(const std::string&) override { return false; }
    bool cerrar_sesion() override { return true; }
    // Public because main changes it between pictures, on the same object the manager holds.
    bool conectada = false;
    bool caducada = false; // the cloud refused the stored sign-in

private:
    std::string id_;
    Json perfil_;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: capturas_cuentas OUTPUT_FOLDER\n");
        return 2;
    }
    // Declared before the window so that it is destroyed after it; its destructor deletes the
    // folder and all that was written there.
    QTemporaryDir datos;
    // Both variables point into the temporary folder and are set before the application and the
    // window exist, so whatever reads them from then on gets these paths and not the user's own.
    qputenv("LOCALAPPDATA", datos.path().toUtf8());
    qputenv("TARVELIN_ARCHIVO_CLAVE", (datos.path() + QStringLiteral("/clave")).toUtf8());
    QApplication app(argc, argv);
    ui::instalar_sustitutos_fuentes();
    QFont base(QStringLiteral("Segoe UI"), 10);
    // Where Segoe UI is not installed, the hint steers Qt's font matching to a sans-serif family.
    base.setStyleHint(QFont::SansSerif);
    QApplication::setFont(base);
    const QString salida = QString::fromLocal8Bit(argv[1]);
    // Creates missing parents too, and an existing folder is fine. If it cannot be made, the saves
    // below fail, the count falls short and the exit code is 1.
    QDir().mkpath(salida);

    GestorProveedores gestor;
    // Kept with their concrete type so the flags stay reachable after the manager has them as
    // plain providers. The figures give different fills: 5 of 15 GiB is a third, 1.2 of 5 GiB is
    // 24 %, 700 MiB of 2 GiB is about 34 %. WebDAV has a limit of 0, from which no percentage can
    // be worked out.
    std::vector<std::shared_ptr<NubeFigurada>> nubes = {
        std::make_shared<NubeFigurada>("google_drive", Json{{"nombre", "Ana García"},
                                                            {"correo", "ana.garcia@example.com"},
                                                            {"uso_bytes", 5368709120},
                                                            {"limite_bytes", 16106127360}}),
        std::make_shared<NubeFigurada>("onedrive", Json{{"nombre", "Ana García"},
                                                        {"correo", "ana@contoso.example"},
                                                        {"uso_bytes", 1288490188},
                                                        {"limite_bytes", 5368709120}}),
        std::make_shared<NubeFigurada>("dropbox", Json{{"nombre", "Ana G."},
                                                       {"correo", "ana.g@example.net"},
                                                       {"uso_bytes", 734003200},
                                                       {"limite_bytes", 2147483648}}),
        std::make_shared<NubeFigurada>("webdav", Json{{"nombre", "ana"},
                                                      {"correo", "ana@nube.example.org"},
                                                      {"uso_bytes", 0},
                                                      {"limite_bytes", 0}}),
    };
    ui::OpcionesVentana opciones;
    opciones.ruta_datos = datos.path().toStdString() + "/Tarvelin Enterprise";
    opciones.bandeja_disponible = false;
    // Only the address is handed over, so `gestor` has to be declared before the window and
    // outlive it.
    opciones.gestor = &gestor;
    ui::VentanaPrincipal v(std::nullopt, false, opciones);
    v.nucleo().establecer_eco_consola(false);
    // Each cloud is registered under the id it reports itself, so key and object cannot disagree.
    for (const auto& n : nubes) {
        gestor.instalar_proveedor(n->id_proveedor(), n);
    }

    int escritas = 0;
    // Uses show() and not exec(), which would block until someone closed the dialog. The wait lets
    // layout and painting settle before the grab, and hiding the widget keeps it from lying over
    // the next one.
    auto guardar = [&](QWidget& w, const QString& nombre) {
        w.show();
        esperar(150);
        // Passing both values to one arg() call fills the placeholders in a single pass, so an
        // output folder with "%2" in its name is not mistaken for a placeholder. Only a successful
        // save is counted.
        escritas += w.grab().save(QStringLiteral("%1/%2.png").arg(salida, nombre)) ? 1 : 0;
        w.hide();
    };
    for (const char* tema : {"claro", "oscuro"}) {
        v.cambiar_tema(tema, false);
        // No account, all four connected, and Dropbox's stored sign-in refused.
        for (const char* estado : {"ninguna", "conectadas", "caducada"}) {
            // Copied to a std::string so that the comparisons below look at the text and not at
            // pointers.
            const std::string e = estado;
            for (const auto& n : nubes) {
                // `caducada` must be set first, because the next line reads it. In the state
                // "caducada" Dropbox ends up expired and disconnected while the other three are
                // connected; in "ninguna" all four are disconnected and none is expired.
                n->caducada = e == "caducada" && n->id_proveedor() == "dropbox";
                n->conectada = e != "ninguna" && !n->caducada;
            }
            // The core has to take in the new flags before the dialog is built from it.
            v.nucleo().actualizar_interfaz_estado_cuenta();
            ui::DialogoGestionCuentas d(v.nucleo(), &v);
            esperar(300); // the background profile refresh
            guardar(d, QStringLiteral("cuentas_%1_%2")
                           .arg(QString::fromLatin1(estado), QString::fromLatin1(tema)));
        }
        // Lives outside the language loop because it is the parent of each notice box below. Its
        // fields are only filled in, never submitted.
        ui::DialogoConfiguracionWebDAV f(gestor, &v);
        f.input_url->setText(QStringLiteral("http://nas.example.org/remote.php/webdav/"));
        f.input_usuario->setText(QStringLiteral("ana"));
        f.input_contrasena->setText(QStringLiteral("secreto"));
        guardar(f, QStringLiteral("webdav_%1").arg(QString::fromLatin1(tema)));
        // The boxes as the dialogs open them, in both languages.
        for (const char* idioma : {"es", "en"}) {
            establecer_idioma_global(idioma);
            const QString sufijo =
                QStringLiteral("%1_%2").arg(QString::fromLatin1(tema), QString::fromLatin1(idioma));
            // Built again in each pass, after the language is set, so its texts are made in that
            // language.
            ui::DialogoGestionCuentas d(v.nucleo(), &v);
            // The boxes are stack objects with a stack parent. Being declared after the parent
            // they are destroyed before it, so the parent never tries to delete them.
            QMessageBox pregunta(QMessageBox::Question, QStringLiteral("Desvincular Dropbox"),
                                 QStringLiteral("¿Estás seguro de que deseas desconectar tu cuenta "
                                                "de Dropbox?\nLas carpetas locales vinculadas a "
                                                "este servicio dejarán de sincronizarse hasta que "
                                                "vuelvas a iniciar sesión."),
                                 QMessageBox::Yes | QMessageBox::No, &d);
            ui::preparar_caja(pregunta);
            // Makes No the button that Enter presses, and the picture shows it as the default.
            pregunta.setDefaultButton(QMessageBox::No);
            guardar(pregunta, QStringLiteral("caja_pregunta_") + sufijo);
            QMessageBox aviso(QMessageBox::Warning, QStringLiteral("Campos Requeridos"),
                              QStringLiteral("Por favor completa la URL, usuario y contraseña del "
                                             "servidor."),
                              QMessageBox::Ok, &f);
            ui::preparar_caja(aviso);
            guardar(aviso, QStringLiteral("caja_aviso_") + sufijo);
            ui::DialogoMensajeNativo actualizado(
                QStringLiteral("Actualizaciones • Tarvelin Enterprise"),
                QStringLiteral("Tarvelin Enterprise está actualizado"),
                QStringLiteral("Ya cuentas con la versión más reciente instalada (v1.1.9). No hay "
                               "nuevas actualizaciones disponibles en este momento."),
                QStringLiteral("exito"),
                {{QStringLiteral("Versión instalada"), QStringLiteral("v1.1.9 (64-bit)")},
                 {QStringLiteral("Estado del sistema"), QStringLiteral("Actualizado y verificado")},
                 {QStringLiteral("Servidor oficial"), QStringLiteral("updates.example.org")}},
                _t("caja_boton_entendido"), &v);
            guardar(actualizado, QStringLiteral("caja_actualizado_") + sufijo);
            // A sign-in worker's error and the run's held deletions, worded as the lower layers
            // word them and shown in the window's language.
            QMessageBox error(
                QMessageBox::Critical,
                _t("explorador_error_en", {{"nube", QStringLiteral("Dropbox")}}),
                _t("cuentas_error_conexion",
                   {{"nube", QStringLiteral("Dropbox")},
                    {"error", texto_motor_en_idioma(QStringLiteral(
                                  "Error durante la vinculación de Dropbox: Tiempo de espera "
                                  "agotado esperando la autorización en el navegador web."))}}),
                QMessageBox::Ok, &d);
            ui::preparar_caja(error);
            guardar(error, QStringLiteral("caja_error_inicio_sesion_") + sufijo);
            // The sample agrees with its own limit: 9 of 10 is 90 %, over the 50 % quoted, though
            // far below 1000 elements. The question follows after a blank line.
            QMessageBox espejo(
                QMessageBox::Question, _t("espejo_titulo"),
                texto_motor_en_idioma(QStringLiteral(
                    "Modo espejo: se eliminarían 9 de 10 elementos remotos de /home/ana/Fotos "
                    "(límite: 50 % o 1000).")) +
                    QStringLiteral("\n\n") + _t("espejo_pregunta_retenidas"),
                QMessageBox::Yes | QMessageBox::No, &v);
            ui::preparar_caja(espejo);
            espejo.setDefaultButton(QMessageBox::No);
            guardar(espejo, QStringLiteral("caja_eliminaciones_retenidas_") + sufijo);
        }
        // Without this the second theme's account and WebDAV pictures, whose file names carry no
        // language, would be taken in the English left by the loop.
        establecer_idioma_global("es");
    }
    std::printf("%d pictures in %s\n", escritas, qPrintable(salida));
    v.salir_aplicacion();
    // Each theme gives 3 account states, 1 WebDAV form and 5 boxes in 2 languages, that is 14, and
    // two themes make 28. Adding or dropping a picture means changing this number.
    return escritas == 28 ? 0 : 1;
}
