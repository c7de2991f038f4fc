// The main window as the user meets it: the tray menu, closing and quitting, a detected update,
// language and theme switches, toasts, and the activity, schedule and console tabs fed by the
// core.
#include "prueba_ventana.h"

#include "plataforma/sistema.h"
#include "ui/components/circular_progress.h"
#include "ui/components/estado_vivo.h"
#include "ui/components/notificacion_flotante.h"
#include "ui/components/tarjeta_metrica.h"
#include "ui/estilo/tema.h"
#include "ui/tabs/tab_ajustes.h"
#include "ui/tabs/tab_logs.h"
#include "ui/tabs/tab_programacion.h"
#include "ui/tabs/tab_progreso.h"
#include "ui/ventana/barra_titulo.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTextBlock>

using namespace tarvelin;
using namespace tarvelin::prueba;

namespace {

// Exercises the whole window against in-memory clouds, mostly by calling the window or its core
// and then reading the tabs' widgets. Runs happen on other threads, so tests wait on the event
// loop for a state and never read it straight after starting one. A WebDAV upload stays inside the
// cloud until it is released, which gives a test a run it can inspect midway. Console messages are
// buffered, so each reading of the console comes after a flush. This helper reduces a menu to
// pairs of text and enabled state, with separators as "---", so a complete menu compares in one
// step.
std::vector<std::pair<std::string, bool>> entradas(QMenu* menu) {
    std::vector<std::pair<std::string, bool>> r;
    for (QAction* a : menu->actions()) {
        r.emplace_back(a->isSeparator() ? "---" : a->text().toStdString(), a->isEnabled());
    }
    return r;
}

} // namespace

TEST_F(PruebaVentana, MenuDeLaBandejaSinCuentasConDosYDuranteUnaEjecucion) {
    auto& v = crear();
    v._actualizar_menu_tray();
    using E = std::vector<std::pair<std::string, bool>>;
    // The full menu is compared, so an added, missing or reordered entry fails here. The notice is
    // disabled because it is only text, and syncing is disabled because there is nothing to sync
    // with.
    EXPECT_EQ(entradas(v.menu_tray), (E{{"  ○ Sin cuentas vinculadas", false},
                                        {"  ⚙ Gestionar Cuentas Nube...", true},
                                        {"---", true},
                                        {"  🔄 Sincronizar Ahora", false},
                                        {"---", true},
                                        {"Abrir Tarvelin", true},
                                        {"Salir de Tarvelin", true}}));

    // Google needs both a stored session and the flag on its provider, while for WebDAV the flag
    // alone is enough.
    guardar_sesion_google();
    google->autenticado = true;
    webdav->autenticado = true;
    v.nucleo().actualizar_interfaz_estado_cuenta();
    v._actualizar_menu_tray();
    const auto con_dos = entradas(v.menu_tray);
    ASSERT_GE(con_dos.size(), 4u);
    EXPECT_EQ(con_dos[0], std::make_pair(std::string("CUENTAS ACTIVAS (2)"), false));
    // rfind with position 0 finds the text only at the very start, so this is a prefix check. What
    // follows the cloud's name is left open.
    EXPECT_EQ(con_dos[1].first.rfind("  ● Google Drive", 0), 0u) << con_dos[1].first;
    EXPECT_EQ(con_dos[2].first.rfind("  ● WebDAV / Nextcloud", 0), 0u) << con_dos[2].first;
    // Header and two accounts take three rows where the notice took one, so the sync entry moves
    // from position 3 to position 5.
    EXPECT_EQ(con_dos[5], std::make_pair(std::string("  🔄 Sincronizar Ahora"), true));

    // A run that waits on its upload.
    const auto carpeta = dir_ / "Fotos";
    dir_.escribir("Fotos/a.jpg", "a");
    v.nucleo().agregar_carpeta_config_completa(carpeta.string(), "Fotos", std::string(), "root",
                                               "WebDAV / Fotos", "webdav");
    v.nucleo().iniciar_sincronizacion(false);
    // Waits until the upload has reached the cloud and is held there. From here until liberar()
    // the run can't finish, so the menu can be checked without a race.
    ASSERT_TRUE(esperar_gui([&] { return webdav->en_subida > 0; }));
    v._actualizar_menu_tray();
    const auto durante = entradas(v.menu_tray);
    // Looked up by value instead of position, since only the presence of the disabled entry
    // matters.
    EXPECT_NE(std::find(durante.begin(), durante.end(),
                        std::make_pair(std::string("  ⏳ Sincronización en curso..."), false)),
              durante.end());
    EXPECT_EQ(v.tab_progreso->btn_sync_ahora->isEnabled(), false);
    webdav->liberar();
    ASSERT_TRUE(esperar_gui([&] { return !v.nucleo().sincronizacion_en_curso(); }));
    // A second wait, because the core can report the end of the run before the button has been
    // enabled again.
    ASSERT_TRUE(esperar_gui([&] { return v.tab_progreso->btn_sync_ahora->isEnabled(); }));
}

