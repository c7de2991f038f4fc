// The home tab fed by the core: cards rebuilt from the folder and file records, the lock, the
// run buttons, the view-in-cloud button, and drops dispatched after the drop has returned
// (through the destination picker when it is needed).
#include "prueba_ventana.h"

#include "core/gestor_cache.h"
#include "ui/components/dialogo_selector_nube_destino.h"
#include "ui/estilo/widgets_base.h"
#include "ui/tabs/tab_inicio.h"

#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>

#include <fstream>

using namespace tarvelin;
using namespace tarvelin::prueba;

namespace {

// Runs `accion` on each of the next `veces` modal dialogs of type D once they are open.
template <typename D> void al_abrir(std::function<void(D*)> accion, int veces = 1) {
    // The timer has no parent, so it outlives this call and deletes itself after the last expected
    // dialog. Call this before the action that opens the dialog: a modal dialog holds its caller
    // in an event loop of its own, and only a timer already running there can reach it. `veces`
    // must be at least 1, since the countdown stops exactly at zero.
    auto* timer = new QTimer();
    timer->setInterval(10);
    // The counter and the last dialog seen are shared state on the heap, because they must survive
    // from one tick to the next after this function has returned.
    auto restantes = std::make_shared<int>(veces);
    auto ultimo = std::make_shared<QPointer<D>>();
    QObject::connect(timer, &QTimer::timeout, [timer, accion, restantes, ultimo] {
        auto* d = qobject_cast<D*>(QApplication::activeModalWidget());
        // An open dialog is found again at every tick, also while `accion` itself runs the event
        // loop, so one already handled is skipped. The QPointer turns null once that dialog is
        // destroyed, so a later dialog at the same address still counts as new.
        if (!d || d == *ultimo) {
            return;
        }
        *ultimo = d;
        // With `veces` at 2, the first dialog leaves 1 and the second leaves 0. The timer is
        // stopped before `accion` runs, because `accion` may wait in the event loop; deleteLater
        // keeps the timer alive until its own signal has returned.
        if (--*restantes == 0) {
            timer->stop();
            timer->deleteLater();
        }
        accion(d);
    });
    timer->start();
}

// The search goes through all depths and includes hidden labels. Callers use `contains` on the
// result, which compares a label's whole text and not a part of it.
QStringList textos_etiquetas(QWidget* w) {
    QStringList r;
    for (auto* l : w->findChildren<QLabel*>()) {
        if (!l->text().isEmpty()) {
            r << l->text();
        }
    }
    return r;
}

// The helpers that reach the tab go through `ventana`, so each test calls `crear()` before using
// them.
class Inicio : public PruebaVentana {
protected:
    // The folder really exists on disk. Asking twice for the same name is harmless and gives the
    // same path.
    std::string carpeta(const std::string& nombre) {
        auto ruta = dir_ / "local" / nombre;
        std::filesystem::create_directories(ruta);
        return ruta.string();
    }
    // Parent folders are created first, so a name such as "suelto/informe.txt" works. The stream
    // is a temporary that closes at the end of its statement, so the content is written before the
    // path is returned.
    std::string archivo(const std::string& nombre) {
        auto ruta = dir_ / "local" / nombre;
        std::filesystem::create_directories(ruta.parent_path());
        std::ofstream(ruta) << "contenido";
        return ruta.string();
    }
    // The account flag comes first, then the call that makes the interface read it. The tab has
    // changed by the time this returns: tests check the banner straight afterwards without running
    // the event loop.
    void conectar_google() {
        guardar_sesion_google();
        google->autenticado = true;
        ventana->nucleo().actualizar_interfaz_estado_cuenta();
    }
    ui::TabInicio& tab() { return *ventana->tab_inicio; }
    // Gives null when no card has that name. Cards are rebuilt when the records change, so look
    // one up again instead of keeping the pointer across a change.
    QWidget* tarjeta(const QString& nombre) {
        return tab().contenedor_lista->findChild<QWidget*>(nombre);
    }
    // The event only points to `datos`, and both end with this call. Whatever the tab does later
    // with the dropped paths must work from its own copy.
    void soltar(const QStringList& rutas) {
        QMimeData datos;
        QList<QUrl> urls;
        for (const auto& r : rutas) {
            urls << QUrl::fromLocalFile(r);
        }
        datos.setUrls(urls);
        QDropEvent evento(QPointF(10, 10), Qt::CopyAction, &datos, Qt::LeftButton, Qt::NoModifier);
        // Straight to the tab, as the drag machinery would after a drag enter.
        static_cast<QObject&>(tab()).event(&evento);
        aceptado = evento.isAccepted();
    }
    bool aceptado = false;
};

TEST_F(Inicio, TarjetasReconstruidasDesdeLasListasDelNucleo) {
    auto& v = crear();
    conectar_google();
    auto& n = v.nucleo();
    EXPECT_TRUE(textos_etiquetas(tab().contenedor_lista)
                    .contains(QStringLiteral("Carpetas Monitoreadas (0)")));
    EXPECT_EQ(tab().contenedor_lista->findChildren<QLabel*>(QStringLiteral("aviso_vacio")).size(),
              2);
    EXPECT_FALSE(tab().btn_sincronizar->isEnabled()); // nothing to sync yet

    // No visual path is given here, so the card has to compose one from the provider's root and
    // the folder name: "Raíz WebDAV / Fotos". The second folder brings its own text and an unknown
    // provider id.
    n.agregar_carpeta_config_completa(carpeta("Fotos"), "Fotos", std::nullopt, std::nullopt,
                                      std::string(), "webdav");
    n.agregar_carpeta_config_completa(carpeta("Docs"), "Docs", std::nullopt, "root",
                                      "Otra / <b>Docs</b>", "desconocido");
    // Calling the end-of-upload handler directly produces a file record without uploading
    // anything. The empty name makes the card fall back to the local file's name, "a.txt", and the
    // size of 0 is shown as a dash.
    n._al_terminar_subida_archivo_directo(
        true, "ok", QString::fromStdString(archivo("a.txt")),
        Json{
            {"local", archivo("a.txt")}, {"nombre", ""}, {"proveedor", "onedrive"}, {"tamano", 0}});
    // The condition never holds, so this simply runs the event loop for the whole limit and gives
    // the tab time to rebuild its cards.
    esperar_gui([] { return false; }, 50);

    // The number in a card's name is the record's position in its list: Fotos was added first and
    // is 0, Docs is 1.
    auto* c0 = tarjeta(QStringLiteral("Card_Carpeta_0"));
    auto* c1 = tarjeta(QStringLiteral("Card_Carpeta_1"));
    auto* f0 = tarjeta(QStringLiteral("Card_Archivo_0"));
    ASSERT_TRUE(c0 && c1 && f0);
    EXPECT_TRUE(textos_etiquetas(c0).contains(QStringLiteral("WebDAV:")));
    // Each cloud's own root, never Google's "Mi unidad".
    EXPECT_TRUE(textos_etiquetas(c0).contains(QStringLiteral("Raíz WebDAV / Fotos")));
    EXPECT_EQ(c0->findChild<QPushButton*>(QStringLiteral("btn_cambiar_destino_0"))->text(),
              QStringLiteral(" Elegir carpeta en WebDAV..."));
    // Any other provider id is shown as Google Drive; server text stays plain.
    EXPECT_TRUE(textos_etiquetas(c1).contains(QStringLiteral("Google Drive:")));
    auto* destino = c1->findChild<QLabel*>(QStringLiteral("lbl_destino"));
    // With Qt's default automatic format the tags in "<b>Docs</b>" would be taken as markup; plain
    // text shows them literally.
    EXPECT_EQ(destino->textFormat(), Qt::PlainText);
    EXPECT_EQ(destino->text(), QStringLiteral("Otra / <b>Docs</b>"));
    EXPECT_TRUE(textos_etiquetas(f0).contains(QStringLiteral("a.txt")));
    EXPECT_TRUE(textos_etiquetas(f0).contains(QStringLiteral("• —")));
    EXPECT_TRUE(textos_etiquetas(tab().contenedor_lista)
                    .contains(QStringLiteral("Archivos Individuales (1)")));
    EXPECT_TRUE(tab().btn_sincronizar->isEnabled());

    // "Quitar" removes the record only; the cloud is not asked anything.
    const auto llamadas = webdav->almacen.llamadas;
    c0->findChild<QPushButton*>(QStringLiteral("btn_quitar_carpeta_0"))->click();
    ASSERT_TRUE(esperar_gui([&] { return n.carpetas_config().size() == 1; }));
    EXPECT_EQ(n.carpetas_config().front().nombre_drive, "Docs");
    EXPECT_EQ(webdav->almacen.llamadas, llamadas);
    // Docs moves from position 1 to 0, so the card numbered 1 must go. This needs its own wait
    // because the record list may shrink before the cards are rebuilt.
    ASSERT_TRUE(esperar_gui([&] { return tarjeta(QStringLiteral("Card_Carpeta_1")) == nullptr; }));
}

TEST_F(Inicio, SinCuentaLaPestanaQuedaBloqueada) {
    auto& v = crear();
    v.nucleo().agregar_carpeta_config_completa(carpeta("Fotos"), "Fotos");
    EXPECT_TRUE(tab().bloqueado());
    // `isHidden` reads the banner's own state, so the answer does not depend on the window being
    // on screen.
    EXPECT_FALSE(tab().banner_conexion->isHidden());
    EXPECT_FALSE(tab().btn_add_carpeta->isEnabled());
    EXPECT_FALSE(tab().btn_add_archivo->isEnabled());
    EXPECT_TRUE(tab().btn_cuentas->isEnabled());
    EXPECT_FALSE(tab().btn_sincronizar->isEnabled());
    auto* quitar =
        tab().contenedor_lista->findChild<QPushButton*>(QStringLiteral("btn_quitar_carpeta_0"));
    ASSERT_TRUE(quitar);
    EXPECT_FALSE(quitar->isEnabled());
    // A locked drop is refused and dispatches nothing.
    soltar({QString::fromStdString(carpeta("Otra"))});
    EXPECT_FALSE(aceptado);
    // Accepted drops are dispatched after the event returns, so the count is checked only after
    // the event loop has had time to run a wrongly queued one.
    esperar_gui([] { return false; }, 50);
    EXPECT_EQ(v.nucleo().carpetas_config().size(), 1u);

    conectar_google();
    EXPECT_TRUE(tab().banner_conexion->isHidden());
    EXPECT_TRUE(
        tab()
            .contenedor_lista->findChild<QPushButton*>(QStringLiteral("btn_quitar_carpeta_0"))
            ->isEnabled());
    // Locking stops the run buttons; unlocking leaves them as they are.
    v.mostrar_estado_ejecucion(EstadoEjecucion::en_curso);
    EXPECT_TRUE(tab().btn_pausar->isEnabled());
    tab().establecer_bloqueado(true);
    EXPECT_FALSE(tab().btn_pausar->isEnabled());
    EXPECT_FALSE(tab().btn_detener->isEnabled());
    tab().establecer_bloqueado(false);
    EXPECT_FALSE(tab().btn_pausar->isEnabled());
}

TEST_F(Inicio, BotonesDeEjecucionSiguenElEstadoQueInformaElNucleo) {
    auto& v = crear();
    conectar_google();
    // The sync button needs both an account and at least one record; without this folder the idle
    // row could not expect it enabled.
    v.nucleo().agregar_carpeta_config_completa(carpeta("Fotos"), "Fotos");
    struct Caso {
        EstadoEjecucion estado;
        bool sincronizar, pausar, detener;
        const char* texto_pausa;
    };
    // Running and paused enable the same buttons and differ only in the pause text. Stopping
    // follows paused, so the text must also return from the resume wording. The last row spells
    // the text out instead of using the constant, which pins its actual value.
    const std::vector<Caso> casos = {
        {EstadoEjecucion::en_curso, false, true, true, ui::TEXTO_BOTON_PAUSAR},
        {EstadoEjecucion::en_pausa, false, true, true, ui::TEXTO_BOTON_REANUDAR},
        {EstadoEjecucion::deteniendose, false, false, false, ui::TEXTO_BOTON_PAUSAR},
        {EstadoEjecucion::inactiva, true, false, false, " Pausar"},
    };
    for (const auto& c : casos) {
        v.mostrar_estado_ejecucion(c.estado);
        EXPECT_EQ(tab().btn_sincronizar->isEnabled(), c.sincronizar);
        EXPECT_EQ(tab().btn_pausar->isEnabled(), c.pausar);
        EXPECT_EQ(tab().btn_detener->isEnabled(), c.detener);
        EXPECT_EQ(tab().btn_pausar->text(), QString::fromUtf8(c.texto_pausa));
    }
}

// Three cases: no account gives the general text, one account gives that provider's name, and two
// give the general text with an arrow.
TEST_F(Inicio, BotonVerEnLaNubeSegunLasCuentas) {
    crear();
    EXPECT_EQ(tab().btn_ver_nube->text(), QStringLiteral(" Ver en la Nube"));
    onedrive->autenticado = true;
    ventana->nucleo().actualizar_interfaz_estado_cuenta();
    EXPECT_EQ(tab().btn_ver_nube->text(), QStringLiteral(" Ver en Microsoft OneDrive"));
    ASSERT_EQ(tab().paginas_conectadas().size(), 1u);
    EXPECT_EQ(tab().paginas_conectadas().front().second, "https://onedrive.live.com");
    conectar_google();
    EXPECT_EQ(tab().btn_ver_nube->text(), QStringLiteral(" Ver en la Nube ▾"));
}

TEST_F(Inicio, SoltarCarpetaConUnaCuentaSinGoogleSeAgregaSinSelector) {
    crear();
    onedrive->autenticado = true;
    ventana->nucleo().actualizar_interfaz_estado_cuenta();
    const auto ruta = carpeta("Proyecto");
    soltar({QString::fromStdString(ruta)});
    EXPECT_TRUE(aceptado);
    // Accepted at once, dispatched after the drop returned.
    EXPECT_TRUE(ventana->nucleo().carpetas_config().empty());
    ASSERT_TRUE(esperar_gui([&] { return !ventana->nucleo().carpetas_config().empty(); }));
    const auto& c = ventana->nucleo().carpetas_config().front();
    EXPECT_EQ(c.proveedor, "onedrive");
    // The visual path is built from the provider's display name and the folder's own name, joined
    // by " / ".
    EXPECT_EQ(c.ruta_drive_visual, std::optional<std::string>("Microsoft OneDrive / Proyecto"));
    EXPECT_TRUE(tarjeta(QStringLiteral("Card_Carpeta_0")));
}

TEST_F(Inicio, SoltarCarpetaYArchivoConDosCuentasPasaPorElSelectorDeDestino) {
    crear();
    onedrive->autenticado = true;
    webdav->autenticado = true;
    webdav->liberar();
    ventana->nucleo().actualizar_interfaz_estado_cuenta();
    const auto ruta_carpeta = carpeta("Proyecto");
    const auto ruta_archivo = archivo("suelto/informe.txt");
    std::vector<std::string> titulos;
    auto elegir_webdav = [&](ui::DialogoSelectorNubeDestino* d) {
        titulos.push_back(d->windowTitle().toStdString());
        d->findChild<QRadioButton*>(QStringLiteral("radio_proveedor_webdav"))->click();
        d->confirmar();
    };
    // `elegir_webdav` writes to `titulos` by reference, so the test must not end before both
    // dialogs have been handled; the wait for two titles below ensures that.
    al_abrir<ui::DialogoSelectorNubeDestino>(elegir_webdav, 2);
    soltar({QString::fromStdString(ruta_carpeta), QString::fromStdString(ruta_archivo)});
    EXPECT_TRUE(aceptado);
    EXPECT_TRUE(titulos.empty());
    // One picker after the other, in the dropped order.
    ASSERT_TRUE(esperar_gui([&] { return titulos.size() == 2; }));
    EXPECT_EQ(titulos[0], "Vincular Carpeta a la Nube • Tarvelin");
    EXPECT_EQ(titulos[1], "Subir Archivo a la Nube • Tarvelin");
    ASSERT_EQ(ventana->nucleo().carpetas_config().size(), 1u);
    EXPECT_EQ(ventana->nucleo().carpetas_config().front().proveedor, "webdav");
    // The file's card appears when its upload has ended.
    ASSERT_TRUE(esperar_gui([&] { return tarjeta(QStringLiteral("Card_Archivo_0")) != nullptr; }));
    // The file lands directly under the root by its base name; the local folder "suelto" is not
    // carried over.
    EXPECT_TRUE(webdav->almacen.buscar("root", "informe.txt", false).has_value());
}

TEST_F(Inicio, CambiarElDestinoOlvidaLoQueLaCacheSabiaDeEsaCarpeta) {
    auto& v = crear();
    conectar_google();
    auto& n = v.nucleo();
    const auto fotos = carpeta("Fotos");
    const auto otra = carpeta("Otra");
    n.agregar_carpeta_config_completa(fotos, "Fotos", std::nullopt, "root", "G / Fotos",
                                      "google_drive");
    n.agregar_carpeta_config_completa(otra, "Otra");
    auto& cache = n.gestor_cache();
    // The cache keys are built from the path as the core stored it, not from the one passed in, so
    // they match what the core looks for when it forgets a folder.
    const std::string norm = n.carpetas_config()[0].ruta_local;
    cache.actualizar_archivo(norm + "/a.jpg", EntradaCache{1.0, 1, "id-a", "m"});
    cache.actualizar_carpeta(norm, "id-fotos");
    cache.actualizar_carpeta(norm + "2", "id-fotos2"); // a sibling whose name starts the same
    cache.actualizar_archivo(n.carpetas_config()[1].ruta_local + "/b.txt", EntradaCache{});

    // The same destination again: nothing is forgotten.
    n.agregar_carpeta_config_completa(fotos, "Fotos", std::nullopt, "root", "G / Fotos",
                                      "google_drive");
    EXPECT_TRUE(cache.obtener_archivo(norm + "/a.jpg"));

    // Name and parent id stay the same as before and only the provider changes. That must be
    // enough, since ids cached from one cloud mean nothing in another.
    SeleccionCarpetaNube nuevo;
    nuevo.proveedor = "onedrive";
    nuevo.nombre_drive = "Fotos";
    nuevo.id_padre_drive = "root";
    n.actualizar_destino_carpeta(0, nuevo);
    EXPECT_FALSE(cache.obtener_archivo(norm + "/a.jpg"));
    EXPECT_FALSE(cache.obtener_id_carpeta(norm));
    // "Fotos2" begins with "Fotos", so a bare prefix comparison would drop it too; only the folder
    // itself and paths below it may be forgotten.
    EXPECT_TRUE(cache.obtener_id_carpeta(norm + "2"));
    EXPECT_TRUE(cache.obtener_archivo(n.carpetas_config()[1].ruta_local + "/b.txt"));
}

} // namespace

