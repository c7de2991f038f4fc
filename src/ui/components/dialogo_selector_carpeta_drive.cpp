/*
 * Lets the user walk the folders of a cloud account and choose a destination: an existing folder,
 * or a name for a subfolder of it. historial_ holds the path from the root to the folder on
 * screen, and its last entry is the one listed. Entering, going up, reloading and changing
 * provider all end in cargar(), which starts a worker whose pages fill carpetas_ and then the
 * list. generacion_ numbers these loads so that late reports of an older one are dropped.
 * confirmar() combines the selected row, the two options and the name field into
 * resultado_seleccion before it accepts.
 */
#include "ui/components/dialogo_selector_carpeta_drive.h"

#include "core/aplicacion/textos_motor.h"
#include "core/explorador/hilos_nube.h"
#include "core/explorador/nombres_remotos.h"
#include "services/proveedores/gestor_proveedores.h"
#include "ui/components/cajas.h"
#include "ui/components/dialogo_nueva_carpeta.h"
#include "ui/components/estado_vivo.h"
#include "ui/components/presentacion_nube.h"
#include "ui/estilo/estilos.h"
#include "ui/estilo/tema.h"
#include "ui/iconos/iconos.h"

#include "utils/i18n.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tarvelin::ui {

namespace {

QString q(const std::string& t) {
    return QString::fromStdString(t);
}

constexpr int ROL_DATOS = Qt::UserRole + 1;  // the item's record (QString of JSON)
constexpr int ROL_ACTUAL = Qt::UserRole + 2; // the current-location item

// The button has no text, so the tooltip also serves as its accessible name.
QPushButton* boton_icono(const QIcon& icono, const QString& nombre, const QString& ayuda,
                         QWidget* padre) {
    auto* b = new QPushButton(padre);
    b->setObjectName(nombre);
    b->setIcon(icono);
    b->setFixedSize(30, 30);
    b->setToolTip(ayuda);
    b->setAccessibleName(ayuda);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(boton_secundario_style());
    return b;
}

} // namespace

