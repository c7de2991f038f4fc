/*
 * Joins the application core to the screen: it builds the title bar, the update banner, the tabs
 * and the tray icon, and hosts the dialogs. User actions go from the widgets to nucleo_, and the
 * core's reports come back through its observer to slots that pass them on to the tabs. The
 * explorer and settings pages are created on first use, so state reported before then is kept in
 * members and handed over when they are built. Order matters at both ends: the core exists before
 * the widgets, its configuration is loaded after them, and it is destroyed first.
 */
#include "ui/ventana/ventana_principal.h"

#include "core/aplicacion/nucleo_aplicacion.h"
#include "core/aplicacion/ruta_datos.h"
#include "core/aplicacion/textos_motor.h"
#include "plataforma/ventana.h"
#include "services/oauth/navegador.h"
#include "services/proveedores/gestor_proveedores.h"
#include "services/proveedores/google/servicio_google_drive.h"
#include "services/proveedores/registros_nube.h"
#include "tarvelin_ajustes.h"
#include "ui/actualizacion/integracion_escritorio.h"
#include "ui/components/cajas.h"
#include "ui/components/chip_estado_cuenta.h"
#include "ui/components/circular_progress.h"
#include "ui/components/dialogo_mensaje.h"
#include "ui/components/dialogo_selector_carpeta_drive.h"
#include "ui/components/dialogo_selector_nube_destino.h"
#include "ui/components/estado_vivo.h"
#include "ui/components/notificacion_flotante.h"
#include "ui/components/ventana_aviso_conectado.h"
#include "ui/cuentas/dialogo_gestion_cuentas.h"
#include "ui/cuentas/refresco_perfiles.h"
#include "ui/estilo/estilos.h"
#include "ui/estilo/tema.h"
#include "ui/estilo/widgets_base.h"
#include "ui/iconos/iconos.h"
#include "ui/tabs/tab_ajustes.h"
#include "ui/tabs/tab_explorador_drive.h"
#include "ui/tabs/tab_inicio.h"
#include "ui/tabs/tab_logs.h"
#include "ui/tabs/tab_programacion.h"
#include "ui/tabs/tab_progreso.h"
#include "ui/ventana/barra_titulo.h"
#include "utils/i18n.h"
#include "utils/rutas_utf8.h"
#include "utils/sonda_tema.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tarvelin::ui {

namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// Reads a text field without throwing: a value that is not an object, a missing key and a field of
// another type all give an empty string. Callers therefore treat empty as "not there".
std::string texto_de(const Json& j, const char* clave) {
    if (!j.is_object()) {
        return {};
    }
    auto it = j.find(clave);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The window's tab widget. Its pages' heights never depend on the window's width (the window
// has a fixed minimum and each page scrolls or wraps inside itself), so the layout is spared
// asking every page, hidden ones included, for a height at each width: that lays out the text of
// every word-wrapped label of every tab.
class PestanasVentana : public QTabWidget {
public:
    using QTabWidget::QTabWidget;
    bool hasHeightForWidth() const override { return false; }
};

// The theme preference as stored, read before any widget exists so the window is built in it.
std::string leer_preferencia_tema(const std::filesystem::path& archivo_config) {
    // Every failure ends in "sistema": a file that cannot be opened, broken JSON, a missing key or
    // a value that is not text. The read stops at 4 MiB, so a larger file is cut short. A file
    // holding {"ajustes":{"tema":"oscuro"}} gives "oscuro".
    QFile f(texto_qt(archivo_config));
    if (!f.open(QIODevice::ReadOnly)) {
        return "sistema";
    }
    const QJsonDocument doc = QJsonDocument::fromJson(f.read(4 * 1024 * 1024));
    const QJsonValue tema =
        doc.object().value(QStringLiteral("ajustes")).toObject().value(QStringLiteral("tema"));
    return tema.isString() ? tema.toString().toStdString() : std::string("sistema");
}

// An empty page that holds a tab until the tab is built into it.
QWidget* hueco_pestana(QWidget* pila) {
    // The layout has no margins, so the tab added later fills the page exactly. The placeholder
    // stays in the tab widget for good, which keeps the tab indexes the same before and after the
    // real tab is built.
    auto* hueco = new QWidget(pila);
    auto* capa = new QVBoxLayout(hueco);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);
    return hueco;
}

// The tray menu is dark in both themes.
QString estilo_menu_bandeja() {
    // The entries that only inform, such as the account rows, are added as disabled actions, so
    // the item:disabled rule is what gives them their smaller grey text.
    return qss_con_paleta(
        "QMenu { background: @menu_bandeja_fondo; color: @menu_bandeja_texto; border: 1px solid "
        "rgba(255, 255, 255, 0.08); border-radius: 8px; padding: 4px 0px; }QMenu::item { padding: "
        "8px 20px; font-family: 'Segoe UI'; font-size: 12px; }QMenu::item:selected { background: "
        "@azul_accion; color: @sobre_acento; border-radius: 4px; }QMenu::item:disabled { color: "
        "@gris_medio; font-weight: 600; font-size: 11px; }QMenu::separator { height: 1px; "
        "background: rgba(255, 255, 255, 0.08); margin: 4px 10px; }");
}

} // namespace

// The steps depend on one another: core, desktop integration, theme, widgets, tray, stored
// configuration, then the start of the core. Moving one up can make a slot touch a widget that
// does not exist yet or build the widgets in the wrong theme.
VentanaPrincipal::VentanaPrincipal(const std::optional<std::string>& ruta_inicial,
                                   bool iniciar_oculto, OpcionesVentana opciones)
    : QMainWindow(nullptr) {
    // A value given in the options wins over what the system reports, for the tray here and for
    // the installer below.
    bandeja_disponible_ =
        opciones.bandeja_disponible.value_or(QSystemTrayIcon::isSystemTrayAvailable());
    instalador_disponible_ =
        opciones.instalador_disponible.value_or(plataforma::instalador_disponible());

    // Data folder, cache, the Google service and its provider, timers and watcher: the core.
    const std::filesystem::path ruta_datos =
        opciones.ruta_datos.empty() ? _obtener_ruta_datos() : opciones.ruta_datos;
    nucleo_ = std::make_unique<NucleoAplicacion>(ruta_datos, this, opciones.gestor, this);
    // The observer is connected before the configuration is loaded further down, so what the core
    // emits during that load already reaches the slots.
    escuchar_nucleo();
    if (opciones.servicios_escritorio) {
        integracion_ = std::make_unique<IntegracionEscritorio>(*this, ruta_datos);
        nucleo_->establecer_integracion_shell(integracion_.get());
    }

    // Build in the effective theme: with "sistema" the desktop is asked once now, so that no
    // widget is drawn in the other theme first and the later polls see no change.
    preferencia_tema_ = leer_preferencia_tema(nucleo_->archivo_config());
    // Resolving the preference once as light and once as dark shows whether it follows the desktop
    // at all. Equal results mean a fixed theme, and the system is not asked here.
    if (obtener_tema_efectivo(q(preferencia_tema_), false) !=
        obtener_tema_efectivo(q(preferencia_tema_), true)) {
        const std::optional<bool> oscuro = opciones.sistema_oscuro_al_arrancar
                                               ? opciones.sistema_oscuro_al_arrancar()
                                               : std::optional(detectar_modo_oscuro_sistema());
        sistema_oscuro_ = oscuro.value_or(false);
        // When the option's function gives no answer, light is assumed for now and the flag is
        // set. The first answer from the probe is then applied as part of the start, without being
        // logged as a change of the desktop's theme.
        respuesta_inicial_pendiente_ = !oscuro;
    }
    establecer_tema(obtener_tema_efectivo(q(preferencia_tema_), sistema_oscuro_));
    sonda_tema_ = std::make_unique<SondaTemaSistema>();
    connect(sonda_tema_.get(), &SondaTemaSistema::resultado, this,
            &VentanaPrincipal::aplicar_resultado_sonda);

    initUI();
    init_system_tray();
    // Loading waits for the widgets because slots such as actualizar_ajustes and
    // mostrar_proxima_ejecucion use the tabs without checking for null.
    nucleo_->cargar_configuracion();

    timer_tema_so_.setInterval(INTERVALO_TEMA_SO_MS);
    connect(&timer_tema_so_, &QTimer::timeout, this, &VentanaPrincipal::_verificar_cambio_tema_so);
    timer_tema_so_.start();
    // One question goes out now, so that the first check does not have to wait for a full timer
    // interval.
    sonda_tema_->consultar();

    if (integracion_) {
        integracion_->arrancar();
    }
    nucleo_->arrancar(ruta_inicial);
    if (iniciar_oculto) {
        QTimer::singleShot(RETARDO_OCULTAR_MS, this, &QWidget::hide);
    }
}

