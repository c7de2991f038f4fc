/*
 * Browses the folders of one cloud at a time in a table and starts actions from its rows. The
 * chosen provider and the path in historial_ say what to list; cargar_contenido starts a worker
 * thread whose pages are appended to elementos_actuales, and a zero-interval timer turns those
 * entries into rows in slices. Rows point back to their entries by index, so the vector and the
 * table must be emptied or refilled together. A generation counter separates the current listing
 * from earlier ones, and changing folder, account or lock state goes through it. Creating a folder
 * runs on a second thread of its own.
 */
#include "ui/tabs/tab_explorador_drive.h"

#include "core/aplicacion/nucleo_aplicacion.h"
#include "core/aplicacion/textos_motor.h"
#include "core/explorador/hilos_nube.h"
#include "core/explorador/nombres_remotos.h"
#include "core/explorador/paginas_web.h"
#include "services/oauth/navegador.h"
#include "services/proveedores/gestor_proveedores.h"
#include "ui/components/cajas.h"
#include "ui/components/delegado_boton_fila.h"
#include "ui/components/dialogo_nueva_carpeta.h"
#include "ui/components/estado_vivo.h"
#include "ui/components/presentacion_nube.h"
#include "ui/estilo/estilos.h"
#include "ui/estilo/tema.h"
#include "ui/iconos/iconos.h"
#include "utils/formato.h"
#include "utils/i18n.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tarvelin::ui {

namespace {

QString q(const std::string& t) {
    return QString::fromStdString(t);
}

QFont fuente(const char* familia, int puntos, QFont::Weight peso = QFont::Normal) {
    QFont f(QString::fromUtf8(familia), puntos);
    f.setWeight(peso);
    return f;
}

// The two roles connect cells to data: ROL_INDICE sits on column 0 and holds the entry's position
// in elementos_actuales, ROL_ENLACE sits on column 4 and holds the web link. They start above
// Qt::UserRole so they cannot collide with the roles Qt uses itself.
constexpr int ROL_INDICE = Qt::UserRole + 1;
constexpr int ROL_ENLACE = Qt::UserRole + 2;

QString gris() {
    return color_token("gris_medio");
}
QString azul() {
    return color_token("azul_icono");
}
QString rojo() {
    return color_token("rojo_icono");
}
QString naranja() {
    return color_token("naranja_pausa");
}

QString estilo_boton_pequeno() {
    return QStringLiteral(
               "QPushButton { background: %1; border: 1px solid %2; border-radius: 6px; }"
               "QPushButton:hover { border: 1px solid %3; }"
               "QPushButton:disabled { opacity: 0.5; }")
        .arg(color_token("fondo_campo_suave"), color_token("borde_control"),
             color_token("azul_accion"));
}

} // namespace