TEST_F(PruebaVentana, CerrarOcultaConBandejaYMinimizaSinElla) {
    {
        auto& v = crear(true);
        v.show();
        v.barra_titulo->btn_cerrar->click();
        EXPECT_TRUE(v.isHidden());
        // The first window has to be gone before the next one is created without a tray, or the
        // reference v would outlive it.
        ventana.reset();
    }
    auto& v = crear(false);
    v.show();
    v.barra_titulo->btn_cerrar->click();
    // The firm requirement: without a tray icon a hidden window could not be brought back.
    EXPECT_FALSE(v.isHidden());
    // Minimizing depends on the window system and may take a moment or be ignored, so a window
    // that is still visible is accepted as well.
    EXPECT_TRUE(esperar_gui([&] { return v.isMinimized(); }, 2000) || v.isVisible());
}

TEST_F(PruebaVentana, SalirDuranteUnaEjecucionLargaLaDetieneYParaElObservador) {
    guardar_sesion_google();
    auto& v = crear();
    webdav->autenticado = true;
    const auto carpeta = dir_ / "Largo";
    dir_.escribir("Largo/a.bin", "a");
    v.nucleo().agregar_carpeta_config_completa(carpeta.string(), "Largo", std::string(), "root",
                                               "WebDAV / Largo", "webdav");
    v.nucleo().configurar_monitoreo_tiempo_real();
    // Confirms that the watcher really runs, since otherwise finding it stopped at the end would
    // prove nothing.
    ASSERT_TRUE(v.nucleo().monitoreo_activo());
    v.nucleo().iniciar_sincronizacion(false);
    ASSERT_TRUE(esperar_gui([&] { return webdav->en_subida > 0; }));

    // The upload in flight ends by itself; the stop keeps the rest from starting.
    std::thread soltar([this] {
        // The release comes from another thread, after 300 ms, because this one is busy in
        // salir_aplicacion() and couldn't do it while quitting waits for the upload.
        QThread::msleep(300);
        webdav->liberar();
    });
    v.salir_aplicacion();
    // A std::thread that is destroyed without having been joined ends the program, so this must
    // happen before any check that could leave the test.
    soltar.join();
    EXPECT_FALSE(v.nucleo().monitoreo_activo());
    EXPECT_TRUE(esperar_gui([&] { return !v.nucleo().sincronizacion_en_curso(); }));
}

