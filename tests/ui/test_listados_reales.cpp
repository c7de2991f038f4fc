// The explorer tab and the folder picker against the real providers: Google Drive, OneDrive and
// Dropbox on the local cloud emulator (listings of several pages), WebDAV on Apache (one answer
// of more rows than one screen slice). Each lists a folder of 250 entries as it arrives, filters
// what is loaded, navigates in and back, creates a folder (the cloud then has it) and, in the
// picker, returns the chosen destination.
#include "prueba_ventana.h"
#include "services/oauth/tokens_oauth.h"
#include "tabla_explorador.h"
#include "utils/reloj.h"

#include "fixtures/emulador.h"
#include "fixtures/servidor_webdav.h"
#include "services/oauth/endpoints.h"
#include "services/oauth/navegador.h"
#include "services/proveedores/dropbox/proveedor_dropbox.h"
#include "services/proveedores/google/proveedor_google_drive.h"
#include "services/proveedores/google/servicio_google_drive.h"
#include "services/proveedores/onedrive/proveedor_onedrive.h"
#include "services/proveedores/onedrive/sesion_onedrive.h"
#include "services/proveedores/webdav/proveedor_webdav.h"
#include "ui/components/dialogo_selector_carpeta_drive.h"
#include "ui/tabs/tab_explorador_drive.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

namespace tarvelin::prueba {
namespace {

namespace fs = std::filesystem;

// The literal counts further down rest on these two numbers: the status text "130 carpeta(s), 120
// archivo(s)" and the ten names that the filter "c_12" leaves. Change either number and those
// literals must change with it.
constexpr int CARPETAS = 130;
constexpr int ARCHIVOS = 120;

// Padding to three digits keeps the names predictable: 5 gives "c_005", and "c_12" occurs only in
// c_120 to c_129, not in c_012. The buffer holds the prefix, the longest int and the terminator.
std::string nombre_carpeta(int i) {
    char b[16];
    std::snprintf(b, sizeof b, "c_%03d", i);
    return b;
}
// The "f_" prefix keeps files out of a filter on "c_12", so f_012.txt and f_112.txt never add to
// its count.
std::string nombre_archivo(int i) {
    char b[16];
    std::snprintf(b, sizeof b, "f_%03d.txt", i);
    return b;
}

// The parameter is the id of the provider, and each test gets its own directory, cloud and
// manager. A test calls preparar() first, which sets up the cloud and the variables that lead to
// it, and then hands the provider to abrir_explorador() or straight to gestor_.
class ListadosReales : public ::testing::TestWithParam<std::string> {
protected:
    // The three variables are set by the initialisers, before the body starts the GUI application,
    // and their paths lie under dir_, so no real user data is involved. The browser variable names
    // /bin/true, a command that does nothing and succeeds. The language is fixed because the tests
    // compare Spanish text.
    ListadosReales()
        : local_("LOCALAPPDATA", (dir_ / "local").string()),
          clave_("TARVELIN_ARCHIVO_CLAVE", (dir_ / "clave" / "sello.key").string()),
          navegador_(VARIABLE_NAVEGADOR, "/bin/true") {
        aplicacion_gui();
        establecer_idioma_global("es");
        fs::create_directories(dir_ / "datos");
    }
    // The window was given a raw pointer to gestor_, so it has to go while the manager and the
    // servers still exist.
    ~ListadosReales() override { ventana_.reset(); }