VentanaPrincipal::~VentanaPrincipal() {
    timer_tema_so_.stop();
    // The core reaches back into this window while it stops; it must go first.
    nucleo_.reset();
    // The core was given a plain pointer to the integration, so the integration may go only once
    // the core is gone.
    integracion_.reset();
    // Hiding the icon takes it out of the notification area at once; the object itself is a child
    // of the window and is deleted with it.
    if (tray) {
        tray->hide();
    }
}

void VentanaPrincipal::initUI() {
    // Builds every widget the window keeps except the two deferred tabs. It runs once, after
    // nucleo_ exists and the theme is set, because the widgets read both while they are being
    // built.
    setWindowFlags(Qt::FramelessWindowHint | Qt::Window | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint);
    // With no system frame, the area outside the rounded corners has to be transparent, or it
    // would show as square corners.
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(QStringLiteral("Tarvelin Enterprise"));
    setObjectName(QStringLiteral("VentanaPrincipal"));
    setMinimumSize(1060, 780);
    resize(1080, 780);
    if (QScreen* pantalla = QGuiApplication::primaryScreen()) {
        const QRect area = pantalla->availableGeometry();
        // Centres the window in the free area of the primary screen. In an area of 1920 by 1040 at
        // the origin it goes to 420, 130. On a smaller screen the offset is held at 0, so the
        // title bar stays reachable instead of starting above the edge.
        move(area.left() + std::max(0, (area.width() - 1080) / 2),
             area.top() + std::max(0, (area.height() - 780) / 2));
    }

    bg = new BackgroundWidget(this);
    setCentralWidget(bg);
    auto* capa_bg = new QVBoxLayout(bg);
    capa_bg->setContentsMargins(0, 0, 0, 0);
    contenedor = new QFrame(bg);
    contenedor->setObjectName(QStringLiteral("contenedor"));
    contenedor->setStyleSheet(QStringLiteral("QFrame#contenedor { background: transparent; "
                                             "border: 1px solid rgba(255, 255, 255, 0.08); "
                                             "border-radius: 10px; }"));
    capa_bg->addWidget(contenedor);
    auto* col = new QVBoxLayout(contenedor);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    barra_titulo = new BarraTitulo(contenedor);
    connect(barra_titulo->chip_cuenta, &ChipEstadoCuenta::clic_conectar, this,
            [this] { nucleo_->mostrar_dialogo_cuentas(); });
    connect(barra_titulo->chip_cuenta, &ChipEstadoCuenta::clic_perfil, this,
            [this] { nucleo_->mostrar_dialogo_cuentas(); });
    connect(barra_titulo->btn_minimizar, &QPushButton::clicked, this, &QWidget::showMinimized);
    connect(barra_titulo->btn_maximizar, &QPushButton::clicked, this,
            &VentanaPrincipal::toggle_maximize);
    // The close button goes straight to the tray routine and does not pass through closeEvent;
    // both paths end in the same place.
    connect(barra_titulo->btn_cerrar, &QPushButton::clicked, this,
            &VentanaPrincipal::minimize_to_tray);
    col->addWidget(barra_titulo);

    banner_actualizacion = new QFrame(contenedor);
    banner_actualizacion->setObjectName(QStringLiteral("banner_actualizacion"));
    banner_actualizacion->setFixedHeight(44);
    banner_actualizacion->setStyleSheet(QStringLiteral(
        "QFrame#banner_actualizacion { background: rgba(239, 68, 68, 0.12); border: none; "
        "border-bottom: 1px solid rgba(239, 68, 68, 0.25); }"));
    auto* fila_banner = new QHBoxLayout(banner_actualizacion);
    fila_banner->setContentsMargins(20, 0, 16, 0);
    fila_banner->setSpacing(12);
    auto* icono_banner = new QLabel(banner_actualizacion);
    icono_banner->setPixmap(Iconos::rocket(18, color_token("rojo_error")).pixmap(18, 18));
    icono_banner->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    lbl_texto_banner = new QLabel(_t("banner_version_requerida"), banner_actualizacion);
    lbl_texto_banner->setObjectName(QStringLiteral("lbl_texto_banner"));
    // The banner text includes a version read from the update data, so it is shown as plain text
    // and not interpreted as markup.
    lbl_texto_banner->setTextFormat(Qt::PlainText);
    QFont fuente_banner(QStringLiteral("Segoe UI"), 9);
    fuente_banner.setWeight(QFont::DemiBold);
    lbl_texto_banner->setFont(fuente_banner);
    lbl_texto_banner->setStyleSheet(
        qss_con_paleta("color: @rojo_error; background: transparent; border: none;"));
    btn_banner_actualizar = new QPushButton(_t("banner_actualizar_ahora"), banner_actualizacion);
    btn_banner_actualizar->setObjectName(QStringLiteral("btn_banner_actualizar"));
    btn_banner_actualizar->setAccessibleName(_t("banner_actualizar_ahora"));
    btn_banner_actualizar->setFixedHeight(28);
    btn_banner_actualizar->setCursor(Qt::PointingHandCursor);
    btn_banner_actualizar->setStyleSheet(
        qss_con_paleta("QPushButton { background: @rojo_error; color: @sobre_acento; font-weight: "
                       "bold; font-size: 11px; border: none; border-radius: 6px; padding: 0 14px; "
                       "outline: none; }QPushButton:hover { background: @rojo_peligro; }"));
    connect(btn_banner_actualizar, &QPushButton::clicked, this,
            &VentanaPrincipal::_al_pulsar_banner);
    fila_banner->addWidget(icono_banner);
    fila_banner->addWidget(lbl_texto_banner, 1);
    fila_banner->addWidget(btn_banner_actualizar);
    // Hidden until _al_detectar_actualizacion shows it; a hidden widget takes no room in the
    // column.
    banner_actualizacion->hide();
    col->addWidget(banner_actualizacion);

    tabs = new PestanasVentana(contenedor);
    tabs->setObjectName(QStringLiteral("tabs"));
    // Without scroll buttons the tabs have to share the window's width, which the minimum size
    // keeps from shrinking too far.
    tabs->setUsesScrollButtons(false);
    tabs->setDocumentMode(true);
    // Before the pages exist: a style sheet set later restyles every widget under it again.
    estilar_pestanas();
    // Each page is built inside the tab widget's own stack, where addTab leaves it: a page
    // moved there from another parent has every widget under it restyled once more.
    QWidget* pila = tabs->findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly);
    if (!pila) {
        pila = tabs;
    }
    tab_inicio = new TabInicio(*nucleo_, *this, pila);
    // The explorer and the settings are the costliest hidden pages to build and style; each
    // waits until it is opened.
    hueco_explorador_ = hueco_pestana(pila);
    tab_programacion = new TabProgramacion(pila);
    tab_progreso = new TabProgreso(pila);
    tab_logs = new TabLogs(pila);
    hueco_ajustes_ = hueco_pestana(pila);
    // This order fixes the tab indexes. The icon array, the list of text keys and the PESTANA
    // constants all rely on it, so a new or moved tab has to be changed in each of them.
    for (QWidget* p :
         std::initializer_list<QWidget*>{tab_inicio, hueco_explorador_, tab_programacion,
                                         tab_progreso, tab_logs, hueco_ajustes_}) {
        tabs->addTab(p, QString());
    }
    col->addWidget(tabs, 1);

    connect(tab_programacion, &TabProgramacion::auto_sync_cambiado, this,
            [this](bool activo) { nucleo_->establecer_auto_sync(activo); });
    connect(tab_programacion, &TabProgramacion::frecuencia_cambiada, this,
            [this](int minutos) { nucleo_->establecer_frecuencia(minutos); });
    connect(tab_progreso, &TabProgreso::sincronizar_solicitado, this,
            [this] { nucleo_->iniciar_sincronizacion(false); });
    connect(tab_logs, &TabLogs::aviso, this,
            [this](const QString& texto) { nucleo_->mostrar_toast(texto.toStdString()); });

    // Connected only after the pages are in: adding the first tab already changes the current
    // index, and the slots would run on a half-built tab widget. That is why the icons for index 0
    // are set by hand below.
    connect(tabs, &QTabWidget::currentChanged, this, &VentanaPrincipal::actualizar_iconos_tabs);
    connect(tabs, &QTabWidget::currentChanged, this,
            &VentanaPrincipal::al_cambiar_pestana_explorador);
    setAcceptDrops(true);
    // Also gives the tabs their first visible captions, since they were added with empty ones. The
    // tray menu does not exist yet at this point, which the method checks for.
    refrescar_textos_idioma();
    actualizar_iconos_tabs(0);
    // The title bar and every tab styled themselves in the active theme as they were built.
    tema_aplicado_ = obtener_tema_actual();
    redibujar_chip_cuenta();
}