TEST_F(PruebaVentana, ActualizacionDetectadaBloqueaSoloDondeSePuedeInstalar) {
    // What one kind of installation must do: whether it can install updates, whether the tabs stay
    // usable, and how often the update dialog has been opened after pressing the banner.
    struct Caso {
        bool instalador;
        bool pestanas_activas;
        int aperturas_tras_pulsar; // without an installer the banner offers the vendor's page
    };
    // With an installer, detection opens the dialog once and the banner opens it again, making 2,
    // and the tabs are blocked meanwhile. Without one the tabs stay active and the banner doesn't
    // open the dialog, so the count stays at 1.
    for (const Caso c : {Caso{true, false, 2}, Caso{false, true, 1}}) {
        auto& v = crear(true, c.instalador);
        int aperturas = 0;
        std::string version_abierta;
        // Replaces the real dialog, which would block the test, and keeps the version it was asked
        // to show.
        v.establecer_abridor_actualizacion([&](const Json& d) {
            ++aperturas;
            version_abierta = d.value("version", "");
        });
        v._al_detectar_actualizacion(Json{{"version", "2.0.0"}});
        EXPECT_FALSE(v.banner_actualizacion->isHidden());
        EXPECT_EQ(v.tabs->isEnabled(), c.pestanas_activas);
        EXPECT_NE(v.lbl_texto_banner->text().indexOf(QStringLiteral("v2.0.0")), -1);
        EXPECT_EQ(aperturas, 1);
        v.btn_banner_actualizar->click();
        EXPECT_EQ(aperturas, c.aperturas_tras_pulsar);
        EXPECT_EQ(version_abierta, "2.0.0");
        // Found again by a later check: no second dialog over an open one.
        v.establecer_abridor_actualizacion([&](const Json&) {
            ++aperturas;
            // Reports the same update from inside the open dialog. If this opened another one, the
            // lambda would call itself without end, so the single increase checked below depends
            // on the window knowing that a dialog is already open.
            v._al_detectar_actualizacion(Json{{"version", "2.0.0"}});
        });
        const int antes = aperturas;
        v._abrir_modal_actualizacion_pendiente();
        EXPECT_EQ(aperturas, antes + 1);
        // The installed lambda refers to variables of this loop pass, so the window that holds it
        // is destroyed before they go out of scope.
        ventana.reset();
    }
}

TEST_F(PruebaVentana, CambioDeIdiomaCambiaTitulosYTextosDeCadaPestana) {
    auto& v = crear();
    EXPECT_EQ(v.tabs->tabText(5), QStringLiteral("Ajustes"));
    v.cambiar_idioma("en");
    // Translated after the switch, so these are the English texts, in the order of the tabs.
    const QStringList esperados = {_t("tab_inicio"),         _t("tab_explorador"),
                                   _t("tab_automatizacion"), _t("tab_actividad"),
                                   _t("tab_consola"),        _t("tab_ajustes")};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(v.tabs->tabText(i), esperados[i]);
    }
    // A literal on purpose: the loop compares two uses of the same lookup and would also pass if
    // the language had never changed.
    EXPECT_EQ(v.tabs->tabText(5), QStringLiteral("Settings"));
    EXPECT_EQ(v.tab_logs->btn_copiar->text(), QStringLiteral(" ") + _t("consola_copiar"));
    EXPECT_EQ(v.tab_programacion->check_activar->text(),
              QStringLiteral(" ") + _t("check_activar_auto"));
    EXPECT_EQ(v.tab_progreso->tarjeta_velocidad->titulo(), _t("progreso_velocidad").toUpper());
    EXPECT_EQ(v.nucleo().idioma(), "en");
    // Saved, and announced in the new language.
    EXPECT_NE(DirectorioTemporal::leer(datos() / "config_sync.json").find("\"idioma\": \"en\""),
              std::string::npos);
    // Messages wait in a buffer, so the console has to be flushed before its text can be searched.
    v.tab_logs->volcar_pendientes();
    EXPECT_NE(
        v.tab_logs->texto().indexOf(QStringLiteral("[i18n] Idioma del sistema cambiado a: en")),
        -1);
}

TEST_F(PruebaVentana, CambioDeTemaReestilaElMarcoYCadaPestana) {
    auto& v = crear();
    v.cambiar_tema("claro");
    EXPECT_EQ(ui::obtener_tema_actual(), QStringLiteral("claro"));
    // The style sheets are searched for the colours of each theme, because that shows that a
    // widget was styled again and not just that the setting changed.
    EXPECT_NE(v.tab_logs->consola->styleSheet().indexOf(QStringLiteral("#ffffff")), -1);
    v.cambiar_tema("oscuro");
    EXPECT_EQ(ui::obtener_tema_actual(), QStringLiteral("oscuro"));
    EXPECT_NE(v.barra_titulo->styleSheet().indexOf(QStringLiteral("#121214")), -1);
    EXPECT_NE(v.tabs->styleSheet().indexOf(QStringLiteral("#121214")), -1);
    EXPECT_NE(v.tab_logs->consola->styleSheet().indexOf(QStringLiteral("#18181b")), -1);
    // The window and the core each report the preference, and the two have to agree.
    EXPECT_EQ(v.preferencia_tema(), "oscuro");
    EXPECT_EQ(v.nucleo().preferencia_tema(), "oscuro");
    v.tab_logs->volcar_pendientes();
    EXPECT_NE(v.tab_logs->texto().indexOf(
                  QStringLiteral("[Tema] Preferencia de tema: oscuro (Efectivo: oscuro)")),
              -1);
    // Leaves the light theme behind, since the current theme is shared by the whole process.
    v.cambiar_tema("claro");
}