// An initial provider that habilidades_de does not recognise is replaced by ID_GOOGLE_DRIVE before
// anything is built. The constructor ends by starting the first listing, so the dialog opens
// already loading.
DialogoSelectorCarpetaDrive::DialogoSelectorCarpetaDrive(GestorProveedores& gestor,
                                                         const QString& nombre_sugerido,
                                                         const std::string& proveedor_inicial,
                                                         bool modo_espejo, QWidget* padre)
    : QDialog(padre), gestor_(gestor),
      proveedor_(habilidades_de(proveedor_inicial) ? proveedor_inicial
                                                   : std::string(ID_GOOGLE_DRIVE)),
      modo_espejo_(modo_espejo) {
    setObjectName(QStringLiteral("DialogoSelectorCarpetaDrive"));
    setFixedSize(680, 620);
    setStyleSheet(QStringLiteral("QDialog#DialogoSelectorCarpetaDrive { background: %1; color: "
                                 "%2; } QLabel { color: %2; background: transparent; }")
                      .arg(color_token("superficie_base"), color_token("texto_primario")));
    // confirmar() and crear_carpeta() go through these two callables instead of opening boxes
    // themselves. A false from preguntar stops the confirmation and leaves the dialog open.
    preguntar = [this](const QString& titulo, const QString& texto) {
        return caja_pregunta(this, titulo, texto);
    };
    avisar = [this](const QString& titulo, const QString& texto) {
        caja_mensaje(this, QMessageBox::Warning, titulo, texto);
    };

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(14);

    // Header.
    auto* cabecera = new QHBoxLayout();
    icono_cabecera_ = new QLabel(this);
    titulo_cabecera_ = etiqueta_plana(QString(), this);
    QFont fuente_titulo(QStringLiteral("Segoe UI Variable Display"), 15);
    fuente_titulo.setWeight(QFont::DemiBold);
    titulo_cabecera_->setFont(fuente_titulo);
    btn_nueva_carpeta = new QPushButton(QStringLiteral(" ") + _t("explorador_nueva_carpeta"), this);
    btn_nueva_carpeta->setObjectName(QStringLiteral("btn_nueva_carpeta_selector"));
    btn_nueva_carpeta->setAccessibleName(_t("explorador_nueva_carpeta"));
    btn_nueva_carpeta->setIcon(Iconos::new_folder(16, color_token("ambar_aviso")));
    btn_nueva_carpeta->setFixedHeight(34);
    btn_nueva_carpeta->setStyleSheet(boton_destacado_style());
    btn_nueva_carpeta->setAutoDefault(false);
    cabecera->addWidget(icono_cabecera_);
    cabecera->addWidget(titulo_cabecera_);
    cabecera->addStretch(1);
    cabecera->addWidget(btn_nueva_carpeta);
    col->addLayout(cabecera);

    // Provider row.
    auto* fila_prov = new QHBoxLayout();
    auto* lbl_prov = etiqueta_plana(_t("selector_servicio_nube") + QLatin1Char(':'), this);
    QFont fuente_lbl(QStringLiteral("Segoe UI"), 10);
    fuente_lbl.setWeight(QFont::DemiBold);
    lbl_prov->setFont(fuente_lbl);
    lbl_prov->setStyleSheet(estilo_texto_secundario());
    combo_proveedor = new QComboBox(this);
    combo_proveedor->setObjectName(QStringLiteral("combo_proveedor_selector"));
    combo_proveedor->setAccessibleName(_t("selector_servicio_nube"));
    combo_proveedor->setFixedHeight(32);
    combo_proveedor->setStyleSheet(combobox_style());
    // Each entry carries the provider id as its data. findData and the change handler go by that
    // id, not by the visible name or the position.
    for (const Json& p : gestor_.listar_proveedores_disponibles()) {
        const std::string id = json_util::texto(p, "id");
        combo_proveedor->addItem(icono_nube(id, 16), q(json_util::texto(p, "nombre")), q(id));
    }
    // Set before currentIndexChanged is connected, so placing the initial provider does not count
    // as a change. An id missing from the list gives -1, which leaves the combo without a
    // selection.
    combo_proveedor->setCurrentIndex(combo_proveedor->findData(q(proveedor_)));
    fila_prov->addWidget(lbl_prov);
    fila_prov->addWidget(combo_proveedor, 1);
    col->addLayout(fila_prov);

    // Navigation bar.
    auto* barra = new QFrame(this);
    barra->setObjectName(QStringLiteral("BarraNavegacionSelector"));
    barra->setStyleSheet(get_glass_style(QStringLiteral("BarraNavegacionSelector")));
    auto* fila_nav = new QHBoxLayout(barra);
    fila_nav->setContentsMargins(10, 8, 10, 8);
    btn_subir =
        boton_icono(Iconos::arrow_up(14, color_token("texto_secundario")),
                    QStringLiteral("btn_subir_selector"), _t("selector_subir_nivel"), barra);
    lbl_ruta = etiqueta_plana(QString(), barra);
    marcar_estado_vivo(lbl_ruta, "papel_ubicacion_actual");
    lbl_ruta->setObjectName(QStringLiteral("lbl_ruta_selector"));
    QFont fuente_ruta(QStringLiteral("Segoe UI"), 10);
    fuente_ruta.setWeight(QFont::DemiBold);
    lbl_ruta->setFont(fuente_ruta);
    lbl_ruta->setStyleSheet(qss_con_paleta("color: @azul_accion; background: transparent;"));
    btn_recargar = boton_icono(Iconos::sync(14, color_token("texto_secundario")),
                               QStringLiteral("btn_recargar_selector"),
                               _t("selector_actualizar_listado"), barra);
    fila_nav->addWidget(btn_subir);
    fila_nav->addWidget(lbl_ruta, 1);
    fila_nav->addWidget(btn_recargar);
    col->addWidget(barra);

    campo_filtro = new QLineEdit(this);
    campo_filtro->setObjectName(QStringLiteral("campo_filtro_selector"));
    campo_filtro->setAccessibleName(_t("selector_filtrar_carpetas"));
    campo_filtro->setPlaceholderText(_t("selector_filtrar_por_nombre"));
    campo_filtro->setStyleSheet(input_style());
    col->addWidget(campo_filtro);

    lista = new QListWidget(this);
    lista->setObjectName(QStringLiteral("lista_carpetas_selector"));
    lista->setAccessibleName(_t("accesible_carpetas"));
    // The scrollbar rules are appended after arg() has filled %1 to %3, so nothing in them can be
    // taken for a placeholder.
    lista->setStyleSheet(
        qss_con_paleta(
            "QListWidget { background: %1; color: %2; border: 1px solid %3; border-radius: 8px; "
            "outline: none; padding: 4px; }QListWidget::item { padding: 8px 10px; border-radius: "
            "6px; }QListWidget::item:selected { background: rgba(112, 133, 222, 0.18); color: %2; "
            "border: 1px solid @azul_accion; }")
            .arg(color_token("superficie_tarjeta"), color_token("texto_primario"),
                 color_token("borde_sutil")) +
        scrollbar_style(7));
    col->addWidget(lista, 1);

    barra_ocupado = new QProgressBar(this);
    barra_ocupado->setObjectName(QStringLiteral("barra_ocupado_selector"));
    // A range from 0 to 0 makes QProgressBar show continuous movement instead of a percentage.
    barra_ocupado->setRange(0, 0);
    barra_ocupado->setFixedHeight(4);
    barra_ocupado->setTextVisible(false);
    barra_ocupado->setStyleSheet(
        qss_con_paleta("QProgressBar { background: transparent; border: none; } "
                       "QProgressBar::chunk { background: @azul_accion; }"));
    barra_ocupado->hide();
    col->addWidget(barra_ocupado);

    // Options card.
    auto* opciones = new QFrame(this);
    opciones->setObjectName(QStringLiteral("OpcionesSelector"));
    opciones->setStyleSheet(get_glass_style(QStringLiteral("OpcionesSelector")));
    auto* col_op = new QVBoxLayout(opciones);
    col_op->setContentsMargins(14, 10, 14, 10);
    col_op->setSpacing(8);
    radio_subcarpeta = new QRadioButton(_t("selector_crear_subcarpeta_texto"), opciones);
    radio_subcarpeta->setObjectName(QStringLiteral("radio_subcarpeta"));
    radio_subcarpeta->setAccessibleName(_t("selector_crear_subcarpeta"));
    radio_subcarpeta->setChecked(true);
    campo_nombre = new QLineEdit(nombre_sugerido, opciones);
    campo_nombre->setObjectName(QStringLiteral("campo_nombre_subcarpeta"));
    campo_nombre->setAccessibleName(_t("selector_nombre_destino"));
    campo_nombre->setPlaceholderText(_t("selector_nombre_destino") + QStringLiteral("..."));
    campo_nombre->setStyleSheet(input_style());
    radio_directo = new QRadioButton(_t("selector_directo_texto"), opciones);
    radio_directo->setObjectName(QStringLiteral("radio_directo"));
    radio_directo->setAccessibleName(_t("selector_directo"));
    for (auto* r : {radio_subcarpeta, radio_directo}) {
        r->setStyleSheet(radio_button_style());
    }
    auto* grupo = new QButtonGroup(this);
    grupo->addButton(radio_subcarpeta);
    grupo->addButton(radio_directo);
    col_op->addWidget(radio_subcarpeta);
    col_op->addWidget(campo_nombre);
    col_op->addWidget(radio_directo);
    col->addWidget(opciones);

    // This text stands until actualizar_resumen() first runs, for instance when the first page
    // arrives.
    lbl_resumen = etiqueta_plana(_t("selector_destino_seleccionado",
                                    {{"ruta", ruta_remota_en_idioma(QStringLiteral("Mi unidad"))}}),
                                 this);
    marcar_estado_vivo(lbl_resumen, "papel_destino_seleccionado");
    lbl_resumen->setObjectName(QStringLiteral("lbl_resumen_destino"));
    QFont fuente_resumen(QStringLiteral("Segoe UI"), 10);
    fuente_resumen.setWeight(QFont::DemiBold);
    lbl_resumen->setFont(fuente_resumen);
    lbl_resumen->setWordWrap(true);
    lbl_resumen->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(color_token("verde_texto")));
    col->addWidget(lbl_resumen);

    auto* botones = new QHBoxLayout();
    botones->setSpacing(12);
    botones->addStretch(1);
    btn_cancelar = new QPushButton(_t("btn_cancelar"), this);
    btn_cancelar->setObjectName(QStringLiteral("btn_cancelar_selector"));
    btn_cancelar->setAccessibleName(_t("btn_cancelar"));
    btn_cancelar->setFixedHeight(38);
    btn_cancelar->setStyleSheet(boton_secundario_style());
    btn_seleccionar = new QPushButton(QStringLiteral(" ") + _t("selector_seleccionar_esta"), this);
    btn_seleccionar->setObjectName(QStringLiteral("btn_seleccionar_carpeta"));
    btn_seleccionar->setAccessibleName(_t("selector_seleccionar_esta"));
    btn_seleccionar->setIcon(Iconos::check(16, color_token("sobre_acento")));
    btn_seleccionar->setFixedHeight(38);
    btn_seleccionar->setStyleSheet(boton_llamativo_style());
    // Keeps Enter in a text field from pressing either of these two through the dialog's
    // default-button handling.
    for (auto* b : {btn_cancelar, btn_seleccionar}) {
        b->setAutoDefault(false);
    }
    botones->addWidget(btn_cancelar);
    botones->addWidget(btn_seleccionar);
    col->addLayout(botones);

    connect(btn_cancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(btn_seleccionar, &QPushButton::clicked, this, &DialogoSelectorCarpetaDrive::confirmar);
    connect(btn_subir, &QPushButton::clicked, this, &DialogoSelectorCarpetaDrive::subir_nivel);
    connect(btn_recargar, &QPushButton::clicked, this, &DialogoSelectorCarpetaDrive::cargar);
    connect(btn_nueva_carpeta, &QPushButton::clicked, this,
            &DialogoSelectorCarpetaDrive::pedir_nueva_carpeta);
    connect(lista, &QListWidget::itemDoubleClicked, this, &DialogoSelectorCarpetaDrive::entrar);
    connect(lista, &QListWidget::currentRowChanged, this,
            &DialogoSelectorCarpetaDrive::actualizar_resumen);
    // Filtering works on the folders already held in carpetas_ and starts no new listing.
    connect(campo_filtro, &QLineEdit::textChanged, this,
            &DialogoSelectorCarpetaDrive::reconstruir_lista);
    connect(campo_nombre, &QLineEdit::textChanged, this,
            &DialogoSelectorCarpetaDrive::actualizar_resumen);
    // The group makes the two options exclusive, so watching this one is enough: choosing the
    // subfolder option toggles it off and enables the name field again.
    connect(radio_directo, &QRadioButton::toggled, this, [this](bool directo) {
        campo_nombre->setEnabled(!directo);
        actualizar_resumen();
    });
    // An index of -1 has no data and yields an empty id, which cambiar_proveedor() ignores.
    connect(combo_proveedor, &QComboBox::currentIndexChanged, this, [this](int i) {
        cambiar_proveedor(combo_proveedor->itemData(i).toString().toStdString());
    });

    // obtener_id_actual() and others call back() without a check, so the root entry must be in
    // place before the first load, and subir_nivel() keeps it there.
    historial_ = {{std::string(ID_RAIZ), q(raiz_selector(proveedor_))}};
    actualizar_cabecera();
    cargar();
}