// Lists only the tabs that exist, so loops over it never meet a null pointer and never force a
// deferred tab to be built. The explorer is inserted at its tab position to keep the visible
// order.
QList<Pestana*> VentanaPrincipal::pestanas() const {
    QList<Pestana*> lista{tab_inicio, tab_programacion, tab_progreso, tab_logs};
    if (tab_explorador_) {
        lista.insert(PESTANA_EXPLORADOR, tab_explorador_);
    }
    if (tab_ajustes_) {
        lista.append(tab_ajustes_);
    }
    return lista;
}

// Returns the settings tab and builds it on the first call. Until then the other slots leave what
// they receive in members, and this method replays them in one pass, so the tab opens in the state
// it would have had if it had existed from the start.
TabAjustes* VentanaPrincipal::ajustes() {
    if (tab_ajustes_) {
        return tab_ajustes_;
    }
    // Built in the active theme and language, then brought to what the window reported since.
    tab_ajustes_ = new TabAjustes(*nucleo_, hueco_ajustes_);
    hueco_ajustes_->layout()->addWidget(tab_ajustes_);
    tab_ajustes_->establecer_bloqueado(pestanas_bloqueadas_);
    if (cuentas_mostradas_) {
        // The tab receives a pointer into cuentas_mostradas_, so the stored copy is released only
        // further down, after the call.
        tab_ajustes_->actualizar_estado_sesion(&*cuentas_mostradas_);
    }
    // For these two only the fact that a refresh was asked for is kept: the tab's method takes no
    // data.
    if (info_cuenta_pedida_) {
        tab_ajustes_->actualizar_info_cuenta();
    }
    if (resumen_multinube_pedido_) {
        tab_ajustes_->actualizar_resumen_multinube();
    }
    if (ajustes_mostrados_) {
        tab_ajustes_->mostrar_ajustes(*ajustes_mostrados_);
    }
    if (idioma_elegido_) {
        tab_ajustes_->seleccionar_idioma(*idioma_elegido_);
    }
    if (tema_elegido_) {
        tab_ajustes_->establecer_tema_seleccionado(*tema_elegido_);
    }
    // From now on the slots write to the tab directly and no longer update these copies, so they
    // are dropped instead of being left to grow old.
    cuentas_mostradas_.reset();
    ajustes_mostrados_.reset();
    // The signals are connected after the stored values are in place, so nothing emitted while
    // filling the tab can come back as a user's change of language or theme.
    conectar_tab_ajustes();
    // The page may already be on screen when the tab is added to it, and a child added to a
    // visible parent stays hidden until it is shown.
    tab_ajustes_->show();
    return tab_ajustes_;
}

// The same pattern as ajustes(), with less to replay: the lock state, and the footer left by a
// sign-out that happened before the tab was built.
TabExploradorDrive* VentanaPrincipal::explorador() {
    if (tab_explorador_) {
        return tab_explorador_;
    }
    // Built in the active theme and language, then brought to what the window reported since.
    tab_explorador_ = new TabExploradorDrive(*nucleo_, hueco_explorador_);
    hueco_explorador_->layout()->addWidget(tab_explorador_);
    tab_explorador_->establecer_bloqueado(pestanas_bloqueadas_);
    if (pie_explorador_) {
        tab_explorador_->vaciar_con_pie(*pie_explorador_);
        // The footer describes that one sign-out, so it is used once and cleared.
        pie_explorador_.reset();
    }
    tab_explorador_->show();
    return tab_explorador_;
}

