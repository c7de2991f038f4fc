// The cloud pickers against in-memory clouds: the folder picker (navigation, filter, new folder,
// result records, provider switch, a listing left running), the destination picker and the
// new-folder dialog; plus the remote-name rule and the web links the explorer may open.
#include "core/explorador/nombres_remotos.h"
#include "nube_listado.h"
#include "prueba_ventana.h"
#include "ui/components/dialogo_nueva_carpeta.h"
#include "ui/components/dialogo_selector_carpeta_drive.h"
#include "ui/components/dialogo_selector_nube_destino.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

namespace tarvelin::prueba {
namespace {

using ui::DialogoNuevaCarpeta;
using ui::DialogoSelectorCarpetaDrive;
using ui::DialogoSelectorNubeDestino;

// Builds the cloud dialogs around a GestorProveedores whose providers live in memory, then drives
// their widgets and methods directly instead of running them modally. The fixture keeps a shared
// pointer to each provider, so a test can hold a listing, sign a cloud out or look into its store
// while a dialog is open. Listings run on a worker thread, so a test waits for loading to end
// before it reads rows, and this helper turns the rows into one string list that checks content
// and order together. Prompts are replaced by lambdas that record titles. The last tests open no
// dialog and feed tables of cases to plain functions.
QStringList textos(QListWidget* lista) {
    QStringList r;
    for (int i = 0; i < lista->count(); ++i) {
        r << lista->item(i)->text();
    }
    return r;
}

// Every test starts from the same three clouds: Google Drive with four folders and a file in its
// root, OneDrive with one folder and its own name rules, and Dropbox signed out.
class Selectores : public ::testing::Test {
protected:
    // Both environment variables are pointed into the temporary directory before the body runs, so
    // they are already in place when the application and the providers are set up.
    Selectores()
        : local_("LOCALAPPDATA", (dir_ / "local").string()),
          clave_("TARVELIN_ARCHIVO_CLAVE", (dir_ / "clave" / "sello.key").string()) {
        // Qt needs an application object before the first widget exists. The language is fixed
        // next because the tests compare Spanish texts literally.
        aplicacion_gui();
        establecer_idioma_global("es");
        gestor.instalar_proveedor(ID_GOOGLE_DRIVE, google);
        gestor.instalar_proveedor(ID_ONEDRIVE, onedrive);
        gestor.instalar_proveedor(ID_DROPBOX, dropbox);
        // The returned id is kept because it serves as the parent of Clientes below and as the
        // expected folder id in several tests.
        trabajo = google->almacen.agregar("Trabajo", "root", true);
        google->almacen.agregar("Informes", "root", true);
        // Upper case on purpose: together with Informes it shows that the filter "inf" ignores
        // case.
        google->almacen.agregar("INFO", "root", true);
        google->almacen.agregar("Fotos", "root", true);
        // A file among the folders. It must not appear in any listing the folder picker shows.
        google->almacen.agregar("nota.txt", "root", false);
        google->almacen.agregar("Clientes", trabajo, true);
        onedrive->almacen.agregar("Documentos OneDrive", "root", true);
        // Only OneDrive gets special name rules here, which lets the same name be accepted on one
        // cloud and refused on another.
        onedrive->reglas = reglas_nombres_onedrive();
        // Installed but signed out, so that switching to it yields notices instead of a listing.
        dropbox->autenticado = false;
    }
    // An ASSERT that fails leaves the test at once, possibly while a listing is still held.
    // Releasing both clouds here keeps a worker from waiting on after the test has ended.
    ~Selectores() override {
        google->soltar();
        onedrive->soltar();
    }

