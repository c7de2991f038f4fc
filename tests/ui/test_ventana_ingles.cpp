// An English window is English: every tab (locked and with accounts, a folder, a file and a
// listing), the tray menu and the dialogs are walked after switching to English, and every text
// they show must be one of the English catalogue, a cloud's or the test's own name, a path or a
// number.
#include "nube_listado.h"
#include "prueba_ventana.h"
#include "textos_visibles.h"

#include "core/aplicacion/textos_motor.h"
#include "services/proveedores/registros_nube.h"
#include "services/proveedores/reglas_nombres.h"
#include "ui/actualizacion/dialogo_actualizacion.h"
#include "ui/components/chip_estado_cuenta.h"
#include "ui/components/dialogo_mensaje.h"
#include "ui/components/dialogo_nueva_carpeta.h"
#include "ui/components/dialogo_selector_carpeta_drive.h"
#include "ui/components/dialogo_selector_nube_destino.h"
#include "ui/components/notificacion_flotante.h"
#include "ui/components/ventana_aviso_conectado.h"
#include "ui/cuentas/dialogo_configuracion_webdav.h"
#include "ui/cuentas/dialogo_gestion_cuentas.h"
#include "ui/tabs/tab_ajustes.h"
#include "ui/tabs/tab_explorador_drive.h"
#include "ui/tabs/tab_logs.h"
#include "ui/ventana/barra_titulo.h"

#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>

#include <fstream>

using namespace tarvelin;
using namespace tarvelin::prueba;

namespace {

// Takes what the ajenos_* helpers return: the offending texts joined in one string, empty when
// there are none. It uses EXPECT and not ASSERT, so a test goes on to its later dialogs after one
// has failed.
void expectativa_vacia(const std::string& ajenos, const char* donde = "window") {
    EXPECT_TRUE(ajenos.empty()) << donde << " shows texts outside the English catalogue:\n"
                                << ajenos;
}

// Works as a whitelist: a test first gives `catalogo` the names it puts on screen, then one of the
// ajenos_* helpers collects the texts shown and returns those the catalogue does not know. A name
// has to be accepted before the walk that shows it, or the walk reports it.
class VentanaIngles : public PruebaVentana {
protected:
    // GoogleTest builds a new fixture for each TEST_F, so what is accepted here holds in every
    // test, while names a test accepts itself do not reach the others.
    VentanaIngles() {
        for (const char* n :
             {"Google Drive", "Microsoft OneDrive", "Dropbox", "WebDAV / Nextcloud", "WebDAV",
              "OneDrive", "ana@ejemplo.org", "Tarvelin Enterprise", "Tarvelin", "Fotos", "Trabajo",
              "INFORME.PDF", "notas.txt", "x", "root"}) {
            catalogo.aceptar(QString::fromUtf8(n));
        }
        // The user's exclusion patterns, each language's own name in the language list, and the
        // watcher's platform name are no text of the window's.
        for (const QString& patron : ui::TabAjustes::PATRONES_PREDETERMINADOS) {
            catalogo.aceptar(patron);
        }
        for (const char* n : {"English (US)", "Español (ES)", "ReadDirectoryChangesW", "inotify",
                              "Google Drive / Fotos"}) {
            catalogo.aceptar(QString::fromUtf8(n));
        }
        // The two paths that conectar_con_contenido writes to; they depend on the test's
        // directory, so they are built from `dir_` instead of being listed above.
        catalogo.aceptar(QString::fromStdString((dir_ / "Fotos").string()));
        catalogo.aceptar(QString::fromStdString((dir_ / "notas.txt").string()));
    }

    // The window is built first and switched afterwards, so texts set during construction must be
    // translated again by cambiar_idioma. That call also raises the toast which
    // AvisosYBannerDeActualizacion reads first.
    ui::VentanaPrincipal& crear_en_ingles() {
        auto& v = crear();
        gestor.instalar_proveedor(ID_GOOGLE_DRIVE, nube);
        v.cambiar_idioma("en");
        v.show();
        return v;
    }

