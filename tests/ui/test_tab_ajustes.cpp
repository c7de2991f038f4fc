// The settings tab inside the window: controls bound to the core and its settings file, the
// exclusion chips, the lock by account state, the session button, purge and disconnection.
#include "prueba_ventana.h"
#include "respuestas_modales.h"
#include "ui/components/chip_estado_cuenta.h"
#include "ui/estilo/tema.h"
#include "ui/tabs/tab_ajustes.h"
#include "ui/tabs/tab_logs.h"
#include "ui/tabs/tab_programacion.h"
#include "ui/tabs/tab_progreso.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>

#include <fstream>

namespace tarvelin::prueba {
namespace {

// Works the tab's real widgets in a real window and compares three places that must agree: the
// widget, the core and config_sync.json. A user's change goes from widget to core to file, while a
// change in the core comes back through its observer, and neither direction may set off the other.
// Each test calls crear() first, since there is no window before it, and most connect a cloud next
// because the tab is locked without one. RespuestasModales has to exist, with its answers queued,
// before the click that opens a message box. This reader parses without exceptions, so unreadable
// text gives a discarded value.
Json leer_json(const std::filesystem::path& ruta) {
    std::ifstream f(ruta);
    return Json::parse(f, nullptr, false);
}

// A cloud whose sign-out really forgets the session.
class NubeQueSeDesconecta : public ProveedorMemoria {
public:
    using ProveedorMemoria::ProveedorMemoria;
    // Clears the flag that the account state is read from, so the refresh after a disconnection
    // finds this cloud signed out.
    bool cerrar_sesion() override {
        autenticado = false;
        return true;
    }
};

class PruebaTabAjustes : public PruebaVentana {
protected:
    // Asked from the window on every call, because a test may destroy the window and create
    // another. A reference kept across that would dangle.
    ui::TabAjustes& tab() { return *ventana->ajustes(); }
    // Reads the file again each time, so it shows what has been saved by now and not what the core
    // holds in memory.
    Json ajustes() { return leer_json(datos() / "config_sync.json")["ajustes"]; }
    // Setting the flag alone changes nothing on screen: the core has to recount the accounts
    // before the widgets unlock.
    void conectar_webdav() {
        webdav->autenticado = true;
        ventana->nucleo().actualizar_interfaz_estado_cuenta();
    }
};

TEST_F(PruebaTabAjustes, CadaControlGuardaSuClaveYVuelveTrasReiniciar) {
    crear();
    conectar_webdav();
    tab().input_exclusiones->setText(".git, build");
    tab().check_espejo->setChecked(true);
    tab().combo_hilos->setCurrentText("x8");
    tab().combo_ancho_banda->setCurrentText("2 MB/s");
    tab().check_notificaciones->setChecked(false);

    // Read once after all five changes, so it also shows that saving one key doesn't drop those
    // saved before it.
    Json a = ajustes();
    EXPECT_EQ(a["exclusiones"], ".git, build");
    EXPECT_EQ(a["modo_espejo"], true);
    EXPECT_EQ(a["hilos_velocidad"], "x8");
    EXPECT_EQ(a["ancho_banda"], "2 MB/s");
    EXPECT_EQ(a["notificaciones"], false);
    // What the next run reads.
    EXPECT_EQ(ventana->nucleo().limite_subida_bytes_s(), 2 * 1024 * 1024);
    EXPECT_EQ(ventana->nucleo().ajustes().hilos, 8);

    // The first window goes away completely before the second is built, so the values below can
    // only have come from the settings file.
    ventana.reset();
    crear();
    EXPECT_EQ(tab().input_exclusiones->text(), ".git, build");
    EXPECT_TRUE(tab().check_espejo->isChecked());
    EXPECT_EQ(tab().combo_hilos->currentText(), "x8");
    EXPECT_EQ(tab().combo_ancho_banda->currentText(), "2 MB/s");
    EXPECT_FALSE(tab().check_notificaciones->isChecked());
    // Chips have no key of their own in the file: this one is active because the restored text
    // contains .git.
    EXPECT_TRUE(tab().chips_botones[".git"]->property("activo").toBool());
}

TEST_F(PruebaTabAjustes, MostrarUnEstadoNoLoDevuelveAlNucleo) {
    crear();
    // A copy, not a reference, so the comparison at the end is against the values from before the
    // tab was touched.
    const AjustesSync antes = ventana->nucleo().ajustes();
    AjustesSync otro = antes;
    otro.exclusiones = "otra cosa";
    otro.hilos = 2;
    // Negated rather than set to a fixed value, so it differs from the current setting whatever
    // the default is.
    otro.modo_espejo = !antes.modo_espejo;
    // Filling widgets from code also fires their change signals. Those must not be taken for user
    // input, or the displayed values would be written to the core.
    tab().mostrar_ajustes(otro);
    EXPECT_EQ(tab().input_exclusiones->text(), "otra cosa");
    EXPECT_EQ(tab().combo_hilos->currentText(), "x2");
    EXPECT_EQ(ventana->nucleo().ajustes(), antes);
}

// A change the core makes on its own (not through this tab) reaches the widgets, as values.
TEST_F(PruebaTabAjustes, UnCambioDelNucleoLlegaALosControles) {
    crear();
    auto& n = ventana->nucleo();
    // These calls go straight to the core, so the widgets can only learn of them through its
    // notifications. No account is connected: a locked control still has to show the right value.
    n.establecer_hilos(3);
    n.establecer_limite_subida(1024 * 1024);
    n.establecer_notificaciones(false);
    // The frequency is in minutes, so 720 is shown as 12 hours, and it appears in the schedule tab
    // instead of this one.
    n.establecer_frecuencia(720);
    EXPECT_EQ(tab().combo_hilos->currentText(), "x3");
    EXPECT_EQ(tab().combo_ancho_banda->currentText(), "1 MB/s");
    EXPECT_FALSE(tab().check_notificaciones->isChecked());
    EXPECT_EQ(ventana->tab_programacion->combo_minutos->currentText(), "12 horas");
    EXPECT_EQ(ajustes()["hilos_velocidad"], "x3");
}

// What the core reports while this tab's own change goes out is not put back into the tab: here
// a stale state arriving then would undo the user's choice.
TEST_F(PruebaTabAjustes, SuPropioCambioNoVuelveAlControl) {
    crear();
    conectar_webdav();
    // Copied before any change, so it stands for an outdated state. The slot below pushes it into
    // the tab whenever the core reports a change, which includes the moment in which the tab's own
    // change is being handled.
    AjustesSync viejo = ventana->nucleo().ajustes();
    // The window is given as context object, so the connection ends with it and the lambda can't
    // run on a tab that is gone.
    QObject::connect(&ventana->nucleo().observador(), &ObservadorNucleo::ajustes_cambiados,
                     ventana.get(), [&](const AjustesSync&) { tab().mostrar_ajustes(viejo); });
    tab().combo_hilos->setCurrentText("x8");
    tab().check_espejo->setChecked(true);
    EXPECT_EQ(tab().combo_hilos->currentText(), "x8");
    EXPECT_TRUE(tab().check_espejo->isChecked());
    EXPECT_EQ(ventana->nucleo().ajustes().hilos, 8);
    EXPECT_TRUE(ventana->nucleo().ajustes().modo_espejo);
}

TEST_F(PruebaTabAjustes, LosChipsSiguenAlTextoYLoEditan) {
    crear();
    conectar_webdav();
    auto* texto = tab().input_exclusiones;
    texto->setText(".git, env");
    // Clicking an active chip removes its entry along with the separator, and clicking it again
    // appends the entry at the end of the text.
    tab().chips_botones["env"]->click();
    EXPECT_EQ(texto->text(), ".git");
    EXPECT_FALSE(tab().chips_botones["env"]->property("activo").toBool());
    tab().chips_botones["env"]->click();
    EXPECT_EQ(texto->text(), ".git, env");
    EXPECT_EQ(ajustes()["exclusiones"], ".git, env");

    // Empty parts and the blanks around a name are ignored, so this text holds the single pattern
    // node_modules.
    texto->setText(" ,, node_modules ,  ,");
    EXPECT_TRUE(tab().chips_botones["node_modules"]->property("activo").toBool());
    EXPECT_FALSE(tab().chips_botones[".git"]->property("activo").toBool());
}

TEST_F(PruebaTabAjustes, UnNombreElegidoEntraSoloUnaVezYConComaSeRechaza) {
    crear();
    conectar_webdav();
    RespuestasModales modales;
    tab().input_exclusiones->setText(".git");
    // Only the last part of the path becomes a pattern. Adding it a second time still reports
    // success but leaves the text as it was.
    EXPECT_TRUE(tab().agregar_patron_elegido("/home/ana/proyectos/compilados"));
    EXPECT_TRUE(tab().agregar_patron_elegido("/home/ana/proyectos/compilados"));
    EXPECT_EQ(tab().input_exclusiones->text(), ".git, compilados");

    // A comma separates patterns in this field, so a name containing one would be read as two. It
    // is refused with a message instead.
    EXPECT_FALSE(tab().agregar_patron_elegido("/home/ana/notas, viejas.txt"));
    EXPECT_EQ(tab().input_exclusiones->text(), ".git, compilados");
    EXPECT_TRUE(modales.vio("Exclusiones"));
}

TEST_F(PruebaTabAjustes, SinCuentaSeBloqueaLoQueDependeDeEllaYNoElIdiomaNiElTema) {
    crear();
    auto& t = tab();
    EXPECT_EQ(t.btn_sesion->text(), " Iniciar Sesión Google");
    // Everything that acts on a connected cloud or on its runs is expected to be locked, the
    // exclusion chips and the quota button included.
    for (QWidget* w : std::initializer_list<QWidget*>{
             t.input_exclusiones, t.btn_pick_carpeta, t.btn_pick_archivo, t.chips_botones[".git"],
             t.combo_hilos, t.combo_ancho_banda, t.check_espejo, t.check_inicio,
             t.check_notificaciones, t.btn_actualizar_cuota}) {
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    }
    // Language, theme, purge, logs and updates don't need an account, and the session button must
    // stay usable because it is the way to get one.
    for (QWidget* w :
         std::initializer_list<QWidget*>{t.combo_idioma, t.combo_tema, t.btn_purgar, t.btn_logs,
                                         t.btn_actualizaciones, t.btn_sesion}) {
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    }

    conectar_webdav();
    EXPECT_TRUE(t.input_exclusiones->isEnabled());
    EXPECT_EQ(t.btn_sesion->text(), " Desconectar WebDAV / Nextcloud");
    // All known clouds are counted here, connected or not, which is why the total is 4.
    EXPECT_EQ(t.lbl_multinube_resumen->text(), "1 de 4 nubes vinculadas");

    onedrive->autenticado = true;
    ventana->nucleo().actualizar_interfaz_estado_cuenta();
    // With one account the button names it, while from two on it shows their number and a menu
    // arrow.
    EXPECT_EQ(t.btn_sesion->text(), " Desconectar Cuentas (2) ▾");
}

// The chip, the tray menu, the workspace locks and the settings tab show the same accounts
// after every change.
TEST_F(PruebaTabAjustes, ChipBandejaBloqueosYAjustesCuentanLoMismo) {
    crear();
    auto entradas_bandeja = [this] {
        std::vector<std::string> r;
        for (QAction* a : ventana->menu_tray->actions()) {
            r.push_back(a->text().toStdString());
        }
        return r;
    };
    // Finds the entry by its text, and a menu without that entry counts as inactive.
    auto sincronizar_activo = [this] {
        for (QAction* a : ventana->menu_tray->actions()) {
            if (a->text() == "  🔄 Sincronizar Ahora") {
                return a->isEnabled();
            }
        }
        return false;
    };
    EXPECT_FALSE(sincronizar_activo());
    EXPECT_TRUE(ventana->tab_programacion->bloqueado());
    EXPECT_TRUE(tab().bloqueado());

    // Google stays signed out: any connected cloud is enough to unlock the workspace. Both flags
    // are set before a single refresh, so the views go from none to two accounts in one step.
    onedrive->autenticado = true;
    webdav->autenticado = true;
    ventana->nucleo().actualizar_interfaz_estado_cuenta();
    EXPECT_TRUE(sincronizar_activo());
    EXPECT_FALSE(ventana->tab_programacion->bloqueado());
    EXPECT_FALSE(ventana->tab_progreso->bloqueado());
    EXPECT_FALSE(tab().bloqueado());
    const auto bandeja = entradas_bandeja();
    EXPECT_EQ(bandeja.front(), "CUENTAS ACTIVAS (2)");
    EXPECT_EQ(tab().btn_sesion->text(), " Desconectar Cuentas (2) ▾");
    EXPECT_EQ(tab().lbl_multinube_resumen->text(), "2 de 4 nubes vinculadas");
}

TEST_F(PruebaTabAjustes, PurgarPreguntaPrimero) {
    crear();
    const auto cache = datos() / "sync_cache.json";
    // Any file of this name will do, since the test only asks whether it is still there.
    std::ofstream(cache) << "{}";
    RespuestasModales modales;
    // The answer is queued before the click, because the message box opens inside the click and
    // nothing after it runs until the box closes.
    modales.encolar(QMessageBox::No);
    tab().btn_purgar->click();
    EXPECT_TRUE(std::filesystem::exists(cache));
    modales.encolar(QMessageBox::Yes);
    tab().btn_purgar->click();
    EXPECT_FALSE(std::filesystem::exists(cache));
    // Two clicks gave two boxes, so the purge asks every time and doesn't remember an earlier
    // answer.
    EXPECT_EQ(modales.vistas().size(), 2u);
}

// "Cuenta desconectada correctamente." only when the cloud is really signed out afterwards.
TEST_F(PruebaTabAjustes, DesconectarSoloConfirmaCuandoLaSesionSeFue) {
    auto dropbox = std::make_shared<NubeQueSeDesconecta>("dropbox", "Dropbox");
    crear();
    // Replaces the provider after the window exists, so the refresh below is needed for the core
    // to notice the new account.
    gestor.instalar_proveedor(ID_DROPBOX, dropbox);
    dropbox->autenticado = true;
    ventana->nucleo().actualizar_interfaz_estado_cuenta();
    RespuestasModales modales;

    modales.encolar(QMessageBox::No);
    tab().btn_sesion->click();
    EXPECT_TRUE(dropbox->autenticado);

    modales.encolar(QMessageBox::Yes);
    tab().btn_sesion->click();
    EXPECT_FALSE(dropbox->autenticado);
    // With no account left the button offers the Google sign-in again, as on a first start.
    EXPECT_EQ(tab().btn_sesion->text(), " Iniciar Sesión Google");
    EXPECT_TRUE(tab().bloqueado());

    // The in-memory WebDAV stand-in keeps its session whatever it is told.
    conectar_webdav();
    modales.encolar(QMessageBox::Yes);
    tab().btn_sesion->click();
    // The user said yes, but the session is still there, so the tab must stay unlocked and go on
    // showing the account.
    EXPECT_TRUE(webdav->autenticado);
    EXPECT_FALSE(tab().bloqueado());
}

TEST_F(PruebaTabAjustes, IdiomaYTemaCambianLaVentanaEntera) {
    crear();
    // Searched by the stored key because the visible names are translated, as the lines below
    // show.
    tab().combo_tema->setCurrentIndex(tab().combo_tema->findData("oscuro"));
    EXPECT_EQ(ui::obtener_tema_actual(), "oscuro");
    EXPECT_EQ(ajustes()["tema"], "oscuro");

    tab().combo_idioma->setCurrentIndex(1);
    EXPECT_EQ(ventana->tabs->tabText(ui::PESTANA_AJUSTES), "Settings");
    // Changing the language rewrites the texts of the list but must keep the selected entry and
    // its key.
    EXPECT_EQ(tab().combo_tema->currentText(), "Dark Mode (Zinc Neutral)");
    EXPECT_EQ(tab().combo_tema->currentData().toString(), "oscuro");
    EXPECT_EQ(leer_json(datos() / "config_sync.json")["idioma"], "en");
    // The current theme is read through a free function and so isn't tied to this window. It is
    // set back to light for whatever runs next.
    ventana->cambiar_tema("claro", false);
}

TEST_F(PruebaTabAjustes, LaComprobacionManualDiceQueNoHayOrigen) {
    crear();
    RespuestasModales modales;
    tab().btn_actualizaciones->click();
    EXPECT_TRUE(modales.vio("Comprobación de Actualizaciones"));
    // The button must be enabled again once the check has ended, even though it found nowhere to
    // ask.
    EXPECT_TRUE(tab().btn_actualizaciones->isEnabled());
}

} // namespace
} // namespace tarvelin::prueba