DialogoSelectorCarpetaDrive::~DialogoSelectorCarpetaDrive() {
    // A worker inside a provider call cannot be stopped: it finishes unobserved.
    entregar_hilo(hilo_listado_);
    entregar_hilo(hilo_creacion_);
}

QString DialogoSelectorCarpetaDrive::nombre_visual() const {
    return q(gestor_.obtener_proveedor(proveedor_)->nombre_visual());
}

std::string DialogoSelectorCarpetaDrive::obtener_id_actual() const {
    return historial_.back().first;
}

// Joins the names from the root down: with a root called "Mi unidad", entering Fotos and then 2024
// gives "Mi unidad / Fotos / 2024". The root keeps its stored name here; callers that display the
// path pass it through ruta_remota_en_idioma.
QString DialogoSelectorCarpetaDrive::obtener_ruta_texto_actual() const {
    QStringList nombres;
    for (const auto& [id, nombre] : historial_) {
        nombres << nombre;
    }
    return nombres.join(QStringLiteral(" / "));
}

// Title, heading and icon depend on the provider alone, so this runs at construction and on a
// change of provider, not on each load.
void DialogoSelectorCarpetaDrive::actualizar_cabecera() {
    const QString visual = nombre_visual();
    setWindowTitle(_t("selector_ventana_titulo", {{"nube", visual}}));
    titulo_cabecera_->setText(_t("selector_titulo", {{"nube", visual}}));
    icono_cabecera_->setPixmap(icono_nube(proveedor_, 22).pixmap(22, 22));
}