namespace {

// A cloud whose profile query waits until released (at most 20 s, so a failing test still
// ends), then names its account.
class ProveedorPerfilLento : public ProveedorMemoria {
public:
    using ProveedorMemoria::ProveedorMemoria;
    ~ProveedorPerfilLento() override { soltar(); }
    // This blocks the calling thread, so the dialog can only open in time if the query runs
    // outside the GUI thread.
    Json obtener_perfil_usuario(bool = false) override {
        std::unique_lock bloqueo(m_);
        // The condition is checked before waiting, so a query made after the release returns at
        // once. A timeout gives the same profile as a release.
        cv_.wait_for(bloqueo, std::chrono::seconds(20), [this] { return soltado_; });
        return {{"correo", "ana@ejemplo.org"}, {"nombre", "Ana"}};
    }
    void soltar() {
        {
            // The flag changes under the mutex so that a waiter cannot miss it between checking
            // and going to sleep. It is never reset.
            std::lock_guard g(m_);
            soltado_ = true;
        }
        cv_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool soltado_ = false;
};

} // namespace

TEST_F(Inicio, ElSelectorDeDestinoNoEsperaAUnaNubeQueTardaEnDarSuPerfil) {
    crear();
    auto lento = std::make_shared<ProveedorPerfilLento>("onedrive", "Microsoft OneDrive");
    // The slow provider takes the OneDrive slot before the account state is refreshed, so it is
    // one of the two connected clouds counted below.
    gestor.instalar_proveedor(ID_ONEDRIVE, lento);
    webdav->autenticado = true;
    ventana->nucleo().actualizar_interfaz_estado_cuenta();
    const auto proveedores = ventana->nucleo().cuentas().proveedores_conectados();
    ASSERT_EQ(proveedores.size(), 2u);

    QString al_abrir_dialogo;
    QString tras_la_respuesta;
    al_abrir<ui::DialogoSelectorNubeDestino>([&](ui::DialogoSelectorNubeDestino* d) {
        auto* linea = d->findChild<QLabel*>(QStringLiteral("lbl_detalle_onedrive"));
        ASSERT_TRUE(linea);
        // Open while the profile query still waits: the card shows the description.
        al_abrir_dialogo = linea->text();
        // The release must come after the first text has been read; the other way round the answer
        // could already be in the label.
        lento->soltar();
        // This runs the event loop inside the open dialog, which lets the profile's answer reach
        // the label.
        esperar_gui([&] { return linea->text().startsWith(QStringLiteral("Cuenta activa")); });
        tras_la_respuesta = linea->text();
        d->reject();
    });
    // The call returns only when the callback above rejects the dialog, so both texts are filled
    // in by then. Rejecting yields no selection.
    EXPECT_FALSE(ventana->elegir_nube_destino(proveedores, "", "").has_value());
    EXPECT_FALSE(al_abrir_dialogo.startsWith(QStringLiteral("Cuenta activa")))
        << al_abrir_dialogo.toStdString();
    EXPECT_FALSE(al_abrir_dialogo.isEmpty());
    EXPECT_EQ(tras_la_respuesta, QStringLiteral("Cuenta activa: ana@ejemplo.org"));
}
