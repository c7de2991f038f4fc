/*
 * Builds the settings page and keeps its controls in step with the application core. construir
 * creates the cards and connects the controls; refrescar_textos_idioma and refrescar_estilos_tema
 * then fill in the wording and the looks, and can be run again after a language or theme change.
 * User edits go out to the core through enviar, or as signals for language and theme, while
 * mostrar_ajustes brings settings back in with signals blocked so that they do not echo. The
 * exclusions text field is the one source for the chips. Update checks run on a separate thread
 * that reports back to the page.
 */
#include "ui/tabs/tab_ajustes.h"

#include "core/actualizador/hilo_verificador_actualizaciones.h"
#include "core/actualizador/version.h"
#include "core/aplicacion/estado_controles.h"
#include "core/aplicacion/nucleo_aplicacion.h"
#include "plataforma/sistema.h"
#include "plataforma/ventana.h"
#include "services/proveedores/gestor_proveedores.h"
#include "tarvelin_ajustes.h"
#include "ui/actualizacion/dialogo_actualizacion.h"
#include "ui/components/combo_opciones.h"
#include "ui/components/dialogo_mensaje.h"
#include "ui/components/estado_vivo.h"
#include "ui/estilo/estilos.h"
#include "ui/estilo/tema.h"
#include "ui/estilo/widgets_base.h"
#include "ui/iconos/iconos.h"
#include "utils/i18n.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <initializer_list>

namespace tarvelin::ui {

namespace {

// Shows `clave` in the active language when the label holds its text in any language.
void retraducir(QLabel* etiqueta, const char* clave) {
    // The label's text is compared with the catalogue entry in each language, so a label still
    // showing the Spanish text is recognised after a switch to English. Anything else, such as an
    // account name, matches neither and is left alone. A new interface language has to be added to
    // this list.
    for (const char* idioma : {"es", "en"}) {
        if (etiqueta->text() == texto_catalogo(idioma, clave)) {
            etiqueta->setText(_t(clave));
            return;
        }
    }
}

// Only the lists' worded items have keys; "x2" or "10 MB/s" read the same in every language.
constexpr ClavesOpciones<OPCIONES_HILOS.size()> CLAVES_HILOS = {"opcion_hilos_conservador",
                                                                nullptr,
                                                                nullptr,
                                                                nullptr,
                                                                "opcion_hilos_equilibrado",
                                                                nullptr,
                                                                nullptr,
                                                                nullptr,
                                                                nullptr,
                                                                "opcion_hilos_turbo"};
// Goes together with OPCIONES_ANCHO_BANDA wherever it is used, so the order of the two lists must
// match; a null entry marks an item without a translated text.
constexpr ClavesOpciones<OPCIONES_ANCHO_BANDA.size()> CLAVES_ANCHO_BANDA = {
    "opcion_sin_limite", nullptr, nullptr, nullptr, nullptr, nullptr};

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

QString q(std::string_view s) {
    // A string_view need not end in a zero byte, so the length is passed along.
    return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}

QFont fuente(const char* familia, int puntos, QFont::Weight peso = QFont::Normal) {
    // The size is in points, not pixels, so it follows the screen's font scaling.
    QFont f(QString::fromUtf8(familia), puntos);
    f.setWeight(peso);
    return f;
}

QLabel* icono(const QIcon& ic, int tamano, QWidget* padre) {
    auto* l = new QLabel(padre);
    // The label receives a finished pixmap, not the icon, so its colour is fixed at this moment.
    l->setPixmap(ic.pixmap(tamano, tamano));
    // A widget's own sheet takes precedence over those of its ancestors, so card rules give the
    // label no box or border.
    l->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    return l;
}

// Leaves the button without text or style. The object name is what style rules and lookups can
// refer to.
QPushButton* boton(const QString& nombre_objeto, QWidget* padre, int alto) {
    auto* b = new QPushButton(padre);
    b->setObjectName(nombre_objeto);
    b->setFixedHeight(alto);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// Reads the exclusions field as a list: "*.tmp, ,build " gives "*.tmp" and "build". Blank parts
// are dropped, while order, letter case and duplicates are kept.
QStringList items_de(const QString& texto) {
    QStringList items;
    for (const QString& parte : texto.split(QLatin1Char(','))) {
        const QString limpio = parte.trimmed();
        if (!limpio.isEmpty()) {
            items.append(limpio);
        }
    }
    return items;
}

} // namespace

// construir has to come first, because the other three calls work on the widgets it creates.
// Virtual calls made from a constructor resolve to this class's own versions, so a derived class's
// overrides would not run here.
TabAjustes::TabAjustes(NucleoAplicacion& nucleo, QWidget* padre) : Pestana(padre), nucleo_(nucleo) {
    setObjectName(QStringLiteral("tab_ajustes"));
    construir();
    refrescar_textos_idioma();
    refrescar_estilos_tema();
    actualizar_estado_sesion();
}

// Used both when building and when restyling. The text has to come out the same while the theme is
// unchanged, because refrescar_estilos_tema compares it with the sheet in place.
QString TabAjustes::estilo_desplazamiento() {
    return QStringLiteral("QScrollArea { background: transparent; border: none; }"
                          "QWidget#contenido_ajustes { background: transparent; }") +
           scrollbar_style(7);
}

QFrame* TabAjustes::tarjeta_vidrio(const QString& nombre) {
    // The tab is only the first parent: adding the card to the content column moves it under the
    // scrolled widget.
    auto* t = new QFrame(this);
    t->setObjectName(nombre);
    apply_shadow(t, 10, 2, 15);
    // Being in this list is what gets a card restyled with the theme, and its object name is what
    // the style is made from.
    tarjetas_.append(t);
    return t;
}

// Creates widgets, layouts and connections, but leaves most wording and styling to the refresh
// methods. Initial values are set before the matching signal is connected, so building the page
// neither saves a setting nor announces a change.
void TabAjustes::construir() {
    auto* exterior = new QVBoxLayout(this);
    exterior->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("scroll_ajustes"));
    scroll_->setFrameShape(QFrame::NoFrame);
    // Makes the content follow the width of the viewport; without it the cards would keep their
    // own size hint.
    scroll_->setWidgetResizable(true);
    scroll_->setStyleSheet(estilo_desplazamiento());
    exterior->addWidget(scroll_);
    auto* contenido = new QWidget(scroll_);
    contenido->setObjectName(QStringLiteral("contenido_ajustes"));
    scroll_->setWidget(contenido);
    auto* col = new QVBoxLayout(contenido);
    col->setContentsMargins(32, 28, 32, 28);
    col->setSpacing(16);