// Clears the screen and lists the last folder of historial_. It does not wait for a worker that is
// still busy with an earlier location, so the window stays responsive while the user moves around.
void DialogoSelectorCarpetaDrive::cargar() {
    // The handlers below keep a copy of the number current when they were made. If load 5 starts
    // while load 4 is still running, a page from 4 finds generacion_ at 5 and is discarded.
    ++generacion_;
    entregar_hilo(hilo_listado_);
    hilo_listado_ = nullptr;
    barra_ocupado->show();
    btn_recargar->setEnabled(false);
    btn_subir->setEnabled(historial_.size() > 1);
    lbl_ruta->setText(ruta_remota_en_idioma(obtener_ruta_texto_actual()));
    // Nothing of the previous location can be chosen while the new one loads.
    lista->clear();
    lista->setEnabled(false);
    carpetas_.clear();
    // While this is false reconstruir_lista() leaves the list alone, confirmar() refuses to close
    // during a listing, and the next page to arrive is treated as the first.
    pagina_recibida_ = false;

    auto proveedor = gestor_.obtener_proveedor(proveedor_);
    const QString visual = nombre_visual();
    // Without a connected account no worker starts. pagina_recibida_ stays false, so typing in the
    // filter does not replace the notices with what would look like an empty folder.
    if (!proveedor->esta_autenticado()) {
        barra_ocupado->hide();
        btn_recargar->setEnabled(true);
        carpetas_.clear();
        mostrar_avisos(
            {QStringLiteral("⚠️ ") + _t("selector_cuenta_no_conectada", {{"nube", visual}}),
             _t("selector_puedes_vincular")},
            color_token("amarillo_aviso_texto"));
        actualizar_resumen();
        return;
    }
    auto* hilo =
        new HiloCargarCarpetasDrive(proveedor, visual.toStdString(), obtener_id_actual(), this);
    const int generacion = generacion_;
    // Pages are shown as they come (the filter applies to what has come); the busy bar stays
    // until the last one.
    connect(hilo, &HiloCargarCarpetasDrive::pagina_cargada, this,
            [this, generacion](const ListaEntradas& carpetas) {
                if (generacion != generacion_) {
                    return; // superseded
                }
                // Marks where the new page begins. With 100 folders held and a page of 50,
                // agregar_items(100) adds rows just for entries 100 to 149, which keeps the user's
                // selection. The first page takes the other route, because the current-location
                // row has to be created and selected too.
                const std::size_t desde = carpetas_.size();
                carpetas_.insert(carpetas_.end(), carpetas.begin(), carpetas.end());
                if (!pagina_recibida_) {
                    pagina_recibida_ = true;
                    reconstruir_lista();
                    actualizar_resumen();
                } else {
                    agregar_items(desde);
                }
            });
    connect(hilo, &HiloCargarCarpetasDrive::listado_completo, this, [this, generacion] {
        if (generacion != generacion_) {
            return;
        }
        soltar_listado();
        barra_ocupado->hide();
        btn_recargar->setEnabled(true);
        if (!pagina_recibida_) {
            pagina_recibida_ = true; // an empty folder: only the current location
            reconstruir_lista();
        }
        actualizar_resumen();
    });
    connect(hilo, &HiloCargarCarpetasDrive::error_ocurrido, this,
            [this, generacion, visual](const QString& error) {
                if (generacion != generacion_) {
                    return;
                }
                soltar_listado();
                barra_ocupado->hide();
                btn_recargar->setEnabled(true);
                // Part of a folder is not the folder: the filter must not bring it back.
                carpetas_.clear();
                // reconstruir_lista() returns at once while this is false, so the error text stays
                // in the list when the filter changes.
                pagina_recibida_ = false;
                mostrar_avisos({_t("selector_error_conectar",
                                   {{"nube", visual}, {"error", texto_motor_en_idioma(error)}})},
                               color_token("rojo_icono"));
            });
    hilo_listado_ = hilo;
    // Started after the connections are made, since a report sent before them would be lost.
    hilo->start();
}