TabExploradorDrive::TabExploradorDrive(NucleoAplicacion& nucleo, QWidget* padre)
    : Pestana(padre), nucleo_(nucleo) {
    setObjectName(QStringLiteral("tab_explorador"));
    // The path is a list of id and name pairs, root first and current folder last. It has to hold
    // at least the root, because other methods call back() on it without checking. It is set
    // before the widgets are built since the path label reads it.
    historial_ = {{std::string(ID_RAIZ), QStringLiteral("Mi unidad")}};
    // The folder chooser and the warning box are kept as callable members, so the code that uses
    // them works with whatever function is assigned here and does not name a dialog.
    elegir_carpeta_local = [this](const QString& titulo) {
        return QFileDialog::getExistingDirectory(this, titulo);
    };
    avisar = [this](const QString& titulo, const QString& texto) {
        caja_mensaje(this, QMessageBox::Warning, titulo, texto);
    };

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(36, 36, 36, 36);
    col->setSpacing(16);

    auto* cabecera = new QHBoxLayout();
    cabecera->setSpacing(12);
    titulo_ = etiqueta_plana(QString(), this);
    titulo_->setFont(fuente("Segoe UI Variable Display", 26, QFont::DemiBold));
    lbl_cuenta_ = etiqueta_plana(QString(), this);
    lbl_cuenta_->setFont(fuente("Segoe UI", 10, QFont::DemiBold));
    combo_cuentas = new QComboBox(this);
    combo_cuentas->setObjectName(QStringLiteral("combo_cuentas_explorador"));
    combo_cuentas->setFixedHeight(34);
    combo_cuentas->setMinimumWidth(180);
    btn_nueva_carpeta = new QPushButton(this);
    btn_nueva_carpeta->setObjectName(QStringLiteral("btn_nueva_carpeta_explorador"));
    btn_nueva_carpeta->setIcon(Iconos::new_folder(16, color_token("ambar_aviso")));
    btn_nueva_carpeta->setFixedHeight(34);
    btn_abrir_web = new QPushButton(this);
    btn_abrir_web->setObjectName(QStringLiteral("btn_abrir_web_explorador"));
    btn_abrir_web->setIcon(Iconos::external_link(16, color_token("azul_accion")));
    btn_abrir_web->setFixedHeight(34);
    cabecera->addWidget(titulo_);
    cabecera->addStretch(1);
    cabecera->addWidget(lbl_cuenta_);
    cabecera->addWidget(combo_cuentas);
    cabecera->addWidget(btn_nueva_carpeta);
    cabecera->addWidget(btn_abrir_web);
    col->addLayout(cabecera);

    descripcion_ = etiqueta_plana(QString(), this);
    descripcion_->setFont(fuente("Segoe UI", 10));
    descripcion_->setWordWrap(true);
    col->addWidget(descripcion_);

    barra_ruta_ = new QFrame(this);
    barra_ruta_->setObjectName(QStringLiteral("BarraRutaExplorador"));
    auto* fila_ruta = new QHBoxLayout(barra_ruta_);
    fila_ruta->setContentsMargins(12, 8, 12, 8);
    fila_ruta->setSpacing(8);
    btn_subir = new QPushButton(barra_ruta_);
    btn_subir->setObjectName(QStringLiteral("btn_subir_explorador"));
    btn_subir->setIcon(Iconos::arrow_up(14, color_token("gris_oscuro")));
    btn_subir->setFixedSize(32, 32);
    icono_ruta_ = new QLabel(barra_ruta_);
    lbl_ruta = etiqueta_plana(texto_ruta(), barra_ruta_);
    marcar_estado_vivo(lbl_ruta, "papel_ubicacion_actual");
    lbl_ruta->setObjectName(QStringLiteral("lbl_ruta_explorador"));
    lbl_ruta->setFont(fuente("Segoe UI Variable Text", 11, QFont::DemiBold));
    btn_recargar = new QPushButton(barra_ruta_);
    btn_recargar->setObjectName(QStringLiteral("btn_recargar_explorador"));
    btn_recargar->setIcon(Iconos::sync(14, color_token("gris_oscuro")));
    btn_recargar->setFixedSize(32, 32);
    fila_ruta->addWidget(btn_subir);
    fila_ruta->addWidget(icono_ruta_);
    fila_ruta->addWidget(lbl_ruta, 1);
    fila_ruta->addWidget(btn_recargar);
    col->addWidget(barra_ruta_);

    campo_filtro = new QLineEdit(this);
    campo_filtro->setObjectName(QStringLiteral("campo_filtro_explorador"));
    col->addWidget(campo_filtro);

    barra_ocupado = new QProgressBar(this);
    barra_ocupado->setObjectName(QStringLiteral("barra_ocupado_explorador"));
    // A range from 0 to 0 puts the bar in Qt's busy mode, with a moving block and no percentage,
    // since the number of entries is not known while pages arrive.
    barra_ocupado->setRange(0, 0);
    barra_ocupado->setFixedHeight(3);
    barra_ocupado->setTextVisible(false);
    barra_ocupado->hide();
    col->addWidget(barra_ocupado);

    tabla = new QTableWidget(0, 5, this);
    tabla->setObjectName(QStringLiteral("tabla_explorador"));
    tabla->verticalHeader()->setVisible(false);
    tabla->setSelectionBehavior(QAbstractItemView::SelectRows);
    tabla->setSelectionMode(QAbstractItemView::SingleSelection);
    tabla->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabla->setContextMenuPolicy(Qt::CustomContextMenu);
    tabla->setShowGrid(false);
    tabla->setWordWrap(false);
    auto* cab = tabla->horizontalHeader();
    cab->setSectionResizeMode(0, QHeaderView::Stretch);
    // Sized once per slice, not per cell: contents-based sizing over tens of thousands of rows
    // would stall the window.
    for (int c = 1; c < 4; ++c) {
        cab->setSectionResizeMode(c, QHeaderView::Interactive);
    }
    cab->setSectionResizeMode(4, QHeaderView::Fixed);
    tabla->setColumnWidth(1, 200);
    tabla->setColumnWidth(2, 150);
    tabla->setColumnWidth(3, 100);
    tabla->setColumnWidth(4, 110);
    // Qt does not take ownership of a column delegate, so the table is handed to its constructor
    // and the pointer is also kept for the colour changes on a new theme.
    delegado_abrir_ = new DelegadoBotonFila(tabla);
    tabla->setItemDelegateForColumn(4, delegado_abrir_);
    // Hover state for the painted buttons.
    tabla->viewport()->setAttribute(Qt::WA_Hover);
    col->addWidget(tabla, 1);

    auto* pie = new QHBoxLayout();
    lbl_estado = etiqueta_plana(_t("explorador_elementos_cero"), this);
    marcar_estado_vivo(lbl_estado, "papel_estado_explorador");
    lbl_estado->setObjectName(QStringLiteral("lbl_estado_explorador"));
    lbl_estado->setFont(fuente("Segoe UI", 10));
    icono_ayuda_ = new QLabel(this);
    icono_ayuda_->setPixmap(Iconos::info(14, color_token("azul_accion")).pixmap(14, 14));
    ayuda_ = etiqueta_plana(QString(), this);
    ayuda_->setFont(fuente("Segoe UI", 9));
    pie->addWidget(lbl_estado);
    pie->addStretch(1);
    pie->addWidget(icono_ayuda_);
    pie->addWidget(ayuda_);
    col->addLayout(pie);

    // With an interval of zero the timer fires on each pass of the event loop once pending events
    // are handled. One slice of rows is added per pass, so clicks and repaints get their turn in
    // between.
    timer_tandas_.setInterval(0);
    connect(&timer_tandas_, &QTimer::timeout, this, &TabExploradorDrive::poblar_tanda);
    connect(combo_cuentas, &QComboBox::currentIndexChanged, this, [this](int i) {
        // With no current item the index is -1, its data converts to an empty string, and no
        // account is chosen.
        const std::string id = combo_cuentas->itemData(i).toString().toStdString();
        if (!id.empty()) {
            elegir_cuenta(id);
        }
    });
    connect(btn_nueva_carpeta, &QPushButton::clicked, this,
            &TabExploradorDrive::pedir_nueva_carpeta);
    connect(btn_abrir_web, &QPushButton::clicked, this,
            &TabExploradorDrive::abrir_ubicacion_en_navegador);
    connect(btn_subir, &QPushButton::clicked, this, &TabExploradorDrive::subir_nivel);
    connect(btn_recargar, &QPushButton::clicked, this, &TabExploradorDrive::cargar_contenido);
    connect(campo_filtro, &QLineEdit::textChanged, this, &TabExploradorDrive::filtrar_tabla);
    connect(tabla, &QTableWidget::cellDoubleClicked, this,
            [this](int fila, int) { entrar_en(fila); });
    connect(tabla, &QTableWidget::customContextMenuRequested, this,
            &TabExploradorDrive::mostrar_menu);
    connect(delegado_abrir_, &DelegadoBotonFila::pulsado, this,
            [this](const QModelIndex& indice) { abrir_enlace_de_fila(indice.row()); });

    // The colour must be set before refrescar_estilos_tema, which repaints the footer with it.
    // Filling the account selector through refrescar_textos_idioma does not trigger elegir_cuenta,
    // because that method blocks its signals, so building the tab starts no listing.
    color_estado_ = gris();
    refrescar_textos_idioma();
    refrescar_estilos_tema();
    btn_subir->setEnabled(false);
}

