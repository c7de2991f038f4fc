// The window's small widgets on their own: the account chip, toasts, the message box, the
// progress ring, the connected notice, and the locks of the schedule and activity tabs.
#include "prueba_ventana.h"

#include "ui/components/chip_estado_cuenta.h"
#include "ui/components/circular_progress.h"
#include "ui/components/dialogo_mensaje.h"
#include "ui/components/notificacion_flotante.h"
#include "ui/components/ventana_aviso_conectado.h"
#include "ui/tabs/tab_programacion.h"
#include "ui/tabs/tab_progreso.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace tarvelin;
using namespace tarvelin::prueba;

class PruebaComponentes : public ::testing::Test {
protected:
    // A GUI application must exist before a test builds its first widget, and the language is
    // fixed to Spanish because the expected texts below are literal Spanish strings.
    PruebaComponentes() {
        aplicacion_gui();
        establecer_idioma_global("es");
    }
};

TEST_F(PruebaComponentes, ChipRecortaCorreosLargosYCuentaLasCuentas) {
    struct Caso {
        std::string correo;
        std::string visto;
    };
    const std::string c28 = "abcdefghijklmnopqrst@xyz.com";  // 28
    const std::string c29 = "abcdefghijklmnopqrstu@xyz.com"; // 29
    // The limit is 28 characters: the address of 28 stays whole, and the one of 29 becomes its
    // first 25 plus "...", which is 28 again. An empty address falls back to a generic label.
    for (const Caso& c :
         {Caso{c28, c28}, Caso{c29, c29.substr(0, 25) + "..."}, Caso{"", "Cuenta Conectada"}}) {
        EXPECT_EQ(ui::texto_cuenta_chip(Json{{"correo", c.correo}}).toStdString(), c.visto);
    }

    ui::ChipEstadoCuenta chip;
    EXPECT_EQ(chip.texto(), QStringLiteral("Sin cuenta Google"));
    // isHidden() reads the widget's own hidden flag. isVisible() would be false in either state,
    // since the chip is never shown in this test.
    EXPECT_FALSE(chip.boton_conectar()->isHidden());
    QSignalSpy conectar(&chip, &ui::ChipEstadoCuenta::clic_conectar);
    QSignalSpy perfil(&chip, &ui::ChipEstadoCuenta::clic_perfil);
    // The click is repeated at the same point at the end of the test: without an account it emits
    // clic_conectar, with one clic_perfil.
    QTest::mouseClick(&chip, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(conectar.count(), 1);

    const std::vector<Json> dos = {
        Json{{"id", "google_drive"}, {"nombre", "Google Drive"}, {"correo", "ana@x.com"}},
        Json{{"id", "webdav"}, {"nombre", "WebDAV / Nextcloud"}, {"correo", ""}}};
    // The first argument is false, yet two listed accounts are enough to show the count and hide
    // the button. The account without an address still gets its line in the description, with
    // "Conectado" in place of the address.
    chip.actualizar_estado(false, Json::object(), dos);
    EXPECT_EQ(chip.texto(), QStringLiteral("2 Cuentas Activas"));
    EXPECT_TRUE(chip.boton_conectar()->isHidden());
    EXPECT_NE(
        chip.accessibleDescription().indexOf(QStringLiteral("• WebDAV / Nextcloud: Conectado")),
        -1);

    // With a single account the chip shows its address instead of a count. The markup in it checks
    // two treatments: raw in the chip's own text, escaped in the tooltip, where Qt would otherwise
    // read it as rich text.
    chip.actualizar_estado(true, Json::object(),
                           {Json{{"id", "dropbox"},
                                 {"nombre", "Dropbox"},
                                 {"correo", "<b>x</b>"},
                                 {"uso_bytes", 1024},
                                 {"limite_bytes", 2048}}});
    EXPECT_EQ(chip.texto(), QStringLiteral("<b>x</b>"));
    EXPECT_NE(
        chip.accessibleDescription().indexOf(QStringLiteral("Almacenamiento: 1.00 KB de 2.00 KB")),
        -1);
    // The tooltip shows the address literally.
    EXPECT_NE(chip.toolTip().indexOf(QStringLiteral("&lt;b&gt;x&lt;/b&gt;")), -1);
    QTest::mouseClick(&chip, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(perfil.count(), 1);
}

TEST_F(PruebaComponentes, UnToastNuevoCierraElAnteriorYSuTemporizadorNoCierraElNuevo) {
    // QPointer turns null when the toast is destroyed, so the test can watch toasts that delete
    // themselves. The first gets a time of 150 and the second 60000, so the second cannot expire
    // by its own timer during the test.
    QPointer<ui::NotificacionFlotante> primero = ui::mostrar_notificacion_flotante(
        QStringLiteral("uno"), false, QStringLiteral("T"), nullptr, 150);
    QPointer<ui::NotificacionFlotante> segundo = ui::mostrar_notificacion_flotante(
        QString(400, QLatin1Char('x')), true, QStringLiteral("T"), nullptr, 60000);
    EXPECT_TRUE(esperar_gui([&] { return primero.isNull(); }, 3000));
    EXPECT_EQ(ui::NotificacionFlotante::instancia_activa(), segundo.data());
    // Waits past the first toast's 150 with the event loop running: a timer left over from it
    // would have fired by now and closed the second.
    QTest::qWait(300);
    ASSERT_FALSE(segundo.isNull());
    EXPECT_EQ(segundo->height(), ui::NotificacionFlotante::ALTO);
    segundo->animar_cierre();
    // The closing is animated, so the toast goes away later in the event loop. By then the active
    // instance must be null, or it would point at a destroyed toast.
    EXPECT_TRUE(esperar_gui([&] { return segundo.isNull(); }, 3000));
    EXPECT_EQ(ui::NotificacionFlotante::instancia_activa(), nullptr);
}

TEST_F(PruebaComponentes, CajaDeMensajeAltoSegunDetallesYTipoSinDistinguirMayusculas) {
    ui::DialogoMensajeNativo con(QStringLiteral("T"), QStringLiteral("E"), QStringLiteral("M"),
                                 QStringLiteral("info"),
                                 {{"Uno", "1"}, {"Dos", "2"}, {"Tres", "3"}});
    EXPECT_EQ(con.height(), 310);
    QStringList etiquetas;
    for (auto* l : con.findChildren<QLabel*>()) {
        if (l->text().endsWith(QLatin1Char(':'))) {
            etiquetas << l->text();
        }
    }
    EXPECT_EQ(etiquetas, (QStringList{"Uno:", "Dos:", "Tres:"}));
    ui::DialogoMensajeNativo sin;
    EXPECT_EQ(sin.height(), 220);
    // Types match in any letter case, and an unknown one such as "otro" gets the blue fallback.
    EXPECT_EQ(ui::DialogoMensajeNativo::color_tipo(QStringLiteral("WARNING")),
              QStringLiteral("#f59e0b"));
    EXPECT_EQ(ui::DialogoMensajeNativo::color_tipo(QStringLiteral("Critical")),
              QStringLiteral("#ef4444"));
    EXPECT_EQ(ui::DialogoMensajeNativo::color_tipo(QStringLiteral("otro")),
              QStringLiteral("#3b82f6"));
}

TEST_F(PruebaComponentes, AnilloAcotadoYVerdeDesde995) {
    ui::CircularProgress anillo;
    anillo.set_value(150);
    EXPECT_EQ(anillo.valor(), 100);
    anillo.set_value(-5);
    EXPECT_EQ(anillo.valor(), 0);
    // The green starts at 99.5 itself; 99.4 still has the normal colour.
    EXPECT_EQ(ui::CircularProgress::color_arco(99.5), QColor(QStringLiteral("#10b981")));
    EXPECT_EQ(ui::CircularProgress::color_arco(99.4), QColor(QStringLiteral("#7085DE")));
    anillo.set_value(40);
    // valor() gives the new value at once, while valor_animado() moves towards it and has to be
    // awaited.
    EXPECT_TRUE(esperar_gui([&] { return anillo.valor_animado() == 40.0; }, 3000));
}

TEST_F(PruebaComponentes, AvisoConectadoCuentaAtrasYSeCierraEnElTick63) {
    // Allocated with new and not deleted here: the notice destroys itself after closing, and the
    // QPointer shows when.
    QPointer<ui::VentanaAvisoConectado> aviso =
        new ui::VentanaAvisoConectado(QStringLiteral("a<b>@x.com"));
    EXPECT_EQ(aviso->etiqueta_cuenta_atras()->text(),
              QStringLiteral("Cerrando aviso automáticamente en 2s..."));
    EXPECT_NE(ui::VentanaAvisoConectado::texto_cuerpo(QStringLiteral("a<b>@x.com"))
                  .indexOf(QStringLiteral("a&lt;b&gt;@x.com")),
              -1);
    aviso->show();
    std::map<int, QString> etiquetas;
    for (int tick = 1; tick <= 62; ++tick) {
        // The ticks are driven by hand and the event loop does not run between them, so no timer
        // can slip in an extra one. Each takes 40 ms off 2500: after 62 there are 20 left and the
        // bar already reads 0, but the window is still there.
        aviso->avanzar();
        etiquetas[tick] = aviso->etiqueta_cuenta_atras()->text();
    }
    EXPECT_EQ(aviso->barra()->value(), 0);
    EXPECT_TRUE(etiquetas[1].contains(QStringLiteral(" 3s")));  // 2460 ms left
    // These ticks pin the rounding. 2100 ms still reads 3s and 2060 reads 2s, as if 900 ms were
    // added before cutting to whole seconds: 3000 gives 3, 2960 gives 2.
    EXPECT_TRUE(etiquetas[10].contains(QStringLiteral(" 3s"))); // 2100
    EXPECT_TRUE(etiquetas[11].contains(QStringLiteral(" 2s"))); // 2060
    EXPECT_TRUE(etiquetas[35].contains(QStringLiteral(" 2s"))); // 1100
    EXPECT_TRUE(etiquetas[36].contains(QStringLiteral(" 1s"))); // 1060
    EXPECT_FALSE(aviso.isNull());
    aviso->avanzar();
    EXPECT_TRUE(esperar_gui([&] { return aviso.isNull(); }, 3000));
}

TEST_F(PruebaComponentes, ProgramacionBloqueadaConservaLaCasillaYMuestraElRojo) {
    ui::TabProgramacion tab;
    QSignalSpy activar(&tab, &ui::TabProgramacion::auto_sync_cambiado);
    tab.check_activar->click();
    ASSERT_EQ(activar.count(), 1);
    // Locking disables the controls but must not untick the box, or the user's choice would be
    // lost on unlocking. The badge shows the pause meanwhile.
    tab.establecer_bloqueado(true);
    EXPECT_TRUE(tab.check_activar->isChecked());
    EXPECT_FALSE(tab.check_activar->isEnabled());
    EXPECT_FALSE(tab.combo_minutos->isEnabled());
    EXPECT_EQ(tab.lbl_estado->text(),
              _t("lbl_estado_programacion") + QStringLiteral(": ") + _t("lbl_prog_bloqueado"));
    EXPECT_EQ(tab.lbl_insignia->text(),
              QStringLiteral("  ○ ") + _t("badge_en_pausa") + QStringLiteral("  "));
    tab.establecer_bloqueado(false);
    EXPECT_EQ(tab.lbl_insignia->text(),
              QStringLiteral("  ● ") + _t("badge_vigilancia_activa") + QStringLiteral("  "));
    // A loaded state is shown without being reported back as a change.
    tab.mostrar_valores(false, 15);
    // Still the one report from the click above, although mostrar_valores has just unticked the
    // box.
    EXPECT_EQ(activar.count(), 1);
    EXPECT_EQ(tab.combo_minutos->currentText(), QStringLiteral("15 minutos"));
    EXPECT_EQ(tab.lbl_estado->text(),
              _t("lbl_estado_programacion") + QStringLiteral(": ") + _t("lbl_prog_pausa"));
}

// The settings that come back while the tab's own change goes out are not put back into it.
TEST_F(PruebaComponentes, ProgramacionNoRecibeDeVueltaSuPropioCambio) {
    ui::TabProgramacion tab;
    int minutos_recibidos = 0;
    // Both slots run inside the tab's own emission, so mostrar_valores is entered again before the
    // change has finished going out. It must ignore that call.
    QObject::connect(&tab, &ui::TabProgramacion::frecuencia_cambiada, [&](int minutos) {
        minutos_recibidos = minutos;
        tab.mostrar_valores(false, 60); // an echo that would undo the change
    });
    QObject::connect(&tab, &ui::TabProgramacion::auto_sync_cambiado,
                     [&](bool) { tab.mostrar_valores(false, 60); });
    tab.combo_minutos->setCurrentIndex(tab.combo_minutos->findText(QStringLiteral("6 horas")));
    EXPECT_EQ(minutos_recibidos, 360);
    tab.check_activar->click();
    EXPECT_TRUE(tab.check_activar->isChecked());
    EXPECT_EQ(tab.combo_minutos->currentText(), QStringLiteral("6 horas"));
    tab.mostrar_valores(false, 15); // from elsewhere: shown
    EXPECT_FALSE(tab.check_activar->isChecked());
    EXPECT_EQ(tab.combo_minutos->currentText(), QStringLiteral("15 minutos"));
}

TEST_F(PruebaComponentes, ActividadBloqueadaYDesbloqueada) {
    ui::TabProgreso tab;
    // A status text is put in first to show that the lock replaces it, and that unlocking brings
    // the waiting message and not the old text.
    tab.mostrar_estado(QStringLiteral("Subiendo a.txt"));
    tab.establecer_bloqueado(true);
    EXPECT_FALSE(tab.btn_sync_ahora->isEnabled());
    EXPECT_EQ(
        tab.lbl_archivo->text(),
        QStringLiteral("Acceso bloqueado: Conecta tu cuenta de Google Drive para sincronizar."));
    tab.establecer_bloqueado(false);
    EXPECT_TRUE(tab.btn_sync_ahora->isEnabled());
    EXPECT_EQ(tab.lbl_archivo->text(),
              QStringLiteral("Escudo en tiempo real activado. Esperando eventos..."));
}