// The worker has reported (each reports exactly once): it is left to end by itself.
void DialogoSelectorCarpetaDrive::soltar_listado() {
    entregar_hilo(hilo_listado_);
    // A null pointer here means that no listing is running; confirmar() and the handlers of
    // crear_carpeta() rely on that.
    hilo_listado_ = nullptr;
}

// Shows messages in place of folders. The items cannot be selected and hold no ROL_DATOS, so
// entrar() ignores a double click on them and carpeta_elegida() falls back to the folder on
// screen.
void DialogoSelectorCarpetaDrive::mostrar_avisos(const QStringList& textos, const QString& color) {
    lista->clear();
    for (const QString& texto : textos) {
        auto* item = new QListWidgetItem(texto, lista);
        item->setForeground(QColor(color));
        item->setFlags(Qt::ItemIsEnabled);
    }
    lista->setEnabled(true);
}

// Rebuilds the rows from carpetas_: first the current location, which the filter does not touch,
// then the matching folders. An earlier selection is lost, since the rows are new.
void DialogoSelectorCarpetaDrive::reconstruir_lista() {
    if (!pagina_recibida_) {
        return; // the list stays empty until the listing's first page arrives
    }
    lista->clear();
    lista->setEnabled(true);
    // The name goes through ruta_remota_en_idioma just at the root, where the history has one
    // entry. A deeper folder appears under its own name, even if that name happens to match a
    // root's.
    auto* actual = new QListWidgetItem(
        Iconos::folder(18, color_token("azul_icono")),
        QStringLiteral("[") +
            _t("selector_ubicacion_actual",
               {{"ruta", historial_.size() == 1 ? ruta_remota_en_idioma(historial_.back().second)
                                                : historial_.back().second}}) +
            QStringLiteral("]"),
        lista);
    actual->setData(ROL_ACTUAL, true);
    agregar_items(0);
    // Makes the folder on screen the default choice. The selection also fires currentRowChanged,
    // which refreshes the summary.
    lista->setCurrentRow(0);
}