TabExploradorDrive::~TabExploradorDrive() {
    // Both workers are created with this tab as their parent, and Qt aborts the program when a
    // QThread is destroyed while running. They are handed over here, before the base class deletes
    // its children.
    entregar_hilo(hilo_listado_);
    entregar_hilo(hilo_accion_);
}

QString TabExploradorDrive::nombre_visual() const {
    return q(nucleo_.gestor_proveedores().obtener_proveedor(proveedor_)->nombre_visual());
}

QString TabExploradorDrive::texto_ruta(const QString& separador) const {
    // The names are copied, so translating the root changes only the text and not historial_. A
    // path of root, "Fotos" and "2024" with the separator " / " gives the root's word followed by
    // " / Fotos / 2024".
    QStringList nombres;
    for (const auto& [id, nombre] : historial_) {
        nombres << nombre;
    }
    // The root's name is the window's word for it; the folders below are the cloud's names.
    if (!nombres.isEmpty()) {
        nombres.front() = ruta_remota_en_idioma(nombres.front());
    }
    return nombres.join(separador);
}

void TabExploradorDrive::estado(const QString& texto, const QString& color) {
    // A null QString means "keep the words, change only the colour"; an empty but non-null string
    // would blank the footer. The colour is remembered so a theme change can apply it again.
    if (!texto.isNull()) {
        lbl_estado->setText(texto);
    }
    color_estado_ = color;
    lbl_estado->setStyleSheet(
        QStringLiteral("color: %1; background: transparent; border: none;").arg(color));
}

// --- Accounts ------------------------------------------------------------------------------------

void TabExploradorDrive::refrescar_selector_cuentas() {
    // Clearing and filling the box changes its current index, which would call elegir_cuenta and
    // throw the user back to the root with a new listing. Signals stay blocked until the current
    // provider is selected again.
    combo_cuentas->blockSignals(true);
    combo_cuentas->clear();
    for (const Json& p : nucleo_.gestor_proveedores().listar_proveedores_disponibles()) {
        const std::string id = json_util::texto(p, "id");
        const QString texto =
            q(json_util::texto(p, "nombre", id)) +
            (json_util::booleano(p, "autenticado")
                 ? QStringLiteral(" ✓")
                 : QStringLiteral(" (") + _t("explorador_sin_conectar") + QLatin1Char(')'));
        combo_cuentas->addItem(icono_nube(id, 16), texto, q(id));
    }
    const int indice = combo_cuentas->findData(q(proveedor_));
    combo_cuentas->setCurrentIndex(indice >= 0 ? indice : 0);
    combo_cuentas->blockSignals(false);
    actualizar_aspecto_proveedor();
}

void TabExploradorDrive::actualizar_aspecto_proveedor() {
    campo_filtro->setPlaceholderText(_t("explorador_buscar_en", {{"nube", nombre_visual()}}));
    icono_ruta_->setPixmap(icono_nube(proveedor_, 18).pixmap(18, 18));
}

void TabExploradorDrive::elegir_cuenta(const std::string& id) {
    if (id.empty()) {
        return;
    }
    // The provider has to change first: nombre_visual, the filter's placeholder and the listing
    // below all read proveedor_. The path is cut back to the new cloud's root because folder ids
    // of one cloud mean nothing in another.
    proveedor_ = id;
    nucleo_.gestor_proveedores().establecer_proveedor_activo(id);
    historial_ = {{std::string(ID_RAIZ), q(raiz_explorador(id, nombre_visual().toStdString()))}};
    limpiar_filtro();
    actualizar_aspecto_proveedor();
    cargar_contenido();
}

void TabExploradorDrive::limpiar_filtro() {
    // With signals blocked, clearing the text does not run filtrar_tabla over rows that the next
    // load is about to remove.
    campo_filtro->blockSignals(true);
    campo_filtro->clear();
    campo_filtro->blockSignals(false);
}

// --- Loading -------------------------------------------------------------------------------------

void TabExploradorDrive::vaciar_tabla() {
    // The timer stops first so no slice is added to the emptied table. Moving the row cursor to
    // the end of elementos_actuales leaves nothing pending; callers that also want the entries
    // forgotten clear the vector beforehand.
    timer_tandas_.stop();
    tabla->setRowCount(0);
    siguiente_fila_ = elementos_actuales.size();
}