    // Needs crear_en_ingles first, since it dereferences `ventana`. It leaves Google and WebDAV
    // signed in, three entries in the Google root and one local folder set to sync with Google.
    void conectar_con_contenido() {
        nube->almacen.agregar("Trabajo", "root", true);
        // The id that agregar returns is the key under which the listing cloud looks up the MIME
        // type.
        const auto pdf = nube->almacen.agregar("INFORME.PDF", "root", false, {}, 2048);
        nube->mimes[pdf] = "application/pdf";
        nube->almacen.agregar("notas.txt", "root", false, {}, 10);
        guardar_sesion_google();
        webdav->autenticado = true;
        dir_.escribir("Fotos/a.jpg", "a");
        dir_.escribir("notas.txt", "n");
        auto& n = ventana->nucleo();
        // The sessions were changed directly on the fakes, so the core is told to refresh its
        // account state before a folder is added for one of them.
        n.actualizar_interfaz_estado_cuenta();
        // The remote folder id is empty here, whereas the mirror test passes the id of a folder
        // that already exists. The "Google Drive / Fotos" label is one of the texts the
        // constructor accepts.
        n.agregar_carpeta_config_completa((dir_ / "Fotos").string(), "Fotos", std::string(), "root",
                                          "Google Drive / Fotos", "google_drive");
    }

    // Every tab in turn, the window around it and the tray menu.
    std::string ajenos_en_pestanas() {
        std::vector<TextoVisible> vistos;
        for (int i = 0; i < ventana->tabs->count(); ++i) {
            // QTabWidget hides every page but the current one, so each tab must be brought forward
            // before its texts can be collected.
            ventana->tabs->setCurrentIndex(i);
            if (i == ui::PESTANA_EXPLORADOR) {
                // The explorer fetches its listing and then fills its table, so both flags must be
                // down before the rows are complete. The result of the wait is not checked; a
                // listing that never ends just means fewer texts are read.
                esperar_gui([&] {
                    return !ventana->explorador()->cargando() && !ventana->explorador()->llenando();
                });
            }
            QApplication::processEvents();
            // The whole window is walked each time, not only the page, so texts around the tabs
            // enter `vistos` once per tab and a foreign one may be reported more than once.
            const auto t = textos_visibles(ventana.get());
            vistos.insert(vistos.end(), t.begin(), t.end());
        }
        // Rebuilt by hand, because nothing here opens the tray menu and its entries must reflect
        // the current language and accounts.
        ventana->_actualizar_menu_tray();
        recoger_menu(ventana->menu_tray, vistos);
        return catalogo.ajenos_al_catalogo(vistos);
    }

    // Uses show(), which returns at once, and not exec(), which would block until someone closed
    // the dialog. The dialog stays open afterwards and remains the caller's.
    std::string ajenos_en(QWidget& dialogo) {
        dialogo.show();
        QApplication::processEvents();
        return catalogo.ajenos_al_catalogo(textos_visibles(&dialogo));
    }

    // The texts of the modal box that `abrir` opens; the box is then dismissed. Its buttons are
    // left out: their texts belong to the boxes' own look.
    std::string ajenos_en_caja(const std::function<void()>& abrir, int espera_ms = 0) {
        std::vector<TextoVisible> vistos;
        bool vista = false;
        // Local on purpose: the lambda captures this function's locals by reference, and
        // destroying the timer on return ends the connection before they go away.
        QTimer sondeo;
        QObject::connect(&sondeo, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            // Only the first box is read and dismissed. If `abrir` opened a second blocking one,
            // nothing here would close it and the test would hang.
            if (!modal || vista) {
                return;
            }
            vista = true;
            for (auto& t : textos_visibles(modal)) {
                if (!t.donde.startsWith(QStringLiteral("QPushButton"))) {
                    vistos.push_back(t);
                }
            }
            // The close is queued, so it runs after this handler has finished with the box. With
            // `modal` as context, Qt drops the call if the box is destroyed before then.
            QTimer::singleShot(0, modal, [modal] {
                if (auto* d = qobject_cast<QDialog*>(modal)) {
                    // Rejecting leaves a question unaccepted, so the purge or the deletions it
                    // asks about are not confirmed by the test.
                    d->reject();
                } else {
                    modal->close();
                }
            });
        });
        // Must be running before `abrir`, which may not return until the box is closed.
        sondeo.start(20);
        abrir();
        // A box a worker's answer opens comes later.
        esperar_gui([&] { return vista; }, espera_ms);
        // Without a box the result is a non-empty text, so expectativa_vacia fails instead of
        // passing because nothing was read. The default wait of 0 suits boxes opened within
        // `abrir`; boxes that follow a worker's answer need a real limit, such as 10000.
        return vista ? catalogo.ajenos_al_catalogo(vistos) : std::string("no box opened");
    }