// Adds rows for carpetas_ from index desde to the end, skipping names that do not contain the
// filter. Case is ignored: "fot" keeps "Fotos 2023" and drops "Docs". A blank filter keeps them
// all.
void DialogoSelectorCarpetaDrive::agregar_items(std::size_t desde) {
    const QString filtro = campo_filtro->text().trimmed().toLower();
    const QIcon icono = Iconos::folder(18, color_token("amarillo_carpeta"));
    // Painting is held back until the whole batch of rows is in.
    lista->setUpdatesEnabled(false);
    for (std::size_t i = desde; i < carpetas_.size(); ++i) {
        const Json& carpeta = carpetas_[i];
        const QString nombre = q(json_util::texto(carpeta, "name"));
        if (!filtro.isEmpty() && !nombre.toLower().contains(filtro)) {
            continue;
        }
        auto* item = new QListWidgetItem(icono, nombre, lista);
        // The full record travels with its row, because the row number says nothing about the
        // index in carpetas_: the current-location row shifts it by one and the filter leaves
        // gaps.
        item->setData(ROL_DATOS, q(carpeta.dump()));
    }
    lista->setUpdatesEnabled(true);
}

// Returns the id and path of the selected folder, or those of the folder on screen when the
// current-location row, a notice or nothing is selected. Inside "Mi unidad / Fotos", selecting
// 2024 gives "Mi unidad / Fotos / 2024", and the first row gives "Mi unidad / Fotos".
std::pair<std::string, QString> DialogoSelectorCarpetaDrive::carpeta_elegida() const {
    const QString ruta = obtener_ruta_texto_actual();
    auto* item = lista->currentItem();
    if (item && item->data(ROL_DATOS).isValid()) {
        // The last argument turns exceptions off: text that is not valid JSON yields a discarded
        // value instead of a throw.
        const Json datos =
            Json::parse(item->data(ROL_DATOS).toString().toStdString(), nullptr, false);
        return {json_util::texto(datos, "id"),
                ruta + QStringLiteral(" / ") + q(json_util::texto(datos, "name"))};
    }
    return {obtener_id_actual(), ruta};
}