    // 1. Header.
    auto* cabecera = new QHBoxLayout();
    titulo_ = new QLabel(contenido);
    titulo_->setFont(fuente("Segoe UI Variable Display", 26, QFont::DemiBold));
    btn_sesion = boton(QStringLiteral("btn_sesion"), contenido, 36);
    connect(btn_sesion, &QPushButton::clicked, this, &TabAjustes::gestionar_sesion);
    cabecera->addWidget(titulo_);
    cabecera->addStretch(1);
    cabecera->addWidget(btn_sesion);
    col->addLayout(cabecera);

    // 2. Account card.
    tarjeta_cuenta_ = new TarjetaConFranjaSuperior(QStringLiteral("Card_Cuenta"), contenido);
    apply_shadow(tarjeta_cuenta_, 16, 4, 15);
    auto* cuenta = new QVBoxLayout(tarjeta_cuenta_);
    cuenta->setContentsMargins(20, 16, 20, 16);
    cuenta->setSpacing(10);
    auto* fila_usuario = new QHBoxLayout();
    lbl_avatar = new QLabel(tarjeta_cuenta_);
    lbl_avatar->setObjectName(QStringLiteral("lbl_avatar"));
    lbl_avatar->setFixedSize(40, 40);
    lbl_avatar->setAlignment(Qt::AlignCenter);
    // The radius of 20 is half the fixed 40 pixel side, which makes the label a circle.
    lbl_avatar->setStyleSheet(
        QStringLiteral("QLabel#lbl_avatar { background: rgba(37, 99, 235, 0.10); border: 1px solid "
                       "rgba(37, 99, 235, 0.25); border-radius: 20px; }"));
    lbl_usuario = new QLabel(tarjeta_cuenta_);
    marcar_estado_vivo(lbl_usuario, "papel_cuenta");
    lbl_usuario->setObjectName(QStringLiteral("lbl_usuario"));
    // Account text is shown literally. With QLabel's automatic detection, a name containing tags
    // could be rendered as rich text.
    lbl_usuario->setTextFormat(Qt::PlainText);
    lbl_usuario->setFont(fuente("Segoe UI", 11, QFont::DemiBold));
    btn_actualizar_cuota = boton(QStringLiteral("btn_actualizar_cuota"), tarjeta_cuenta_, 30);
    btn_actualizar_cuota->setIcon(Iconos::refresh(14, color_token("azul_accion")));
    connect(btn_actualizar_cuota, &QPushButton::clicked, this, &TabAjustes::refrescar_cuota);
    fila_usuario->addWidget(lbl_avatar);
    fila_usuario->addWidget(lbl_usuario);
    fila_usuario->addStretch(1);
    fila_usuario->addWidget(btn_actualizar_cuota);
    cuenta->addLayout(fila_usuario);
    barra_cuota = new QProgressBar(tarjeta_cuenta_);
    barra_cuota->setObjectName(QStringLiteral("barra_cuota"));
    // The bar works in whole percent and starts empty; the figures in words go in lbl_cuota_texto.
    barra_cuota->setRange(0, 100);
    barra_cuota->setValue(0);
    barra_cuota->setFixedHeight(6);
    barra_cuota->setTextVisible(false);
    barra_cuota->setStyleSheet(
        qss_con_paleta("QProgressBar { background: @gris_borde; border: none; border-radius: 3px; "
                       "}QProgressBar::chunk { background: @azul_accion; border-radius: 3px; }"));
    cuenta->addWidget(barra_cuota);
    lbl_cuota_texto = new QLabel(tarjeta_cuenta_);
    marcar_estado_vivo(lbl_cuota_texto, "papel_almacenamiento");
    lbl_cuota_texto->setObjectName(QStringLiteral("lbl_cuota_texto"));
    // Literal text here too, so nothing in the storage line is read as markup.
    lbl_cuota_texto->setTextFormat(Qt::PlainText);
    cuenta->addWidget(lbl_cuota_texto);
    auto* fila_multi = new QHBoxLayout();
    btn_gestionar = boton(QStringLiteral("btn_gestionar_cuentas"), tarjeta_cuenta_, 32);
    btn_gestionar->setIcon(Iconos::cloud(14, color_token("azul_accion")));
    connect(btn_gestionar, &QPushButton::clicked, this, &TabAjustes::abrir_gestion_cuentas);
    lbl_multinube_resumen = new QLabel(tarjeta_cuenta_);
    marcar_estado_vivo(lbl_multinube_resumen, "papel_cuentas_conectadas");
    lbl_multinube_resumen->setObjectName(QStringLiteral("lbl_multinube_resumen"));
    lbl_multinube_resumen->setFont(fuente("Segoe UI", 9));
    fila_multi->addWidget(btn_gestionar);
    fila_multi->addWidget(lbl_multinube_resumen);
    fila_multi->addStretch(1);
    cuenta->addLayout(fila_multi);
    col->addWidget(tarjeta_cuenta_);