    CatalogoIngles catalogo;
    // Held by the fixture so that tests can go on changing its store, its MIME types and its
    // session after it has been installed in `gestor`.
    std::shared_ptr<ProveedorListado> nube =
        std::make_shared<ProveedorListado>("google_drive", "Google Drive");
};

// Checks the measuring tool itself: if the catalogue accepted Spanish, every window test below
// would pass without proving anything.
TEST(CatalogoIngles, ReconoceSusTextosYRechazaElEspanol) {
    CatalogoIngles c;
    EXPECT_TRUE(c.contiene(QStringLiteral("Settings")));
    EXPECT_TRUE(c.contiene(QStringLiteral(" Copy Log")));
    // Texts with values filled in must be recognised by their pattern, whatever the numbers; the
    // Spanish counterpart below has the same shape and must still fail.
    EXPECT_TRUE(c.contiene(QStringLiteral("Storage: 1.00 GB of 15.00 GB used (7%)")));
    EXPECT_TRUE(c.contiene(QStringLiteral("12.5 MB/s")));
    EXPECT_TRUE(c.contiene(QStringLiteral("/home/ana/Fotos")));
    EXPECT_FALSE(c.contiene(QStringLiteral("Ajustes")));
    EXPECT_FALSE(c.contiene(QStringLiteral("Almacenamiento: 1 de 2 usados (50%)")));
    // An English beginning is not enough: the text has to match as a whole.
    EXPECT_FALSE(c.contiene(QStringLiteral("Settings y más")));
}

TEST_F(VentanaIngles, PestanasBloqueadasYMenuDeLaBandeja) {
    // Set before the cloud is installed, so the window never sees a Google session and its tabs
    // stay locked.
    nube->autenticado = false;
    crear_en_ingles();
    expectativa_vacia(ajenos_en_pestanas());
}

TEST_F(VentanaIngles, PestanasConCuentasCarpetaYListado) {
    crear_en_ingles();
    conectar_con_contenido();
    expectativa_vacia(ajenos_en_pestanas());
    // The explorer's context menu, on a folder and on a file.
    auto& t = *ventana->explorador();
    // The rows are there because the walk above opened the explorer tab and waited for its
    // listing; this loop relies on that order.
    for (int fila = 0; fila < t.tabla->rowCount(); ++fila) {
        // The menu is built but never opened, and the caller owns it, hence the unique_ptr.
        std::unique_ptr<QMenu> menu(t.crear_menu_contextual(fila));
        ASSERT_NE(menu, nullptr);
        std::vector<TextoVisible> vistos;
        recoger_menu(menu.get(), vistos);
        expectativa_vacia(catalogo.ajenos_al_catalogo(vistos), "explorer context menu");
    }
    // Guards the loop above, which would pass without checking anything on an empty table. Three
    // is what conectar_con_contenido adds: Trabajo, INFORME.PDF and notas.txt.
    EXPECT_GE(t.tabla->rowCount(), 3);
}

TEST_F(VentanaIngles, Dialogos) {
    crear_en_ingles();
    conectar_con_contenido();
    {
        ui::DialogoGestionCuentas d(ventana->nucleo(), ventana.get());
        expectativa_vacia(ajenos_en(d), "accounts dialog");
    }
    {
        ui::DialogoConfiguracionWebDAV d(gestor, ventana.get());
        expectativa_vacia(ajenos_en(d), "WebDAV form");
    }
    {
        ui::DialogoSelectorCarpetaDrive d(gestor, QStringLiteral("Fotos"), "google_drive");
        // The picker loads its folders after construction; reading it earlier would miss the texts
        // of the finished list.
        esperar_gui([&] { return !d.property("cargando").toBool(); }, 2000);
        expectativa_vacia(ajenos_en(d), "cloud folder picker");
    }
    {
        const std::vector<Json> proveedores = {
            {{"id", "google_drive"}, {"nombre", "Google Drive"}, {"descripcion", "x"}},
            {{"id", "webdav"}, {"nombre", "WebDAV / Nextcloud"}, {"descripcion", "x"}}};
        ui::DialogoSelectorNubeDestino d(gestor, proveedores,
                                         QString::fromStdString((dir_ / "Fotos").string()),
                                         QStringLiteral("Fotos"));
        // The accounts are handed over directly, so the list does not depend on a query; the
        // address shown is one the constructor accepts.
        d.mostrar_cuentas({{{"id", "webdav"}, {"correo", "ana@ejemplo.org"}}});
        expectativa_vacia(ajenos_en(d), "destination picker");
    }
    {
        ui::DialogoNuevaCarpeta d(QStringLiteral("Google Drive"), QStringLiteral("Trabajo"));
        expectativa_vacia(ajenos_en(d), "new folder dialog");
    }
    // Once with an installer address and once with an empty one, so the dialog is read in both
    // cases.
    for (const char* instalador : {"https://example.com/setup.exe", ""}) {
        ui::DialogoActualizacion d(
            Json{{"version", "9.9.9"}, {"build_date", "2026-01-01"}, {"download_url", instalador}},
            ventana.get());
        expectativa_vacia(ajenos_en(d), "update dialog");
    }
}

