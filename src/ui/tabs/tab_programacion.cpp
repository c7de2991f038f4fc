/*
 * Shows the automatic-sync settings as a check box and a frequency list, sends the user's changes
 * out as signals, and takes stored values back through mostrar_valores(). The status line, the
 * enabled controls and the badge are not set piecemeal: aplicar_estado() derives them from the
 * check box and the lock flag, so code that changes either must call it afterwards. Language and
 * theme refreshes end in the same call, because those texts and colours depend on the state. A
 * flag raised while a signal goes out keeps the answer from writing over the controls. The watcher
 * and strategy cards hold descriptive text, apart from the watcher's badge.
 */
#include "ui/tabs/tab_programacion.h"

#include "core/aplicacion/configuracion_sync.h"
#include "core/aplicacion/estado_controles.h"
#include "plataforma/observador.h"
#include "ui/components/combo_opciones.h"
#include "ui/components/estado_vivo.h"
#include "ui/estilo/estilos.h"
#include "ui/estilo/tema.h"
#include "ui/estilo/widgets_base.h"
#include "ui/iconos/iconos.h"
#include "utils/i18n.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace tarvelin::ui {

namespace {

// Holds pointers, not copies, so the texts must live as long as the table that uses them. They
// serve both as the text to show and as the lookup value in texto_bloque().
struct BloqueInfo {
    const char* titulo;
    const char* valor;
    const char* descripcion;
};

// One catalogue key per entry of OPCIONES_TIEMPO, in the same order. The two lists are handed
// together to the combo helpers, so an option added or moved there needs the same change here.
constexpr ClavesOpciones<OPCIONES_TIEMPO.size()> CLAVES_FRECUENCIA = {
    "opcion_cinco_minutos", "opcion_quince_minutos",    "opcion_treinta_minutos",
    "opcion_una_hora",      "opcion_dos_horas",         "opcion_seis_horas",
    "opcion_doce_horas",    "opcion_veinticuatro_horas"};

// Facts about the watcher, the same whatever the state; the first names this system's own.
const BloqueInfo BLOQUES[] = {
    {"TECNOLOGÍA CORE", plataforma::descripcion_observador().tecnologia,
     plataforma::descripcion_observador().interfaz},
    {"VENTANA DE DEBOUNCE", "1.500 ms", "Agrupa ráfagas de escritura"},
    {"FILTRO DE INTEGRIDAD", "Hash MD5", "Descarta cambios duplicados"},
};

// The blocks' fixed texts in the window's language; a text without a key (a platform name, a
// figure) is shown as it is.
QString texto_bloque(const char* fijo) {
    // The left side must equal the text in BLOQUES byte for byte; if only one of them is edited,
    // the lookup misses and the fixed text appears in every language. "1.500 ms" has no entry and
    // takes that path on purpose.
    static const std::pair<const char*, const char*> CLAVES[] = {
        {"TECNOLOGÍA CORE", "prog_bloque_tecnologia"},
        {"WinAPI Nativa", "prog_bloque_winapi"},
        {"Kernel Linux", "prog_bloque_kernel_linux"},
        {"VENTANA DE DEBOUNCE", "prog_bloque_debounce"},
        {"Agrupa ráfagas de escritura", "prog_bloque_rafagas"},
        {"FILTRO DE INTEGRIDAD", "prog_bloque_integridad"},
        {"Hash MD5", "prog_bloque_hash"},
        {"Descarta cambios duplicados", "prog_bloque_duplicados"},
    };
    for (const auto& [texto, clave] : CLAVES) {
        // The string_view makes this a comparison of contents; two plain pointers would compare
        // addresses. `fijo` must not be null.
        if (std::string_view(texto) == fijo) {
            return _t(clave);
        }
    }
    // The fixed texts contain accented letters, so they are decoded as UTF-8.
    return QString::fromUtf8(fijo);
}

QFont fuente(const char* familia, int puntos, QFont::Weight peso = QFont::Normal) {
    QFont f(QString::fromUtf8(familia), puntos);
    f.setWeight(peso);
    return f;
}

// The name in the selector keeps the border on the card itself. QLabel derives from QFrame, so a
// bare QFrame rule would also frame the labels inside. `nombre` must be the card's object name.
QString estilo_tarjeta_secundaria(const QString& nombre) {
    return QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px;"
                          " }")
        .arg(nombre, color_token("superficie_dialogo"), color_token("surco"));
}

} // namespace