    // The provider under test, connected and seeded with the 250 entries at its top.
    std::shared_ptr<ProveedorNube> preparar() {
        const std::string id = GetParam();
        if (id == ID_WEBDAV) {
            // Null is returned only here, when Apache is missing; the tests that can run with
            // WebDAV turn it into a skip.
            if (!ServidorWebDAV::disponible()) {
                return nullptr;
            }
            webdav_ = std::make_unique<ServidorWebDAV>();
            for (int i = 0; i < CARPETAS; ++i) {
                // Folders are made directly on disk under the server's root and then handed over
                // to it one by one. That matters beyond listing, as a test later creates a folder
                // inside c_005 through the provider.
                fs::create_directories(webdav_->raiz() / nombre_carpeta(i));
                webdav_->entregar_al_servidor(webdav_->raiz() / nombre_carpeta(i));
            }
            for (int i = 0; i < ARCHIVOS; ++i) {
                webdav_->escribir(nombre_archivo(i), "x");
            }
            auto p = std::make_shared<ProveedorWebDAV>(dir_ / "datos" / "webdav_config.json");
            // EXPECT is used throughout this method because the ASSERT macros return nothing and
            // would not compile in a function that returns a value.
            EXPECT_TRUE(
                p->configurar_servidor(webdav_->url(), webdav_->usuario(), webdav_->contrasena()));
            return p;
        }
        // The emulator has to be running before the variables are set, since their values are
        // built from its base URL.
        emulador_ = std::make_unique<EmuladorNube>();
        const std::string base = emulador_->url_base();
        Json semillas = Json::array();
        for (int i = 0; i < CARPETAS; ++i) {
            // Google marks a folder by its MIME type, while the seeds for the other two clouds
            // carry a "carpeta" flag.
            semillas.push_back(id == ID_GOOGLE_DRIVE
                                   ? Json{{"ruta", "/" + nombre_carpeta(i)},
                                          {"mimeType", std::string(TIPO_CARPETA)}}
                                   : Json{{"ruta", "/" + nombre_carpeta(i)}, {"carpeta", true}});
        }
        for (int i = 0; i < ARCHIVOS; ++i) {
            semillas.push_back({{"ruta", "/" + nombre_archivo(i)}, {"tamano", 1}});
        }
        if (id == ID_GOOGLE_DRIVE) {
            // Kept in variables_ so that the redirection lasts for the whole test and not just for
            // this block. It is in place before the provider is built.
            variables_.push_back(
                std::make_unique<VariableEntorno>(VARIABLE_URL_GOOGLE_DRIVE, base));
            variables_.push_back(
                std::make_unique<VariableEntorno>(VARIABLE_URL_GOOGLE_TOKEN, base + "/token"));
            emulador_->sembrar_google(semillas);
            const auto t = emulador_->tokens_google();
            oauth::CredencialesGoogle c;
            c.token = t.acceso;
            c.refresh_token = t.renovacion;
            // An hour ahead, so the stored access token counts as current when the provider reads
            // it.
            c.expiry = std::chrono::system_clock::now() + std::chrono::hours(1);
            c.token_uri = base + "/token";
            c.client_id = EmuladorNube::kClienteGoogle;
            c.client_secret = EmuladorNube::kSecretoGoogle;
            c.scopes = {oauth::ALCANCES_GOOGLE};
            const auto token = dir_ / "google" / "token.pickle";
            // The session is written to disk as if the user had signed in earlier, which lets the
            // provider start out authenticated with no browser step. The file must exist before
            // the service that is given its path is used.
            EXPECT_TRUE(guardar_archivo_protegido(token, c.a_json()));
            auto servicio = std::make_shared<google::ServicioGoogleDrive>(
                dir_ / "google" / "credentials.json", token);
            return std::make_shared<ProveedorGoogleDrive>(servicio);
        }
        // Shared by the two remaining clouds, with the id keeping their token files apart.
        const fs::path ruta = dir_ / "datos" / (id + "_token.json");
        if (id == ID_DROPBOX) {
            variables_.push_back(
                std::make_unique<VariableEntorno>(ProveedorDropbox::VARIABLE_URL_API, base + "/2"));
            variables_.push_back(std::make_unique<VariableEntorno>(
                ProveedorDropbox::VARIABLE_URL_CONTENT, base + "/2"));
            variables_.push_back(std::make_unique<VariableEntorno>(
                ProveedorDropbox::VARIABLE_URL_OAUTH, base + "/oauth2"));
            emulador_->sembrar_dropbox(semillas);
            // With 100 entries to a page, the 250 seeded ones need three: 100, 100 and 50.
            emulador_->paginas_dropbox(100);
            const auto t = emulador_->tokens_dropbox();
            // The expiry here is a number of seconds since the epoch, 3600 from now, where
            // Google's credentials take a time point.
            EXPECT_TRUE(guardar_archivo_protegido(
                ruta,
                oauth::escribir_tokens({t.acceso, t.renovacion, segundos_desde_epoch() + 3600})));
            AjustesDropbox a;
            a.app_key = EmuladorNube::kAppDropbox;
            return std::make_shared<ProveedorDropbox>(ruta, a);
        }
        // Reached by whatever id matched none of the branches above, so a new value in the
        // parameter list needs a branch of its own or it will be set up as OneDrive.
        variables_.push_back(
            std::make_unique<VariableEntorno>(onedrive::VARIABLE_URL_GRAPH, base + "/v1.0"));
        variables_.push_back(
            std::make_unique<VariableEntorno>(onedrive::VARIABLE_URL_MS_LOGIN, base));
        emulador_->sembrar_graph(semillas);
        emulador_->paginas_graph(100);
        const auto t = emulador_->tokens_graph();
        EXPECT_TRUE(guardar_archivo_protegido(
            ruta, oauth::escribir_tokens({t.acceso, t.renovacion, segundos_desde_epoch() + 3600})));
        return std::make_shared<ProveedorOneDrive>(
            ruta, onedrive::ClienteMs{EmuladorNube::kClienteMs, EmuladorNube::kSecretoMs});
    }