TEST_F(VentanaIngles, AvisosYBannerDeActualizacion) {
    auto& v = crear_en_ingles();
    // The toast's title is the product's name; its message must be English.
    const auto toast = [&] {
        // There is one active toast at a time, so each must be read before the next action raises
        // another. ASSERT cannot be used in a lambda that returns a value; the "no toast" text
        // makes the caller's check fail as well.
        auto* t = ui::NotificacionFlotante::instancia_activa();
        EXPECT_NE(t, nullptr);
        if (!t) {
            return std::string("no toast");
        }
        catalogo.aceptar(t->titulo());
        return ajenos_en(*t);
    };
    expectativa_vacia(toast(), "language toast");
    v.nucleo().iniciar_sincronizacion(false); // no Google account
    expectativa_vacia(toast(), "no-account toast");
    v.cambiar_tema("oscuro");
    expectativa_vacia(toast(), "theme toast");
    v.cambiar_tema("claro", false);
    v.tab_logs->copiar_logs();
    expectativa_vacia(toast(), "copied logs toast");
    {
        ui::VentanaAvisoConectado aviso(QStringLiteral("x"));
        expectativa_vacia(ajenos_en(aviso), "connected notice");
    }
    // Called directly with the version data, so no update check has to run; only the banner is
    // walked afterwards.
    v._al_detectar_actualizacion(Json{{"version", "9.9.9"}});
    expectativa_vacia(catalogo.ajenos_al_catalogo(textos_visibles(v.banner_actualizacion)),
                      "update banner");
}

TEST_F(VentanaIngles, CajasDeMensaje) {
    auto& v = crear_en_ingles();
    conectar_con_contenido();
    expectativa_vacia(ajenos_en_caja([&] { v.purgar_cache_con_confirmacion(); }), "purge box");
    webdav->autenticado = false;
    expectativa_vacia(ajenos_en_caja([&] { v.ajustes()->gestionar_sesion(); }), "disconnect box");
    ui::DialogoConfiguracionWebDAV d(gestor, ventana.get());
    // The form has not been filled in, so the click stops at the required fields and never gets to
    // connecting.
    expectativa_vacia(ajenos_en_caja([&] { d.btn_conectar->click(); }), "required fields box");
}

// Names the clouds give an account without a user name of its own, as the providers word them.
class ProveedorSinUsuario : public ProveedorMemoria {
public:
    using ProveedorMemoria::ProveedorMemoria;
    // Builds the profile from the default name in the WebDAV presentation data, so the test sees
    // the real wording and not a copy that could fall behind.
    Json obtener_perfil_usuario(bool = false) override {
        return perfil_por_defecto(std::string(presentacion_de(ID_WEBDAV)->nombre_usuario_defecto));
    }
};

// OneDrive's name rules on the in-memory cloud.
class ProveedorNombresOneDrive : public ProveedorMemoria {
public:
    ProveedorNombresOneDrive() : ProveedorMemoria("onedrive", "Microsoft OneDrive") {}
    // The destination picker gets its rules through the installed cloud, so this override is what
    // makes it refuse "CON" in MotivosDeNombresRechazados.
    ReglasNombres reglas_nombres() const override { return reglas_nombres_onedrive(); }
};