// --- Settings tab
// ----------------------------------------------------------------------------------

void VentanaPrincipal::conectar_tab_ajustes() {
    connect(tab_ajustes_, &TabAjustes::idioma_cambiado, this,
            [this](const QString& codigo) { cambiar_idioma(codigo.toStdString()); });
    connect(tab_ajustes_, &TabAjustes::tema_cambiado, this,
            [this](const QString& preferencia) { cambiar_tema(preferencia.toStdString()); });
    connect(tab_ajustes_, &TabAjustes::purgar_cache_solicitado, this,
            &VentanaPrincipal::purgar_cache_con_confirmacion);
    connect(tab_ajustes_, &TabAjustes::abrir_logs_solicitado, this,
            &VentanaPrincipal::abrir_logs_diagnostico);
    connect(tab_ajustes_, &TabAjustes::gestionar_cuentas_solicitado, this,
            [this] { nucleo_->mostrar_dialogo_cuentas(); });
}

void VentanaPrincipal::purgar_cache_con_confirmacion() {
    // The cache only saves work, but purging it makes the next run compare every file again.
    if (confirmar(_t("ajustes_btn_purgar_cache").toStdString(),
                  _t("confirmar_purgar_cache").toStdString())) {
        nucleo_->purgar_cache_local();
    }
}

void VentanaPrincipal::refrescar_info_cuenta() {
    // The request is remembered even when the tab exists; the flag is only read while the tab is
    // being built.
    info_cuenta_pedida_ = true;
    if (tab_ajustes_) {
        tab_ajustes_->actualizar_info_cuenta();
    }
}

// The icon and menu are created even when no tray is available, and only showing the icon depends
// on it. Code that needs a working tray therefore checks isVisible() and not just the pointer.
void VentanaPrincipal::init_system_tray() {
    tray = new QSystemTrayIcon(Iconos::tray_icon(), this);
    tray->setToolTip(QStringLiteral("Tarvelin Enterprise"));
    menu_tray = new QMenu(this);
    menu_tray->setObjectName(QStringLiteral("menu_tray"));
    menu_tray->setStyleSheet(estilo_menu_bandeja());
    // Rebuilding just before the menu opens keeps the accounts and the sync entry current, even if
    // no signal announced the change.
    connect(menu_tray, &QMenu::aboutToShow, this, &VentanaPrincipal::_actualizar_menu_tray);
    _actualizar_menu_tray();
    tray->setContextMenu(menu_tray);
    connect(tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        // A single or a double click brings the window back; other reasons, such as the context
        // click that opens the menu, are left alone.
        if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick) {
            _restaurar_al_frente();
        }
    });
    if (bandeja_disponible_) {
        tray->show();
    }
}

// Built from the accounts the core already holds: opening the menu never waits for a server.
void VentanaPrincipal::_actualizar_menu_tray() {
    // Clearing deletes the actions the menu owns, and their connections go with them, so repeated
    // rebuilds neither pile up entries nor trigger an action twice.
    menu_tray->clear();
    const std::vector<Json> cuentas =
        nucleo_->estado_conectado() ? nucleo_->cuentas_activas() : std::vector<Json>{};
    if (!cuentas.empty()) {
        menu_tray
            ->addAction(_t("bandeja_cuentas_activas",
                           {{"cantidad", static_cast<qlonglong>(cuentas.size())}}))
            ->setEnabled(false);
        for (const Json& c : cuentas) {
            // An account named "Trabajo" with no address gives "  ● Trabajo"; when there is an
            // address it follows in brackets. The row is disabled because it informs and does
            // nothing when clicked.
            QString entrada = QStringLiteral("  ● ") + q(texto_de(c, "nombre"));
            const std::string correo = texto_de(c, "correo");
            if (!correo.empty()) {
                entrada +=
                    QStringLiteral("  (") + texto_motor_en_idioma(q(correo)) + QLatin1Char(')');
            }
            menu_tray->addAction(entrada)->setEnabled(false);
        }
    } else {
        menu_tray->addAction(QStringLiteral("  ○ ") + _t("bandeja_sin_cuentas"))->setEnabled(false);
    }
    connect(menu_tray->addAction(QStringLiteral("  ⚙ ") + _t("bandeja_gestionar_cuentas")),
            &QAction::triggered, this, [this] { nucleo_->mostrar_dialogo_cuentas(); });
    menu_tray->addSeparator();
    // During a run a disabled notice takes the place of the sync action, so a second run cannot be
    // asked for from here.
    if (nucleo_->sincronizacion_en_curso()) {
        menu_tray->addAction(QStringLiteral("  ⏳ ") + _t("bandeja_sincronizacion_en_curso"))
            ->setEnabled(false);
    } else {
        QAction* sync =
            menu_tray->addAction(QStringLiteral("  🔄 ") + _t("bandeja_sincronizar_ahora"));
        sync->setEnabled(!cuentas.empty());
        connect(sync, &QAction::triggered, this,
                [this] { nucleo_->iniciar_sincronizacion(false); });
    }
    menu_tray->addSeparator();
    connect(menu_tray->addAction(_t("bandeja_abrir")), &QAction::triggered, this,
            &VentanaPrincipal::_restaurar_al_frente);
    connect(menu_tray->addAction(_t("bandeja_salir")), &QAction::triggered, this,
            &VentanaPrincipal::salir_aplicacion);
}

// All six icons are made again on each change, because an icon carries its selected look in
// itself: the old tab has to lose it as the new one gains it. The index is compared with fixed
// positions, in the order the pages were added.
void VentanaPrincipal::actualizar_iconos_tabs(int indice) {
    const QIcon iconos[] = {
        Iconos::home(18, {}, indice == 0),        Iconos::cloud(18, {}, indice == 1),
        Iconos::schedule(18, {}, indice == 2),    Iconos::sync(18, {}, indice == 3),
        Iconos::description(18, {}, indice == 4), Iconos::settings(18, {}, indice == 5),
    };
    for (int i = 0; i < 6; ++i) {
        tabs->setTabIcon(i, iconos[i]);
    }
    tabs->setIconSize(QSize(18, 18));
}

void VentanaPrincipal::toggle_maximize() {
    if (isMaximized()) {
        showNormal();
    } else {
        showMaximized();
    }
}

// Brings the window back from the tray, from the taskbar or from behind other windows. Hidden and
// minimised are separate states and a window can be in both, so each is undone in turn before the
// window is raised.
void VentanaPrincipal::_restaurar_al_frente() {
    if (isHidden()) {
        show();
    }
    if (isMinimized()) {
        showNormal();
    }
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    raise();
    activateWindow();
    // The desktop may refuse to give the focus to a program in the background, so the platform
    // layer is asked as well, using the native window handle.
    plataforma::traer_ventana_al_frente(static_cast<std::uintptr_t>(winId()));
}