    // 3. Language card.
    auto* t_idioma = tarjeta_vidrio(QStringLiteral("Card_Idioma"));
    auto* f_idioma = new QHBoxLayout(t_idioma);
    f_idioma->setContentsMargins(20, 14, 20, 14);
    titulo_idioma_ = new QLabel(t_idioma);
    combo_idioma = new QComboBox(t_idioma);
    combo_idioma->setObjectName(QStringLiteral("combo_idioma"));
    combo_idioma->setCursor(Qt::PointingHandCursor);
    combo_idioma->addItem(QStringLiteral("Español (ES)"), QStringLiteral("es"));
    combo_idioma->addItem(QStringLiteral("English (US)"), QStringLiteral("en"));
    // The index follows the order of the two items above: "es" is 0 and any other language selects
    // English. It is set before the connection below, so no language change is announced at
    // start-up.
    combo_idioma->setCurrentIndex(obtener_idioma_global() == "es" ? 0 : 1);
    // Sends the item's stored code, "es" or "en", not the visible name. The tab does not switch
    // the language itself; it relies on whoever receives the signal.
    connect(combo_idioma, &QComboBox::currentIndexChanged, this,
            [this](int) { emit idioma_cambiado(combo_idioma->currentData().toString()); });
    f_idioma->addWidget(icono(Iconos::info(20, color_token("azul_accion")), 20, t_idioma));
    f_idioma->addWidget(titulo_idioma_);
    f_idioma->addStretch(1);
    f_idioma->addWidget(combo_idioma);
    col->addWidget(t_idioma);

    // 4. Theme card.
    auto* t_tema = tarjeta_vidrio(QStringLiteral("Card_Tema"));
    auto* f_tema = new QHBoxLayout(t_tema);
    f_tema->setContentsMargins(20, 14, 20, 14);
    titulo_tema_ = new QLabel(t_tema);
    combo_tema = new QComboBox(t_tema);
    combo_tema->setObjectName(QStringLiteral("combo_tema"));
    combo_tema->setCursor(Qt::PointingHandCursor);
    // The items get their code now and their text later, by position, in refrescar_textos_idioma.
    // Changing the order here means changing the list of keys there. Adding the first item already
    // makes it current, which is why the signal is connected after the loop.
    for (const char* codigo : {"sistema", "claro", "oscuro"}) {
        combo_tema->addItem(QString(), QString::fromLatin1(codigo));
    }
    connect(combo_tema, &QComboBox::currentIndexChanged, this, [this](int) {
        const QString dato = combo_tema->currentData().toString();
        // With no current item the data is empty, and an empty code must not go out as a theme.
        if (!dato.isEmpty()) {
            emit tema_cambiado(dato);
        }
    });
    f_tema->addWidget(icono(Iconos::palette(20, color_token("azul_accion")), 20, t_tema));
    f_tema->addWidget(titulo_tema_);
    f_tema->addStretch(1);
    f_tema->addWidget(combo_tema);
    col->addWidget(t_tema);

    // 5. Exclusions card.
    auto* t_excl = tarjeta_vidrio(QStringLiteral("Card_Excl"));
    auto* c_excl = new QVBoxLayout(t_excl);
    c_excl->setContentsMargins(20, 16, 20, 16);
    c_excl->setSpacing(12);
    auto* f_titulo_excl = new QHBoxLayout();
    titulo_excl_ = new QLabel(t_excl);
    f_titulo_excl->addWidget(icono(Iconos::shield(22, color_token("azul_accion")), 22, t_excl));
    f_titulo_excl->addWidget(titulo_excl_);
    f_titulo_excl->addStretch(1);
    c_excl->addLayout(f_titulo_excl);
    auto* f_input = new QHBoxLayout();
    input_exclusiones = new QLineEdit(t_excl);
    input_exclusiones->setObjectName(QStringLiteral("input_exclusiones"));
    btn_pick_carpeta = boton(QStringLiteral("btn_pick_carpeta"), t_excl, 34);
    btn_pick_carpeta->setIcon(Iconos::folder(16, color_token("azul_accion")));
    btn_pick_archivo = boton(QStringLiteral("btn_pick_archivo"), t_excl, 34);
    btn_pick_archivo->setIcon(Iconos::file(16, color_token("gris_texto")));
    connect(btn_pick_carpeta, &QPushButton::clicked, this,
            &TabAjustes::seleccionar_carpeta_excluida);
    connect(btn_pick_archivo, &QPushButton::clicked, this,
            &TabAjustes::seleccionar_archivo_excluido);
    f_input->addWidget(input_exclusiones, 1);
    f_input->addWidget(btn_pick_carpeta);
    f_input->addWidget(btn_pick_archivo);
    c_excl->addLayout(f_input);
    auto* f_chips = new QHBoxLayout();
    f_chips->setSpacing(8);
    for (const QString& patron : PATRONES_PREDETERMINADOS) {
        auto* chip = new QPushButton(patron, t_excl);
        // The pattern is part of the name, which gives each chip its own object name as long as
        // the patterns differ.
        chip->setObjectName(QStringLiteral("chip_") + patron);
        chip->setAccessibleName(_t("ajustes_excluir_patron", {{"patron", patron}}));
        chip->setCursor(Qt::PointingHandCursor);
        // The pattern is captured by value because the loop variable is a reference that ends with
        // the loop, while the handler lives as long as the chip.
        connect(chip, &QPushButton::clicked, this, [this, patron] { toggle_chip(patron); });
        // Kept by pattern so that sincronizar_chips_desde_texto can compare each key with the
        // items in the field.
        chips_botones.insert(patron, chip);
        f_chips->addWidget(chip);
    }
    f_chips->addStretch(1);
    c_excl->addLayout(f_chips);
    // textChanged also fires for setText, unlike textEdited, and the chips and file pickers depend
    // on that to be saved. It fires at each keystroke too, so the settings are sent while the user
    // types.
    connect(input_exclusiones, &QLineEdit::textChanged, this, [this](const QString& texto) {
        sincronizar_chips_desde_texto();
        // The inner lambda captures `texto` by reference, so enviar has to run it before
        // returning. The same holds for the other calls to enviar in this method.
        enviar([&] { nucleo_.establecer_exclusiones(texto.toStdString()); });
    });
    col->addWidget(t_excl);