void TabExploradorDrive::cargar_contenido() {
    auto proveedor = nucleo_.gestor_proveedores().obtener_proveedor(proveedor_);
    const QString visual = nombre_visual();
    // Whatever was loading is superseded: its answer is dropped.
    ++generacion_;
    entregar_hilo(hilo_listado_);
    hilo_listado_ = nullptr;
    lbl_ruta->setText(texto_ruta());
    // Rows of the previous location must not be opened or linked while the new one loads, nor
    // come back with a theme change.
    elementos_actuales.clear();
    poblar_tabla();
    // Without a session the method stops here, after the old listing has been dropped and the
    // table emptied, so rows from an earlier session do not remain under the message.
    if (!proveedor->esta_autenticado()) {
        barra_ocupado->hide();
        btn_recargar->setEnabled(!bloqueado_);
        estado(_t("explorador_sesion_no_iniciada", {{"nube", visual}}), naranja());
        return;
    }
    barra_ocupado->show();
    btn_recargar->setEnabled(false);
    btn_subir->setEnabled(!bloqueado_ && historial_.size() > 1);
    estado(_t("explorador_cargando_desde", {{"nube", visual}}), azul());

    // The worker receives the current folder's id and the filter text. Moving to another folder or
    // account clears the filter first, so a non-empty one gets here when the same place is loaded
    // again, for instance with the reload button.
    auto* hilo = new HiloExploradorNube(proveedor, visual.toStdString(), historial_.back().first,
                                        campo_filtro->text().toStdString(), this);
    // Each callback keeps the number its listing started with. If this one is 7 and the user opens
    // another folder, generacion_ becomes 8, and signals of the first worker that are still queued
    // compare 7 with 8 and do nothing.
    const int generacion = generacion_;
    auto terminar = [this, generacion] {
        if (generacion != generacion_) {
            // A superseded listing must not release anything: by now hilo_listado_ may point to
            // the newer worker, and the busy bar belongs to that one.
            return false;
        }
        entregar_hilo(hilo_listado_);
        hilo_listado_ = nullptr;
        barra_ocupado->hide();
        btn_recargar->setEnabled(!bloqueado_);
        return true;
    };
    // Pages go on screen as they come.
    connect(hilo, &HiloExploradorNube::pagina_cargada, this,
            [this, generacion](const ListaEntradas& pagina) {
                if (generacion == generacion_) {
                    agregar_pagina(pagina);
                }
            });
    connect(hilo, &HiloExploradorNube::listado_completo, this, [this, terminar] {
        if (!terminar()) {
            return;
        }
        // The count comes from the counters agregar_pagina keeps, not from the table, so it is
        // complete even while the timer is still adding rows.
        estado(texto_conteo(), gris());
    });
    connect(hilo, &HiloExploradorNube::error_ocurrido, this,
            [this, terminar](const QString& error) {
                if (!terminar()) {
                    return;
                }
                // What came before the failure is part of a folder, not the folder: nothing of
                // it may be shown again (a theme change refills the table from these).
                elementos_actuales.clear();
                vaciar_tabla();
                estado(_t("explorador_error_consulta", {{"error", texto_motor_en_idioma(error)}}),
                       rojo());
            });
    // The pointer is stored and the signals are connected before the thread starts, so even an
    // answer that comes at once finds the tab ready for it.
    hilo_listado_ = hilo;
    hilo->start();
}

void TabExploradorDrive::mostrar_listado(const std::vector<Json>& entradas) {
    elementos_actuales = entradas;
    // Only the colour is set at this point. The text has to wait until poblar_tabla has counted
    // folders and files, or it would show the previous numbers.
    estado(QString(), gris());
    poblar_tabla();
    lbl_estado->setText(texto_conteo());
}

void TabExploradorDrive::poblar_tabla() {
    // Rebuilds everything from elementos_actuales: rows, row cursor and both counters start from
    // zero. The first slice is added at once and the timer does the rest. With entries for two and
    // a half slices, one is shown here and the other two, the last half full, follow from the
    // event loop.
    timer_tandas_.stop();
    tabla->setRowCount(0);
    siguiente_fila_ = 0;
    carpetas_contadas_ = 0;
    archivos_contados_ = 0;
    for (const Json& e : elementos_actuales) {
        ++(es_carpeta(e) ? carpetas_contadas_ : archivos_contados_);
    }
    poblar_tanda();
    if (llenando()) {
        timer_tandas_.start();
    }
}

void TabExploradorDrive::agregar_pagina(const std::vector<Json>& pagina) {
    // No exact reserve here: growing to the page's size each time would copy the whole listing
    // on every page.
    for (const Json& e : pagina) {
        ++(es_carpeta(e) ? carpetas_contadas_ : archivos_contados_);
        // Appending can move the vector's storage, so a pointer obtained from entrada_de_fila must
        // not be kept across the arrival of a page. Indexes stay right because pages are only
        // added at the end.
        elementos_actuales.push_back(e);
    }
    // The rows go on screen in slices between events, as for a whole listing. Only the first
    // slice goes at once (the first rows show without a wait): pages that queued up while the
    // window was busy are delivered in one go, and filling the table for each of them would
    // freeze it.
    if (!llenando() || timer_tandas_.isActive()) {
        // When the timer is already running, nothing more is needed: poblar_tanda reads the
        // vector's size on each call, so the entries just appended are picked up by the coming
        // slices.
        return;
    }
    if (tabla->rowCount() == 0) {
        poblar_tanda();
    }
    if (llenando()) {
        timer_tandas_.start();
    }
}