TEST_F(PruebaVentana, ToastsSoloConNotificacionesActivas) {
    auto& v = crear();
    v.mostrar_toast("Primero", false);
    auto* primero = ui::NotificacionFlotante::instancia_activa();
    ASSERT_NE(primero, nullptr);
    EXPECT_EQ(primero->titulo(), QStringLiteral("Tarvelin Enterprise"));
    // The first toast must stop being the active one before the last check, or a leftover would
    // look like the toast that should not appear.
    primero->animar_cierre();

    v.nucleo().establecer_notificaciones(false);
    v.mostrar_toast("Perdido", true);
    EXPECT_EQ(ui::NotificacionFlotante::instancia_activa(), nullptr);
}

TEST_F(PruebaVentana, ActividadMuestraLasCifrasDelMotorFormateadas) {
    auto& v = crear();
    // Speed in bytes per second and remaining seconds, with the two texts the cards must show.
    struct Caso {
        double bps, segundos;
        const char *velocidad, *eta;
    };
    // 1536 / 1024 gives 1.50 KB/s, and 3725 seconds are 3600 + 120 + 5, that is 1 h 2 min 5 s. At
    // speed 0 no remaining time can be given. 700000 seconds are more than eight days, and such an
    // estimate is shown as dashes too.
    for (const Caso& c :
         {Caso{1536, 3725, "1.50 KB/s", "01h 02m 05s"}, Caso{0, 3725, "0.00 B/s", "--:--"},
          Caso{2048, 700000, "2.00 KB/s", "--:--"}}) {
        v.mostrar_velocidad(c.bps, c.segundos);
        EXPECT_EQ(v.tab_progreso->tarjeta_velocidad->valor().toStdString(), c.velocidad);
        EXPECT_EQ(v.tab_progreso->tarjeta_eta->valor().toStdString(), c.eta);
    }
    v.mostrar_estadisticas(3, 10, 0);
    EXPECT_EQ(v.tab_progreso->tarjeta_procesados->valor(), QStringLiteral("3 / 10"));
    // Totals of zero must not wipe the last figures, so the card keeps "3 / 10".
    v.mostrar_estadisticas(0, 0, 0);
    EXPECT_EQ(v.tab_progreso->tarjeta_procesados->valor(), QStringLiteral("3 / 10"));
    v.mostrar_texto_estado("Subiendo <b>informe</b>.pdf");
    // File names may contain characters that look like markup. As plain text they are shown
    // literally, tags included.
    EXPECT_EQ(v.tab_progreso->lbl_archivo->textFormat(), Qt::PlainText);
    v.mostrar_progreso(150);
    // Values above 100 are limited to a full ring.
    EXPECT_EQ(v.tab_progreso->progress_ring->valor(), 100);
}

