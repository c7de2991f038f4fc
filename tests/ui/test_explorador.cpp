// The cloud explorer tab against an in-memory cloud: listing, types and sizes, filter,
// navigation in and back, a listing superseded by a newer one, a large listing shown in slices,
// new folder, the lock, the context menu and linking a local folder.
#include "nube_listado.h"
#include "prueba_ventana.h"
#include "tabla_explorador.h"

#include "services/oauth/navegador.h"
#include "ui/tabs/tab_explorador_drive.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

using namespace tarvelin;
using namespace tarvelin::prueba;

namespace {

// Fixture for the explorer tests. A test fills `nube` with folders and files, builds the window
// through crear_explorador(), then drives the tab directly and reads its table, path and footer
// labels. googletest builds a new fixture for each test, so every one starts from an empty cloud.
class Explorador : public PruebaVentana {
protected:
    // The order matters: the window comes first, then the in-memory cloud takes the Google Drive
    // slot and a session is saved, and only then is the account state refreshed, so that the
    // refresh meets both. The reference belongs to the window and must not outlive it.
    ui::TabExploradorDrive& crear_explorador() {
        crear();
        gestor.instalar_proveedor(ID_GOOGLE_DRIVE, nube);
        guardar_sesion_google();
        ventana->nucleo().actualizar_interfaz_estado_cuenta();
        return *ventana->explorador();
    }
    // Shared body of the two sign-out tests. It returns void because the ASSERT_* macros can only
    // be used in functions that do.
    void cerrar_sesion_y_refrescar(bool otra_cuenta);
    // Waits on both flags, since fetching a listing and putting its rows on screen are separate
    // stages. The condition already holds when nothing is loading, so start the load before
    // calling this.
    bool esperar_listado(ui::TabExploradorDrive& t) {
        return esperar_gui([&] { return !t.cargando() && !t.llenando(); });
    }
    // The test keeps its own pointer so it can go on changing sessions, links and held answers
    // after the provider is installed.
    std::shared_ptr<ProveedorListado> nube =
        std::make_shared<ProveedorListado>("google_drive", "Google Drive");
};

TEST_F(Explorador, ListaNavegaFiltraYVuelve) {
    const auto trabajo = nube->almacen.agregar("Trabajo", "root", true);
    nube->almacen.agregar("Fotos", "root", true);
    // Upper case with a generic MIME type: the row must read "Archivo", and the lower-case filter
    // further down must still find it. 2048 bytes / 1024 gives "2.00 KB".
    const auto pdf = nube->almacen.agregar("INFORME.PDF", "root", false, {}, 2048);
    nube->mimes[pdf] = "application/octet-stream";
    // A size of zero is shown as "0 B", unlike a folder, which shows a dash.
    const auto hoja = nube->almacen.agregar("datos", "root", false, {}, 0);
    nube->mimes[hoja] = "application/vnd.google-apps.spreadsheet";
    const auto raro = nube->almacen.agregar("<img src=x>", "root", false, {}, 10);
    nube->enlaces[raro] = "javascript:alert(1)";
    // Lies inside Trabajo, so the root's count stays at two folders and three files, and the
    // filter "inf" does not find it there.
    nube->almacen.agregar("Informes", trabajo, true);

    auto& t = crear_explorador();
    ventana->tabs->setCurrentIndex(ui::PESTANA_EXPLORADOR); // the first load comes on entering
    ASSERT_TRUE(esperar_listado(t));
    EXPECT_EQ(t.lbl_estado->text(), QStringLiteral("2 carpeta(s), 3 archivo(s)"));
    // Rows are looked up by name, so the test does not depend on the sort order. A missing row
    // must stop the test here, because item() gives null for a negative row and the next lines
    // dereference it.
    const int f_pdf = fila_de(t, QStringLiteral("INFORME.PDF"));
    ASSERT_GE(f_pdf, 0);
    EXPECT_EQ(t.tabla->item(f_pdf, 1)->text(), QStringLiteral("Archivo"));
    EXPECT_EQ(t.tabla->item(f_pdf, 2)->text(), QStringLiteral("01/05/2024 10:00"));
    EXPECT_EQ(t.tabla->item(f_pdf, 3)->text(), QStringLiteral("2.00 KB"));
    // The row buttons are painted: a click inside one opens the file's web page.
    std::vector<std::string> abiertas;
    establecer_observador_navegador([&](const std::string& url, bool) { abiertas.push_back(url); });
    // Opening a page runs this command, which does nothing and succeeds, so no real browser
    // appears.
    VariableEntorno navegador(VARIABLE_NAVEGADOR, "/bin/true");
    EXPECT_EQ(t.tabla->item(f_pdf, 4)->data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("Abrir INFORME.PDF"));
    // Scrolls first because visualItemRect() answers in viewport coordinates and the click has to
    // land on a visible cell. The event goes to the viewport, which is where an item view receives
    // its mouse input.
    const auto pulsar_boton = [&](int fila) {
        t.tabla->scrollToItem(t.tabla->item(fila, 4));
        const QRect celda = t.tabla->visualItemRect(t.tabla->item(fila, 4));
        QTest::mouseClick(t.tabla->viewport(), Qt::LeftButton, {}, celda.center());
    };
    pulsar_boton(f_pdf);
    ASSERT_EQ(abiertas.size(), 1u);
    EXPECT_EQ(abiertas[0], "https://drive.google.com/file/d/" + pdf);
    const int f_hoja = fila_de(t, QStringLiteral("datos"));
    EXPECT_EQ(t.tabla->item(f_hoja, 1)->text(), QStringLiteral("Hoja de Cálculo"));
    EXPECT_EQ(t.tabla->item(f_hoja, 3)->text(), QStringLiteral("0 B"));
    const int f_trabajo = fila_de(t, QStringLiteral("Trabajo"));
    EXPECT_EQ(t.tabla->item(f_trabajo, 1)->text(), QStringLiteral("Carpeta (Google Drive)"));
    EXPECT_EQ(t.tabla->item(f_trabajo, 3)->text(), QStringLiteral("—"));
    // A link that is not one of the cloud's own web pages is never offered.
    const int f_ajeno = fila_de(t, QStringLiteral("<img src=x>"));
    // Checked three ways: the cell is disabled, a click on it does nothing, and calling the
    // opening method directly does nothing either. The count stays at the one page opened for the
    // PDF.
    EXPECT_FALSE(t.tabla->item(f_ajeno, 4)->flags().testFlag(Qt::ItemIsEnabled));
    pulsar_boton(f_ajeno);
    t.abrir_enlace_de_fila(f_ajeno);
    EXPECT_EQ(abiertas.size(), 1u);
    // The observer holds a reference to the local vector, so it is removed once the clicks are
    // done.
    establecer_observador_navegador({});

    // The surrounding spaces are ignored and so is the case: " inf " finds INFORME.PDF.
    t.campo_filtro->setText(QStringLiteral(" inf "));
    EXPECT_EQ(nombres_visibles(t), QStringList{QStringLiteral("INFORME.PDF")});
    t.campo_filtro->clear();
    EXPECT_EQ(nombres_visibles(t).size(), 5);

    // Uses the row number taken before filtering, so it relies on the filter leaving row positions
    // as they were.
    t.entrar_en(f_trabajo);
    EXPECT_EQ(t.tabla->rowCount(), 0); // no stale row while the folder loads
    ASSERT_TRUE(esperar_listado(t));
    EXPECT_EQ(t.lbl_ruta->text(), QStringLiteral("Mi unidad > Trabajo"));
    EXPECT_EQ(nombres_visibles(t), QStringList{QStringLiteral("Informes")});
    EXPECT_TRUE(t.btn_subir->isEnabled());
    t.subir_nivel();
    ASSERT_TRUE(esperar_listado(t));
    EXPECT_EQ(t.lbl_ruta->text(), QStringLiteral("Mi unidad"));
    EXPECT_EQ(t.tabla->rowCount(), 5);
    EXPECT_FALSE(t.btn_subir->isEnabled());
}

TEST_F(Explorador, UnListadoAbandonadoNoLlegaALaTabla) {
    const auto trabajo = nube->almacen.agregar("Trabajo", "root", true);
    nube->almacen.agregar("raiz.txt", "root", false);
    nube->almacen.agregar("dentro.txt", trabajo, false);
    auto& t = crear_explorador();
    t.cargar_contenido();
    ASSERT_TRUE(esperar_listado(t));
    // Holds back the answer for Trabajo alone; the root can still be listed meanwhile.
    nube->retener(trabajo);
    t.entrar_en(fila_de(t, QStringLiteral("Trabajo")));
    // Leaving the folder before its request has reached the cloud would not exercise a late
    // answer.
    ASSERT_TRUE(esperar_gui([&] { return nube->en_espera == 1; }));
    // Back up while Trabajo is still loading: the root is listed, Trabajo's answer is dropped.
    t.subir_nivel();
    ASSERT_TRUE(esperar_listado(t));
    nube->soltar();
    ASSERT_TRUE(esperar_gui([&] { return nube->en_espera == 0; }));
    // A condition that is never true simply runs the event loop for 150 ms, time enough for a late
    // answer to reach the table if it were not dropped. The result is false by design and is not
    // checked.
    esperar_gui([] { return false; }, 150);
    EXPECT_EQ(t.lbl_ruta->text(), QStringLiteral("Mi unidad"));
    EXPECT_EQ(nombres_visibles(t),
              (QStringList{QStringLiteral("Trabajo"), QStringLiteral("raiz.txt")}));
}

TEST_F(Explorador, UnListadoGrandeLlegaPorTandasYSeFiltraLoCargado) {
    // Three full slices and a partial one, so with slices of more than 16 rows the rounded-up
    // division below gives 4.
    const int total = ui::TabExploradorDrive::FILAS_POR_TANDA * 3 + 17;
    for (int i = 0; i < total; ++i) {
        nube->almacen.agregar("archivo_" + std::to_string(i) + ".txt", "root", false, {}, i);
    }
    auto& t = crear_explorador();
    // Lets any load already under way finish before the counter is connected, so that only the
    // slices of the next load are counted.
    ASSERT_TRUE(esperar_listado(t));
    int tandas = 0;
    QObject::connect(t.tabla->model(), &QAbstractItemModel::rowsInserted, [&] { ++tandas; });
    t.cargar_contenido();
    ASSERT_TRUE(esperar_listado(t));
    EXPECT_EQ(t.tabla->rowCount(), total);
    // Put on screen slice by slice, the event loop running in between.
    EXPECT_EQ(tandas, (total + ui::TabExploradorDrive::FILAS_POR_TANDA - 1) /
                          ui::TabExploradorDrive::FILAS_POR_TANDA);
    // The 11 matches need files numbered up to 1209, so FILAS_POR_TANDA must be at least 398 (3 *
    // 398 + 17 = 1211 files). Past 12000 files, archivo_12000 would match too.
    t.campo_filtro->setText(QStringLiteral("archivo_120"));
    EXPECT_EQ(nombres_visibles(t).size(), 11); // 120 and 1200..1209
}

TEST_F(Explorador, NuevaCarpetaSeCreaYRecarga) {
    auto& t = crear_explorador();
    t.cargar_contenido();
    ASSERT_TRUE(esperar_listado(t));
    t.crear_carpeta(QStringLiteral(" Facturas "));
    // The new row only appears through the reload that follows the creation, so both the row and
    // the end of the load are awaited.
    ASSERT_TRUE(
        esperar_gui([&] { return fila_de(t, QStringLiteral("Facturas")) >= 0 && !t.cargando(); }));
    EXPECT_TRUE(nube->almacen.buscar("root", "Facturas", true).has_value());
    // ".." is refused as a name: after a pause in which a background creation would have shown up,
    // the cloud has still been asked only once.
    t.crear_carpeta(QStringLiteral(".."));
    esperar_gui([] { return false; }, 100);
    EXPECT_EQ(nube->almacen.contar("crear_carpeta"), 1u);
}

TEST_F(Explorador, BloqueoOlvidaElListadoYDesbloqueoOEntrarLoCarga) {
    nube->almacen.agregar("a.txt", "root", false);
    auto& t = crear_explorador();
    t.cargar_contenido();
    ASSERT_TRUE(esperar_listado(t));
    ASSERT_EQ(t.tabla->rowCount(), 1);
    const auto bloqueado = [&] {
        return t.lbl_estado->text().startsWith(QStringLiteral("Acceso bloqueado"));
    };

    // Both the rows and the elements behind them must go, or a later redraw could bring the
    // listing back.
    t.establecer_bloqueado(true);
    EXPECT_EQ(t.tabla->rowCount(), 0);
    EXPECT_TRUE(t.elementos_actuales.empty());
    EXPECT_FALSE(t.combo_cuentas->isEnabled());
    EXPECT_TRUE(bloqueado());
    // A theme change or entering the tab while locked brings nothing back.
    for (const char* tema : {"oscuro", "claro"}) {
        // Ending on "claro" leaves the light theme active for what follows.
        ventana->aplicar_tema_interfaz(QString::fromLatin1(tema));
        EXPECT_EQ(t.tabla->rowCount(), 0) << tema;
        EXPECT_TRUE(bloqueado()) << tema;
    }
    ventana->tabs->setCurrentIndex(ui::PESTANA_EXPLORADOR);
    EXPECT_FALSE(t.cargando());
    EXPECT_EQ(t.tabla->rowCount(), 0);

    // Unlocking loads the listing again.
    t.establecer_bloqueado(false);
    // The load starts inside the unlocking call, so the flag is up as soon as it returns.
    EXPECT_TRUE(t.cargando());
    ASSERT_TRUE(esperar_listado(t));
    EXPECT_EQ(t.tabla->rowCount(), 1);

    // Unlocked while the explorer's cloud has no session: nothing to load until the tab is
    // entered with one.
    t.establecer_bloqueado(true);
    // Changed while locked, so that unlocking is what finds the session gone.
    nube->autenticado = false;
    t.establecer_bloqueado(false);
    EXPECT_FALSE(t.cargando());
    EXPECT_EQ(t.lbl_estado->text(), QStringLiteral("Explorador Cloud listo."));
    nube->autenticado = true;
    // Leaves the tab first: QTabWidget signals no change when the index set is the current one.
    ventana->tabs->setCurrentIndex(0);
    ventana->tabs->setCurrentIndex(ui::PESTANA_EXPLORADOR);
    EXPECT_TRUE(t.cargando());
    ASSERT_TRUE(esperar_listado(t));
    EXPECT_EQ(t.tabla->rowCount(), 1);

    // An account that is not connected: empty table and the orange line.
    t.elegir_cuenta("onedrive");
    EXPECT_EQ(t.lbl_ruta->text(), QStringLiteral("Raíz OneDrive"));
    EXPECT_EQ(t.tabla->rowCount(), 0);
    EXPECT_TRUE(t.lbl_estado->text().startsWith(QStringLiteral("Sesión no iniciada en")));
}

// The sign-out's footer outlives the account refreshes that follow it, whether another account
// keeps the tab unlocked or none is left.
void Explorador::cerrar_sesion_y_refrescar(bool otra_cuenta) {
    nube->almacen.agregar("a.txt", "root", false);
    auto& t = crear_explorador();
    // Decides the case: with OneDrive connected the tab stays unlocked after Google signs out;
    // without it, no account is left and the tab locks.
    onedrive->autenticado = otra_cuenta;
    ventana->nucleo().actualizar_interfaz_estado_cuenta();
    t.cargar_contenido();
    ASSERT_TRUE(esperar_listado(t));

    // The session and its stored token are both gone before the sign-out runs, so the refreshes
    // after it cannot find Google connected again.
    nube->autenticado = false;
    std::filesystem::remove(datos() / "token.pickle");
    ventana->nucleo().cerrar_sesion_google();
    const QString pie = QStringLiteral("Sesión cerrada. Inicia sesión para ver tus archivos.");
    EXPECT_EQ(t.lbl_estado->text(), pie);
    EXPECT_EQ(t.bloqueado(), !otra_cuenta);
    // Another refresh, and the one the sign-out started, have answered.
    bool respondido = false;
    ventana->nucleo().refrescar_perfiles_en_segundo_plano(false, [&] { respondido = true; });
    ASSERT_TRUE(esperar_gui([&] { return respondido; }));
    // Refreshes once more after the answer and drains the queued events, so a late update to the
    // footer would show before it is read.
    ventana->nucleo().actualizar_interfaz_estado_cuenta();
    QApplication::processEvents();
    EXPECT_EQ(t.lbl_estado->text(), pie);
    EXPECT_EQ(t.tabla->rowCount(), 0);
}

TEST_F(Explorador, ElPieDelCierreDeSesionQuedaConOtraCuentaConectada) {
    cerrar_sesion_y_refrescar(true);
}

// Here the tab ends locked, yet the footer must keep the sign-out text instead of the "Acceso
// bloqueado" line that locking normally shows.
TEST_F(Explorador, ElPieDelCierreDeSesionQuedaSinNingunaCuenta) {
    cerrar_sesion_y_refrescar(false);
}

TEST_F(Explorador, MenuContextualYVincularCarpetaLocal) {
    const auto trabajo = nube->almacen.agregar("Trabajo", "root", true);
    const auto informes = nube->almacen.agregar("Informes", trabajo, true);
    const auto suelto = nube->almacen.agregar("suelto.bin", trabajo, false);
    // With an empty link the menu has no browser entry; Informes, whose link is left alone, does
    // get one.
    nube->enlaces[suelto] = "";
    auto& t = crear_explorador();
    t.cargar_contenido();
    ASSERT_TRUE(esperar_listado(t));
    t.entrar_en(fila_de(t, QStringLiteral("Trabajo")));
    ASSERT_TRUE(esperar_listado(t));

    // The caller owns the returned menu.
    std::unique_ptr<QMenu> menu_archivo(
        t.crear_menu_contextual(fila_de(t, QStringLiteral("suelto.bin"))));
    ASSERT_TRUE(menu_archivo);
    ASSERT_EQ(menu_archivo->actions().size(), 2);
    EXPECT_TRUE(menu_archivo->actions()[0]->isSeparator());
    EXPECT_EQ(menu_archivo->actions()[1]->text(), QStringLiteral("Copiar ID / Ruta remota"));

    std::unique_ptr<QMenu> menu(t.crear_menu_contextual(fila_de(t, QStringLiteral("Informes"))));
    ASSERT_TRUE(menu);
    // Separators are written as "---" so that one comparison covers the entries, their order and
    // the grouping.
    QStringList textos;
    for (auto* a : menu->actions()) {
        textos << (a->isSeparator() ? QStringLiteral("---") : a->text());
    }
    EXPECT_EQ(textos, (QStringList{QStringLiteral("Entrar a esta carpeta"),
                                   QStringLiteral("Sincronizar carpeta local aquí..."),
                                   QStringLiteral("Abrir en navegador"), QStringLiteral("---"),
                                   QStringLiteral("Copiar ID / Ruta remota")}));

    const auto local = dir_ / "local" / "Informes";
    std::filesystem::create_directories(local);
    // Stands in for the folder picker, so the action gets a path without opening a dialog.
    t.elegir_carpeta_local = [&](const QString&) { return QString::fromStdString(local.string()); };
    // Starts from the explorer tab so that the last check proves linking moved the user to the
    // home tab.
    ventana->tabs->setCurrentIndex(ui::PESTANA_EXPLORADOR);
    // Entry 1 is "Sincronizar carpeta local aquí...". The slot runs within trigger(), so the
    // configuration can be read straight away.
    menu->actions()[1]->trigger();
    ASSERT_EQ(ventana->nucleo().carpetas_config().size(), 1u);
    const auto& c = ventana->nucleo().carpetas_config().front();
    // The link points at the clicked folder itself, with no parent id. Its visible path joins the
    // cloud's name, the path being browsed and the folder: "Google Drive", "Mi unidad > Trabajo",
    // "Informes".
    EXPECT_EQ(c.id_drive, std::optional<std::string>(informes));
    EXPECT_EQ(c.id_padre_drive, std::nullopt);
    EXPECT_EQ(c.ruta_drive_visual,
              std::optional<std::string>("Google Drive / Mi unidad > Trabajo / Informes"));
    EXPECT_EQ(ventana->tabs->currentIndex(), ui::PESTANA_INICIO);
}

} // namespace