// Previews the destination as the selection, the option or the name changes. The name counts just
// in subfolder mode and when it is not blank; otherwise the path ends at the chosen folder.
void DialogoSelectorCarpetaDrive::actualizar_resumen() {
    QString ruta = carpeta_elegida().second;
    const QString nombre = campo_nombre->text().trimmed();
    if (radio_subcarpeta->isChecked() && !nombre.isEmpty()) {
        ruta += QStringLiteral(" / ") + nombre;
    }
    lbl_resumen->setText(_t("selector_destino_en",
                            {{"nube", nombre_visual()}, {"ruta", ruta_remota_en_idioma(ruta)}}));
}

// Opens a folder row by adding it to the path. The current-location row holds no record and is
// ignored, and a record without an id is refused because cargar() would have nothing to list.
void DialogoSelectorCarpetaDrive::entrar(QListWidgetItem* item) {
    if (!item || !item->data(ROL_DATOS).isValid()) {
        return;
    }
    const Json datos = Json::parse(item->data(ROL_DATOS).toString().toStdString(), nullptr, false);
    const std::string id = json_util::texto(datos, "id");
    if (id.empty()) {
        return;
    }
    historial_.emplace_back(id, q(json_util::texto(datos, "name", "Subcarpeta")));
    // The filter was meant for the folder being left. Its signal is blocked because textChanged
    // would rebuild the list from the old carpetas_ while historial_ already names the new folder.
    campo_filtro->blockSignals(true);
    campo_filtro->clear();
    campo_filtro->blockSignals(false);
    cargar();
}

// Drops the last step of the path and lists the parent again, since the folders of earlier levels
// are not kept. At the root it does nothing, so historial_ keeps at least one entry.
void DialogoSelectorCarpetaDrive::subir_nivel() {
    if (historial_.size() <= 1) {
        return;
    }
    historial_.pop_back();
    campo_filtro->blockSignals(true);
    campo_filtro->clear();
    campo_filtro->blockSignals(false);
    cargar();
}

// Starts over at the root of another provider. An empty id or the current one changes nothing, so
// picking the same entry again does not reload the list.
void DialogoSelectorCarpetaDrive::cambiar_proveedor(const std::string& id) {
    if (id.empty() || id == proveedor_) {
        return;
    }
    proveedor_ = id;
    const int indice = combo_proveedor->findData(q(id));
    // The combo already matches when the change came from it. For a call made directly it is moved
    // here, with signals blocked so that this method is not entered a second time.
    if (indice >= 0 && combo_proveedor->currentIndex() != indice) {
        combo_proveedor->blockSignals(true);
        combo_proveedor->setCurrentIndex(indice);
        combo_proveedor->blockSignals(false);
    }
    actualizar_cabecera();
    // Folder ids belong to the provider that issued them, so the old path cannot be carried over.
    historial_ = {{std::string(ID_RAIZ), q(raiz_selector(proveedor_))}};
    carpetas_.clear();
    campo_filtro->blockSignals(true);
    campo_filtro->clear();
    campo_filtro->blockSignals(false);
    cargar();
}

// The name dialog gets the rules of the provider on screen, and crear_carpeta() checks the result
// against the same rules.
void DialogoSelectorCarpetaDrive::pedir_nueva_carpeta() {
    auto [nombre, ok] = DialogoNuevaCarpeta::obtener_nombre(
        this, nombre_visual(), ruta_remota_en_idioma(obtener_ruta_texto_actual()),
        gestor_.obtener_proveedor(proveedor_)->reglas_nombres());
    if (ok && !nombre.trimmed().isEmpty()) {
        crear_carpeta(nombre);
    }
}