void TabExploradorDrive::poblar_tanda() {
    // Colours, icons, the cloud's name and the server address are looked up once per slice and
    // shared by its rows, which keeps the work inside the loop down to what differs between
    // entries.
    const QString acento = color_token("acento_texto");
    const QColor color_nombre_archivo(color_token("texto_fuerte"));
    const QColor color_tipo(color_token("texto_apoyo"));
    const QColor color_dato(color_token("texto_dato"));
    const QIcon icono_carpeta = Iconos::folder(18, color_token("amarillo_carpeta"));
    const QIcon icono_archivo = Iconos::file(18, color_token("gris_medio"));
    const QIcon icono_abrir = Iconos::external_link(12, color_token("azul_accion"));
    const QString visual = nombre_visual();
    const std::string servidor = direccion_servidor(nucleo_.gestor_proveedores(), proveedor_);
    const QString filtro = campo_filtro->text().trimmed().toLower();

    // The slice ends at the list's end or after FILAS_POR_TANDA entries, whichever comes first.
    // All its rows are created in one call, and updates are off until they are filled, so the
    // table repaints once and not for each cell.
    const std::size_t fin = std::min(elementos_actuales.size(), siguiente_fila_ + FILAS_POR_TANDA);
    tabla->setUpdatesEnabled(false);
    int fila = tabla->rowCount();
    tabla->setRowCount(fila + static_cast<int>(fin - siguiente_fila_));
    for (; siguiente_fila_ < fin; ++siguiente_fila_, ++fila) {
        const Json& e = elementos_actuales[siguiente_fila_];
        const bool carpeta = es_carpeta(e);
        const std::string nombre =
            json_util::texto(e, "name", _t("explorador_sin_nombre").toStdString());
        auto* celda_nombre = new QTableWidgetItem(carpeta ? icono_carpeta : icono_archivo,
                                                  QStringLiteral("  ") + q(nombre));
        // The entry's position is stored in the cell so that entrada_de_fila can find it again
        // from a row number.
        celda_nombre->setData(ROL_INDICE, static_cast<qulonglong>(siguiente_fila_));
        celda_nombre->setFont(fuente("Segoe UI", 10, carpeta ? QFont::DemiBold : QFont::Normal));
        celda_nombre->setForeground(carpeta ? QColor(acento) : color_nombre_archivo);
        auto* celda_tipo = new QTableWidgetItem(
            carpeta ? _t("tipo_carpeta", {{"nube", visual}})
                    : determinar_tipo_legible(json_util::texto(e, "mimeType"), nombre));
        celda_tipo->setForeground(color_tipo);
        auto* celda_fecha =
            new QTableWidgetItem(formatear_fecha(json_util::texto(e, "modifiedTime")));
        celda_fecha->setForeground(color_dato);
        // Folders show a dash since they have no size of their own here. For files, zero and
        // negative sizes both read "0 B", so a missing size cannot appear as a negative number.
        const std::int64_t tamano = tamano_entrada(e);
        auto* celda_tamano =
            new QTableWidgetItem(carpeta      ? QStringLiteral("—")
                                 : tamano > 0 ? q(formatear_bytes(static_cast<double>(tamano)))
                                              : QStringLiteral("0 B"));
        celda_tamano->setForeground(color_dato);
        celda_tamano->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        tabla->setItem(fila, 0, celda_nombre);
        tabla->setItem(fila, 1, celda_tipo);
        tabla->setItem(fila, 2, celda_fecha);
        tabla->setItem(fila, 3, celda_tamano);

        // The open-on-web button is painted by the column's delegate from this item.
        auto* celda_abrir = new QTableWidgetItem(icono_abrir, _t("explorador_abrir"));
        const std::string enlace =
            enlace_web_seguro(proveedor_, json_util::texto(e, "webViewLink"), servidor);
        celda_abrir->setData(ROL_ENLACE, q(enlace));
        celda_abrir->setData(Qt::AccessibleTextRole,
                             _t("explorador_abrir_elemento", {{"nombre", q(nombre)}}));
        // An entry without an accepted link keeps its button but disabled. Clearing this flag is
        // also what abrir_enlace_de_fila checks before it opens the browser.
        if (enlace.empty()) {
            celda_abrir->setFlags(celda_abrir->flags() & ~Qt::ItemIsEnabled);
        }
        tabla->setItem(fila, 4, celda_abrir);
        // filtrar_tabla only reaches rows that exist when the text changes, so rows added later
        // must be tested here with the same rule. A filter of " FOTO " becomes "foto" and keeps
        // "Fotos 2024", because both sides are lowered before comparing.
        if (!filtro.isEmpty() && !celda_nombre->text().toLower().contains(filtro)) {
            tabla->setRowHidden(fila, true);
        }
    }
    tabla->setUpdatesEnabled(true);
    // The slice that adds the last entry stops the timer; otherwise it would keep firing on an
    // idle window.
    if (!llenando()) {
        timer_tandas_.stop();
    }
}

void TabExploradorDrive::abrir_enlace_de_fila(int fila) {
    // item returns null for a row or column outside the table, so that case ends here along with
    // the disabled buttons.
    auto* celda = tabla->item(fila, 4);
    if (!celda || !celda->flags().testFlag(Qt::ItemIsEnabled)) {
        return;
    }
    const QString enlace = celda->data(ROL_ENLACE).toString();
    if (!enlace.isEmpty()) {
        abrir_navegador(enlace.toStdString());
    }
}

const Json* TabExploradorDrive::entrada_de_fila(int fila) const {
    // Returns null for a row that is not there, such as the -1 from rowAt below the last row, and
    // for an index beyond the current list. A non-null result points into elementos_actuales and
    // is valid only until that vector changes.
    auto* celda = tabla->item(fila, 0);
    if (!celda || !celda->data(ROL_INDICE).isValid()) {
        return nullptr;
    }
    const auto indice = celda->data(ROL_INDICE).toULongLong();
    return indice < elementos_actuales.size() ? &elementos_actuales[indice] : nullptr;
}

void TabExploradorDrive::filtrar_tabla(const QString& texto) {
    const QString filtro = texto.trimmed().toLower();
    // Rows are hidden, not removed, so clearing the text brings them back without a new query.
    // With a filter set, a row lacking its name cell is hidden too.
    for (int fila = 0; fila < tabla->rowCount(); ++fila) {
        auto* celda = tabla->item(fila, 0);
        tabla->setRowHidden(fila, !filtro.isEmpty() &&
                                      (!celda || !celda->text().toLower().contains(filtro)));
    }
}

// --- Navigation ----------------------------------------------------------------------------------