    // 6. Performance card.
    auto* t_ajustes = tarjeta_vidrio(QStringLiteral("Card_Ajustes"));
    auto* c_ajustes = new QVBoxLayout(t_ajustes);
    c_ajustes->setContentsMargins(20, 16, 20, 16);
    c_ajustes->setSpacing(12);
    auto* f_hilos = new QHBoxLayout();
    lbl_hilos_ = new QLabel(t_ajustes);
    lbl_hilos_->setFont(fuente("Segoe UI", 10, QFont::DemiBold));
    combo_hilos = new QComboBox(t_ajustes);
    combo_hilos->setObjectName(QStringLiteral("combo_hilos"));
    combo_hilos->setCursor(Qt::PointingHandCursor);
    llenar_combo_opciones(combo_hilos, CLAVES_HILOS, OPCIONES_HILOS);
    // Shows the default of a fresh AjustesSync until mostrar_ajustes brings the real value. Not
    // connected yet, so this default is not sent.
    seleccionar_valor(combo_hilos, OPCIONES_HILOS, AjustesSync{}.hilos);
    connect(combo_hilos, &QComboBox::currentIndexChanged, this, [this](int) {
        // When the combo yields no value, nothing is sent and the core keeps its setting.
        if (const auto hilos = valor_actual(combo_hilos, OPCIONES_HILOS)) {
            enviar([&] { nucleo_.establecer_hilos(static_cast<int>(*hilos)); });
        }
    });
    f_hilos->addWidget(icono(Iconos::rocket(20, color_token("azul_accion")), 20, t_ajustes));
    f_hilos->addWidget(lbl_hilos_);
    f_hilos->addWidget(combo_hilos);
    f_hilos->addStretch(1);
    c_ajustes->addLayout(f_hilos);
    auto* f_ancho = new QHBoxLayout();
    lbl_ancho_ = new QLabel(t_ajustes);
    lbl_ancho_->setFont(fuente("Segoe UI", 10, QFont::DemiBold));
    combo_ancho_banda = new QComboBox(t_ajustes);
    combo_ancho_banda->setObjectName(QStringLiteral("combo_ancho_banda"));
    combo_ancho_banda->setCursor(Qt::PointingHandCursor);
    llenar_combo_opciones(combo_ancho_banda, CLAVES_ANCHO_BANDA, OPCIONES_ANCHO_BANDA);
    connect(combo_ancho_banda, &QComboBox::currentIndexChanged, this, [this](int) {
        // The limit is passed on in the unit of the list, bytes per second, without conversion.
        if (const auto bytes_s = valor_actual(combo_ancho_banda, OPCIONES_ANCHO_BANDA)) {
            enviar([&] { nucleo_.establecer_limite_subida(*bytes_s); });
        }
    });
    f_ancho->addWidget(icono(Iconos::cloud(18, color_token("azul_accion")), 18, t_ajustes));
    f_ancho->addWidget(lbl_ancho_);
    f_ancho->addWidget(combo_ancho_banda);
    f_ancho->addStretch(1);
    c_ajustes->addLayout(f_ancho);
    check_espejo = new QCheckBox(t_ajustes);
    check_espejo->setObjectName(QStringLiteral("check_espejo"));
    check_inicio = new QCheckBox(t_ajustes);
    check_inicio->setObjectName(QStringLiteral("check_inicio"));
    check_notificaciones = new QCheckBox(t_ajustes);
    check_notificaciones->setObjectName(QStringLiteral("check_notificaciones"));
    // Shown as on until the real settings arrive; set before the connection, so this first value
    // is not sent.
    check_notificaciones->setChecked(true);
    for (QCheckBox* c : {check_espejo, check_inicio, check_notificaciones}) {
        c->setCursor(Qt::PointingHandCursor);
        c_ajustes->addWidget(c);
    }
    // toggled reports a change made by code as well as by a click, so mostrar_ajustes has to block
    // these boxes while it fills them.
    connect(check_espejo, &QCheckBox::toggled, this,
            [this](bool v) { enviar([&] { nucleo_.establecer_modo_espejo(v); }); });
    connect(check_inicio, &QCheckBox::toggled, this,
            [this](bool v) { enviar([&] { nucleo_.establecer_inicio_windows(v); }); });
    connect(check_notificaciones, &QCheckBox::toggled, this,
            [this](bool v) { enviar([&] { nucleo_.establecer_notificaciones(v); }); });
    col->addWidget(t_ajustes);