// Without a tray (common on GNOME) a hidden window could never come back: minimise instead.
void VentanaPrincipal::minimize_to_tray() {
    if (!bandeja_disponible_) {
        showMinimized();
        return;
    }
    hide();
    // The balloon explains where the window went, so it is shown only when the icon is really
    // visible and the user has notifications on.
    if (tray && tray->isVisible() && nucleo_->ajustes().notificaciones) {
        tray->showMessage(QStringLiteral("Tarvelin Enterprise"),
                          _t("bandeja_sigue_en_segundo_plano"), QSystemTrayIcon::Information,
                          DURACION_GLOBO_BANDEJA_MS);
    }
}

void VentanaPrincipal::closeEvent(QCloseEvent* evento) {
    // salir_aplicacion sets this flag. Qt asks the open windows to close when quitting, and an
    // ignored event there would cancel the exit.
    if (saliendo_) {
        evento->accept();
        return;
    }
    // Closing only hides: the program keeps watching and syncing until quit from the tray.
    evento->ignore();
    minimize_to_tray();
}

// The flag goes first so that closeEvent lets the window close. The core is then stopped, with
// ESPERA_SALIDA_MS as its limit, before the event loop is told to end.
void VentanaPrincipal::salir_aplicacion() {
    saliendo_ = true;
    nucleo_->detener_para_salir(ESPERA_SALIDA_MS);
    QApplication::quit();
}

void VentanaPrincipal::mousePressEvent(QMouseEvent* evento) {
    if (evento->button() == Qt::LeftButton) {
        // The press position, measured from the window's corner, is kept as the grip for moving
        // the frameless window. A press that a child such as a button accepts does not get here,
        // so it starts no drag.
        click_pos_ = evento->position().toPoint();
    }
    QMainWindow::mousePressEvent(evento);
}

void VentanaPrincipal::mouseMoveEvent(QMouseEvent* evento) {
    if (click_pos_ && (evento->buttons() & Qt::LeftButton) && !isMaximized()) {
        // Cursor position minus grip gives the new corner: pressed at 200, 20 and now at 900, 420
        // on the screen, the window goes to 700, 400. A maximised window is not moved.
        move(evento->globalPosition().toPoint() - *click_pos_);
    }
    QMainWindow::mouseMoveEvent(evento);
}

void VentanaPrincipal::mouseReleaseEvent(QMouseEvent* evento) {
    // Dropping the grip ends the drag, so later movement has no effect until the next press.
    click_pos_.reset();
    QMainWindow::mouseReleaseEvent(evento);
}

// --- Language and theme --------------------------------------------------------------------------

void VentanaPrincipal::refrescar_textos_idioma() {
    // The keys follow the order in which the pages were added. The accessible name goes on the
    // page held by the tab widget, which for the explorer and the settings is their placeholder.
    static const char* const CLAVES[] = {"tab_inicio",    "tab_explorador", "tab_automatizacion",
                                         "tab_actividad", "tab_consola",    "tab_ajustes"};
    for (int i = 0; i < 6; ++i) {
        tabs->setTabText(i, _t(CLAVES[i]));
        tabs->widget(i)->setAccessibleName(_t(CLAVES[i]));
    }
    barra_titulo->refrescar_textos_idioma();
    refrescar_papeles_estado_vivo(this);
    // Tabs not built yet are absent from this list; they take the current language when they are
    // created.
    for (Pestana* p : pestanas()) {
        p->refrescar_textos_idioma();
    }
    if (menu_tray) {
        _actualizar_menu_tray();
    }
    // The chip and the banner mix translated words with live data, so they are written again from
    // the current state instead of being translated in place.
    redibujar_chip_cuenta();
    mostrar_textos_banner();
}

void VentanaPrincipal::redibujar_chip_cuenta() {
    // The redraw asks the core for account data, and an exception from there must not break off
    // the language or theme change that called for it.
    try {
        const bool conectado = nucleo_->estado_conectado();
        barra_titulo->chip_cuenta->actualizar_estado(
            conectado, nucleo_->obtener_info_cuenta_google(),
            conectado ? nucleo_->cuentas_activas() : std::vector<Json>{});
    } catch (...) {
        // The chip keeps its texts; the next account refresh rewrites them.
    }
}

// Chooses between three texts: the general one with no update pending, a paused notice with the
// version when the installer can run here, and a pointer to the web page when it cannot. It reads
// only stored data, so a change of language can call it at any time.
void VentanaPrincipal::mostrar_textos_banner() {
    const QString version = datos_actualizacion_pendiente_
                                ? q(texto_de(*datos_actualizacion_pendiente_, "version"))
                                : QString();
    if (!datos_actualizacion_pendiente_) {
        lbl_texto_banner->setText(_t("banner_version_requerida"));
        btn_banner_actualizar->setText(_t("banner_actualizar_ahora"));
        btn_banner_actualizar->setAccessibleName(_t("banner_actualizar_ahora"));
    } else if (instalador_disponible_) {
        lbl_texto_banner->setText(_t("banner_version_pausada", {{"version", version}}));
    } else {
        lbl_texto_banner->setText(_t("banner_version_en_pagina", {{"version", version}}));
        btn_banner_actualizar->setText(_t("banner_ver_pagina"));
        btn_banner_actualizar->setAccessibleName(_t("banner_ver_pagina_fabricante"));
    }
}

// The path for a choice made by the user. A code that establecer_idioma_global rejects changes
// nothing. Otherwise the texts change first, so the message that follows is already in the new
// language, and the core is told as well.
void VentanaPrincipal::cambiar_idioma(const std::string& codigo_idioma) {
    if (!establecer_idioma_global(codigo_idioma)) {
        return;
    }
    refrescar_textos_idioma();
    nucleo_->establecer_idioma(codigo_idioma);
    nucleo_->mostrar_toast(_t("msg_idioma_cambiado").toStdString());
    nucleo_->log("[i18n] Idioma del sistema cambiado a: " + codigo_idioma);
}

// The path for the language the core has loaded: it updates the screen and the selector but
// reports nothing back, which keeps loading from counting as a new choice.
void VentanaPrincipal::aplicar_idioma(const std::string& codigo) {
    establecer_idioma_global(codigo);
    if (tab_ajustes_) {
        tab_ajustes_->seleccionar_idioma(q(codigo));
    } else {
        idioma_elegido_ = q(codigo);
    }
    refrescar_textos_idioma();
}

// Applies a preference, which may be "sistema", by turning it into an actual theme with the last
// known state of the desktop. With guardar false it only changes the screen; aplicar_tema uses
// that for a value that came from the core and needs no storing or message.
void VentanaPrincipal::cambiar_tema(const std::string& preferencia, bool guardar) {
    preferencia_tema_ = preferencia;
    if (tab_ajustes_) {
        tab_ajustes_->establecer_tema_seleccionado(q(preferencia));
    } else {
        // Before the settings tab exists the choice waits here, and ajustes() selects it when the
        // tab is built.
        tema_elegido_ = q(preferencia);
    }
    const QString efectivo = obtener_tema_efectivo(q(preferencia), sistema_oscuro_);
    aplicar_tema_interfaz(efectivo);
    if (guardar) {
        nucleo_->establecer_preferencia_tema(preferencia);
        nucleo_->mostrar_toast(_t("toast_tema_actualizado").toStdString());
        nucleo_->log("[Tema] Preferencia de tema: " + preferencia +
                     " (Efectivo: " + efectivo.toStdString() + ")");
    }
}