void TabExploradorDrive::entrar_en(int fila) {
    const Json* e = entrada_de_fila(fila);
    if (!e || bloqueado_) {
        return;
    }
    if (es_carpeta(*e)) {
        // The id and name are copied into historial_ before cargar_contenido runs, because it
        // clears elementos_actuales and the pointer e dangles from then on. A folder without an id
        // is ignored, as there would be nothing to ask the cloud for.
        const std::string id = json_util::texto(*e, "id");
        if (id.empty()) {
            return;
        }
        historial_.emplace_back(id, q(json_util::texto(*e, "name", "Subcarpeta")));
        limpiar_filtro();
        cargar_contenido();
        return;
    }
    // A file is not downloaded: a double click opens its web page, using the same link check as
    // the button column. If the check yields an empty link, the click has no effect.
    const std::string enlace =
        enlace_web_seguro(proveedor_, json_util::texto(*e, "webViewLink"),
                          direccion_servidor(nucleo_.gestor_proveedores(), proveedor_));
    if (!enlace.empty()) {
        abrir_navegador(enlace);
    }
}

void TabExploradorDrive::subir_nivel() {
    // The root must stay in the list. From root, A and B one step up leaves root and A, and A is
    // then listed again from the cloud, since earlier listings are not kept.
    if (historial_.size() <= 1) {
        return;
    }
    historial_.pop_back();
    limpiar_filtro();
    cargar_contenido();
}

void TabExploradorDrive::abrir_ubicacion_en_navegador() {
    const std::string pagina =
        pagina_web_ubicacion(proveedor_, historial_.back().first,
                             direccion_servidor(nucleo_.gestor_proveedores(), proveedor_));
    // An empty result means there is no page to show for this place, and the browser is left
    // alone.
    if (!pagina.empty()) {
        abrir_navegador(pagina);
    }
}

// --- New folder ----------------------------------------------------------------------------------

void TabExploradorDrive::pedir_nueva_carpeta() {
    // The dialog receives the provider's naming rules along with the location it shows. A
    // cancelled dialog or a name made only of spaces ends here, before any thread is created.
    auto [nombre, ok] = DialogoNuevaCarpeta::obtener_nombre(
        this, nombre_visual(), texto_ruta(QStringLiteral(" / ")),
        nucleo_.gestor_proveedores().obtener_proveedor(proveedor_)->reglas_nombres());
    if (ok && !nombre.trimmed().isEmpty()) {
        crear_carpeta(nombre);
    }
}

void TabExploradorDrive::crear_carpeta(const QString& nombre) {
    // One folder action runs at a time: hilo_accion_ is non-null from the start of the worker
    // until its answer. The name is checked against the provider's rules again because this method
    // does not rely on having been called from the dialog.
    if (hilo_accion_ || bloqueado_ ||
        !motivo_nombre_invalido(
             nombre, nucleo_.gestor_proveedores().obtener_proveedor(proveedor_)->reglas_nombres())
             .isEmpty()) {
        return;
    }
    barra_ocupado->show();
    const QString visual = nombre_visual();
    auto* hilo = new HiloAccionCarpeta(
        nucleo_.gestor_proveedores().obtener_proveedor(proveedor_), visual.toStdString(), "crear",
        nombre.trimmed().toStdString(), historial_.back().first, this);
    // The place of creation is copied now because the user can move on while the worker runs. Its
    // answer compares both values with the current ones: a folder made in A while B is on screen
    // gives a toast but no reload.
    const std::string proveedor = proveedor_;
    const std::string padre = historial_.back().first;
    auto terminar = [this] {
        entregar_hilo(hilo_accion_);
        hilo_accion_ = nullptr;
        // The bar is shared with the listing, so it disappears only if no listing is still
        // running.
        barra_ocupado->setVisible(hilo_listado_ != nullptr);
    };
    connect(hilo, &HiloAccionCarpeta::accion_exitosa, this,
            [this, terminar, proveedor, padre](const QString& mensaje) {
                terminar();
                nucleo_.mostrar_toast(texto_motor_en_idioma(mensaje).toStdString());
                // Reload only when the folder it was made in is still on screen.
                if (proveedor == proveedor_ && padre == historial_.back().first) {
                    cargar_contenido();
                }
            });
    connect(hilo, &HiloAccionCarpeta::error_ocurrido, this,
            [this, terminar, visual](const QString& error) {
                // The worker is released before the warning is shown, so another attempt is
                // possible once the box closes. The title uses the cloud's name from the start of
                // the action, even if another account has been chosen since.
                terminar();
                avisar(
                    _t("explorador_error_en", {{"nube", visual}}),
                    _t("explorador_operacion_fallida", {{"error", texto_motor_en_idioma(error)}}));
            });
    hilo_accion_ = hilo;
    hilo->start();
}

// --- Context menu --------------------------------------------------------------------------------

QMenu* TabExploradorDrive::crear_menu_contextual(int fila) {
    const Json* e = entrada_de_fila(fila);
    if (!e || bloqueado_) {
        return nullptr;
    }
    // The menu can stay open while pages arrive or the folder changes, and either may invalidate
    // the pointer. The actions for linking and copying the id therefore carry their own copy of
    // the entry.
    const Json entrada = *e;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("menu_contextual_explorador"));
    menu->setStyleSheet(
        qss_con_paleta("QMenu { background: @superficie_clara; color: @pizarra; border: 1px solid "
                       "@gris_borde; border-radius: 8px; font-family: 'Segoe UI'; font-size: 12px; "
                       "}QMenu::item { padding: 6px 20px; }QMenu::item:selected { background: "
                       "rgba(112, 133, 222, 0.15); color: @azul_accion; }"));
    if (es_carpeta(entrada)) {
        // Entering goes by row through entrar_en, which looks the entry up again and repeats the
        // lock check when the action is triggered.
        connect(menu->addAction(Iconos::folder(16, color_token("amarillo_carpeta")),
                                _t("explorador_menu_entrar")),
                &QAction::triggered, this, [this, fila] { entrar_en(fila); });
        connect(menu->addAction(Iconos::folder_add(16, color_token("azul_accion")),
                                _t("explorador_menu_sincronizar_aqui")),
                &QAction::triggered, this,
                [this, entrada] { vincular_carpeta_local_aqui(entrada); });
    }
    const std::string enlace =
        enlace_web_seguro(proveedor_, json_util::texto(entrada, "webViewLink"),
                          direccion_servidor(nucleo_.gestor_proveedores(), proveedor_));
    // The browser action is added only when the link passes the check, so unlike the table's
    // button it is left out rather than disabled.
    if (!enlace.empty()) {
        connect(menu->addAction(Iconos::external_link(16, color_token("azul_accion")),
                                _t("explorador_menu_abrir_navegador")),
                &QAction::triggered, this, [enlace] { abrir_navegador(enlace); });
    }
    menu->addSeparator();
    connect(menu->addAction(Iconos::copy(16, color_token("gris_oscuro")),
                            _t("explorador_menu_copiar_id")),
            &QAction::triggered, this, [this, entrada] { copiar_id(entrada); });
    return menu;
}