    // 7. Maintenance card.
    auto* t_mant = tarjeta_vidrio(QStringLiteral("Card_Mantenimiento"));
    auto* c_mant = new QVBoxLayout(t_mant);
    c_mant->setContentsMargins(20, 16, 20, 16);
    c_mant->setSpacing(12);
    titulo_mant_ = new QLabel(t_mant);
    c_mant->addWidget(titulo_mant_);
    auto* f_mant = new QHBoxLayout();
    btn_purgar = boton(QStringLiteral("btn_purgar_cache"), t_mant, 34);
    btn_logs = boton(QStringLiteral("btn_abrir_logs"), t_mant, 34);
    connect(btn_purgar, &QPushButton::clicked, this, &TabAjustes::purgar_cache_solicitado);
    connect(btn_logs, &QPushButton::clicked, this, &TabAjustes::abrir_logs_solicitado);
    f_mant->addWidget(btn_purgar);
    f_mant->addWidget(btn_logs);
    f_mant->addStretch(1);
    c_mant->addLayout(f_mant);
    col->addWidget(t_mant);

    // 8. About card.
    auto* t_acerca = tarjeta_vidrio(QStringLiteral("Card_Acerca"));
    auto* c_acerca = new QVBoxLayout(t_acerca);
    c_acerca->setContentsMargins(20, 16, 20, 16);
    c_acerca->setSpacing(8);
    titulo_acerca_ = new QLabel(t_acerca);
    lbl_version_ = new QLabel(t_acerca);
    lbl_version_->setFont(fuente("Segoe UI", 10, QFont::DemiBold));
    lbl_arquitectura_ = new QLabel(t_acerca);
    lbl_arquitectura_->setFont(fuente("Segoe UI", 9));
    btn_actualizaciones = boton(QStringLiteral("btn_comprobar_actualizaciones"), t_acerca, 34);
    connect(btn_actualizaciones, &QPushButton::clicked, this,
            &TabAjustes::comprobar_actualizaciones_manual);
    c_acerca->addWidget(titulo_acerca_);
    c_acerca->addWidget(lbl_version_);
    c_acerca->addWidget(lbl_arquitectura_);
    auto* f_act = new QHBoxLayout();
    f_act->addWidget(btn_actualizaciones);
    f_act->addStretch(1);
    c_acerca->addLayout(f_act);
    col->addWidget(t_acerca);

    // Takes up the spare height, so on a tall window the cards stay together at the top.
    col->addStretch(1);

