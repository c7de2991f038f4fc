// The accounts dialog and the WebDAV form against real parts: OneDrive's sign-in through the
// emulator (the browser stand-in follows the redirect), WebDAV against Apache, and the
// disconnection of each cloud.
#include "core/autenticacion/hilos_autenticacion_proveedores.h"
#include "fixtures/emulador.h"
#include "fixtures/servidor_webdav.h"
#include "prueba_ventana.h"
#include "respuestas_modales.h"
#include "services/oauth/navegador.h"
#include "services/oauth/receptores_oauth.h"
#include "services/proveedores/dropbox/proveedor_dropbox.h"
#include "services/proveedores/onedrive/peticiones_onedrive.h"
#include "services/proveedores/onedrive/proveedor_onedrive.h"
#include "services/proveedores/webdav/configuracion_webdav.h"
#include "services/proveedores/webdav/proveedor_webdav.h"
#include "ui/components/chip_estado_cuenta.h"
#include "ui/cuentas/dialogo_configuracion_webdav.h"
#include "ui/cuentas/dialogo_gestion_cuentas.h"
#include "ui/tabs/tab_ajustes.h"
#include "ui/tabs/tab_logs.h"

#include <QCheckBox>
#include <QHostAddress>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>

using namespace std::chrono_literals;

namespace tarvelin::prueba {
namespace {

// Tries the port by binding it for a moment; the socket closes on return. The tests read false as
// the sign that a sign-in receiver is holding it.
bool se_puede_escuchar(std::uint16_t puerto) {
    QTcpServer servidor;
    return servidor.listen(QHostAddress(QHostAddress::LocalHost), puerto);
}

// Port 0 lets the system choose one. It is released again on return, so the number is free but not
// reserved.
std::uint16_t puerto_libre() {
    QTcpServer servidor;
    EXPECT_TRUE(servidor.listen(QHostAddress(QHostAddress::LocalHost), 0));
    return servidor.serverPort();
}

// Looks the card up anew on each call, so the tests keep no pointer into the dialog. A missing
// card gives an empty text, which fails the comparison instead of crashing.
QString insignia(ui::DialogoGestionCuentas& d, const std::string& id) {
    QFrame* t = d.tarjeta(id);
    return t ? t->findChild<QLabel*>("insignia_estado")->text() : QString();
}

QString detalle(ui::DialogoGestionCuentas& d, const std::string& id) {
    QFrame* t = d.tarjeta(id);
    return t ? t->findChild<QLabel*>("detalle")->text() : QString();
}

QPushButton* accion(ui::DialogoGestionCuentas& d, const std::string& id) {
    QFrame* t = d.tarjeta(id);
    return t ? t->findChild<QPushButton*>("btn_accion") : nullptr;
}

TEST(LineaDetalle, DireccionYCuotaSegunLoQueSeSabe) {
    const Json conectado{{"id", "x"}, {"descripcion", "Descripción"}, {"autenticado", true}};
    const Json libre{{"id", "x"}, {"descripcion", "Descripción"}, {"autenticado", false}};
    const Json con_cuota{
        {"correo", "ana@example.com"}, {"uso_bytes", 1024}, {"limite_bytes", 1048576}};
    const Json sin_cuota{{"correo", "ana@nas.example.org"}, {"uso_bytes", 0}, {"limite_bytes", 0}};
    const Json google_sin_limite{{"correo", "ana@gmail.com"}, {"limite_bytes", nullptr}};
    const Json vacio{{"correo", ""}, {"limite_bytes", 0}};
    // The account's data counts only if the summary says authenticated and there is an address.
    // The quota is added when the limit is above 0; a limit of 0 or null leaves it out. `cuenta`
    // is a pointer so that a case can have no data at all.
    struct Caso {
        const Json& resumen;
        const Json* cuenta;
        const char* esperado;
    } casos[] = {
        {conectado, &con_cuota, "Cuenta: ana@example.com  •  Uso: 1.00 KB / 1.00 MB"},
        {conectado, &sin_cuota, "Cuenta activa: ana@nas.example.org"},
        {conectado, &google_sin_limite, "Cuenta activa: ana@gmail.com"},
        {conectado, &vacio, "Descripción"},
        {conectado, nullptr, "Descripción"},
        {libre, &con_cuota, "Descripción"},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(ui::DialogoGestionCuentas::linea_detalle(c.resumen, c.cuenta).toStdString(),
                  c.esperado);
    }
}

TEST(UrlSinCifrar, SoloHttpHaciaOtraMaquina) {
    using D = ui::DialogoConfiguracionWebDAV;
    EXPECT_TRUE(D::url_sin_cifrar_remota("http://nas.example.org/dav"));
    // Capitals in the scheme and a leading space must not hide an http address, and a private
    // network address is another machine all the same. Loopback is exempt in the three forms
    // below.
    EXPECT_TRUE(D::url_sin_cifrar_remota(" HTTP://192.168.1.20/remote.php/webdav/"));
    EXPECT_FALSE(D::url_sin_cifrar_remota("https://nas.example.org/dav"));
    EXPECT_FALSE(D::url_sin_cifrar_remota("http://127.0.0.1:8080/dav"));
    EXPECT_FALSE(D::url_sin_cifrar_remota("http://localhost/dav"));
    EXPECT_FALSE(D::url_sin_cifrar_remota("http://[::1]:9000/dav"));
}

class PruebaDialogoCuentas : public PruebaVentana {
protected:
    // The services' base addresses lead to the emulator before a test builds its provider. The
    // browser is /bin/true, which answers nothing, so a sign-in stays pending unless
    // navegador_que_aprueba has replaced it.
    PruebaDialogoCuentas()
        : navegador_(VARIABLE_NAVEGADOR, "/bin/true"),
          graph_(onedrive::VARIABLE_URL_GRAPH, emulador_.url_base() + "/v1.0"),
          login_(onedrive::VARIABLE_URL_MS_LOGIN, emulador_.url_base()),
          dbx_api_(ProveedorDropbox::VARIABLE_URL_API, emulador_.url_base() + "/2"),
          dbx_contenido_(ProveedorDropbox::VARIABLE_URL_CONTENT, emulador_.url_base() + "/2"),
          dbx_oauth_(ProveedorDropbox::VARIABLE_URL_OAUTH, emulador_.url_base() + "/oauth2"),
          dbx_autorizacion_(ProveedorDropbox::VARIABLE_URL_AUTORIZACION,
                            emulador_.url_base() + "/oauth2/authorize") {}