void TabExploradorDrive::mostrar_menu(const QPoint& pos) {
    const int fila = tabla->rowAt(pos.y());
    if (QMenu* menu = crear_menu_contextual(fila)) {
        // popup returns at once, so the menu has to outlive this call and is created on the heap.
        // The attribute deletes it when it closes; otherwise each right click would leave one more
        // child on the tab until the tab itself goes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(QCursor::pos());
    }
}

void TabExploradorDrive::copiar_id(const Json& entrada) {
    const QString texto = q(json_util::texto(entrada, "id"));
    QApplication::clipboard()->setText(texto);
    nucleo_.mostrar_toast(_t("toast_copiado", {{"texto", texto}}).toStdString());
}

void TabExploradorDrive::vincular_carpeta_local_aqui(const Json& entrada) {
    const QString nombre_remoto = q(json_util::texto(entrada, "name", "Carpeta_Remota"));
    const std::string id_remoto = json_util::texto(entrada, "id");
    const QString visual = nombre_visual();
    const QString local = elegir_carpeta_local(
        _t("explorador_elegir_carpeta_local", {{"nombre", nombre_remoto}, {"nube", visual}}));
    // A cancelled folder dialog returns an empty path, and nothing is linked.
    if (local.isEmpty()) {
        return;
    }
    // Mirror mode would send the remote folder's items without a local copy to the trash.
    if (nucleo_.ajustes().modo_espejo) {
        if (!caja_pregunta(this, _t("explorador_espejo_titulo"),
                           _t("explorador_espejo_texto", {{"nombre", nombre_remoto}}))) {
            return;
        }
    }
    // The remote id identifies the folder, while the long text is its readable location: folder
    // "Fotos" directly under the root gives cloud name, root and "Fotos" joined by " / ". The
    // provider is passed too, since the id belongs to that cloud.
    nucleo_.agregar_carpeta_config_completa(
        local.toStdString(), nombre_remoto.toStdString(), id_remoto, std::nullopt,
        (visual + QStringLiteral(" / ") + texto_ruta() + QStringLiteral(" / ") + nombre_remoto)
            .toStdString(),
        proveedor_);
    // The tab does not know its container directly, so it climbs the parents to the nearest
    // QTabWidget and selects its first page. Without such a parent the link is still made and the
    // view stays where it is.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* pestanas = qobject_cast<QTabWidget*>(w)) {
            pestanas->setCurrentIndex(0);
            break;
        }
    }
}

// --- Lock, theme, language -----------------------------------------------------------------------

void TabExploradorDrive::establecer_bloqueado(bool bloqueado) {
    // Every account refresh repeats the lock; only a change may touch the footer (a sign-out's
    // own line must stay).
    if (bloqueado == bloqueado_) {
        return;
    }
    bloqueado_ = bloqueado;
    for (QWidget* w : std::initializer_list<QWidget*>{
             btn_nueva_carpeta, btn_abrir_web, btn_recargar, campo_filtro, tabla, combo_cuentas}) {
        w->setEnabled(!bloqueado);
    }
    // The up button is kept out of the loop because unlocking is not enough for it: at the root it
    // must stay disabled.
    btn_subir->setEnabled(!bloqueado && historial_.size() > 1);
    if (bloqueado) {
        ++generacion_; // a listing still running must not refill the locked table
        entregar_hilo(hilo_listado_);
        hilo_listado_ = nullptr;
        barra_ocupado->hide();
        // The listing is forgotten: a theme change must not bring its rows back, and unlocking
        // or entering the tab loads it afresh.
        elementos_actuales.clear();
        vaciar_tabla();
        estado(_t("explorador_acceso_bloqueado"), rojo());
        return;
    }
    // Locking emptied the list, so unlocking normally finds it empty and loads the current folder
    // again if there is a session. The "ready" text stays only when there is none, as
    // cargar_contenido replaces it with its own message.
    estado(QString(), gris());
    if (elementos_actuales.empty()) {
        lbl_estado->setText(_t("explorador_listo"));
        if (nucleo_.gestor_proveedores().obtener_proveedor(proveedor_)->esta_autenticado()) {
            cargar_contenido();
        }
    }
}

void TabExploradorDrive::vaciar_con_pie(const QString& pie) {
    // Drops a running listing and the rows in the same order as a lock does, but leaves the
    // controls, the path and the footer's colour as they are and changes only its words. Raising
    // the generation first keeps queued pages from refilling the table.
    ++generacion_;
    entregar_hilo(hilo_listado_);
    hilo_listado_ = nullptr;
    barra_ocupado->hide();
    elementos_actuales.clear();
    vaciar_tabla();
    lbl_estado->setText(pie);
}