    // Filled at the end, when all the labels exist. A label left out of both lists is passed over
    // by the loops in refrescar_estilos_tema and needs its own line there.
    titulos_tarjetas_ = {titulo_idioma_, titulo_tema_, titulo_excl_, titulo_mant_, titulo_acerca_};
    for (QLabel* t : titulos_tarjetas_) {
        t->setFont(fuente("Segoe UI Variable Display", 12, QFont::DemiBold));
    }
    etiquetas_ = {lbl_hilos_, lbl_ancho_, lbl_version_};
}

// --- Controls ---------------------------------------------------------------------------------

void TabAjustes::mostrar_ajustes(const AjustesSync& a) {
    if (enviando_) {
        return; // this tab's own change: its widget already shows it
    }
    // The blockers last until the end of the method. Without them each assignment below would run
    // its change handler and send the value back to the core, possibly while other widgets still
    // show old values.
    const QSignalBlocker b1(input_exclusiones);
    const QSignalBlocker b2(check_espejo);
    const QSignalBlocker b3(combo_hilos);
    const QSignalBlocker b4(combo_ancho_banda);
    const QSignalBlocker b5(check_inicio);
    const QSignalBlocker b6(check_notificaciones);
    // setText moves the cursor to the end even when the text is the same, so an equal text is left
    // alone to keep the user's place.
    if (input_exclusiones->text() != q(a.exclusiones)) {
        input_exclusiones->setText(q(a.exclusiones));
    }
    check_espejo->setChecked(a.modo_espejo);
    seleccionar_valor(combo_hilos, OPCIONES_HILOS, a.hilos);
    seleccionar_valor(combo_ancho_banda, OPCIONES_ANCHO_BANDA, a.limite_subida_bytes_s);
    check_inicio->setChecked(a.inicio_windows);
    check_notificaciones->setChecked(a.notificaciones);
    // The field's signal is blocked here, so its handler does not recolour the chips and it has to
    // be done by hand.
    sincronizar_chips_desde_texto();
}

// Edits the text field instead of keeping a state for the chip. With "build, .git" in the field,
// the ".git" chip leaves "build", and a second click gives "build, .git" again.
void TabAjustes::toggle_chip(const QString& patron) {
    QStringList items = items_de(input_exclusiones->text());
    if (items.contains(patron)) {
        // Removes repeated entries as well; a single one left behind would keep the chip active
        // after the click.
        items.removeAll(patron);
    } else {
        items.append(patron);
    }
    // The field's change handler recolours the chips and saves.
    input_exclusiones->setText(items.join(QStringLiteral(", ")));
}

// A chip is active when its whole pattern is an item of the field, with the same letter case:
// "build2" does not light the "build" chip. Called for text changes, incoming settings and theme
// changes.
void TabAjustes::sincronizar_chips_desde_texto() {
    const QStringList items = items_de(input_exclusiones->text());
    for (auto it = chips_botones.begin(); it != chips_botones.end(); ++it) {
        const bool activo = items.contains(it.key());
        // The property makes the state readable from outside; the look comes from the sheet set
        // next.
        it.value()->setProperty("activo", activo);
        it.value()->setStyleSheet(chip_exclusion_style(activo));
    }
}

bool TabAjustes::agregar_patron_elegido(const QString& ruta) {
    // Only the last part of the path is used: "/home/data/build" gives the pattern "build", with
    // nothing of where it was picked. A drive root such as "C:/" has no last part and is refused.
    const QString nombre = QFileInfo(ruta).fileName();
    if (nombre.isEmpty()) {
        return false;
    }
    // The field is split at commas: such a name would turn into two unrelated patterns.
    if (nombre.contains(QLatin1Char(','))) {
        mostrar_mensaje_advertencia(
            _t("ajustes_exclusiones_titulo"), _t("ajustes_nombre_no_admitido"),
            _t("ajustes_nombre_con_coma", {{"nombre", nombre}}), {}, window());
        return false;
    }
    QStringList items = items_de(input_exclusiones->text());
    // A name already in the field is not added twice, yet the result is still true because the
    // pattern is in place.
    if (!items.contains(nombre)) {
        items.append(nombre);
        // Setting the text runs the field's handler, which recolours the chips and sends the new
        // list.
        input_exclusiones->setText(items.join(QStringLiteral(", ")));
    }
    return true;
}

void TabAjustes::seleccionar_carpeta_excluida() {
    const QString ruta =
        QFileDialog::getExistingDirectory(this, _t("ajustes_elegir_carpeta_excluida"));
    // The dialog returns an empty string when the user cancels, and then nothing changes.
    if (!ruta.isEmpty()) {
        agregar_patron_elegido(ruta);
    }
}

void TabAjustes::seleccionar_archivo_excluido() {
    const QString ruta = QFileDialog::getOpenFileName(this, _t("ajustes_elegir_archivo_excluido"));
    if (!ruta.isEmpty()) {
        agregar_patron_elegido(ruta);
    }
}

void TabAjustes::establecer_tema_seleccionado(const QString& preferencia) {
    // Shows a theme chosen elsewhere. The blocker keeps the combo from announcing it again through
    // tema_cambiado.
    const QSignalBlocker b(combo_tema);
    const int i = combo_tema->findData(preferencia);
    // findData gives -1 for an unknown code, and the present choice is then kept.
    if (i >= 0) {
        combo_tema->setCurrentIndex(i);
    }
}

void TabAjustes::seleccionar_idioma(const QString& codigo) {
    // As with the theme, the choice is only displayed, without idioma_cambiado being emitted. A
    // code that is not in the list leaves the combo as it is.
    const QSignalBlocker b(combo_idioma);
    const int i = combo_idioma->findData(codigo);
    if (i >= 0) {
        combo_idioma->setCurrentIndex(i);
    }
}

// --- Updates ----------------------------------------------------------------------------------

void TabAjustes::comprobar_actualizaciones_manual() {
    const std::string url = actualizador::url_manifiesto();
    if (url.empty()) {
        // No update service is configured in this build: say so plainly instead of pretending
        // to check.
        mostrar_mensaje_info(
            _t("actualizaciones_comprobacion"), _t("actualizaciones_sin_servidor"),
            _t("actualizaciones_sin_origen"),
            {{_t("actualizaciones_version_instalada"),
              QStringLiteral("v") + QString::fromUtf8(ajustes_compilacion::VERSION)}},
            window());
        return;
    }
    // A disabled button prevents a second check while one is running. It also marks the busy state
    // for refrescar_textos_idioma, which leaves the text of a disabled button alone.
    btn_actualizaciones->setEnabled(false);
    btn_actualizaciones->setText(QStringLiteral(" ") + _t("ajustes_comprobando"));
    // Without a parent: a tab that goes away first leaves the check to end and delete itself,
    // its signals cut with the tab.
    auto* hilo = new actualizador::HiloVerificadorActualizaciones(nullptr, url);
    // Passing `this` as the context does two things: the handler runs in the tab's thread, where
    // widgets may be touched, and the connection ends with the tab.
    connect(hilo, &actualizador::HiloVerificadorActualizaciones::actualizacion_disponible, this,
            [this](const Json& datos) {
                // Done before the dialog opens, because exec does not return until the user closes
                // it.
                _restaurar_btn_actualizaciones();
                DialogoActualizacion::Opciones opciones;
                opciones.instalador_disponible = plataforma::instalador_disponible();
                DialogoActualizacion dialogo(datos, window(), std::move(opciones));
                dialogo.exec();
            });
    connect(
        hilo, &actualizador::HiloVerificadorActualizaciones::sin_actualizaciones, this,
        [this](const QString&) {
            _restaurar_btn_actualizaciones();
            const QString v = QString::fromUtf8(actualizador::VERSION_ACTUAL);
            mostrar_mensaje_exito(
                _t("actualizaciones_titulo_caja"), _t("actualizaciones_al_dia"),
                _t("actualizaciones_version_reciente", {{"version", v}}),
                {{_t("actualizaciones_version_instalada"), QStringLiteral("v%1 (64-bit)").arg(v)},
                 {_t("actualizaciones_estado_sistema"), _t("actualizaciones_verificado")},
                 {_t("actualizaciones_servidor_oficial"),
                  QString::fromStdString(actualizador::servidor_actualizaciones())}},
                window(), _t("caja_boton_entendido"));
        });
    connect(hilo, &actualizador::HiloVerificadorActualizaciones::error_verificacion, this,
            [this](const QString& error) {
                _restaurar_btn_actualizaciones();
                mostrar_mensaje_advertencia(
                    _t("actualizaciones_comprobacion"), _t("actualizaciones_no_verificadas"),
                    _t("actualizaciones_sin_contacto",
                       {{"servidor",
                         QString::fromStdString(actualizador::servidor_actualizaciones())}}),
                    {{_t("actualizaciones_detalle_tecnico"), error}}, window(), _t("btn_cerrar"));
            });
    // The tab keeps no pointer to the thread, so the object has to dispose of itself. deleteLater
    // on finished waits until run has ended; deleting a running QThread would abort the program.
    connect(hilo, &QThread::finished, hilo, &QObject::deleteLater);
    // Started after all the connections are made, so a quick result cannot be missed.
    hilo->start();
}

// Undoes the busy state. The text is looked up again here, so a language change made during the
// check is picked up.
void TabAjustes::_restaurar_btn_actualizaciones() {
    btn_actualizaciones->setEnabled(true);
    btn_actualizaciones->setIcon(Iconos::refresh(14, color_icono_mantenimiento()));
    btn_actualizaciones->setText(QStringLiteral(" ") + _t("ajustes_comprobar_actualizaciones"));
}

// --- Lock, texts, styles ------------------------------------------------------------------------

void TabAjustes::establecer_bloqueado(bool bloqueado) {
    // The base version is not called, so the flag behind bloqueado() has to be stored here.
    bloqueado_ = bloqueado;
    const bool activo = !bloqueado;
    // The controls listed are those that need a connected account. Session, account management,
    // language, theme, maintenance and update controls are not touched, so the user can still
    // connect and use the rest of the page.
    btn_actualizar_cuota->setEnabled(activo);
    input_exclusiones->setEnabled(activo);
    btn_pick_carpeta->setEnabled(activo);
    btn_pick_archivo->setEnabled(activo);
    for (QPushButton* chip : chips_botones) {
        chip->setEnabled(activo);
    }
    combo_hilos->setEnabled(activo);
    combo_ancho_banda->setEnabled(activo);
    check_espejo->setEnabled(activo);
    check_inicio->setEnabled(activo);
    check_notificaciones->setEnabled(activo);
    actualizar_estado_sesion();
}

// Sets all fixed wording in the active language. It can be run any number of times: it changes
// texts and accessible names but no selection, so no setting is altered.
void TabAjustes::refrescar_textos_idioma() {
    titulo_->setText(_t("ajustes_titulo"));
    // The leading space is a gap between icon and text. The accessible name goes without it, so a
    // screen reader gets the plain words; the other buttons and the check boxes follow the same
    // pattern.
    btn_actualizar_cuota->setText(QStringLiteral(" ") + _t("ajustes_actualizar_cuota"));
    btn_actualizar_cuota->setAccessibleName(_t("ajustes_actualizar_cuota"));
    // Empty only until a first text is set. A later refresh must not replace real storage figures
    // with the "unknown" text.
    if (lbl_cuota_texto->text().isEmpty()) {
        lbl_cuota_texto->setText(_t("almacenamiento_desconocido"));
    }
    // Fixed texts left from before an account state arrived follow the language too.
    retraducir(lbl_usuario, "cuenta_no_vinculada");
    // Two fixed texts can stand in this label, so both are tried. Real figures match neither and
    // stay until the account state is shown again.
    retraducir(lbl_cuota_texto, "almacenamiento_iniciar");
    retraducir(lbl_cuota_texto, "almacenamiento_desconocido");
    titulo_idioma_->setText(_t("ajustes_idioma_card"));
    combo_idioma->setAccessibleName(_t("ajustes_idioma_card"));
    titulo_tema_->setText(_t("ajustes_tema_card"));
    combo_tema->setAccessibleName(_t("ajustes_tema_card"));
    {
        // Renaming the current item can make the combo report a text change, though the choice is
        // the same. The stored codes are not touched.
        const QSignalBlocker b(combo_tema);
        // Same order as the codes "sistema", "claro", "oscuro" added in construir; text and code
        // are matched by position alone.
        const char* claves[] = {"tema_sistema", "tema_claro", "tema_oscuro"};
        for (int i = 0; i < 3; ++i) {
            combo_tema->setItemText(i, _t(claves[i]));
        }
    }
    titulo_excl_->setText(_t("ajustes_exclusiones_card"));
    input_exclusiones->setAccessibleName(_t("ajustes_exclusiones_card"));
    btn_pick_carpeta->setText(QStringLiteral(" ") + _t("ajustes_pick_carpeta"));
    btn_pick_carpeta->setAccessibleName(_t("ajustes_pick_carpeta"));
    btn_pick_archivo->setText(QStringLiteral(" ") + _t("ajustes_pick_archivo"));
    btn_pick_archivo->setAccessibleName(_t("ajustes_pick_archivo"));
    lbl_hilos_->setText(_t("ajustes_hilos"));
    combo_hilos->setAccessibleName(_t("ajustes_hilos"));
    lbl_ancho_->setText(_t("ajustes_ancho_banda_label"));
    combo_ancho_banda->setAccessibleName(_t("ajustes_ancho_banda_label"));
    check_espejo->setText(QStringLiteral(" ") + _t("ajustes_espejo"));
    check_espejo->setAccessibleName(_t("ajustes_espejo"));
    // The run-at-login entry is the Windows one only on Windows.
    const char* clave_inicio =
        plataforma::nombre_sistema() == "Windows" ? "ajustes_inicio" : "ajustes_inicio_sesion";
    check_inicio->setText(QStringLiteral(" ") + _t(clave_inicio));
    check_inicio->setAccessibleName(_t(clave_inicio));
    check_notificaciones->setText(QStringLiteral(" ") + _t("ajustes_notificaciones"));
    check_notificaciones->setAccessibleName(_t("ajustes_notificaciones"));
    titulo_mant_->setText(_t("ajustes_mantenimiento_card"));
    btn_purgar->setText(QStringLiteral(" ") + _t("ajustes_btn_purgar_cache"));
    btn_purgar->setAccessibleName(_t("ajustes_btn_purgar_cache"));
    btn_logs->setText(QStringLiteral(" ") + _t("ajustes_btn_abrir_logs"));
    btn_logs->setAccessibleName(_t("ajustes_btn_abrir_logs"));
    titulo_acerca_->setText(_t("ajustes_acerca_card"));
    lbl_version_->setText(_t("ajustes_version_texto",
                             {{"version", QString::fromUtf8(ajustes_compilacion::VERSION)}}));
    lbl_arquitectura_->setText(_t("ajustes_arquitectura"));
    btn_gestionar->setText(QStringLiteral(" ") + _t("ajustes_gestionar_multinube"));
    btn_gestionar->setAccessibleName(_t("ajustes_gestionar_multinube"));
    // While a check is running the button is disabled and shows the busy text, which must stay;
    // _restaurar_btn_actualizaciones sets the normal one afterwards.
    if (btn_actualizaciones->isEnabled()) {
        btn_actualizaciones->setText(QStringLiteral(" ") + _t("ajustes_comprobar_actualizaciones"));
    }
    btn_actualizaciones->setAccessibleName(_t("ajustes_comprobar_actualizaciones"));
    // The visible text of a chip is the pattern itself and needs no translation; only the spoken
    // name does.
    for (auto it = chips_botones.begin(); it != chips_botones.end(); ++it) {
        it.value()->setAccessibleName(_t("ajustes_excluir_patron", {{"patron", it.key()}}));
    }
    // Rewords the items of both lists in place, using the same key and option lists they were
    // filled from.
    traducir_combo_opciones(combo_hilos, CLAVES_HILOS, OPCIONES_HILOS);
    traducir_combo_opciones(combo_ancho_banda, CLAVES_ANCHO_BANDA, OPCIONES_ANCHO_BANDA);
    actualizar_estado_sesion();
}

QString TabAjustes::color_icono_mantenimiento() const {
    return color_token("texto_dato");
}

// Sheets and icons carry fixed colours, so a theme change means making them again from the current
// tokens. It also runs once from the constructor, which gives most widgets their first style.
void TabAjustes::refrescar_estilos_tema() {
    // Set once at construction, before the contents: a sheet set above a built subtree restyles
    // all of it again.
    if (const QString estilo = estilo_desplazamiento(); scroll_->styleSheet() != estilo) {
        scroll_->setStyleSheet(estilo);
    }
    titulo_->setStyleSheet(estilo_titulo_pestana());
    // The account card is not made by tarjeta_vidrio and so is not in tarjetas_; it renews its own
    // style.
    tarjeta_cuenta_->actualizar_estilo();
    lbl_usuario->setStyleSheet(estilo_titulo_tarjeta());
    lbl_cuota_texto->setStyleSheet(
        QStringLiteral("color: %1; font-size: 11px; background: transparent; border: none;")
            .arg(color_token("texto_secundario")));
    lbl_multinube_resumen->setStyleSheet(
        QStringLiteral("color: %1; background: transparent; border: none;")
            .arg(color_token("texto_apoyo")));
    for (QFrame* t : tarjetas_) {
        // The style is made for the card's object name, so a card without a name, or renamed after
        // this call, would not match its rules.
        t->setStyleSheet(get_glass_style(t->objectName()));
    }
    for (QLabel* t : titulos_tarjetas_) {
        t->setStyleSheet(estilo_titulo_tarjeta());
    }
    for (QLabel* e : etiquetas_) {
        e->setStyleSheet(estilo_titulo_tarjeta());
    }
    lbl_arquitectura_->setStyleSheet(estilo_texto_secundario());
    for (QComboBox* c : {combo_idioma, combo_tema, combo_hilos, combo_ancho_banda}) {
        c->setStyleSheet(combobox_style());
    }
    input_exclusiones->setStyleSheet(input_style());
    for (QCheckBox* c : {check_espejo, check_inicio, check_notificaciones}) {
        c->setStyleSheet(checkbox_style());
    }
    // The plain secondary buttons. btn_gestionar is left out because it gets the highlighted style
    // below.
    for (QPushButton* b : {btn_actualizar_cuota, btn_pick_carpeta, btn_pick_archivo, btn_purgar,
                           btn_logs, btn_actualizaciones}) {
        b->setStyleSheet(boton_secundario_style());
    }
    btn_gestionar->setStyleSheet(boton_destacado_style());
    // An icon's colour is painted into its pixmaps and no style sheet can change it, so the three
    // icons are requested again. Iconos caches by colour, so going back to an earlier theme reuses
    // the finished ones.
    const QString c = color_icono_mantenimiento();
    btn_purgar->setIcon(Iconos::clean(16, c));
    btn_logs->setIcon(Iconos::log(16, c));
    btn_actualizaciones->setIcon(Iconos::refresh(14, c));
    // The chips' sheets depend on the theme as well as on their state, so they are set again even
    // though the text has not changed.
    sincronizar_chips_desde_texto();
    actualizar_estado_sesion();
}

} // namespace tarvelin::ui