TabProgramacion::TabProgramacion(QWidget* padre) : Pestana(padre) {
    setObjectName(QStringLiteral("tab_programacion"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(32, 28, 32, 28);
    col->setSpacing(18);

    titulo_ = new QLabel(this);
    titulo_->setFont(fuente("Segoe UI Variable Display", 26, QFont::DemiBold));
    descripcion_ = new QLabel(this);
    descripcion_->setFont(fuente("Segoe UI", 10));
    descripcion_->setWordWrap(true);
    col->addWidget(titulo_);
    col->addWidget(descripcion_);

    // Schedule card.
    tarjeta_programacion_ = new TarjetaConFranjaSuperior(QStringLiteral("Card_Programacion"), this);
    apply_shadow(tarjeta_programacion_, 16, 4, 35);
    auto* prog = new QVBoxLayout(tarjeta_programacion_);
    prog->setContentsMargins(24, 24, 24, 24);
    prog->setSpacing(18);
    check_activar = new QCheckBox(tarjeta_programacion_);
    check_activar->setObjectName(QStringLiteral("check_activar"));
    check_activar->setFont(fuente("Segoe UI", 11, QFont::DemiBold));
    check_activar->setCursor(Qt::PointingHandCursor);
    prog->addWidget(check_activar);

    fila_opciones_ = new QWidget(tarjeta_programacion_);
    auto* fila = new QHBoxLayout(fila_opciones_);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(12);
    lbl_frecuencia_ = new QLabel(fila_opciones_);
    lbl_frecuencia_->setFont(fuente("Segoe UI", 10));
    combo_minutos = new QComboBox(fila_opciones_);
    combo_minutos->setObjectName(QStringLiteral("combo_minutos"));
    combo_minutos->setCursor(Qt::PointingHandCursor);
    llenar_combo_opciones(combo_minutos, CLAVES_FRECUENCIA, OPCIONES_TIEMPO);
    // Selects the default frequency before the signals are connected, so building the tab does not
    // announce a change.
    seleccionar_valor(combo_minutos, OPCIONES_TIEMPO, AjustesSync{}.frecuencia_minutos);
    fila->addWidget(lbl_frecuencia_);
    fila->addWidget(combo_minutos);
    fila->addStretch(1);
    // Matches the unticked box the tab starts with; from then on aplicar_estado() decides.
    fila_opciones_->setEnabled(false);
    prog->addWidget(fila_opciones_);

    lbl_estado = new QLabel(tarjeta_programacion_);
    marcar_estado_vivo(lbl_estado, "papel_estado_programacion");
    lbl_estado->setObjectName(QStringLiteral("lbl_estado_programacion"));
    lbl_estado->setFont(fuente("Segoe UI", 10, QFont::DemiBold));
    prog->addWidget(lbl_estado);
    col->addWidget(tarjeta_programacion_);

    // Real-time shield card.
    tarjeta_vigilancia_ = new QFrame(this);
    tarjeta_vigilancia_->setObjectName(QStringLiteral("Card_Watchdog"));
    apply_shadow(tarjeta_vigilancia_, 12, 3, 30);
    auto* vig = new QVBoxLayout(tarjeta_vigilancia_);
    vig->setContentsMargins(24, 20, 24, 20);
    vig->setSpacing(14);
    // Created without a parent: addLayout() below hands it to the card's layout, which then owns
    // it.
    auto* fila_vig = new QHBoxLayout();
    auto* icono_escudo = new QLabel(tarjeta_vigilancia_);
    icono_escudo->setPixmap(Iconos::shield(20, color_token("azul_accion")).pixmap(20, 20));
    titulo_vigilancia_ = new QLabel(tarjeta_vigilancia_);
    titulo_vigilancia_->setFont(fuente("Segoe UI Variable Display", 12, QFont::DemiBold));
    lbl_insignia = new QLabel(tarjeta_vigilancia_);
    marcar_estado_vivo(lbl_insignia, "papel_estado_vigilancia");
    lbl_insignia->setObjectName(QStringLiteral("lbl_insignia_vigilancia"));
    lbl_insignia->setFont(fuente("Segoe UI", 9, QFont::DemiBold));
    fila_vig->addWidget(icono_escudo);
    fila_vig->addWidget(titulo_vigilancia_);
    fila_vig->addStretch(1);
    fila_vig->addWidget(lbl_insignia);
    vig->addLayout(fila_vig);
    auto* fila_bloques = new QHBoxLayout();
    fila_bloques->setSpacing(14);
    // Builds one block per entry of BLOQUES with empty labels, which refrescar_textos_idioma()
    // fills. The lists grow together, so index i means the same block in each of them and in
    // BLOQUES.
    for (std::size_t i = 0; i < std::size(BLOQUES); ++i) {
        auto* bloque = new QFrame(tarjeta_vigilancia_);
        bloque->setObjectName(QStringLiteral("BloqueInfo"));
        auto* bl = new QVBoxLayout(bloque);
        bl->setContentsMargins(14, 10, 14, 10);
        bl->setSpacing(3);
        auto* t = new QLabel(bloque);
        t->setFont(fuente("Segoe UI", 8, QFont::DemiBold));
        auto* v = new QLabel(bloque);
        v->setFont(fuente("Segoe UI", 11, QFont::DemiBold));
        auto* d = new QLabel(bloque);
        d->setFont(fuente("Segoe UI", 8));
        bl->addWidget(t);
        bl->addWidget(v);
        bl->addWidget(d);
        fila_bloques->addWidget(bloque);
        bloques_.append(bloque);
        titulos_bloques_.append(t);
        valores_bloques_.append(v);
        descripciones_bloques_.append(d);
    }
    vig->addLayout(fila_bloques);
    col->addWidget(tarjeta_vigilancia_);

    // Strategy card.
    tarjeta_estrategia_ = new QFrame(this);
    tarjeta_estrategia_->setObjectName(QStringLiteral("Card_Estrategia"));
    apply_shadow(tarjeta_estrategia_, 12, 3, 30);
    auto* est = new QVBoxLayout(tarjeta_estrategia_);
    est->setContentsMargins(24, 18, 24, 18);
    est->setSpacing(8);
    auto* fila_est = new QHBoxLayout();
    auto* icono_sync = new QLabel(tarjeta_estrategia_);
    icono_sync->setPixmap(Iconos::sync(18, color_token("azul_accion")).pixmap(18, 18));
    titulo_estrategia_ = new QLabel(tarjeta_estrategia_);
    titulo_estrategia_->setFont(fuente("Segoe UI Variable Display", 12, QFont::DemiBold));
    fila_est->addWidget(icono_sync);
    fila_est->addWidget(titulo_estrategia_);
    fila_est->addStretch(1);
    est->addLayout(fila_est);
    desc_estrategia_ = new QLabel(tarjeta_estrategia_);
    desc_estrategia_->setFont(fuente("Segoe UI", 9));
    desc_estrategia_->setWordWrap(true);
    est->addWidget(desc_estrategia_);
    col->addWidget(tarjeta_estrategia_);
    col->addStretch(1);

    // While a change of this tab goes out, the settings that come back are its own.
    connect(check_activar, &QCheckBox::toggled, this, [this](bool activo) {
        // The tab updates its own look before it tells anyone, so listeners run with the row and
        // status line already matching the box.
        aplicar_estado();
        // Set only for the length of the emit. The rollback restores the earlier value on leaving
        // the scope, also by an exception, so the flag cannot stay raised and block later updates.
        const QScopedValueRollback<bool> guarda(enviando_, true);
        emit auto_sync_cambiado(activo);
    });
    connect(combo_minutos, &QComboBox::currentIndexChanged, this, [this](int) {
        // If the combo has no current value, nothing is emitted.
        if (const auto minutos = valor_actual(combo_minutos, OPCIONES_TIEMPO)) {
            const QScopedValueRollback<bool> guarda(enviando_, true);
            emit frecuencia_cambiada(static_cast<int>(*minutos));
        }
    });

    // Runs last because both refreshes touch widgets from all three cards. They also set the first
    // status line and badge through aplicar_estado().
    refrescar_textos_idioma();
    refrescar_estilos_tema();
}

// The countdown keeps ticking while locked or paused; only the running schedule shows it.
void TabProgramacion::set_proxima_ejecucion(const QString& texto) {
    // Stored even when it is not shown, so that unlocking can put the latest countdown back at
    // once.
    ultima_cuenta_ = texto;
    if (!bloqueado_ && check_activar->isChecked()) {
        lbl_estado->setText(texto);
    }
}

void TabProgramacion::mostrar_valores(bool activo, int minutos) {
    // A call that arrives during one of this tab's own emits is dropped whole, both values
    // included; the controls already hold what the user chose.
    if (enviando_) {
        return;
    }
    // Writing stored values must not look like a user's change, or they would be sent out again as
    // new ones. Blocking the box also silences the slot that calls aplicar_estado(), which is why
    // it is called by hand below.
    const QSignalBlocker b1(check_activar);
    const QSignalBlocker b2(combo_minutos);
    // Must be read before setChecked(), after which the two would always be equal. A new frequency
    // alone changes nothing in the status line or the enabled state.
    const bool cambio = check_activar->isChecked() != activo;
    check_activar->setChecked(activo);
    seleccionar_valor(combo_minutos, OPCIONES_TIEMPO, minutos);
    if (cambio) {
        aplicar_estado();
    }
}

// The options row and the status line follow the box and the lock.
void TabProgramacion::aplicar_estado() {
    const bool activo = check_activar->isChecked();
    // The lock disables the box but leaves its tick alone, so the user's choice is still there
    // after unlocking.
    check_activar->setEnabled(!bloqueado_);
    combo_minutos->setEnabled(!bloqueado_);
    // The combo sits inside this row, and Qt disables children along with their parent. Unlocked
    // with the box unticked, the combo's own flag is on, yet it stays unusable because the row is
    // off.
    fila_opciones_->setEnabled(!bloqueado_ && activo);
    // The lock is tested first and wins over the box. This branch leaves the stored countdown
    // alone, so a ticked schedule gets it back when the lock goes.
    if (bloqueado_) {
        lbl_estado->setText(_t("lbl_estado_programacion") + QStringLiteral(": ") +
                            _t("lbl_prog_bloqueado"));
        lbl_estado->setStyleSheet(
            qss_con_paleta("color: @rojo_peligro; background: transparent; border: none;"));
    } else if (activo) {
        // The countdown rewrites the text within a second; until then its last value stands.
        if (!ultima_cuenta_.isEmpty()) {
            // With no countdown stored, the label keeps the text it had and only its colour
            // changes.
            lbl_estado->setText(ultima_cuenta_);
        }
        lbl_estado->setStyleSheet(qss_con_paleta(
            "color: @azul_accion; font-weight: 600; background: transparent; border: none;"));
    } else {
        ultima_cuenta_.clear(); // a later tick starts a new countdown
        lbl_estado->setText(_t("lbl_estado_programacion") + QStringLiteral(": ") +
                            _t("lbl_prog_pausa"));
        lbl_estado->setStyleSheet(
            qss_con_paleta("color: @gris_texto; background: transparent; border: none;"));
    }
    // Needed in all three cases, since the badge depends on the lock too.
    aplicar_insignia();
}

// The badge follows the lock alone: unticking the schedule leaves it showing active, and only
// locking turns it to paused.
void TabProgramacion::aplicar_insignia() {
    if (bloqueado_) {
        lbl_insignia->setText(QStringLiteral("  ○ ") + _t("badge_en_pausa") + QStringLiteral("  "));
        lbl_insignia->setStyleSheet(
            qss_con_paleta("background: @rojo_fondo_suave; color: @rojo_peligro; border: 1px solid "
                           "@rojo_borde_suave; border-radius: 10px; padding: 2px 8px;"));
    } else {
        lbl_insignia->setText(QStringLiteral("  ● ") + _t("badge_vigilancia_activa") +
                              QStringLiteral("  "));
        lbl_insignia->setStyleSheet(
            qss_con_paleta("background: @verde_fondo_suave; color: @verde_intenso; border: 1px "
                           "solid @verde_borde_suave; border-radius: 10px; padding: 2px 8px;"));
    }
}

void TabProgramacion::establecer_bloqueado(bool bloqueado) {
    // Stored before the call, because aplicar_estado() reads the member. Repeating the same value
    // does no harm: the same state is written again.
    bloqueado_ = bloqueado;
    aplicar_estado();
}

void TabProgramacion::refrescar_textos_idioma() {
    titulo_->setText(_t("tab_automatizacion_titulo"));
    descripcion_->setText(_t("tab_automatizacion_desc"));
    check_activar->setText(QStringLiteral(" ") + _t("check_activar_auto"));
    // The accessible name leaves out the leading space, which only sets the visible text off from
    // the box.
    check_activar->setAccessibleName(_t("check_activar_auto"));
    combo_minutos->setAccessibleName(_t("lbl_frecuencia_escaneo"));
    lbl_frecuencia_->setText(_t("lbl_frecuencia_escaneo"));
    titulo_vigilancia_->setText(_t("card_watchdog_titulo"));
    titulo_estrategia_->setText(_t("card_estrategia_titulo"));
    desc_estrategia_->setText(_t("card_estrategia_desc"));
    traducir_combo_opciones(combo_minutos, CLAVES_FRECUENCIA, OPCIONES_TIEMPO);
    // The length of the title list stands for the other two as well, so a block must always add to
    // all three.
    for (qsizetype i = 0; i < titulos_bloques_.size() && i < std::ssize(BLOQUES); ++i) {
        titulos_bloques_[i]->setText(texto_bloque(BLOQUES[i].titulo));
        valores_bloques_[i]->setText(texto_bloque(BLOQUES[i].valor));
        descripciones_bloques_[i]->setText(texto_bloque(BLOQUES[i].descripcion));
    }
    // The status line and the badge are put together from translated pieces there, so they change
    // language only through this call.
    aplicar_estado();
}

void TabProgramacion::refrescar_estilos_tema() {
    titulo_->setStyleSheet(estilo_titulo_pestana());
    descripcion_->setStyleSheet(estilo_subtitulo_pestana());
    lbl_frecuencia_->setStyleSheet(estilo_texto_secundario());
    combo_minutos->setStyleSheet(combobox_style());
    tarjeta_programacion_->actualizar_estilo();
    // Palette names are replaced first, then the four numbered places. Those are filled by a
    // single arg() call, so a percent sign with a digit in the image path is not taken for another
    // place. The disabled style is added after that and is not scanned for places.
    check_activar->setStyleSheet(
        qss_con_paleta(
            "QCheckBox { color: %1; background: transparent; spacing: 8px; }QCheckBox::indicator { "
            "width: 20px; height: 20px; border-radius: 6px; border: 1px solid %2; background: %3; "
            "}QCheckBox::indicator:checked { background: @azul_accion; border-color: @azul_accion; "
            "image: url(\"%4\"); }")
            .arg(color_token("texto_fuerte"), color_token("borde_control"),
                 color_token("superficie_dialogo"), ruta_marca_casilla()) +
        estilo_casilla_desactivada());
    tarjeta_vigilancia_->setStyleSheet(estilo_tarjeta_secundaria(QStringLiteral("Card_Watchdog")));
    tarjeta_estrategia_->setStyleSheet(
        estilo_tarjeta_secundaria(QStringLiteral("Card_Estrategia")));
    titulo_vigilancia_->setStyleSheet(estilo_titulo_tarjeta());
    titulo_estrategia_->setStyleSheet(estilo_titulo_tarjeta());
    desc_estrategia_->setStyleSheet(estilo_texto_secundario() +
                                    QStringLiteral(" QLabel { line-height: 1.4; }"));
    // The blocks share one object name, so this one selector fits them all, and like the card rule
    // it spares the labels inside.
    for (QFrame* b : bloques_) {
        b->setStyleSheet(QStringLiteral("QFrame#BloqueInfo { background: %1; border: 1px solid "
                                        "%2; border-radius: 8px; }")
                             .arg(color_token("fondo_campo_suave"), color_token("borde_insignia")));
    }
    for (QLabel* t : titulos_bloques_) {
        t->setStyleSheet(
            qss_con_paleta("color: @gris_texto; background: transparent; border: none;"));
    }
    for (QLabel* v : valores_bloques_) {
        v->setStyleSheet(
            qss_con_paleta("color: @azul_accion; background: transparent; border: none;"));
    }
    for (QLabel* d : descripciones_bloques_) {
        d->setStyleSheet(estilo_texto_secundario());
    }
    // The status line and badge take their colours from the state as well as the palette, so they
    // are restyled there; without this call they would keep the old theme's colours until the next
    // change of state.
    aplicar_estado();
}

} // namespace tarvelin::ui