// Every cloud's root in the explorer, the pickers and the home cards.
TEST_F(VentanaIngles, RaicesDeCadaNube) {
    crear_en_ingles();
    conectar_con_contenido();
    // A braced list in a range-for needs a single element type, and `webdav` is of a more derived
    // class, hence the cast.
    for (auto* p : {onedrive.get(), static_cast<ProveedorMemoria*>(webdav.get()), dropbox.get()}) {
        p->autenticado = true;
    }
    auto& n = ventana->nucleo();
    n.actualizar_interfaz_estado_cuenta();
    // A card whose destination is named by its cloud's root.
    dir_.escribir("Otra/b.txt", "b");
    catalogo.aceptar(QString::fromStdString((dir_ / "Otra").string()));
    catalogo.aceptar(QStringLiteral("Otra"));
    // The label is empty as well as the folder id, so the card has only Dropbox's root to name as
    // its destination.
    n.agregar_carpeta_config_completa((dir_ / "Otra").string(), "Otra", std::string(), "root",
                                      std::string(), std::string(ID_DROPBOX));
    for (const std::string_view vista : {ID_GOOGLE_DRIVE, ID_ONEDRIVE, ID_DROPBOX, ID_WEBDAV}) {
        const std::string id(vista);
        ventana->tabs->setCurrentIndex(ui::PESTANA_EXPLORADOR);
        // The account stays chosen while ajenos_en_pestanas goes through the tabs, so the explorer
        // page it reads belongs to this cloud.
        ventana->explorador()->elegir_cuenta(id);
        esperar_gui([&] {
            return !ventana->explorador()->cargando() && !ventana->explorador()->llenando();
        });
        expectativa_vacia(ajenos_en_pestanas(), id.c_str());
        ui::DialogoSelectorCarpetaDrive d(gestor, QStringLiteral("Fotos"), id);
        esperar_gui([&] { return !d.property("cargando").toBool(); }, 2000);
        expectativa_vacia(ajenos_en(d), id.c_str());
    }
}

// A cloud's default name for an account without a user name of its own.
TEST_F(VentanaIngles, NombresPorDefectoDeLasNubes) {
    auto sin_usuario = std::make_shared<ProveedorSinUsuario>("webdav", "WebDAV / Nextcloud");
    sin_usuario->autenticado = true;
    crear_en_ingles();
    // Takes the place of the fixture's own WebDAV cloud under the same id, already signed in, so
    // the refresh that follows finds its account.
    gestor.instalar_proveedor(ID_WEBDAV, sin_usuario);
    auto& n = ventana->nucleo();
    n.actualizar_interfaz_estado_cuenta();
    // Accounts arrive after the refresh, not within it. This is an ASSERT because, with no
    // account, the walk would read locked tabs and pass without meeting the default name.
    ASSERT_TRUE(esperar_gui([&] { return !n.cuentas_activas().empty(); }, 5000));
    expectativa_vacia(ajenos_en_pestanas());
    ui::DialogoGestionCuentas d(n, ventana.get());
    expectativa_vacia(ajenos_en(d), "accounts dialog");
}

// The reasons the pickers give for a name the chosen cloud refuses.
TEST_F(VentanaIngles, MotivosDeNombresRechazados) {
    crear_en_ingles();
    // What OneDrive reserves is its own word.
    for (const char* reservado : {"_vti_", "CON"}) {
        catalogo.aceptar(QString::fromLatin1(reservado));
    }
    // Each name breaks a rule in its own way: empty, a relative path, a slash, a device name, a
    // final dot, 300 characters, and "_vti_" in the middle ("a" + "_vti_" + "b").
    for (const QString& nombre :
         {QString(), QStringLiteral(".."), QStringLiteral("a/b"), QStringLiteral("NUL"),
          QStringLiteral("a."), QString(300, u'x'), QStringLiteral("a_vti_b")}) {
        // A new dialog for each name, so an error left by the previous one cannot satisfy the
        // check on `lbl_error`.
        ui::DialogoNuevaCarpeta d(QStringLiteral("Microsoft OneDrive"),
                                  ruta_remota_en_idioma(QStringLiteral("Raíz OneDrive")), nullptr,
                                  reglas_nombres_onedrive());
        d.show();
        d.campo_nombre->setText(nombre);
        // Emits the signal that Enter would send, which runs the validation without needing
        // keyboard focus.
        emit d.campo_nombre->returnPressed();
        EXPECT_FALSE(d.lbl_error->isHidden()) << nombre.toStdString();
        // The refused name is still in the field and may be quoted in the reason; accepting it
        // leaves only the wording around it to be checked.
        catalogo.aceptar(nombre);
        expectativa_vacia(ajenos_en(d), "new folder dialog");
    }
    const std::vector<Json> proveedores = {
        {{"id", "onedrive"}, {"nombre", "Microsoft OneDrive"}, {"descripcion", "x"}}};
    gestor.instalar_proveedor(ID_ONEDRIVE, std::make_shared<ProveedorNombresOneDrive>());
    ui::DialogoSelectorNubeDestino d(gestor, proveedores,
                                     QString::fromStdString((dir_ / "Fotos").string()),
                                     QStringLiteral("Fotos"));
    d.campo_nombre->setText(QStringLiteral("CON"));
    expectativa_vacia(ajenos_en_caja([&] { d.confirmar(); }), "destination picker's name box");
}