    // The window is built first and the provider installed afterwards, so the account state is
    // refreshed by hand before the explorer is used. The returned reference belongs to ventana_
    // and dies with it.
    ui::TabExploradorDrive& abrir_explorador(std::shared_ptr<ProveedorNube> proveedor) {
        ui::OpcionesVentana o;
        o.ruta_datos = dir_ / "datos";
        o.gestor = &gestor_;
        o.bandeja_disponible = false;
        ventana_ = std::make_unique<ui::VentanaPrincipal>(std::nullopt, false, o);
        ventana_->nucleo().establecer_eco_consola(false);
        gestor_.instalar_proveedor(GetParam(), std::move(proveedor));
        ventana_->nucleo().actualizar_interfaz_estado_cuenta();
        return *ventana_->explorador();
    }

    // Listing requests the cloud answered for the top folder (the emulator's log).
    int peticiones_listado() const {
        // WebDAV runs without the emulator and has no request log; -1 keeps that apart from a log
        // with no listings.
        if (!emulador_) {
            return -1;
        }
        int n = 0;
        for (const auto& p : emulador_->peticiones()) {
            const std::string ruta = p["ruta"].get<std::string>();
            // One test for each cloud: Google's file query with a page size, OneDrive's
            // "/children", and Dropbox's list_folder, whose prefix also matches
            // list_folder/continue and so counts the later pages. The folder itself is not
            // examined, which is why the caller clears the log just before listing the top.
            n += (ruta.rfind("/drive/v3/files?", 0) == 0 &&
                  ruta.find("pageSize") != std::string::npos) ||
                         ruta.find("/children") != std::string::npos ||
                         ruta.rfind("/2/files/list_folder", 0) == 0
                     ? 1
                     : 0;
        }
        return n;
    }