void VentanaPrincipal::aplicar_tema(const std::string& preferencia) {
    cambiar_tema(preferencia, false);
}

// Runs on each tick of the timer. A fixed preference skips the question, and the answer arrives
// later in aplicar_resultado_sonda.
void VentanaPrincipal::_verificar_cambio_tema_so() {
    if (preferencia_tema_ == "sistema") {
        sonda_tema_->consultar();
    }
}

// The desktop's answer: followed only while the preference is "sistema".
void VentanaPrincipal::aplicar_resultado_sonda(bool oscuro) {
    // Stored before any check, so that a later switch to "sistema" starts from the latest answer
    // even if it arrived under a fixed theme.
    sistema_oscuro_ = oscuro;
    if (preferencia_tema_ != "sistema") {
        respuesta_inicial_pendiente_ = false;
        return;
    }
    const QString efectivo = obtener_tema_efectivo(QStringLiteral("sistema"), oscuro);
    // The usual case: the desktop has not changed, so nothing is logged or redrawn.
    if (efectivo == obtener_tema_actual()) {
        respuesta_inicial_pendiente_ = false;
        return;
    }
    // Reads the flag and clears it in one step, so only the first answer after an undecided start
    // is applied without a log line. Later differences are real changes and are logged below.
    if (std::exchange(respuesta_inicial_pendiente_, false)) {
        aplicar_tema_interfaz(efectivo);
        return;
    }
    QString modo = efectivo;
    modo[0] = modo[0].toUpper();
    nucleo_->log("[Tema] Cambio de tema del sistema operativo detectado -> Modo " +
                 modo.toStdString());
    aplicar_tema_interfaz(efectivo);
}

void VentanaPrincipal::aplicar_tema_interfaz(const QString& tema_efectivo) {
    // The active theme changes first, because the styles rebuilt below take their colours from it.
    // The result is then compared with what is on screen: choosing a fixed dark theme on a desktop
    // already followed as dark ends here.
    establecer_tema(tema_efectivo);
    // Restyling every widget costs tens of milliseconds and would change nothing.
    if (obtener_tema_actual() == tema_aplicado_) {
        return;
    }
    bg->update();
    barra_titulo->refrescar_estilos_tema();
    estilar_pestanas();
    for (Pestana* p : pestanas()) {
        try {
            p->refrescar_estilos_tema();
        } catch (...) {
            // One tab's failure must not leave the others in the old theme.
        }
    }
    // Set after the widgets are restyled, since it stands for what they show and not for what was
    // asked. A deferred tab needs no entry, as it is built in the active theme.
    tema_aplicado_ = obtener_tema_actual();
    redibujar_chip_cuenta();
    update();
}

// Called before the pages exist and again on each change of theme. The arguments fill the numbered
// places in order, and %4, the primary text colour, serves both the selected tab and the one under
// the pointer.
void VentanaPrincipal::estilar_pestanas() {
    tabs->setStyleSheet(
        QStringLiteral(
            "QTabWidget::pane { background: transparent; border: none; }"
            "QTabBar { background: transparent; border: none; qproperty-drawBase: 0; }"
            "QTabBar::tab { background: transparent; color: %1; padding: 8px 14px; margin: 2px "
            "2px; border-radius: 6px; font-family: %2; font-size: 13px; font-weight: 600; "
            "border: 1px solid transparent; }"
            "QTabBar::tab:selected { background: %3; color: %4; border: 1px solid %5; "
            "border-bottom: 2px solid %6; }"
            "QTabBar::tab:hover:!selected { background: %7; color: %4; }")
            .arg(color_token("texto_secundario"), PILA_FUENTES, color_token("superficie_base"),
                 color_token("texto_primario"), color_token("borde_sutil"),
                 color_token("azul_accion"), color_token("superficie_elevada")));
}

void VentanaPrincipal::abrir_logs_diagnostico() {
    tabs->setCurrentIndex(PESTANA_CONSOLA);
    nucleo_->mostrar_toast(_t("toast_mostrando_registros").toStdString());
}

// --- Updates
// --------------------------------------------------------------------------------------

void VentanaPrincipal::establecer_abridor_actualizacion(std::function<void(const Json&)> abridor) {
    // Until an opener is set, a detected update shows only the banner, because
    // _abrir_modal_actualizacion_pendiente returns early without one.
    abridor_actualizacion_ = std::move(abridor);
}

void VentanaPrincipal::_al_detectar_actualizacion(const Json& datos) {
    const std::string version = texto_de(datos, "version");
    // Stored before the banner texts are written and the dialog is opened, because both read the
    // update from this member.
    datos_actualizacion_pendiente_ = datos;
    nucleo_->log("[Actualizador] ¡Actualización requerida detectada!: v" + version);
    if (instalador_disponible_) {
        mostrar_textos_banner();
        banner_actualizacion->show();
        // The update is required, so work stops until it is installed. The banner and the title
        // bar lie outside the tab widget, so the update button and the window buttons still
        // respond.
        tabs->setEnabled(false);
        nucleo_->detener_sincronizacion();
    } else {
        // Nothing here can install it: say so, offer the vendor's page, and keep working.
        mostrar_textos_banner();
        // Without an https address the button would have nothing to open, so only the text
        // remains.
        btn_banner_actualizar->setVisible(QString::fromUtf8(ajustes_compilacion::URL_VENDEDOR)
                                              .startsWith(QStringLiteral("https://")));
        banner_actualizacion->show();
    }
    _abrir_modal_actualizacion_pendiente();
}

// The button does what its caption offers: it opens the update dialog again where the installer
// works, and otherwise the web page. The address is checked here too, so nothing but https is
// handed to the browser.
void VentanaPrincipal::_al_pulsar_banner() {
    if (instalador_disponible_) {
        _abrir_modal_actualizacion_pendiente();
        return;
    }
    const std::string pagina = ajustes_compilacion::URL_VENDEDOR;
    if (pagina.rfind("https://", 0) == 0) {
        abrir_navegador(pagina);
    }
}

void VentanaPrincipal::_abrir_modal_actualizacion_pendiente() {
    // A periodic check that finds the update again while its dialog is open adds nothing.
    if (!datos_actualizacion_pendiente_ || !abridor_actualizacion_ ||
        dialogo_actualizacion_abierto_) {
        return;
    }
    // The flag covers the whole call. If the opener runs a modal dialog, events are still
    // processed meanwhile, and a repeated detection comes back in here and returns at once.
    dialogo_actualizacion_abierto_ = true;
    abridor_actualizacion_(*datos_actualizacion_pendiente_);
    dialogo_actualizacion_abierto_ = false;
}

// --- What the core reports ----------------------------------------------------------------------