// The start-up notice of a settings file that cannot be read, and the boxes of the pickers and
// the WebDAV form that answer at once.
TEST_F(VentanaIngles, AvisoDeArranqueYCajasDeLosSelectores) {
    std::filesystem::create_directories(datos());
    // Invalid JSON, written before the window exists because the settings are read at start-up.
    std::ofstream(datos() / "config_sync.json") << "{ roto";
    crear_en_ingles();
    // The notice appears some time after the window is created, so it is waited for; the pointer
    // counts as true once the child exists.
    ASSERT_TRUE(esperar_gui([&] { return ventana->findChild<ui::DialogoMensajeNativo*>(); }));
    auto* aviso = ventana->findChild<ui::DialogoMensajeNativo*>();
    catalogo.aceptar(QStringLiteral("config_sync.json"));
    // The notice may quote a file from the data folder whose name is not known beforehand, so
    // whatever is there now is accepted.
    for (const auto& e : std::filesystem::directory_iterator(datos())) {
        catalogo.aceptar(QString::fromStdString(e.path().filename().string()));
    }
    expectativa_vacia(ajenos_en(*aviso), "start-up notice");
    // Closed so that the ajenos_en_caja calls below find their own boxes and not this notice.
    aviso->close();

    conectar_con_contenido();
    ui::DialogoSelectorCarpetaDrive d(gestor, QStringLiteral("Fotos"), "google_drive");
    esperar_gui([&] { return !d.cargando(); }, 5000);
    d.radio_subcarpeta->setChecked(true);
    // Subfolder mode with an empty name leads to the name box. That box is rejected, so the same
    // picker can be used again for the root question in direct mode.
    d.campo_nombre->clear();
    expectativa_vacia(ajenos_en_caja([&] { d.confirmar(); }), "picker's name required box");
    d.radio_directo->setChecked(true);
    expectativa_vacia(ajenos_en_caja([&] { d.confirmar(); }), "picker's root question");

    ui::DialogoConfiguracionWebDAV f(gestor, ventana.get());
    // All three fields are filled, because a blank one would bring up the required fields box
    // instead; the http scheme is what triggers the warning.
    f.input_url->setText(QStringLiteral("http://nas.ejemplo.org/dav"));
    f.input_usuario->setText(QStringLiteral("ana"));
    f.input_contrasena->setText(QStringLiteral("x"));
    expectativa_vacia(ajenos_en_caja([&] { f.btn_conectar->click(); }), "plain-http box");
}