    // Runs the event loop until the dialog stops loading and returns false if that doesn't happen
    // in time. Callers assert on the result, because the list is empty while a location loads and
    // taking the first match from it would be invalid.
    static bool esperar_lista(DialogoSelectorCarpetaDrive& d) {
        return esperar_gui([&] { return !d.cargando(); });
    }
    // Selects a row without entering it, which is how a user picks a destination. An ASSERT inside
    // a helper returns only from the helper, so after a failure here the calling test still goes
    // on.
    static void elegir_fila(DialogoSelectorCarpetaDrive& d, const QString& texto) {
        auto items = d.lista->findItems(texto, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << texto.toStdString();
        d.lista->setCurrentItem(items.front());
    }

    // Declaration order matters: members are built from top to bottom, and the two variables below
    // take their paths from this directory. Being first, it is also destroyed last.
    DirectorioTemporal dir_;
    VariableEntorno local_, clave_;
    GestorProveedores gestor;
    // Shared with the manager, so what a test changes through this pointer is what an open dialog
    // meets.
    std::shared_ptr<ProveedorListado> google =
        std::make_shared<ProveedorListado>("google_drive", "Google Drive");
    std::shared_ptr<ProveedorListado> onedrive =
        std::make_shared<ProveedorListado>("onedrive", "Microsoft OneDrive");
    std::shared_ptr<ProveedorListado> dropbox =
        std::make_shared<ProveedorListado>("dropbox", "Dropbox");
    std::string trabajo;
};

TEST_F(Selectores, ListaCarpetasFiltraYNavegaDentroYFuera) {
    DialogoSelectorCarpetaDrive d(gestor, QStringLiteral("Proyecto"));
    ASSERT_TRUE(esperar_lista(d));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Seleccionar Carpeta de Destino en Google Drive"));
    EXPECT_EQ(d.lbl_ruta->text(), QStringLiteral("Mi unidad"));
    // The root has nothing above it, so going up is disabled until a folder has been entered.
    EXPECT_FALSE(d.btn_subir->isEnabled());
    // Folders only, the current location first.
    EXPECT_EQ(textos(d.lista), (QStringList{QStringLiteral("[Ubicación actual: Mi unidad]"),
                                            "Trabajo", "Informes", "INFO", "Fotos"}));

    // "inf" keeps Informes and INFO and hides Trabajo and Fotos. The current-location row stays
    // although it doesn't match, so the place itself can still be chosen under a filter.
    d.campo_filtro->setText(QStringLiteral("inf"));
    EXPECT_EQ(textos(d.lista),
              (QStringList{QStringLiteral("[Ubicación actual: Mi unidad]"), "Informes", "INFO"}));
    // Trabajo is hidden by the filter, and the next step takes the first match without checking
    // that there is one, so the full list has to be back first.
    d.campo_filtro->clear();

    d.entrar(d.lista->findItems(QStringLiteral("Trabajo"), Qt::MatchExactly).front());
    // While the new location loads nothing of the old one can be chosen.
    EXPECT_EQ(d.lista->count(), 0);
    ASSERT_TRUE(esperar_lista(d));
    EXPECT_EQ(d.obtener_ruta_texto_actual(), QStringLiteral("Mi unidad / Trabajo"));
    // The id is checked besides the visible path, since the path is only text and the id is what
    // tells two folders of the same name apart.
    EXPECT_EQ(d.obtener_id_actual(), trabajo);
    EXPECT_EQ(textos(d.lista),
              (QStringList{QStringLiteral("[Ubicación actual: Trabajo]"), "Clientes"}));
    EXPECT_TRUE(d.btn_subir->isEnabled());

    d.subir_nivel();
    ASSERT_TRUE(esperar_lista(d));
    EXPECT_EQ(d.obtener_ruta_texto_actual(), QStringLiteral("Mi unidad"));
    // Five rows: the current location plus the four folders of the root, which shows that the root
    // was listed again.
    EXPECT_EQ(d.lista->count(), 5);
}

TEST_F(Selectores, NuevaCarpetaSeCreaEnLaUbicacionActualYApareceAlRecargar) {
    DialogoSelectorCarpetaDrive d(gestor);
    ASSERT_TRUE(esperar_lista(d));
    d.entrar(d.lista->findItems(QStringLiteral("Trabajo"), Qt::MatchExactly).front());
    ASSERT_TRUE(esperar_lista(d));
    // The surrounding blanks must be trimmed: the folder is looked for below as "Facturas".
    d.crear_carpeta(QStringLiteral("  Facturas  "));
    // Creating and listing again both take time, so the wait asks for two things at once: no load
    // running and the new row present. The first alone could already hold before the creation had
    // begun.
    ASSERT_TRUE(esperar_gui([&] {
        return !d.cargando() &&
               !d.lista->findItems(QStringLiteral("Facturas"), Qt::MatchExactly).isEmpty();
    }));
    // Looking under Trabajo rather than the root proves that the folder was created in the
    // location being shown.
    EXPECT_TRUE(google->almacen.buscar(trabajo, "Facturas", true).has_value());
    // A name the rule refuses never reaches the cloud.
    d.crear_carpeta(QStringLiteral("a/b"));
    // The condition is never true, so this just runs the event loop for 100 ms and gives a wrongly
    // started creation time to reach the store.
    esperar_gui([] { return false; }, 100);
    EXPECT_FALSE(google->almacen.buscar(trabajo, "a/b", true).has_value());
}

TEST_F(Selectores, ResultadosDeSubcarpetaYDirecto) {
    // One way of confirming the picker and the record it must leave. An empty optional is an
    // expectation too: the record must carry no id there.
    struct Caso {
        const char* seleccion; // nullptr: the current-location item
        bool directo;
        const char* nombre;
        std::optional<std::string> id_drive, id_padre;
        std::string nombre_drive, visual;
    };
    const std::string t = trabajo;
    // In subfolder mode the record has no folder id, even for "Fotos", which already exists in the
    // root, and no parent id when the parent is the root. Under Trabajo the parent id is that of
    // Trabajo, and " Nueva " is trimmed. In direct mode Trabajo itself is the target, so its id
    // fills id_drive and the typed name plays no part.
    const std::vector<Caso> casos = {
        {nullptr, false, "Fotos", std::nullopt, std::nullopt, "Fotos", "Mi unidad / Fotos"},
        {"Trabajo", false, " Nueva ", std::nullopt, t, "Nueva", "Mi unidad / Trabajo / Nueva"},
        {"Trabajo", true, "", t, std::nullopt, "Trabajo", "Mi unidad / Trabajo"},
    };
    for (const auto& c : casos) {
        // A new dialog for each case keeps the selection, mode and result of one from leaking into
        // the next.
        DialogoSelectorCarpetaDrive d(gestor, QString::fromUtf8(c.nombre));
        ASSERT_TRUE(esperar_lista(d));
        if (c.seleccion) {
            elegir_fila(d, QString::fromUtf8(c.seleccion));
        }
        (c.directo ? d.radio_directo : d.radio_subcarpeta)->setChecked(true);
        d.confirmar();
        ASSERT_TRUE(d.resultado_seleccion.has_value()) << c.nombre;
        EXPECT_EQ(d.resultado_seleccion->id_drive, c.id_drive);
        EXPECT_EQ(d.resultado_seleccion->id_padre_drive, c.id_padre);
        EXPECT_EQ(d.resultado_seleccion->nombre_drive, c.nombre_drive);
        EXPECT_EQ(d.resultado_seleccion->ruta_drive_visual, c.visual);
        EXPECT_EQ(d.resultado_seleccion->proveedor, std::string("google_drive"));
    }
}

TEST_F(Selectores, RaizDirectaPreguntaYNombreVacioOInvalidoNoCierra) {
    DialogoSelectorCarpetaDrive d(gestor, QString());
    ASSERT_TRUE(esperar_lista(d));
    QStringList avisos;
    // Stands in for the message box, which would otherwise wait for a user. Only the title is
    // kept, as that is enough to tell which warning was given.
    d.avisar = [&](const QString& titulo, const QString&) { avisos << titulo; };
    d.confirmar();
    EXPECT_EQ(avisos, QStringList{QStringLiteral("Nombre requerido")});
    // A slash would make the name a path, so it is refused. The count of two below shows that this
    // confirmation gave a warning of its own.
    d.campo_nombre->setText(QStringLiteral("mal/nombre"));
    d.confirmar();
    EXPECT_EQ(avisos.size(), 2);
    EXPECT_FALSE(d.resultado_seleccion);

    QStringList preguntas;
    bool respuesta = false;
    // The lambda reads respuesta by reference, so changing the variable later changes the answer
    // without installing a new hook.
    d.preguntar = [&](const QString& titulo, const QString&) {
        preguntas << titulo;
        return respuesta;
    };
    d.radio_directo->setChecked(true);
    d.confirmar();
    EXPECT_EQ(preguntas, QStringList{QStringLiteral("Confirmar Sincronización en la Raíz")});
    // A "no" leaves the dialog without a result but still usable, and the same confirmation
    // succeeds once the answer is yes.
    EXPECT_FALSE(d.resultado_seleccion);
    respuesta = true;
    d.confirmar();
    ASSERT_TRUE(d.resultado_seleccion);
    // Choosing the root directly records the id "root", unlike a new subfolder in the root, whose
    // parent id stays empty.
    EXPECT_EQ(d.resultado_seleccion->id_drive, std::optional<std::string>("root"));
    EXPECT_EQ(d.resultado_seleccion->nombre_drive, std::optional<std::string>("Mi unidad"));
}

TEST_F(Selectores, ModoEspejoPreguntaAntesDeSincronizarDentroDeUnaCarpetaExistente) {
    DialogoSelectorCarpetaDrive d(gestor, QString(), "google_drive", /*modo_espejo=*/true);
    ASSERT_TRUE(esperar_lista(d));
    QStringList preguntas;
    d.preguntar = [&](const QString& titulo, const QString&) {
        preguntas << titulo;
        return false; // the default answer
    };
    // A folder other than the root, so the question about syncing into the root doesn't apply and
    // the mirror question is the only one expected.
    elegir_fila(d, QStringLiteral("Trabajo"));
    d.radio_directo->setChecked(true);
    d.confirmar();
    EXPECT_EQ(preguntas, QStringList{QStringLiteral("Modo espejo activo")});
    EXPECT_FALSE(d.resultado_seleccion);
}

TEST_F(Selectores, CambiarDeNubeConUnListadoLentoMuestraSoloLaNueva) {
    // Has to come before the dialog is built, since the constructor already starts the first
    // listing.
    google->retener();
    DialogoSelectorCarpetaDrive d(gestor);
    // One waiting call means the worker is inside the Google listing, so the switch below truly
    // happens while it runs.
    ASSERT_TRUE(esperar_gui([&] { return google->en_espera == 1; }));
    // The entry is found by its provider id, stored as item data, and not by its position or
    // visible name.
    d.combo_proveedor->setCurrentIndex(d.combo_proveedor->findData(QStringLiteral("onedrive")));
    EXPECT_EQ(d.proveedor_actual(), "onedrive");
    EXPECT_EQ(d.lbl_ruta->text(), QStringLiteral("Archivos"));
    // Only Google is held, so the OneDrive listing can finish while the older one is still
    // waiting.
    ASSERT_TRUE(esperar_lista(d));
    const QStringList esperado{QStringLiteral("[Ubicación actual: Archivos]"),
                               QStringLiteral("Documentos OneDrive")};
    EXPECT_EQ(textos(d.lista), esperado);
    // The late Google answer arrives and is dropped.
    google->soltar();
    ASSERT_TRUE(esperar_gui([&] { return google->en_espera == 0; }));
    // The worker leaving the cloud doesn't yet mean its answer has been delivered. Running the
    // loop for another 150 ms lets a late result arrive, so the unchanged list below means
    // something.
    esperar_gui([] { return false; }, 150);
    EXPECT_EQ(textos(d.lista), esperado);

    // A cloud that is not connected shows the two notices.
    d.cambiar_proveedor("dropbox");
    // There is no wait here: the notices must be in the list as soon as the switch returns,
    // because no listing is needed for them.
    EXPECT_EQ(d.lista->count(), 2);
    EXPECT_TRUE(d.lista->item(0)->text().contains(QStringLiteral("no está conectada")));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Seleccionar Carpeta de Destino en Dropbox"));
}

TEST_F(Selectores, CerrarElSelectorConUnListadoEnCursoNoFallaNiEscribeEnElDialogo) {
    google->retener();
    // A QPointer becomes null when its object is destroyed, which lets the test follow the
    // thread's lifetime without owning it.
    QPointer<QThread> hilo;
    {
        auto d = std::make_unique<DialogoSelectorCarpetaDrive>(gestor);
        ASSERT_TRUE(esperar_gui([&] { return google->en_espera == 1; }));
        // The thread is found while it is still a child of the dialog. Destroying the dialog at
        // the end of this block must not destroy it as well, because Qt aborts when a running
        // QThread is deleted.
        hilo = d->findChild<QThread*>();
        ASSERT_TRUE(hilo);
    }
    // The worker outlives the dialog, unobserved, and goes once it has finished.
    ASSERT_TRUE(hilo);
    EXPECT_TRUE(hilo->isRunning());
    google->soltar();
    // The pointer clears only when the thread object has been deleted, so this proves cleanup and
    // not just that the work ended.
    EXPECT_TRUE(esperar_gui([&] { return hilo.isNull(); }));
}

TEST_F(Selectores, DestinoDeUnArchivoConUnaSolaCuenta) {
    DirectorioTemporal dir;
    const auto ruta = dir / "informe.pdf";
    // The temporary stream closes at the end of the statement, so the file is on disk before the
    // dialog looks at the path.
    std::ofstream(ruta) << "x";
    // Entry 2 is Dropbox. It is signed out in the fixture, yet the dialog offers the clouds it is
    // handed as they come.
    DialogoSelectorNubeDestino d(gestor,
                                 std::vector<Json>{gestor.listar_proveedores_disponibles()[2]},
                                 QString::fromStdString(ruta.string()));
    EXPECT_TRUE(d.es_archivo());
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Subir Archivo a la Nube • Tarvelin"));
    EXPECT_EQ(d.btn_confirmar->text(), QStringLiteral(" Subir a Dropbox"));
    EXPECT_TRUE(d.findChild<QLabel*>(QStringLiteral("lbl_subtitulo_destino"))
                    ->text()
                    .contains(QStringLiteral("(Dropbox)")));
    // isHidden is used because the dialog is never shown: isVisible would be false for every
    // widget and prove nothing.
    EXPECT_TRUE(d.check_subcarpeta->isHidden());
    // A name of blanks only counts as no name, and the file's own name is used instead of giving a
    // warning.
    d.campo_nombre->setText(QStringLiteral("   "));
    d.confirmar();
    ASSERT_TRUE(d.obtener_resultado());
    EXPECT_EQ(d.obtener_resultado()->nombre_remoto, "informe.pdf");
    EXPECT_EQ(d.obtener_resultado()->ruta_drive_visual, "Dropbox / informe.pdf");
}

TEST_F(Selectores, DestinoDeUnaCarpetaConVariasCuentas) {
    const auto todos = gestor.listar_proveedores_disponibles();
    // Without a path the dialog treats the source as a folder and suggests a default name for it.
    DialogoSelectorNubeDestino d(gestor, {todos[0], todos[1]});
    EXPECT_FALSE(d.es_archivo());
    EXPECT_EQ(d.nombre_sugerido(), QStringLiteral("Carpeta_Sincronizada"));
    EXPECT_EQ(d.btn_confirmar->text(), QStringLiteral(" Vincular y Sincronizar"));
    EXPECT_TRUE(d.radios[0]->isChecked());
    EXPECT_FALSE(d.check_subcarpeta->isHidden());
    // Ticked while Google Drive is chosen and then hidden by the change to OneDrive. The result
    // must not ask for the Drive picker, so a tick made for one cloud doesn't carry over to
    // another.
    d.check_subcarpeta->setChecked(true);
    d.radios[1]->click();
    EXPECT_TRUE(d.check_subcarpeta->isHidden());
    d.campo_nombre->setText(QStringLiteral("  Respaldo  "));
    d.confirmar();
    ASSERT_TRUE(d.obtener_resultado());
    EXPECT_EQ(d.obtener_resultado()->proveedor, "onedrive");
    EXPECT_EQ(d.obtener_resultado()->nombre_remoto, "Respaldo");
    EXPECT_FALSE(d.obtener_resultado()->abrir_selector_drive);

    DialogoSelectorNubeDestino cancelado(gestor, std::vector<Json>{todos[0]});
    cancelado.btn_cancelar->click();
    EXPECT_FALSE(cancelado.obtener_resultado());
}

TEST_F(Selectores, ElNombreSeCompruebaConLoQueLaNubeElegidaRechaza) {
    const auto todos = gestor.listar_proveedores_disponibles();
    // A name, the cloud it is meant for and whether that cloud's rules let it through.
    struct Caso {
        int nube; // 0 Google Drive, 1 OneDrive
        const char* nombre;
        bool aceptado;
    };
    const Caso casos[] = {
        {0, "Notas: 2024", true}, // Google Drive takes ":" and "?"
        {0, "¿Qué? *", true},     {1, "Notas: 2024", false},
        {1, "CON", false},                           // reserved on OneDrive
        {1, "Notas 2024", true},  {0, "a/b", false}, // a path, on every cloud
        {0, "a\\b", false},       {1, "..", false},
    };
    for (const auto& c : casos) {
        DialogoSelectorNubeDestino d(gestor, {todos[0], todos[1]});
        QStringList avisos;
        d.avisar = [&](const QString& titulo, const QString&) { avisos << titulo; };
        d.radios[static_cast<std::size_t>(c.nube)]->click();
        d.campo_nombre->setText(QString::fromUtf8(c.nombre));
        d.confirmar();
        // Taken together the two checks demand exactly one outcome: an accepted name gives a
        // result and no warning, a refused one gives a warning and no result.
        EXPECT_EQ(d.obtener_resultado().has_value(), c.aceptado) << c.nombre;
        EXPECT_EQ(avisos.isEmpty(), c.aceptado) << c.nombre;
    }
}

TEST(DialogoNuevaCarpetaPrueba, ValidaAlEscribirYAlConfirmar) {
    aplicacion_gui();
    struct Caso {
        QString texto;
        bool onedrive; // the rules of OneDrive, else Google Drive's
        bool boton;
        QString error; // empty: hidden
    };
    // The message lists each refused character once and not in the order typed: "?a:b?" gives
    // ":?", the same as "a:b?c". Blank names and ".." disable the button without showing an error,
    // and " Facturas " passes because blanks around a name don't count.
    const std::vector<Caso> en_vivo = {
        {QStringLiteral("a:b?c"), true, false, QStringLiteral("Caracteres no permitidos: :?")},
        {QStringLiteral("?a:b?"), true, false, QStringLiteral("Caracteres no permitidos: :?")},
        {QStringLiteral("a:b?c"), false, true, {}},
        {QStringLiteral("a/b\\c"), false, false, QStringLiteral("Caracteres no permitidos: /\\")},
        {QStringLiteral("   "), false, false, {}},
        {QStringLiteral(".."), false, false, {}},
        {QStringLiteral(" Facturas "), true, true, {}},
    };
    for (const auto& c : en_vivo) {
        DialogoNuevaCarpeta d(QStringLiteral("la Nube"), QStringLiteral("Mi unidad"), nullptr,
                              c.onedrive ? reglas_nombres_onedrive() : ReglasNombres{});
        d.campo_nombre->setText(c.texto);
        EXPECT_EQ(d.btn_crear->isEnabled(), c.boton) << c.texto.toStdString();
        EXPECT_EQ(d.lbl_error->isHidden(), c.error.isEmpty()) << c.texto.toStdString();
        if (!c.error.isEmpty()) {
            EXPECT_EQ(d.lbl_error->text(), c.error);
        }
    }
    DialogoNuevaCarpeta d(QStringLiteral("la Nube"), QStringLiteral("Mi unidad"), nullptr,
                          reglas_nombres_onedrive());
    // Return reaches the validation even though an empty name disables the button, and here the
    // empty name does get a message.
    QTest::keyClick(d.campo_nombre, Qt::Key_Return);
    EXPECT_EQ(d.lbl_error->text(), QStringLiteral("El nombre de la carpeta no puede estar vacío."));
    // Zero is both the rejected result and the starting value, so it says only that the dialog
    // hasn't been accepted.
    EXPECT_EQ(d.result(), 0);
    d.campo_nombre->setText(QStringLiteral("x|y"));
    QTest::keyClick(d.campo_nombre, Qt::Key_Return);
    // Confirming words the error differently from typing, which shows that Return ran its own
    // check and didn't just leave the live message standing.
    EXPECT_EQ(d.lbl_error->text(), QStringLiteral("El nombre contiene caracteres inválidos: |"));
    d.campo_nombre->setText(QStringLiteral(" Ok "));
    QTest::keyClick(d.campo_nombre, Qt::Key_Return);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.nombre(), QStringLiteral("Ok"));
}

TEST(NombresRemotos, EnlacesWebSoloDeLosHostsDeCadaNube) {
    aplicacion_gui();
    // A provider, a link and whether the explorer may open it. The function returns an empty
    // string for a refused link.
    struct Caso {
        const char* proveedor;
        const char* enlace;
        bool abre;
    };
    const char* servidor = "https://nube.example.org/remote.php/dav/files/ana";
    // The host has to match as a whole, so one that merely begins with drive.google.com fails, as
    // do http, other schemes and a link with a user name in it. SharePoint is matched below its
    // domain because each tenant has its own host. A WebDAV link must share both the host and the
    // path of the configured server: /otra/ruta on the right host is still refused.
    const std::vector<Caso> casos = {
        {"google_drive", "https://drive.google.com/file/d/abc/view", true},
        {"google_drive", "https://docs.google.com/document/d/abc", true},
        {"google_drive", "https://drive.google.com.evil.net/x", false},
        {"google_drive", "http://drive.google.com/x", false},
        {"google_drive", "javascript:alert(1)", false},
        {"google_drive", "file:///etc/passwd", false},
        {"google_drive", "https://user@drive.google.com/x", false},
        {"onedrive", "https://onedrive.live.com/?id=1", true},
        {"onedrive", "https://contoso-my.sharepoint.com/personal/x", true},
        {"dropbox", "https://www.dropbox.com/home/Fotos", true},
        {"dropbox", "https://drive.google.com/x", false},
        {"webdav", "https://nube.example.org/remote.php/dav/files/ana/Fotos/a.jpg", true},
        {"webdav", "https://nube.example.org/otra/ruta", false},
        {"webdav", "https://otro.example.org/remote.php/dav/files/ana/a", false},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(!enlace_web_seguro(c.proveedor, c.enlace, servidor).empty(), c.abre)
            << c.proveedor << " " << c.enlace;
    }
    EXPECT_EQ(pagina_web_ubicacion("google_drive", "root", ""),
              "https://drive.google.com/drive/my-drive");
    // The slash in the id is encoded as %2F, so the id stays a single path segment and can't lead
    // to another page.
    EXPECT_EQ(pagina_web_ubicacion("google_drive", "a/b", ""),
              "https://drive.google.com/drive/folders/a%2Fb");
    EXPECT_EQ(pagina_web_proveedor("dropbox", ""), "https://www.dropbox.com/home");
    // A server address that isn't a web one gives an empty page address.
    EXPECT_EQ(pagina_web_proveedor("webdav", "ftp://x"), "");
}

TEST(NombresRemotos, CadaTarjetaNombraLaRaizDeSuNube) {
    struct Caso {
        const char* proveedor;
        std::optional<std::string> guardada;
        const char* mostrada;
    };
    // Without a stored path, missing or empty, the text is built from the cloud's root name and
    // the folder name. A stored path is kept, except that a WebDAV record starting with Google's
    // "Mi unidad" has just that first part replaced: "Mi unidad / Fotos / 2024" becomes "Raíz
    // WebDAV / Fotos / 2024".
    const Caso casos[] = {
        {"google_drive", std::nullopt, "Mi unidad / Fotos"},
        {"dropbox", std::nullopt, "Inicio Dropbox / Fotos"},
        {"onedrive", "", "Raíz OneDrive / Fotos"},
        {"webdav", "Mi unidad / Fotos / 2024", "Raíz WebDAV / Fotos / 2024"}, // an older record
        {"dropbox", "Dropbox / Fotos", "Dropbox / Fotos"},
        {"google_drive", "Mi unidad / Trabajo", "Mi unidad / Trabajo"},
    };
    for (const auto& c : casos) {
        CarpetaSincronizada carpeta;
        carpeta.proveedor = c.proveedor;
        carpeta.nombre_drive = "Fotos";
        carpeta.ruta_drive_visual = c.guardada;
        EXPECT_EQ(ruta_visual_carpeta(carpeta), c.mostrada) << c.proveedor;
    }
}

TEST(NombresRemotos, TipoLegibleYFecha) {
    struct Caso {
        const char* mime;
        const char* nombre;
        const char* tipo;
    };
    // A given MIME type decides by itself, so INFORME.PDF sent as octet-stream is only "Archivo",
    // while an empty type falls back to the extension. Both Office types contain "officedocument",
    // so looking for "document" alone would take the presentation for a text.
    const std::vector<Caso> casos = {
        {"application/octet-stream", "INFORME.PDF", "Archivo"},
        {"application/pdf", "x", "Documento PDF"},
        {"application/vnd.openxmlformats-officedocument.presentationml.presentation", "p",
         "Presentación"},
        {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", "d",
         "Documento de Texto"},
        {"", "datos.csv", "Hoja de Cálculo"},
        {"", "main.cpp", "Código Fuente"},
        {"", "foto.webp", "Imagen"},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(determinar_tipo_legible(c.mime, c.nombre), QString::fromUtf8(c.tipo)) << c.nombre;
    }
    EXPECT_EQ(formatear_fecha("2024-05-01T10:00:00.000Z"), QStringLiteral("01/05/2024 10:00"));
    // The time is shown as written, without converting the offset: 10:00 at +02:00 stays 10:00.
    EXPECT_EQ(formatear_fecha("2024-05-01T10:00:00+02:00"), QStringLiteral("01/05/2024 10:00"));
    // Text that is no date is cut to its first 16 characters, including the blank at the end.
    // Shorter text is shown whole, and an empty one becomes a dash.
    EXPECT_EQ(formatear_fecha("no es una fecha ok!!"), QStringLiteral("no es una fecha "));
    EXPECT_EQ(formatear_fecha("corta"), QStringLiteral("corta"));
    EXPECT_EQ(formatear_fecha(""), QStringLiteral("—"));
}

} // namespace
} // namespace tarvelin::prueba