TEST_F(PruebaVentana, CuentaAtrasYBloqueoDeLaProgramacion) {
    auto& v = crear();
    // The same label is read throughout, and it serves as lock notice, pause notice and countdown.
    // The lock comes first, then the pause, and the countdown is shown only when neither applies.
    QLabel* estado = v.tab_programacion->lbl_estado;
    const QString bloqueado =
        QStringLiteral("Estado: Bloqueado (Requiere cuenta de Google conectada)");
    const QString en_pausa = QStringLiteral("Estado: Programación en pausa");
    // No account connected: the schedule is locked, and the countdown's ticks leave the locked
    // status as it is.
    EXPECT_FALSE(v.tab_programacion->check_activar->isEnabled());
    EXPECT_EQ(estado->text(), bloqueado);
    v.mostrar_proxima_ejecucion("Próximo escaneo en: 00:59:59");
    EXPECT_EQ(estado->text(), bloqueado);

    guardar_sesion_google();
    google->autenticado = true;
    v.nucleo().actualizar_interfaz_estado_cuenta();
    EXPECT_TRUE(v.tab_programacion->check_activar->isEnabled());
    EXPECT_EQ(estado->text(), en_pausa);
    v.mostrar_proxima_ejecucion("Próximo escaneo en: 00:59:59");
    EXPECT_EQ(estado->text(), en_pausa); // paused: no countdown either
    v.tab_programacion->check_activar->click();
    EXPECT_TRUE(v.nucleo().ajustes().auto_sync);
    // The timer is reached through a pointer, so it is checked before anything is asked of it.
    ASSERT_NE(v.nucleo().timer_auto(), nullptr);
    EXPECT_TRUE(v.nucleo().timer_auto()->isActive());
    v.mostrar_proxima_ejecucion("Próximo escaneo en: 00:59:59");
    EXPECT_EQ(estado->text(), QStringLiteral("Próximo escaneo en: 00:59:59"));

    // Locked while ticked: the box stays ticked and the timers run, the status stays locked.
    google->autenticado = false;
    // The stored session is removed along with the flag, because Google's account state depends on
    // both.
    std::filesystem::remove(datos() / "token.pickle");
    v.nucleo().actualizar_interfaz_estado_cuenta();
    EXPECT_TRUE(v.tab_programacion->check_activar->isChecked());
    EXPECT_TRUE(v.nucleo().timer_auto()->isActive());
    // The tick is hidden by the lock but not lost: after unlocking, the label shows 00:59:58 from
    // here and not the older 00:59:59.
    v.mostrar_proxima_ejecucion("Próximo escaneo en: 00:59:58");
    EXPECT_EQ(estado->text(), bloqueado);
    // Unlocking shows the countdown where it stands.
    guardar_sesion_google();
    google->autenticado = true;
    v.nucleo().actualizar_interfaz_estado_cuenta();
    EXPECT_EQ(estado->text(), QStringLiteral("Próximo escaneo en: 00:59:58"));

    v.tab_programacion->combo_minutos->setCurrentText(QStringLiteral("24 horas"));
    // "24 horas" becomes 24 * 3600 = 86400 seconds.
    EXPECT_EQ(v.nucleo().intervalo_segundos(), 24 * 3600);
    v.tab_programacion->check_activar->click();
    EXPECT_FALSE(v.nucleo().timer_auto()->isActive());
    EXPECT_EQ(estado->text(), en_pausa);
}

TEST_F(PruebaVentana, ConsolaConHoraCopiaYLimpia) {
    auto& v = crear();
    // Start-up messages are already in the console. Clearing them lets the pattern below match the
    // whole text.
    v.tab_logs->limpiar_logs();
    v.nucleo().log("[Sync] <script> & co");
    v.tab_logs->volcar_pendientes();
    const QString texto = v.tab_logs->texto();
    // Anchored at both ends: a time in brackets, one blank and then the message with its angle
    // brackets and ampersand untouched.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\] \\[Sync\\] <script> & co$"))
            .match(texto)
            .hasMatch())
        << texto.toStdString();
    v.tab_logs->btn_copiar->click();
    EXPECT_EQ(QApplication::clipboard()->text(), texto);
    v.tab_logs->btn_limpiar->click();
    EXPECT_TRUE(v.tab_logs->texto().isEmpty());
    v.nucleo().log("nueva");
    v.tab_logs->volcar_pendientes();
    EXPECT_TRUE(v.tab_logs->texto().endsWith(QStringLiteral("] nueva")));
    // An emptied document still has one empty block. The new message has to fill it, or the
    // console would start with a blank line.
    EXPECT_EQ(v.tab_logs->consola->document()->blockCount(), 1);
}

