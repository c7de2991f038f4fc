// A cloud the program has never heard of, registered through the provider registry alone: the
// window, the pickers, the explorer and a run take everything they show and do from its record.
#include "nube_listado.h"
#include "prueba_ventana.h"
#include "tabla_explorador.h"
#include "ui/components/dialogo_selector_carpeta_drive.h"
#include "ui/components/dialogo_selector_nube_destino.h"
#include "ui/cuentas/dialogo_gestion_cuentas.h"
#include "ui/tabs/tab_explorador_drive.h"
#include "ui/tabs/tab_inicio.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tarvelin::prueba {
namespace {

constexpr std::string_view ID_CUMULO = "cumulo";

// The values are positional, so their order must follow the struct. The short name, the top
// folder's name and the root's name differ on purpose of use: the home card shows "Cúmulo:" and
// "Raíz Cúmulo / Fotos", the folder picker "Inicio Cúmulo".
constexpr HabilidadesProveedor HABILIDADES_CUMULO = {
    {ID_CUMULO, "Cúmulo Nube", "cloud", "#7c3aed", "Nube de prueba en memoria", "Usuario Cúmulo"},
    "Cúmulo",
    "Inicio Cúmulo",
    "Raíz Cúmulo",
    "",
    "",
    {},
    false,
    TipoInicioSesion::navegador,
    TipoCambios::ninguno,
    TipoHashContenido::md5,
    false};

// An in-memory cloud that starts signed out, so that the accounts dialog has a sign-in to carry
// out. Signing in succeeds at once and only sets the flag. The using declaration keeps the base
// class's other autenticar overloads visible, which the override would hide.
class ProveedorCumulo : public ProveedorListado {
public:
    ProveedorCumulo() : ProveedorListado(std::string(ID_CUMULO), "Cúmulo Nube") {
        autenticado = false;
    }
    using ProveedorListado::autenticar;
    const HabilidadesProveedor& habilidades() const override { return HABILIDADES_CUMULO; }
    bool autenticar(const Progreso& = {}) override {
        autenticado = true;
        return true;
    }
};

// The search goes through all levels below the widget, so callers need not know how a card nests
// its labels.
QStringList textos_etiquetas(QWidget* w) {
    QStringList r;
    for (auto* l : w->findChildren<QLabel*>()) {
        r << l->text();
    }
    return r;
}

QStringList textos_lista(QListWidget* lista) {
    QStringList r;
    for (int i = 0; i < lista->count(); ++i) {
        r << lista->item(i)->text();
    }
    return r;
}

// Registration happens in the constructor, before a test creates the window, so the cloud is
// already known when the interface is built.
class NubeRegistrada : public PruebaVentana {
protected:
    NubeRegistrada() {
        // The factory hands out the same shared object each time, which lets the test inspect
        // through cumulo exactly what the program changed.
        EXPECT_TRUE(gestor.registrar_fabrica(ID_CUMULO, [n = cumulo] { return n; }));
        // One folder and one file at the top: the folder picker is checked for the first, the
        // explorer for both.
        cumulo->almacen.agregar("Proyectos", "root", true);
        cumulo->almacen.agregar("leeme.txt", "root", false, {}, 10);
    }
    std::shared_ptr<ProveedorCumulo> cumulo = std::make_shared<ProveedorCumulo>();
};

TEST_F(NubeRegistrada, ApareceYFuncionaEnCadaParteDelPrograma) {
    // The registry lists it last, with what its record says.
    const auto resumenes = gestor.listar_proveedores_disponibles();
    // Four clouds come before this one, which puts it at index 4; adding another built-in provider
    // shifts both numbers.
    ASSERT_EQ(resumenes.size(), 5u);
    EXPECT_EQ(json_util::texto(resumenes[4], "id"), ID_CUMULO);
    EXPECT_EQ(json_util::texto(resumenes[4], "descripcion"), "Nube de prueba en memoria");
    ASSERT_NE(habilidades_de(ID_CUMULO), nullptr);
    EXPECT_EQ(habilidades_de(ID_CUMULO)->nombre_corto, "Cúmulo");
    // Surrounding spaces and capitals are dropped, so " CUMULO " becomes "cumulo".
    EXPECT_EQ(GestorProveedores::normalizar_id(" CUMULO "), ID_CUMULO);

    auto& v = crear();
    auto& n = v.nucleo();

    // Accounts dialog: its card, and its browser sign-in through "Conectar".
    {
        ui::DialogoGestionCuentas d(n, ventana.get());
        // The spy must be attached before the click, or a quick signal could be missed.
        QSignalSpy cambios(&d, &ui::DialogoGestionCuentas::cuenta_actualizada);
        auto* tarjeta = d.tarjeta(std::string(ID_CUMULO));
        ASSERT_NE(tarjeta, nullptr);
        EXPECT_TRUE(textos_etiquetas(tarjeta).contains(QStringLiteral("Cúmulo Nube")));
        EXPECT_EQ(tarjeta->findChild<QLabel*>("insignia_estado")->text(), "No vinculado");
        tarjeta->findChild<QPushButton*>("btn_accion")->click();
        ASSERT_TRUE(esperar_gui([&] { return cambios.count() == 1; }));
        EXPECT_EQ(cambios.at(0).at(0).toString(), QString::fromUtf8(ID_CUMULO.data()));
        // The card is looked up again on every pass, so the check does not depend on the earlier
        // pointer outliving the update.
        ASSERT_TRUE(esperar_gui([&] {
            auto* t = d.tarjeta(std::string(ID_CUMULO));
            return t && t->findChild<QLabel*>("insignia_estado")->text() == "Conectado";
        }));
    }
    EXPECT_TRUE(cumulo->esta_autenticado());

    // Home tab: a folder synchronised to it shows its name and its own root.
    DirectorioTemporal local;
    // One file sits in a subfolder, so the run at the end has to reproduce a tree and not just a
    // flat list.
    local.escribir("Fotos/a.jpg", "a");
    local.escribir("Fotos/sub/b.jpg", "bb");
    const auto carpeta = local / "Fotos";
    n.agregar_carpeta_config_completa(carpeta.string(), "Fotos", std::string(), "root",
                                      std::string(), std::string(ID_CUMULO));
    // The card of the first configured folder carries index 0; it is awaited because it need not
    // exist as soon as the call returns.
    ASSERT_TRUE(esperar_gui([&] {
        return v.tab_inicio->findChild<QWidget*>(QStringLiteral("Card_Carpeta_0")) != nullptr;
    }));
    auto* tarjeta_carpeta = v.tab_inicio->findChild<QWidget*>(QStringLiteral("Card_Carpeta_0"));
    EXPECT_TRUE(textos_etiquetas(tarjeta_carpeta).contains(QStringLiteral("Cúmulo:")));
    EXPECT_TRUE(textos_etiquetas(tarjeta_carpeta).contains(QStringLiteral("Raíz Cúmulo / Fotos")));

    // Destination picker: its choice and the path it names.
    {
        // Only two of the summaries are offered, so radios[1] is this cloud although the registry
        // holds it at index 4.
        ui::DialogoSelectorNubeDestino d(gestor, {resumenes[0], resumenes[4]});
        ASSERT_EQ(d.radios.size(), 2u);
        d.radios[1]->click();
        d.campo_nombre->setText(QStringLiteral("Respaldo"));
        d.confirmar();
        ASSERT_TRUE(d.obtener_resultado());
        EXPECT_EQ(d.obtener_resultado()->proveedor, ID_CUMULO);
        // The visible path joins the full name from the record with the typed folder name.
        EXPECT_EQ(d.obtener_resultado()->ruta_drive_visual, "Cúmulo Nube / Respaldo");
        EXPECT_FALSE(d.obtener_resultado()->abrir_selector_drive);
    }

    // Folder picker: its top folder's name and its folders.
    {
        ui::DialogoSelectorCarpetaDrive d(gestor, QStringLiteral("Fotos"), std::string(ID_CUMULO));
        // The listing has to finish before the folder names can be compared.
        ASSERT_TRUE(esperar_gui([&] { return !d.cargando(); }));
        EXPECT_EQ(d.lbl_ruta->text(), QStringLiteral("Inicio Cúmulo"));
        EXPECT_TRUE(textos_lista(d.lista).contains(QStringLiteral("Proyectos")));
    }

    // Explorer: its listing.
    auto& t = *v.explorador();
    v.tabs->setCurrentIndex(ui::PESTANA_EXPLORADOR);
    t.elegir_cuenta(std::string(ID_CUMULO));
    ASSERT_TRUE(esperar_gui([&] { return !t.cargando() && !t.llenando(); }));
    EXPECT_TRUE(nombres_visibles(t).contains(QStringLiteral("Proyectos")));
    EXPECT_TRUE(nombres_visibles(t).contains(QStringLiteral("leeme.txt")));

    // A run puts the local tree into it (runs start only with the Google account signed in, as
    // for every cloud other than Google Drive).
    guardar_sesion_google();
    google->autenticado = true;
    // The flag was set directly on the provider, so the window is told to read the account state
    // again before the run starts.
    n.actualizar_interfaz_estado_cuenta();
    n.iniciar_sincronizacion(false);
    // The second condition matters: just after the start, "not running" could also mean that the
    // run has not begun. Waiting for the deepest file too rules that out.
    ASSERT_TRUE(esperar_gui(
        [&] { return !n.sincronizacion_en_curso() && cumulo->almacen.por_ruta("Fotos/sub/b.jpg"); },
        30000));
    EXPECT_TRUE(cumulo->almacen.por_ruta("Fotos/a.jpg"));
    // The seeds were placed with agregar, so a count above zero shows that the files came in
    // through the upload operation.
    EXPECT_GT(cumulo->almacen.contar("subir_archivo"), 0u);
}

} // namespace
} // namespace tarvelin::prueba