    // Must stay first: the variables below are initialised with paths inside it, and members are
    // initialised in the order of declaration.
    DirectorioTemporal dir_;
    VariableEntorno local_, clave_, navegador_;
    std::vector<std::unique_ptr<VariableEntorno>> variables_;
    std::unique_ptr<EmuladorNube> emulador_;
    std::unique_ptr<ServidorWebDAV> webdav_;
    GestorProveedores gestor_;
    std::unique_ptr<ui::VentanaPrincipal> ventana_; // last: destroyed first
};

// The id of the folder `nombre` at the top of the cloud, as its listing gives it.
std::string id_carpeta(ProveedorNube& p, const std::string& nombre) {
    // With no argument the call lists the top folder. The first match wins.
    for (const auto& c : p.listar_carpetas()) {
        if (json_util::texto(c, "name") == nombre) {
            return json_util::texto(c, "id");
        }
    }
    // An unknown name gives an empty id, which the picker test checks for before comparing.
    return {};
}

TEST_P(ListadosReales, ExploradorListaVariasPaginasFiltraNavegaYCrea) {
    auto proveedor = preparar();
    if (!proveedor) {
        GTEST_SKIP() << "Apache httpd with mod_dav is not installed";
    }
    ASSERT_TRUE(proveedor->esta_autenticado());
    auto& t = abrir_explorador(proveedor);
    ASSERT_FALSE(t.bloqueado());
    if (emulador_) {
        // Drops the requests made while connecting and opening the window, so that the later count
        // covers this listing alone.
        emulador_->borrar_peticiones();
    }

    t.elegir_cuenta(GetParam());
    // Both flags have to clear: the answer may be complete while its rows are still being put into
    // the table.
    ASSERT_TRUE(esperar_gui([&] { return !t.cargando() && !t.llenando(); }, 30000));
    ASSERT_EQ(t.tabla->rowCount(), CARPETAS + ARCHIVOS) << t.lbl_estado->text().toStdString();
    EXPECT_EQ(t.lbl_estado->text(), QStringLiteral("130 carpeta(s), 120 archivo(s)"));
    if (emulador_) {
        EXPECT_GE(peticiones_listado(), 2) << "more than one page";
    }

    // The capital C against lower-case names shows that the filter ignores case. It leaves c_120
    // to c_129, ten rows.
    t.campo_filtro->setText(QStringLiteral("C_12"));
    EXPECT_EQ(nombres_visibles(t).size(), 10) << nombres_visibles(t).join(',').toStdString();
    t.campo_filtro->clear();
    EXPECT_EQ(nombres_visibles(t).size(), CARPETAS + ARCHIVOS);

    const int fila = fila_de(t, QStringLiteral("c_005"));
    ASSERT_GE(fila, 0);
    t.entrar_en(fila);
    // Checked before the event loop runs again, so entrar_en() itself must have emptied the table.
    EXPECT_EQ(t.tabla->rowCount(), 0) << "no row of the old location while the new one loads";
    ASSERT_TRUE(esperar_gui([&] { return !t.cargando() && !t.llenando(); }, 30000));
    EXPECT_TRUE(t.texto_ruta().endsWith(QStringLiteral(" > c_005")));
    // c_005 was seeded with nothing inside, so zero rows is the finished listing; the path checked
    // above tells it apart from a table that has merely been cleared.
    EXPECT_EQ(t.tabla->rowCount(), 0);
    t.crear_carpeta(QStringLiteral("Nueva"));
    ASSERT_TRUE(esperar_gui([&] { return fila_de(t, QStringLiteral("Nueva")) >= 0; }, 30000));
    // Asks the cloud through the provider instead of reading the table, which proves that the
    // folder was created there and inside c_005.
    const auto dentro = proveedor->listar_carpetas(id_carpeta(*proveedor, "c_005"));
    ASSERT_EQ(dentro.size(), 1u);
    EXPECT_EQ(json_util::texto(dentro[0], "name"), "Nueva");

    t.subir_nivel();
    ASSERT_TRUE(esperar_gui([&] { return !t.cargando() && !t.llenando(); }, 30000));
    // Still 250, because "Nueva" lies one level down.
    EXPECT_EQ(t.tabla->rowCount(), CARPETAS + ARCHIVOS);
}

// A slow answer for a folder the user already left (here: went back up before it came) must
// not reach the table when it finally arrives.
TEST_P(ListadosReales, UnaCarpetaLentaQueSeAbandonaNoLlegaALaTabla) {
    // Skipping here also means that preparar() cannot return null below, so the provider is used
    // unchecked.
    if (GetParam() == ID_WEBDAV) {
        GTEST_SKIP() << "Apache cannot be made to answer slowly here";
    }
    auto proveedor = preparar();
    auto& t = abrir_explorador(proveedor);
    t.elegir_cuenta(GetParam());
    ASSERT_TRUE(esperar_gui([&] { return !t.cargando() && !t.llenando(); }, 30000));
    ASSERT_EQ(t.tabla->rowCount(), CARPETAS + ARCHIVOS);
    const QString raiz = t.texto_ruta();

    // Set only after the first listing has ended, as the delay applies to a single request and an
    // earlier one would use it up.
    emulador_->agregar_retraso("/", 1500, "*", 1); // the next request: the sub-folder's listing
    t.entrar_en(fila_de(t, QStringLiteral("c_005")));
    // Confirms that the slow answer is still pending; otherwise going back up would abandon
    // nothing.
    ASSERT_TRUE(t.cargando());
    t.subir_nivel();
    ASSERT_TRUE(esperar_gui([&] { return !t.cargando() && !t.llenando(); }, 30000));
    ASSERT_EQ(t.tabla->rowCount(), CARPETAS + ARCHIVOS);

    // Long enough for the abandoned answer to have come back.
    esperar_gui([] { return false; }, 2500);
    // The wait above has a condition that is never true, so it lasts its full 2500 ms, a second
    // more than the delay, with the GUI still running. A late answer would show up as a changed
    // path, row count or status.
    EXPECT_EQ(t.texto_ruta(), raiz);
    EXPECT_EQ(t.tabla->rowCount(), CARPETAS + ARCHIVOS);
    EXPECT_EQ(t.lbl_estado->text(), QStringLiteral("130 carpeta(s), 120 archivo(s)"));
    EXPECT_FALSE(t.cargando());
}

TEST_P(ListadosReales, SelectorListaVariasPaginasCreaYDevuelveElDestino) {
    auto proveedor = preparar();
    if (!proveedor) {
        GTEST_SKIP() << "Apache httpd with mod_dav is not installed";
    }
    // The manager receives a copy of the pointer, as the test asks the same provider for the new
    // folder's id at the end.
    gestor_.instalar_proveedor(GetParam(), proveedor);
    ui::DialogoSelectorCarpetaDrive d(gestor_, QStringLiteral("Proyecto"), GetParam());
    // Answers yes to whatever the dialog asks, so no question waits for a user.
    d.preguntar = [](const QString&, const QString&) { return true; };
    ASSERT_TRUE(esperar_gui([&] { return !d.cargando(); }, 30000));
    ASSERT_EQ(d.lista->count(), CARPETAS + 1) << "the current location and every folder";

    d.campo_filtro->setText(QStringLiteral("c_12"));
    // Ten matching folders plus the row for the current location, which the filter leaves in
    // place.
    EXPECT_EQ(d.lista->count(), 11);
    d.campo_filtro->clear();

    d.crear_carpeta(QStringLiteral("Destino"));
    ASSERT_TRUE(esperar_gui(
        [&] {
            // Waiting for the item as well as for the end of loading guarantees that front() below
            // has an element to return.
            return !d.cargando() &&
                   !d.lista->findItems(QStringLiteral("Destino"), Qt::MatchExactly).isEmpty();
        },
        30000));
    d.lista->setCurrentItem(
        d.lista->findItems(QStringLiteral("Destino"), Qt::MatchExactly).front());
    // In direct mode the selected folder is itself the destination, so the result carries its id
    // and no parent.
    d.radio_directo->setChecked(true);
    d.confirmar();
    ASSERT_TRUE(d.resultado_seleccion.has_value());
    // Read from the cloud and not from the dialog, which gives the comparison an independent
    // source.
    const std::string id_destino = id_carpeta(*proveedor, "Destino");
    ASSERT_FALSE(id_destino.empty());
    EXPECT_EQ(d.resultado_seleccion->id_drive, id_destino);
    EXPECT_EQ(d.resultado_seleccion->id_padre_drive, std::nullopt);
    EXPECT_EQ(d.resultado_seleccion->nombre_drive, std::string("Destino"));
    EXPECT_EQ(d.resultado_seleccion->proveedor, GetParam());
}

// The id doubles as the suffix of the test name, where GoogleTest accepts only letters, digits and
// underscores; a new id has to keep to that.
INSTANTIATE_TEST_SUITE_P(Nubes, ListadosReales,
                         ::testing::Values(std::string(ID_GOOGLE_DRIVE), std::string(ID_ONEDRIVE),
                                           std::string(ID_DROPBOX), std::string(ID_WEBDAV)),
                         [](const auto& info) { return info.param; });

} // namespace
} // namespace tarvelin::prueba