    // A real OneDrive provider against the emulator, listening on `puerto`.
    std::shared_ptr<ProveedorOneDrive> onedrive_real(std::uint16_t puerto) {
        auto p = std::make_shared<ProveedorOneDrive>(
            datos() / "onedrive_token.json",
            onedrive::ClienteMs{EmuladorNube::kClienteMs, EmuladorNube::kSecretoMs});
        // The receiver gets its port and a wait of 60 s, longer than the 30 s the tests allow for
        // a sign-in, so it does not give up first.
        p->establecer_receptor(puerto, 60s);
        gestor.instalar_proveedor(ID_ONEDRIVE, p);
        return p;
    }

    // A real Dropbox provider against the emulator, listening on `puerto`.
    std::shared_ptr<ProveedorDropbox> dropbox_real(std::uint16_t puerto) {
        // Dropbox takes its port and wait through the settings at construction, where OneDrive
        // gets them by a call afterwards.
        AjustesDropbox a;
        a.app_key = EmuladorNube::kAppDropbox;
        a.puerto_receptor = puerto;
        a.espera_navegador = 60s;
        auto p = std::make_shared<ProveedorDropbox>(datos() / "dropbox_token.json", a);
        gestor.instalar_proveedor(ID_DROPBOX, p);
        return p;
    }