TEST_F(PruebaVentana, LaConsolaGuardaUnHistorialAcotado) {
    auto& v = crear();
    v.tab_logs->limpiar_logs();
    // Numbers run from 0 to MAXIMO_LINEAS + 499. The first 500 have to go, so the last one kept is
    // MAXIMO_LINEAS + 499.
    for (int i = 0; i < ui::TabLogs::MAXIMO_LINEAS + 500; ++i) {
        v.tab_logs->agregar_log(QStringLiteral("linea %1").arg(i));
    }
    v.tab_logs->volcar_pendientes();
    EXPECT_EQ(v.tab_logs->consola->document()->blockCount(), ui::TabLogs::MAXIMO_LINEAS);
    EXPECT_TRUE(v.tab_logs->texto().endsWith(
        QStringLiteral("linea %1").arg(ui::TabLogs::MAXIMO_LINEAS + 499)));
    // The view says that older lines went, and how many.
    EXPECT_EQ(v.tab_logs->lineas_descartadas(), 500);
    EXPECT_FALSE(v.tab_logs->lbl_descartadas->isHidden());
    EXPECT_EQ(
        v.tab_logs->lbl_descartadas->text(),
        QStringLiteral("Se muestran las últimas %1 líneas; las 500 anteriores se descartaron.")
            .arg(ui::TabLogs::MAXIMO_LINEAS));
    v.tab_logs->limpiar_logs();
    // Clearing also takes away the notice, since nothing is missing from an empty console.
    EXPECT_TRUE(v.tab_logs->lbl_descartadas->isHidden());
}

TEST_F(PruebaVentana, LaConsolaMuestraYCopiaCadaLineaTalComoLlego) {
    auto& v = crear();
    v.tab_logs->limpiar_logs();
    // Samples that a rich-text or whitespace-folding view would alter: repeated blanks, a tab,
    // line breaks with indentation, markup, an entity and a no-break space.
    const QString mensajes[] = {
        QStringLiteral("[Sync] dos  blancos,   tres y\tun tabulador"),
        QStringLiteral("[Error] primera linea\nsegunda linea\n  sangrada"),
        QStringLiteral("[Sync] <b>no es negrita</b> &amp; \u00a0sin romper"),
    };
    for (const auto& m : mensajes) {
        v.nucleo().log(m.toStdString());
    }
    v.tab_logs->volcar_pendientes();
    // One entry per message, whatever it holds.
    ASSERT_EQ(v.tab_logs->consola->document()->blockCount(), 3);
    QStringList esperadas;
    int i = 0;
    // The time "[hh:mm:ss] " takes 11 characters, so position 11 is where the message starts. Line
    // breaks inside a message are kept as Qt's line separator, which leaves the message in a
    // single block, and are turned back into newlines for the comparison.
    for (QTextBlock b = v.tab_logs->consola->document()->begin(); b.isValid(); b = b.next()) {
        // What the view lays out is the message itself after the time.
        EXPECT_EQ(b.text().mid(11).replace(QChar::LineSeparator, QLatin1Char('\n')), mensajes[i])
            << i;
        esperadas << b.text().left(11) + mensajes[i];
        ++i;
    }
    // The text must match the original characters exactly. Qt's own plain-text export turns a
    // no-break space into an ordinary one, which would fail here.
    EXPECT_EQ(v.tab_logs->texto(), esperadas.join(QLatin1Char('\n')));
    v.tab_logs->btn_copiar->click();
    EXPECT_EQ(QApplication::clipboard()->text(), esperadas.join(QLatin1Char('\n')));
}

TEST_F(PruebaVentana, CadaEtiquetaDeEstadoSeLeeComoSeMuestra) {
    auto& v = crear();
    auto* estado = v.tab_progreso->lbl_archivo;
    ASSERT_TRUE(ui::es_estado_vivo(estado));
    auto* accesible = QAccessible::queryAccessibleInterface(estado);
    ASSERT_NE(accesible, nullptr);
    EXPECT_EQ(accesible->text(QAccessible::Description),
              QStringLiteral("Estado de la sincronización"));
    // What the run reports, and the lock, are read exactly as shown ("&" included).
    for (const QString& texto : {QStringLiteral("Subiendo: R&D  informe.txt"), QString()}) {
        if (texto.isEmpty()) {
            v.tab_progreso->establecer_bloqueado(true);
        } else {
            estado->setText(texto);
        }
        // Compared with the label's current text, so whatever the lock has written must be what a
        // screen reader gets.
        EXPECT_EQ(accesible->text(QAccessible::Name), estado->text());
    }
    // Undoes the lock before the sweep over all labels.
    v.tab_progreso->establecer_bloqueado(false);

    // Every label that carries live state, in every tab (the explorer and the settings are built
    // when first used).
    v.explorador();
    v.ajustes();
    v.tab_logs->agregar_log(QStringLiteral("x"));
    // Counted so that the loop can't pass by finding no live labels at all.
    int vivas = 0;
    for (auto* etiqueta : v.findChildren<QLabel*>()) {
        if (!ui::es_estado_vivo(etiqueta)) {
            continue;
        }
        ++vivas;
        auto* interfaz = QAccessible::queryAccessibleInterface(etiqueta);
        ASSERT_NE(interfaz, nullptr);
        EXPECT_EQ(interfaz->text(QAccessible::Name), etiqueta->text())
            << etiqueta->objectName().toStdString();
        EXPECT_FALSE(interfaz->text(QAccessible::Description).isEmpty())
            << etiqueta->objectName().toStdString();
    }
    // The activity status and cards, the schedule status and badge, the explorer's path and
    // status, the settings' account lines, the chip and the console notice at least.
    EXPECT_GE(vivas, 13);
}