std::optional<EleccionNubeDestino>
VentanaPrincipal::elegir_nube_destino(const std::vector<Json>& proveedores,
                                      const std::string& ruta_local,
                                      const std::string& nombre_sugerido) {
    // When the window is hidden in the tray the dialog gets no parent, so it does not depend on a
    // window the user cannot see. Cancelling gives an empty result, which keeps it apart from any
    // real choice.
    DialogoSelectorNubeDestino dialogo(nucleo_->gestor_proveedores(), proveedores, q(ruta_local),
                                       q(nombre_sugerido), isVisible() ? this : nullptr);
    // The addresses known now at once; fresher ones when the background refresh answers (the
    // dialog never waits for a cloud, and a late answer after it closed is dropped).
    dialogo.mostrar_cuentas(nucleo_->cuentas().cuentas_activas());
    refrescar_perfiles_en_segundo_plano(*nucleo_, &dialogo, false, [this, &dialogo] {
        dialogo.mostrar_cuentas(nucleo_->cuentas().cuentas_activas());
    });
    if (dialogo.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialogo.obtener_resultado();
}

std::optional<SeleccionCarpetaNube>
VentanaPrincipal::elegir_carpeta_nube(const std::string& nombre_sugerido,
                                      const std::string& proveedor_inicial) {
    DialogoSelectorCarpetaDrive dialogo(
        nucleo_->gestor_proveedores(), q(nombre_sugerido),
        proveedor_inicial.empty() ? std::string(PROVEEDOR_POR_DEFECTO) : proveedor_inicial,
        nucleo_->ajustes().modo_espejo, isVisible() ? this : nullptr);
    if (dialogo.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialogo.resultado_seleccion;
}

void VentanaPrincipal::mostrar_dialogo_cuentas() {
    DialogoGestionCuentas dialogo(*nucleo_, this);
    connect(&dialogo, &DialogoGestionCuentas::cuenta_actualizada, this, [this](const QString& id) {
        nucleo_->on_cuenta_multinube_actualizada(id.toStdString());
    });
    // This blocks until the dialog closes. The dialog lives on the stack, so its connection ends
    // with it, and the summary is refreshed afterwards to pick up what was changed inside.
    dialogo.exec();
    // Remembered so that a settings tab built later asks for the summary as well.
    resumen_multinube_pedido_ = true;
    if (tab_ajustes_) {
        tab_ajustes_->actualizar_resumen_multinube();
    }
}

bool VentanaPrincipal::confirmar(const std::string& titulo, const std::string& texto) {
    return caja_pregunta(isVisible() ? this : nullptr, q(titulo), q(texto), false);
}

// Shown once the window is up, without blocking start-up.
void VentanaPrincipal::mostrar_aviso_inicio(const std::string& texto) {
    // The text is captured by value because the caller's string may be gone by the time the event
    // loop runs this. Tying the call to the window drops it if the window is destroyed first.
    QTimer::singleShot(0, this, [this, texto] {
        auto* dialogo =
            new DialogoMensajeNativo(QStringLiteral("Tarvelin Enterprise"), _t("aviso_al_iniciar"),
                                     texto_motor_en_idioma(q(texto)), QStringLiteral("advertencia"),
                                     {}, _t("btn_aceptar"), this);
        dialogo->setAttribute(Qt::WA_DeleteOnClose);
        // open() returns at once, unlike exec(), so the dialog has to live on the heap and delete
        // itself when closed.
        dialogo->open();
    });
}

void VentanaPrincipal::mostrar_toast(const std::string& texto, bool es_error) {
    // nucleo_ is null while the core is being destroyed, because reset() clears the pointer before
    // deleting the object, and a message sent during that stop must not go through it.
    if (!nucleo_ || !nucleo_->ajustes().notificaciones) {
        return;
    }
    mostrar_notificacion_flotante(q(texto), es_error, QStringLiteral("Tarvelin Enterprise"), this);
}

void VentanaPrincipal::mostrar_globo_bandeja(const std::string& titulo, const std::string& texto,
                                             bool es_advertencia, int duracion_ms) {
    if (tray && tray->isVisible()) {
        tray->showMessage(q(titulo), q(texto),
                          es_advertencia ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information,
                          duracion_ms);
    }
}

void VentanaPrincipal::agregar_linea_consola(const std::string& linea) {
    // The observer is connected before initUI creates this tab, so a line that arrives that early
    // is left out of the console.
    if (tab_logs) {
        tab_logs->agregar_log(q(linea));
    }
}

void VentanaPrincipal::cambiar_pestana(int indice) {
    tabs->setCurrentIndex(indice);
}

void VentanaPrincipal::mostrar_vista(VistaNucleo vista) {
    // Activity has a tab of its own; any other view leads to the home tab.
    cambiar_pestana(vista == VistaNucleo::actividad ? PESTANA_ACTIVIDAD : PESTANA_INICIO);
}

void VentanaPrincipal::mostrar_aviso_conectado(const std::string& texto) {
    auto* aviso = new VentanaAvisoConectado(q(texto), 2500, nullptr);
    // The notice is centred over the window, or over the primary screen when the window is hidden.
    // Half its own size is taken off the centre point: one of 300 by 100 starts 150 to the left
    // and 50 above. It has no parent, so it can appear while the window is hidden.
    const QRect marco = isVisible() ? frameGeometry()
                                    : (QGuiApplication::primaryScreen()
                                           ? QGuiApplication::primaryScreen()->availableGeometry()
                                           : QRect());
    aviso->move(marco.center() - QPoint(aviso->width() / 2, aviso->height() / 2));
    aviso->show();
}

void VentanaPrincipal::reiniciar_actividad() {
    tab_progreso->reset();
}

void VentanaPrincipal::mostrar_progreso(int porcentaje) {
    tab_progreso->progress_ring->set_value(porcentaje);
}

void VentanaPrincipal::mostrar_estadisticas(int procesados, int totales, std::int64_t bytes) {
    tab_progreso->actualizar_estadisticas(procesados, totales, bytes);
}

void VentanaPrincipal::mostrar_velocidad(double bytes_por_segundo, double segundos_restantes) {
    tab_progreso->actualizar_velocidad_y_eta(bytes_por_segundo, segundos_restantes);
}

void VentanaPrincipal::mostrar_texto_estado(const std::string& texto) {
    tab_progreso->mostrar_estado(q(texto));
}

// Connects every core report this window handles in one place. Each slot runs with the window as
// receiver, so the connections end when either side is destroyed. It is called right after the
// core is created, before there are widgets.
void VentanaPrincipal::escuchar_nucleo() {
    const ObservadorNucleo* o = &nucleo_->observador();
    using O = ObservadorNucleo;
    using V = VentanaPrincipal;
    connect(o, &O::linea_consola, this, &V::agregar_linea_consola);
    connect(o, &O::toast, this, &V::mostrar_toast);
    connect(o, &O::globo_bandeja, this, &V::mostrar_globo_bandeja);
    connect(o, &O::aviso_inicio, this, &V::mostrar_aviso_inicio);
    connect(o, &O::aviso_conectado, this, &V::mostrar_aviso_conectado);
    connect(o, &O::frente_pedido, this, &V::restaurar_al_frente);
    connect(o, &O::vista_pedida, this, &V::mostrar_vista);
    connect(o, &O::actividad_reiniciada, this, &V::reiniciar_actividad);
    connect(o, &O::progreso, this, &V::mostrar_progreso);
    connect(o, &O::estadisticas, this, &V::mostrar_estadisticas);
    connect(o, &O::velocidad, this, &V::mostrar_velocidad);
    connect(o, &O::texto_estado, this, &V::mostrar_texto_estado);
    connect(o, &O::tono_estado, this, &V::mostrar_tono_estado);
    connect(o, &O::estado_ejecucion, this, &V::mostrar_estado_ejecucion);
    connect(o, &O::proxima_ejecucion, this, &V::mostrar_proxima_ejecucion);
    connect(o, &O::elementos_sincronizados, this, &V::actualizar_elementos_sincronizados);
    connect(o, &O::ajustes_cambiados, this, &V::actualizar_ajustes);
    connect(o, &O::idioma_cargado, this, &V::aplicar_idioma);
    connect(o, &O::tema_cargado, this, &V::aplicar_tema);
    connect(o, &O::estado_cuentas, this, &V::actualizar_estado_cuentas);
    connect(o, &O::info_cuenta_cambiada, this, &V::refrescar_info_cuenta);
    connect(o, &O::sesion_google_iniciada, this, &V::al_iniciar_sesion_google);
    connect(o, &O::sesion_google_cerrada, this, &V::al_cerrar_sesion_google);
}

void VentanaPrincipal::mostrar_tono_estado(TonoEstado tono) {
    tab_progreso->mostrar_tono_estado(tono);
}

void VentanaPrincipal::mostrar_estado_ejecucion(EstadoEjecucion estado) {
    tab_inicio->mostrar_estado_ejecucion(estado);
    // Any state other than inactiva counts as a run for the activity tab, which then keeps its
    // button off and leaves the status line to the run.
    tab_progreso->establecer_ejecucion_activa(estado != EstadoEjecucion::inactiva);
}

void VentanaPrincipal::mostrar_proxima_ejecucion(const std::string& texto) {
    tab_programacion->set_proxima_ejecucion(q(texto));
}

// The schedule tab exists from the start and is updated directly. The settings tab may not, so the
// latest values wait in ajustes_mostrados_, each report replacing the one before.
void VentanaPrincipal::actualizar_ajustes(const AjustesSync& ajustes) {
    tab_programacion->mostrar_valores(ajustes.auto_sync, ajustes.frecuencia_minutos);
    if (tab_ajustes_) {
        tab_ajustes_->mostrar_ajustes(ajustes);
    } else {
        ajustes_mostrados_ = ajustes;
    }
}

void VentanaPrincipal::actualizar_estado_cuentas(const EstadoCuentas& estado) {
    barra_titulo->chip_cuenta->actualizar_estado(estado.conectado, estado.perfil, estado.cuentas);
    // The lock is kept as well as passed on, because a deferred tab reads it when it is built. It
    // depends only on whether an account is connected.
    pestanas_bloqueadas_ = !estado.conectado;
    for (Pestana* p : pestanas()) {
        p->establecer_bloqueado(pestanas_bloqueadas_);
    }
    tab_inicio->actualizar_boton_ver_nube(estado.cuentas);
    if (tab_explorador_) {
        tab_explorador_->refrescar_selector_cuentas();
    }
    if (tab_ajustes_) {
        tab_ajustes_->actualizar_estado_sesion(&estado.cuentas);
    } else {
        cuentas_mostradas_ = estado.cuentas;
    }
    if (menu_tray) {
        // Rebuilt here as well as on opening, so the entries already match the accounts when the
        // menu is asked for.
        _actualizar_menu_tray();
    }
}

// --- Home and explorer tabs ---------------------------------------------------------------------

void VentanaPrincipal::actualizar_elementos_sincronizados(
    const std::vector<CarpetaSincronizada>& carpetas,
    const std::vector<ArchivoIndividual>& archivos) {
    tab_inicio->actualizar_elementos_sincronizados(carpetas, archivos);
}

// An explorer not built yet lists its folder when it is first opened.
void VentanaPrincipal::al_iniciar_sesion_google() {
    // A footer saved by an earlier sign-out no longer applies. Without this, an explorer built
    // after signing in again would open empty with the old message.
    pie_explorador_.reset();
    if (tab_explorador_) {
        tab_explorador_->cargar_contenido();
    }
}

void VentanaPrincipal::al_cerrar_sesion_google(const std::string& pie) {
    if (tab_explorador_) {
        tab_explorador_->vaciar_con_pie(q(pie));
    } else {
        pie_explorador_ = q(pie);
    }
}

// The first load of the explorer happens when it is entered.
void VentanaPrincipal::al_cambiar_pestana_explorador(int indice) {
    if (indice == PESTANA_AJUSTES) {
        // Entering the tab is what builds the page; the returned pointer is not needed here.
        ajustes();
    }
    if (indice != PESTANA_EXPLORADOR) {
        return;
    }
    TabExploradorDrive* t = explorador();
    // Loads only when there is something to gain: nothing is listed, no load is running, the tab
    // is unlocked and its provider is signed in. Coming back to a filled explorer keeps the list,
    // while a folder that is really empty is asked for again on each visit.
    if (t->elementos_actuales.empty() && !t->cargando() && !t->bloqueado() &&
        nucleo_->gestor_proveedores()
            .obtener_proveedor(t->proveedor_actual())
            ->esta_autenticado()) {
        t->cargar_contenido();
    }
}

void VentanaPrincipal::dragEnterEvent(QDragEnterEvent* evento) {
    // Only the presence of links is checked at this stage; dropEvent sorts out which of them are
    // local files.
    if (evento->mimeData()->hasUrls() && nucleo_->acepta_arrastre()) {
        evento->acceptProposedAction();
    } else {
        evento->ignore();
    }
}

void VentanaPrincipal::dropEvent(QDropEvent* evento) {
    std::vector<std::string> rutas;
    for (const QUrl& url : evento->mimeData()->urls()) {
        // Web links have no path on disk and are skipped, so dropping one file and one web address
        // passes on a single path.
        if (url.isLocalFile()) {
            rutas.push_back(url.toLocalFile().toStdString());
        }
    }
    if (!nucleo_->acepta_arrastre()) {
        nucleo_->soltar_rutas(rutas); // the error toast
        evento->ignore();
        return;
    }
    // The file manager gets its answer now; the records are added once the drop has returned.
    evento->acceptProposedAction();
    // The paths are copied into the call, because the event and this function's variables are gone
    // when it runs.
    QTimer::singleShot(0, this, [this, rutas] { nucleo_->soltar_rutas(rutas); });
}

} // namespace tarvelin::ui