void TabExploradorDrive::refrescar_estilos_tema() {
    // The style sheets hold colours already resolved to values, so a new theme does not reach them
    // by itself. Each one is built again here, which makes this method the place to add a widget
    // that needs theme colours.
    titulo_->setStyleSheet(estilo_titulo_pestana());
    descripcion_->setStyleSheet(estilo_texto_secundario());
    lbl_cuenta_->setStyleSheet(estilo_texto_secundario());
    ayuda_->setStyleSheet(estilo_texto_secundario());
    combo_cuentas->setStyleSheet(combobox_style());
    btn_nueva_carpeta->setStyleSheet(boton_destacado_style());
    btn_abrir_web->setStyleSheet(boton_secundario_style());
    barra_ruta_->setStyleSheet(
        QStringLiteral("QFrame#BarraRutaExplorador { background: %1; border: 1px solid %2; "
                       "border-radius: 8px; }")
            .arg(color_token("superficie_dialogo"), color_token("surco")));
    lbl_ruta->setStyleSheet(
        qss_con_paleta("color: @azul_accion; background: transparent; border: none;"));
    btn_subir->setStyleSheet(estilo_boton_pequeno());
    btn_recargar->setStyleSheet(estilo_boton_pequeno());
    campo_filtro->setStyleSheet(
        QStringLiteral("QLineEdit { font-size: 13px; padding: 8px 14px; border-radius: 6px; "
                       "border: 1px solid %1; background: %2; color: %3; }"
                       "QLineEdit:focus { border: 1px solid %4; }"
                       "QLineEdit:disabled { background: %5; color: %6; border: 1px solid %7; }")
            .arg(color_token("borde_medio"), color_token("superficie_tarjeta"),
                 color_token("texto_primario"), color_token("azul_accion"),
                 color_token("superficie_elevada"), color_token("texto_apoyo"),
                 color_token("borde_sutil")));
    barra_ocupado->setStyleSheet(
        qss_con_paleta("QProgressBar { background: @gris_borde; border: none; } "
                       "QProgressBar::chunk { background: @azul_accion; }"));
    tabla->setStyleSheet(
        QStringLiteral(
            "QTableWidget { background: %1; color: %2; border: 1px solid %3; border-radius: 10px; "
            "font-size: 12px; gridline-color: %4; selection-background-color: %5; "
            "selection-color: %2; outline: none; }"
            "QTableWidget::item { padding: 6px 12px; border-bottom: 1px solid %4; }"
            "QTableWidget::item:selected { background: %5; color: %2; }"
            "QHeaderView::section { background: %6; color: %7; padding: 8px 12px; font-size: "
            "11px; font-weight: 600; border: none; border-bottom: 1px solid %3; }")
            .arg(color_token("superficie_dialogo"), color_token("texto_fuerte"),
                 color_token("surco"), color_token("fondo_insignia"),
                 color_token("fila_seleccionada"), color_token("superficie_recuadro"),
                 color_token("texto_secundario")) +
        scrollbar_style(7));
    // The row buttons are painted by the delegate and not by widgets, so the table's style sheet
    // does not colour them and their palette is passed separately.
    delegado_abrir_->establecer_colores(
        {QColor(color_token("boton_fila_texto")), QColor(color_token("boton_fila_fondo")),
         QColor(112, 133, 222, 38), QColor(color_token("azul_accion")),
         QColor(color_token("boton_fila_inactivo"))});
    estado(QString(), color_estado_);
    // Cell colours and icons are stored in the items when they are created, so the rows must be
    // built again. During a listing this uses the pages received so far, and later ones are
    // appended as usual.
    if (!elementos_actuales.empty()) {
        poblar_tabla();
    }
}

QString TabExploradorDrive::texto_conteo() const {
    // Counts the loaded entries and not the visible rows, so typing in the filter does not change
    // the numbers.
    return _t("explorador_conteo",
              {{"carpetas", carpetas_contadas_}, {"archivos", archivos_contados_}});
}

void TabExploradorDrive::refrescar_textos_idioma() {
    lbl_ruta->setText(texto_ruta());
    btn_nueva_carpeta->setText(QStringLiteral(" ") + _t("explorador_nueva_carpeta"));
    btn_nueva_carpeta->setAccessibleName(_t("explorador_nueva_carpeta"));
    btn_abrir_web->setText(QStringLiteral(" ") + _t("explorador_abrir_web"));
    btn_abrir_web->setAccessibleName(_t("explorador_abrir_web"));
    btn_subir->setToolTip(_t("explorador_subir_nivel"));
    btn_subir->setAccessibleName(_t("explorador_subir_nivel"));
    btn_recargar->setToolTip(_t("explorador_recargar"));
    btn_recargar->setAccessibleName(_t("explorador_recargar"));
    tabla->setHorizontalHeaderLabels({_t("explorador_col_nombre"), _t("explorador_col_tipo"),
                                      _t("explorador_col_modificado"), _t("explorador_col_tamano"),
                                      _t("explorador_col_accion")});
    titulo_->setText(_t("explorador_titulo"));
    lbl_cuenta_->setText(_t("explorador_cuenta") + QLatin1Char(':'));
    combo_cuentas->setAccessibleName(_t("explorador_cuenta"));
    descripcion_->setText(_t("explorador_descripcion"));
    campo_filtro->setAccessibleName(_t("explorador_buscar_accesible"));
    tabla->setAccessibleName(_t("explorador_tabla_accesible"));
    ayuda_->setText(_t("explorador_ayuda"));
    // The lock message takes precedence. During a load the footer and the rows are left alone, and
    // listado_completo writes the count when it ends. Otherwise the table is refilled because
    // types, button texts and accessible names were translated when the rows were made.
    if (bloqueado_) {
        estado(_t("explorador_acceso_bloqueado"), rojo());
    } else if (!elementos_actuales.empty() && !cargando()) {
        estado(QString(), gris());
        lbl_estado->setText(texto_conteo());
        poblar_tabla();
    }
    // The selector is rebuilt as well because its entries contain the translated "not connected"
    // words. It ends by refreshing the filter's placeholder, which is why that text is not set
    // above.
    refrescar_selector_cuentas();
}

} // namespace tarvelin::ui