// Folders made from the explorer and the picker: the cloud's refusal in a box, the success in a
// toast.
TEST_F(VentanaIngles, CarpetasCreadasDesdeElExploradorYElSelector) {
    crear_en_ingles();
    conectar_con_contenido();
    // The store refuses to create folders with these names, so "Falla" takes the error path and
    // "Nueva" the success path.
    nube->almacen.carpetas_que_fallan = {"Falla"};
    for (const char* n : {"Falla", "Nueva"}) {
        catalogo.aceptar(QString::fromLatin1(n));
    }
    auto& t = *ventana->explorador();
    ventana->tabs->setCurrentIndex(ui::PESTANA_EXPLORADOR);
    esperar_gui([&] { return !t.cargando() && !t.llenando(); });
    expectativa_vacia(ajenos_en_caja([&] { t.crear_carpeta(QStringLiteral("Falla")); }, 10000),
                      "explorer's folder error");
    t.crear_carpeta(QStringLiteral("Nueva"));
    // The folder is in the store before the window has reacted to it, so the listing is waited for
    // again before the toast is looked up.
    ASSERT_TRUE(
        esperar_gui([&] { return nube->almacen.buscar("root", "Nueva", true).has_value(); }));
    esperar_gui([&] { return !t.cargando() && !t.llenando(); });
    auto* toast = ui::NotificacionFlotante::instancia_activa();
    ASSERT_NE(toast, nullptr);
    catalogo.aceptar(toast->titulo());
    expectativa_vacia(ajenos_en(*toast), "explorer's folder created toast");

    ui::DialogoSelectorCarpetaDrive d(gestor, QStringLiteral("Fotos"), "google_drive");
    esperar_gui([&] { return !d.cargando(); }, 5000);
    expectativa_vacia(ajenos_en_caja([&] { d.crear_carpeta(QStringLiteral("Falla")); }, 10000),
                      "picker's folder error");
}

// The sign-in workers' errors and the run's held deletions, in the boxes and toasts that show
// them.
TEST_F(VentanaIngles, ErroresDeInicioDeSesionYEliminacionesRetenidas) {
    auto& v = crear_en_ingles();
    dropbox->autenticado = false;
    {
        ui::DialogoGestionCuentas d(v.nucleo(), &v);
        d.show();
        expectativa_vacia(
            ajenos_en_caja([&] { d.conectar_proveedor(std::string(ID_DROPBOX)); }, 10000),
            "Dropbox sign-in error");
    }
    {
        ui::DialogoConfiguracionWebDAV d(gestor, &v);
        d.show();
        // An https address avoids the plain-http box. It points at the local machine, on a port
        // where no server is expected, so the connection fails without any outside network.
        d.input_url->setText(QStringLiteral("https://127.0.0.1:9/dav"));
        d.input_usuario->setText(QStringLiteral("ana"));
        d.input_contrasena->setText(QStringLiteral("x"));
        expectativa_vacia(ajenos_en_caja([&] { d.btn_conectar->click(); }, 10000),
                          "WebDAV sign-in error");
    }
    // Google's sign-in thread reports its failure to the core, which shows it as a toast.
    v.nucleo().on_autenticacion_error(
        QStringLiteral("Error durante el inicio de sesión: Se canceló la espera de la "
                       "autorización del navegador."));
    auto* toast = ui::NotificacionFlotante::instancia_activa();
    ASSERT_NE(toast, nullptr);
    catalogo.aceptar(toast->titulo());
    expectativa_vacia(ajenos_en(*toast), "Google sign-in toast");

    // Mirror mode would delete nine of the ten remote files: the run holds them and asks.
    guardar_sesion_google();
    onedrive->autenticado = true;
    const auto carpeta = onedrive->almacen.agregar("Espejo", "root", true);
    // The remote folder gets viejo0.txt to viejo9.txt and the local one only viejo0.txt, so the
    // other nine exist only in the cloud and mirror mode wants them deleted.
    for (int i = 0; i < 10; ++i) {
        onedrive->almacen.agregar("viejo" + std::to_string(i) + ".txt", carpeta, false, {}, 1);
    }
    dir_.escribir("Espejo/viejo0.txt", "a");
    auto& n = v.nucleo();
    n.actualizar_interfaz_estado_cuenta();
    ASSERT_TRUE(esperar_gui([&] { return !n.cuentas_activas().empty(); }, 5000));
    n.establecer_modo_espejo(true);
    // Passing the id of the existing folder ties the local one to those ten files. The label is
    // given in Spanish and is not accepted by the catalogue, so a box that showed it untranslated
    // would fail.
    n.agregar_carpeta_config_completa((dir_ / "Espejo").string(), "Espejo", carpeta, "root",
                                      "Raíz OneDrive / Espejo", std::string(ID_ONEDRIVE));
    catalogo.aceptar(QString::fromStdString((dir_ / "Espejo").string()));
    // The run has to compare both sides before it asks, hence the long limit. The question is then
    // rejected, so the deletions are not confirmed.
    expectativa_vacia(ajenos_en_caja([&] { n.iniciar_sincronizacion(false); }, 20000),
                      "held deletions question");
}

} // namespace