// Starts a worker that creates the folder inside the one on screen. One creation runs at a time: a
// request made while hilo_creacion_ is set, or with a name the rules refuse, is dropped without a
// message.
void DialogoSelectorCarpetaDrive::crear_carpeta(const QString& nombre) {
    if (hilo_creacion_ ||
        !motivo_nombre_invalido(nombre, gestor_.obtener_proveedor(proveedor_)->reglas_nombres())
             .isEmpty()) {
        return;
    }
    barra_ocupado->show();
    auto* hilo = new HiloCrearCarpetaDrive(
        gestor_.obtener_proveedor(proveedor_), nombre_visual().toStdString(),
        nombre.trimmed().toStdString(), obtener_id_actual(), this);
    // A creation made for another provider or folder must not reload the one now on screen.
    const std::string proveedor = proveedor_;
    const std::string padre = obtener_id_actual();
    connect(hilo, &HiloCrearCarpetaDrive::carpeta_creada, this, [this, proveedor, padre] {
        entregar_hilo(hilo_creacion_);
        hilo_creacion_ = nullptr;
        // A listing may be running at the same moment, and then the bar has to stay for it.
        barra_ocupado->setVisible(hilo_listado_ != nullptr);
        if (proveedor == proveedor_ && padre == obtener_id_actual()) {
            cargar();
        }
    });
    // Unlike a success, a failure is reported wherever the user has moved to since the request.
    connect(hilo, &HiloCrearCarpetaDrive::error_ocurrido, this, [this](const QString& error) {
        entregar_hilo(hilo_creacion_);
        hilo_creacion_ = nullptr;
        barra_ocupado->setVisible(hilo_listado_ != nullptr);
        avisar(_t("selector_error_crear"),
               _t("selector_no_fue_posible_crear", {{"error", texto_motor_en_idioma(error)}}));
    });
    hilo_creacion_ = hilo;
    hilo->start();
}

// Fills a local record and stores it just before accept(), so each early return leaves
// resultado_seleccion as it was. Subfolder mode records a parent and a name and does not set
// id_drive; direct mode sets id_drive and leaves id_padre_drive alone.
void DialogoSelectorCarpetaDrive::confirmar() {
    // Once the first page is in, a choice is accepted even though later pages are still arriving.
    if (hilo_listado_ && !pagina_recibida_) {
        return; // nothing of the location on screen has arrived yet
    }
    const auto [id_elegido, ruta_base] = carpeta_elegida();
    SeleccionCarpetaNube r;
    r.proveedor = proveedor_;
    if (radio_subcarpeta->isChecked()) {
        const QString nombre = campo_nombre->text().trimmed();
        if (nombre.isEmpty()) {
            avisar(_t("selector_nombre_requerido"), _t("selector_ingresa_nombre"));
            return;
        }
        const QString motivo =
            motivo_nombre_invalido(nombre, gestor_.obtener_proveedor(proveedor_)->reglas_nombres());
        if (!motivo.isEmpty()) {
            avisar(_t("selector_nombre_no_valido"), texto_motor_en_idioma(motivo));
            return;
        }
        // For the root, id_padre_drive keeps its default value instead of receiving ID_RAIZ.
        if (id_elegido != ID_RAIZ) {
            r.id_padre_drive = id_elegido;
        }
        // Nothing is created in the cloud at this point. With "Mi unidad / Fotos" chosen and the
        // name "Copia", the record holds "Copia" and the path "Mi unidad / Fotos / Copia".
        r.nombre_drive = nombre.toStdString();
        r.ruta_drive_visual = (ruta_base + QStringLiteral(" / ") + nombre).toStdString();
    } else {
        // The two questions are independent: using the root directly in mirror mode asks both, and
        // a no to either keeps the dialog open.
        const bool es_raiz = id_elegido == ID_RAIZ;
        if (es_raiz) {
            const QString raiz = ruta_remota_en_idioma(historial_.front().second);
            if (!preguntar(_t("selector_confirmar_raiz"),
                           _t("selector_confirmar_raiz_texto",
                              {{"raiz", raiz}, {"nube", nombre_visual()}}))) {
                return;
            }
        }
        if (modo_espejo_ &&
            !preguntar(_t("explorador_espejo_titulo"), _t("selector_espejo_texto"))) {
            return;
        }
        r.id_drive = id_elegido;
        auto* item = lista->currentItem();
        // A folder row's text is exactly its name. Without such a row the destination is the
        // folder on screen, whose name is the last one in historial_.
        r.nombre_drive = (item && item->data(ROL_DATOS).isValid())
                             ? item->text().toStdString()
                             : historial_.back().second.toStdString();
        r.ruta_drive_visual = ruta_base.toStdString();
    }
    resultado_seleccion = r;
    accept();
}

} // namespace tarvelin::ui