TEST_F(PruebaVentana, LosTextosDelSistemaNombranElQueCorre) {
    auto& v = crear();
    const bool windows = plataforma::nombre_sistema() == "Windows";
    // Both sides are booleans: the word has to appear on Windows and has to be absent elsewhere.
    EXPECT_EQ(v.ajustes()->check_inicio->text().contains(QStringLiteral("Windows")), windows);
    QStringList textos;
    for (auto* etiqueta : v.tab_programacion->findChildren<QLabel*>()) {
        textos << etiqueta->text();
    }
    // contains() on a string list compares whole entries, so one label must consist of exactly
    // this name. Exactly one of the two mechanisms may be named on any system.
    EXPECT_EQ(textos.contains(QStringLiteral("ReadDirectoryChangesW")), windows);
    EXPECT_EQ(textos.contains(QStringLiteral("inotify")), !windows);
}

TEST_F(PruebaVentana, CadaControlInteractivoTieneNombreYNombreAccesible) {
    auto& v = crear();
    for (auto* w : v.findChildren<QAbstractButton*>()) {
        // The window is never shown, so isVisible would be false for every button. isVisibleTo
        // asks whether the button would appear if the window did, and buttons hidden within it are
        // passed over.
        if (!w->isVisibleTo(&v)) {
            continue;
        }
        EXPECT_FALSE(w->objectName().isEmpty()) << w->text().toStdString();
        EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
    }
}

TEST_F(PruebaVentana, ElAnilloSoloLlegaAlVerdeCuandoTodoSeSubio) {
    guardar_sesion_google();
    auto& v = crear();
    dropbox->autenticado = true;
    dir_.escribir("Fallan/a.txt", "a");
    dir_.escribir("Fallan/b.txt", "b");
    v.nucleo().agregar_carpeta_config_completa((dir_ / "Fallan").string(), "Fallan", std::string(),
                                               "root", "Dropbox / Fallan", "dropbox");
    v.nucleo().iniciar_sincronizacion(false);
    ASSERT_TRUE(esperar_gui([&] { return !v.nucleo().sincronizacion_en_curso(); }));
    // Progress updates may still be queued when the run ends, so they are delivered before the
    // ring is read.
    QApplication::processEvents();
    // The run is over, yet the ring must stay below 100 and keep a colour other than the green of
    // a full one, because ending isn't the same as having uploaded everything.
    EXPECT_LT(v.tab_progreso->progress_ring->valor(), 100);
    EXPECT_NE(ui::CircularProgress::color_arco(v.tab_progreso->progress_ring->valor()),
              QColor(QStringLiteral("#10b981")));

    // Without removing the first folder, the second run would try it again and could not reach 100
    // either.
    v.nucleo().eliminar_carpeta(0);
    webdav->autenticado = true;
    // Released before the run starts, so that its upload goes through without being held.
    webdav->liberar();
    dir_.escribir("Bien/a.txt", "a");
    v.nucleo().agregar_carpeta_config_completa((dir_ / "Bien").string(), "Bien", std::string(),
                                               "root", "WebDAV / Bien", "webdav");
    v.nucleo().iniciar_sincronizacion(false);
    ASSERT_TRUE(esperar_gui([&] { return !v.nucleo().sincronizacion_en_curso(); }));
    // Waits for the value instead of reading it once, since the last progress update can arrive
    // after the run has ended.
    ASSERT_TRUE(esperar_gui([&] { return v.tab_progreso->progress_ring->valor() == 100; }));
}