    // The browser approves: it follows the authorisation page's redirect back to the receiver.
    void navegador_que_aprueba() {
        // curl runs in the background so that the script returns at once and whoever starts it
        // need not wait for a redirect that leads back to the program. -L is what follows that
        // redirect.
        auto guion = dir_.escribir("navegador.sh", "#!/bin/sh\n"
                                                   "(curl -s -L -o /dev/null --max-time 30 \"$1\") "
                                                   ">/dev/null 2>&1 &\n");
        std::filesystem::permissions(guion, std::filesystem::perms::owner_all);
        // Kept in a member so that the setting lasts beyond this call and through the sign-in.
        aprueba_ = std::make_unique<VariableEntorno>(VARIABLE_NAVEGADOR, guion.string());
    }

    // Members are built in the order declared: the emulator must come first, as the variables
    // after it are made from its address.
    EmuladorNube emulador_;
    VariableEntorno navegador_, graph_, login_;
    VariableEntorno dbx_api_, dbx_contenido_, dbx_oauth_, dbx_autorizacion_;
    std::unique_ptr<VariableEntorno> aprueba_;
};

TEST_F(PruebaDialogoCuentas, SinCuentasLasCuatroTarjetasEstanSinVincular) {
    crear();
    ui::DialogoGestionCuentas d(ventana->nucleo(), ventana.get());
    for (const char* id : {"google_drive", "onedrive", "dropbox", "webdav"}) {
        EXPECT_EQ(insignia(d, id), "No vinculado") << id;
        ASSERT_NE(accion(d, id), nullptr);
        EXPECT_EQ(accion(d, id)->text(), " Conectar");
        EXPECT_FALSE(accion(d, id)->accessibleName().isEmpty());
    }
}

TEST_F(PruebaDialogoCuentas, OneDriveDeExtremoAExtremoYLuegoDesvincular) {
    navegador_que_aprueba();
    // The usual port is preferred, but if something on the machine holds it any free one will do,
    // so the test does not fail for that.
    const std::uint16_t puerto =
        se_puede_escuchar(oauth::PUERTO_ONEDRIVE) ? oauth::PUERTO_ONEDRIVE : puerto_libre();
    crear();
    auto p = onedrive_real(puerto);
    // The provider was swapped in after the window was built, so the interface is asked to read
    // the account state again.
    ventana->nucleo().actualizar_interfaz_estado_cuenta();
    RespuestasModales modales;
    ui::DialogoGestionCuentas d(ventana->nucleo(), ventana.get());
    QSignalSpy cambios(&d, &ui::DialogoGestionCuentas::cuenta_actualizada);

    accion(d, "onedrive")->click();
    // While the browser sign-in runs, a second "Conectar" starts nothing.
    auto* primero = d.hilo_onedrive.data();
    ASSERT_NE(primero, nullptr);
    EXPECT_FALSE(accion(d, "onedrive")->isEnabled());
    // Called past the disabled button: the method itself must notice the running thread and keep
    // it.
    d.conectar_onedrive();
    EXPECT_EQ(d.hilo_onedrive.data(), primero);

    ASSERT_TRUE(esperar_gui([&] { return modales.vio("OneDrive Conectado"); }, 30000));
    ASSERT_EQ(cambios.count(), 1);
    EXPECT_EQ(cambios.at(0).at(0).toString(), "onedrive");
    EXPECT_EQ(insignia(d, "onedrive"), "Conectado");
    // The address and quota arrive with the background profile query.
    EXPECT_TRUE(esperar_gui([&] { return detalle(d, "onedrive").startsWith("Cuenta: "); }, 10000))
        << detalle(d, "onedrive").toStdString();
    // One linked cloud is enough to unlock the settings, and the session button then names that
    // one.
    EXPECT_FALSE(ventana->ajustes()->bloqueado());
    EXPECT_EQ(ventana->ajustes()->btn_sesion->text(), " Desconectar Microsoft OneDrive");

    // Disconnect: No changes nothing; Yes deletes the token file.
    modales.encolar(QMessageBox::No);
    accion(d, "onedrive")->click();
    EXPECT_TRUE(std::filesystem::exists(datos() / "onedrive_token.json"));
    EXPECT_EQ(cambios.count(), 1);
    // The answer is queued before the click because the box is modal: click() returns only after
    // it has been answered, and the file is gone by then.
    modales.encolar(QMessageBox::Yes);
    accion(d, "onedrive")->click();
    EXPECT_FALSE(std::filesystem::exists(datos() / "onedrive_token.json"));
    EXPECT_EQ(insignia(d, "onedrive"), "No vinculado");
    EXPECT_EQ(cambios.count(), 2);
    EXPECT_TRUE(ventana->ajustes()->bloqueado());
}

TEST_F(PruebaDialogoCuentas, DropboxDeExtremoAExtremoYLuegoDesvincular) {
    navegador_que_aprueba();
    const std::uint16_t puerto =
        se_puede_escuchar(oauth::PUERTO_DROPBOX) ? oauth::PUERTO_DROPBOX : puerto_libre();
    crear();
    dropbox_real(puerto);
    ventana->nucleo().actualizar_interfaz_estado_cuenta();
    RespuestasModales modales;
    ui::DialogoGestionCuentas d(ventana->nucleo(), ventana.get());

    accion(d, "dropbox")->click();
    EXPECT_FALSE(accion(d, "dropbox")->isEnabled());
    ASSERT_TRUE(esperar_gui([&] { return modales.vio("Dropbox Conectado"); }, 30000));
    EXPECT_EQ(insignia(d, "dropbox"), "Conectado");
    EXPECT_TRUE(esperar_gui([&] { return detalle(d, "dropbox").startsWith("Cuenta: "); }, 10000))
        << detalle(d, "dropbox").toStdString();
    EXPECT_EQ(ventana->ajustes()->btn_sesion->text(), " Desconectar Dropbox");

    modales.encolar(QMessageBox::Yes);
    accion(d, "dropbox")->click();
    EXPECT_FALSE(std::filesystem::exists(datos() / "dropbox_token.json"));
    EXPECT_EQ(insignia(d, "dropbox"), "No vinculado");
    EXPECT_TRUE(ventana->ajustes()->bloqueado());
}

// Closing the dialog while the browser has not answered frees the loopback port at once.
TEST_F(PruebaDialogoCuentas, UnInicioPendienteSigueAlCerrarYSoloLoCortaOtroDelMismoPuerto) {
    // This test has no approving browser, so the sign-in stays pending and holds its port.
    const std::uint16_t puerto = puerto_libre();
    crear();
    onedrive_real(puerto);
    QPointer<HiloAutenticacionProveedor> primero;
    {
        ui::DialogoGestionCuentas d(ventana->nucleo(), ventana.get());
        d.show();
        d.conectar_onedrive();
        primero = d.hilo_onedrive;
        // A port that can no longer be bound means the receiver is listening; closing the dialog
        // before that would test nothing.
        ASSERT_TRUE(esperar_gui([&] { return !se_puede_escuchar(puerto); }, 10000));
        d.reject();
    }
    // The user may still be in the browser: closing the dialog gives nothing up.
    esperar_gui([] { return false; }, 200);
    // After 200 ms of events with the dialog destroyed, the thread is still there, running and
    // holding the port: its life is not tied to the dialog.
    ASSERT_FALSE(primero.isNull());
    EXPECT_TRUE(primero->isRunning());
    EXPECT_FALSE(se_puede_escuchar(puerto));

    // A new sign-in of the same cloud needs that port: the older one gives it up.
    QPointer<HiloAutenticacionProveedor> segundo;
    {
        ui::DialogoGestionCuentas d(ventana->nucleo(), ventana.get());
        d.show();
        d.conectar_onedrive();
        segundo = d.hilo_onedrive;
        EXPECT_TRUE(esperar_gui([&] { return primero.isNull(); }, 5000)) << "it ends by itself";
        // The first thread is gone by now, so a busy port belongs to the second.
        EXPECT_TRUE(esperar_gui(
            [&] { return segundo && segundo->isRunning() && !se_puede_escuchar(puerto); }, 10000));
        d.reject();
    }
    ASSERT_FALSE(segundo.isNull());
    // The browser never answers, so the test has to end this sign-in itself or it would go on
    // waiting. The thread then deletes itself, after which the port must be free again.
    segundo->cancelar();
    EXPECT_TRUE(esperar_gui([&] { return segundo.isNull(); }, 5000));
    EXPECT_TRUE(se_puede_escuchar(puerto));
}

class PruebaWebDAV : public PruebaVentana {
protected:
    // Without Apache the skip returns from here and the test body does not run, so the members
    // left null are not used. Otherwise the window comes first, the real provider is swapped in
    // next, and the refresh lets the window see it.
    void SetUp() override {
        if (!ServidorWebDAV::disponible()) {
            GTEST_SKIP() << "Apache httpd with mod_dav is not installed";
        }
        servidor_ = std::make_unique<ServidorWebDAV>();
        crear();
        real_ = std::make_shared<ProveedorWebDAV>(datos() / "webdav_config.json");
        gestor.instalar_proveedor(ID_WEBDAV, real_);
        ventana->nucleo().actualizar_interfaz_estado_cuenta();
    }
    std::unique_ptr<ServidorWebDAV> servidor_;
    std::shared_ptr<ProveedorWebDAV> real_;
};

TEST_F(PruebaWebDAV, ContrasenaRechazadaDejaElFormularioAbiertoYLaBuenaGuarda) {
    RespuestasModales modales;
    ui::DialogoConfiguracionWebDAV f(gestor, ventana.get());
    f.show();
    const QString url = QString::fromStdString(servidor_->url());
    f.input_url->setText(url);
    f.input_usuario->setText(QString::fromStdString(servidor_->usuario()));
    EXPECT_EQ(f.input_contrasena->echoMode(), QLineEdit::Password);

    // An empty password starts nothing.
    f.probar_y_guardar();
    EXPECT_TRUE(modales.vio("Campos Requeridos"));
    EXPECT_TRUE(f.hilo_verificacion.isNull());

    f.input_contrasena->setText("no es esta");
    f.probar_y_guardar();
    ASSERT_TRUE(esperar_gui([&] { return modales.vio("Error de Conexión"); }, 20000));
    // A refusal must cost the user nothing: the form stays open with its values, and the failed
    // attempt leaves neither a file nor a session.
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(f.input_url->text(), url);
    EXPECT_EQ(f.input_contrasena->text(), "no es esta");
    EXPECT_FALSE(f.datos_guardados);
    EXPECT_FALSE(std::filesystem::exists(real_->ruta_config()));
    EXPECT_FALSE(real_->esta_autenticado()) << "refused values are no session";

    f.input_contrasena->setText(QString::fromStdString(servidor_->contrasena()));
    f.probar_y_guardar();
    // On success the form closes itself with Accepted, and the configuration file now exists.
    ASSERT_TRUE(esperar_gui([&] { return f.result() == QDialog::Accepted; }, 20000));
    EXPECT_TRUE(modales.vio("Conexión Exitosa"));
    EXPECT_TRUE(f.datos_guardados);
    EXPECT_TRUE(std::filesystem::exists(real_->ruta_config()));
    // The password is nowhere on screen or in the console.
    EXPECT_EQ(ventana->tab_logs->texto().toStdString().find(servidor_->contrasena()),
              std::string::npos);

    // The form was built with the manager and not the core, so the test asks the core to refresh
    // before it opens the accounts dialog.
    ventana->nucleo().actualizar_interfaz_estado_cuenta();
    ui::DialogoGestionCuentas d(ventana->nucleo(), ventana.get());
    EXPECT_EQ(insignia(d, "webdav"), "Conectado");
    EXPECT_TRUE(
        esperar_gui([&] { return detalle(d, "webdav").startsWith("Cuenta activa: "); }, 10000))
        << detalle(d, "webdav").toStdString();

    QSignalSpy cambios(&d, &ui::DialogoGestionCuentas::cuenta_actualizada);
    modales.encolar(QMessageBox::Yes);
    accion(d, "webdav")->click();
    EXPECT_FALSE(std::filesystem::exists(real_->ruta_config()));
    EXPECT_EQ(insignia(d, "webdav"), "No vinculado");
    ASSERT_EQ(cambios.count(), 1);
    EXPECT_EQ(cambios.at(0).at(0).toString(), "webdav");
}

TEST_F(PruebaWebDAV, UnaSesionGuardadaQueElServidorRechazaPideVolverAConectar) {
    // A working configuration is saved first, so that the later refusal comes from the password
    // alone.
    ASSERT_TRUE(real_->configurar_servidor(servidor_->url(), servidor_->usuario(),
                                           servidor_->contrasena()));
    // The password was changed on the server: the stored one no longer works.
    auto config = webdav::leer_configuracion(real_->ruta_config());
    // Changing the stored copy has the same effect as changing the password on the server: the two
    // no longer match. The reload makes the provider take up what is now in the file.
    config.contrasena = "la de antes";
    ASSERT_TRUE(webdav::escribir_configuracion(real_->ruta_config(), config));
    real_->cargar_configuracion();
    EXPECT_FALSE(real_->requiere_nuevo_inicio_sesion()) << "nothing was refused yet";
    // Loading alone asked for no new sign-in. This query is what meets the refusal, ends the
    // session and marks it as needing one.
    real_->obtener_perfil_usuario(true);
    EXPECT_FALSE(real_->esta_autenticado());
    EXPECT_TRUE(real_->requiere_nuevo_inicio_sesion());

    ventana->nucleo().actualizar_interfaz_estado_cuenta();
    ui::DialogoGestionCuentas d(ventana->nucleo(), ventana.get());
    // An expired session is told apart from an account that was never linked, such as Dropbox
    // below.
    EXPECT_EQ(insignia(d, "webdav"), "Sesión caducada");
    EXPECT_TRUE(detalle(d, "webdav").contains("conecta la cuenta de nuevo"));
    ASSERT_NE(accion(d, "webdav"), nullptr);
    EXPECT_EQ(accion(d, "webdav")->text(), " Conectar");
    EXPECT_TRUE(std::filesystem::exists(real_->ruta_config())) << "kept for the user to replace";
    EXPECT_EQ(insignia(d, "dropbox"), "No vinculado");
}

TEST_F(PruebaWebDAV, HttpHaciaOtraMaquinaPideConfirmacionYUnPuertoCerradoFalla) {
    RespuestasModales modales;
    ui::DialogoConfiguracionWebDAV f(gestor, ventana.get());
    f.show();
    EXPECT_EQ(f.size(), QSize(500, 390));
    f.input_url->setText("http://nas.example.invalid/dav");
    EXPECT_TRUE(f.lbl_aviso_http->isVisible());
    // The warning and its confirmation get room of their own below the fields.
    const int alto_con_aviso = f.height();
    EXPECT_GT(alto_con_aviso, 390);
    EXPECT_LE(f.layout()->minimumSize().height(), alto_con_aviso); // everything fits
    f.input_usuario->setText("ana");
    f.input_contrasena->setText("clave");
    // No answer is queued, and the box must not count as consent: the check thread is not started.
    f.probar_y_guardar();
    EXPECT_TRUE(modales.vio("Conexión sin cifrar"));
    EXPECT_TRUE(f.hilo_verificacion.isNull());

    // A port just released has nobody listening, so the connection fails. Being loopback, it needs
    // no warning and no confirmation even though it is http.
    f.input_url->setText(QStringLiteral("http://127.0.0.1:%1/dav").arg(puerto_libre()));
    EXPECT_FALSE(f.lbl_aviso_http->isVisible());
    EXPECT_EQ(f.size(), QSize(500, 390)); // hidden, it leaves no gap
    f.probar_y_guardar();
    ASSERT_TRUE(esperar_gui([&] { return modales.vio("Error de Conexión"); }, 30000));
    EXPECT_TRUE(f.isVisible());
    EXPECT_FALSE(real_->esta_autenticado());
}

} // namespace
} // namespace tarvelin::prueba
