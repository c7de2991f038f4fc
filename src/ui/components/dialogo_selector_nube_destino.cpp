/*
 * Builds a form from the providers' summaries and an optional local path, then turns what the user
 * chose into a single result. The constructor lays everything out and preselects the first
 * provider; each radio button carries its provider id as a property, which is how the selection is
 * read back later. Account lines can be filled in afterwards through a map from provider id to
 * label. Confirming checks the name against the chosen cloud's rules, and only a name that passes
 * stores the result and closes the dialog. Cancelling leaves the result empty.
 */
#include "ui/components/dialogo_selector_nube_destino.h"

#include "core/aplicacion/textos_motor.h"
#include "core/explorador/nombres_remotos.h"
#include "services/proveedores/gestor_proveedores.h"
#include "services/proveedores/proveedor_nube.h"
#include "ui/components/cajas.h"
#include "ui/components/presentacion_nube.h"
#include "ui/estilo/estilos.h"
#include "ui/estilo/tema.h"
#include "ui/iconos/iconos.h"

#include "utils/i18n.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tarvelin::ui {

namespace {

QString q(const std::string& t) {
    return QString::fromStdString(t);
}

// The size is in points, so the text follows the screen's DPI, unlike the pixel sizes set on the
// widgets.
QFont fuente(const char* familia, int puntos, QFont::Weight peso = QFont::Normal) {
    QFont f(QString::fromUtf8(familia), puntos);
    f.setWeight(peso);
    return f;
}

// The rule selects by object name because QLabel derives from QFrame: a bare "QFrame" selector
// would also draw the border around the labels inside the card. The caller must therefore set the
// frame's object name before asking for its style.
QString estilo_tarjeta(const QString& nombre) {
    return QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 8px; }")
        .arg(nombre, color_token("superficie_recuadro"), color_token("borde_sutil"));
}

} // namespace

// `gestor` is kept by reference and must outlive the dialog, while `proveedores` is copied.
// Whether the item is a file and which name is suggested are settled first, since titles, labels
// and the button text depend on them.
DialogoSelectorNubeDestino::DialogoSelectorNubeDestino(GestorProveedores& gestor,
                                                       const std::vector<Json>& proveedores,
                                                       const QString& ruta_local,
                                                       const QString& nombre_sugerido,
                                                       QWidget* padre)
    : QDialog(padre), gestor_(gestor), proveedores_(proveedores) {
    setObjectName(QStringLiteral("DialogoSelectorNubeDestino"));
    // An empty path stays empty and later means no local card. cleanPath also drops a trailing
    // slash, without which fileName() would be empty: "/datos/fotos/" becomes "/datos/fotos" and
    // yields "fotos".
    const QString ruta = ruta_local.isEmpty()
                             ? QString()
                             : QDir::cleanPath(QFileInfo(ruta_local).absoluteFilePath());
    // Only a path that exists as a file counts as one; a missing path is treated as a folder.
    es_archivo_ = !ruta.isEmpty() && QFileInfo(ruta).isFile();
    // The caller's suggestion wins, then the last part of the path. A root such as "C:/" has no
    // last part, so it ends in the fixed name, as does an empty path. This keeps sugerido_ from
    // ever being empty, which confirmar relies on when the field is blank.
    sugerido_ = !nombre_sugerido.isEmpty()              ? nombre_sugerido
                : !QFileInfo(ruta).fileName().isEmpty() ? QFileInfo(ruta).fileName()
                                                        : QStringLiteral("Carpeta_Sincronizada");
    avisar = [this](const QString& titulo, const QString& texto) {
        caja_mensaje(this, QMessageBox::Warning, titulo, texto);
    };

    setWindowTitle((es_archivo_ ? _t("destino_subir_archivo") : _t("destino_vincular_carpeta")) +
                   QStringLiteral(" • Tarvelin"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setFixedSize(540, 520);
    setStyleSheet(
        QStringLiteral("QDialog#DialogoSelectorNubeDestino { background: %1; } QLabel { "
                       "color: %2; background: transparent; font-family: %3; }")
            .arg(color_token("superficie_dialogo"), color_token("texto_primario"), PILA_FUENTES));

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 20, 24, 20);
    col->setSpacing(14);

    // Header.
    auto* cabecera = new QHBoxLayout();
    cabecera->setSpacing(12);
    auto* icono = new QLabel(this);
    icono->setPixmap(Iconos::cloud(24, color_token("azul_accion")).pixmap(24, 24));
    auto* textos = new QVBoxLayout();
    textos->setSpacing(2);
    auto* titulo =
        etiqueta_plana(es_archivo_ ? _t("destino_subir_archivo") : _t("destino_elegir_nube"), this);
    titulo->setFont(fuente("Segoe UI Variable Display", 13, QFont::DemiBold));
    QString subtitulo;
    // With one provider the text names it and asks for confirmation; with several, or with none,
    // it uses the general wording.
    if (proveedores_.size() == 1) {
        const QString nom = q(json_util::texto(proveedores_.front(), "nombre", "la nube"));
        subtitulo = _t(es_archivo_ ? "destino_confirma_archivo" : "destino_confirma_carpeta",
                       {{"nube", nom}});
    } else {
        subtitulo = es_archivo_ ? _t("destino_varias_archivo") : _t("destino_varias_carpeta");
    }
    auto* lbl_sub = etiqueta_plana(subtitulo, this);
    lbl_sub->setObjectName(QStringLiteral("lbl_subtitulo_destino"));
    lbl_sub->setFont(fuente("Segoe UI", 9));
    lbl_sub->setStyleSheet(estilo_texto_secundario());
    lbl_sub->setWordWrap(true);
    textos->addWidget(titulo);
    textos->addWidget(lbl_sub);
    cabecera->addWidget(icono, 0, Qt::AlignTop);
    cabecera->addLayout(textos, 1);
    col->addLayout(cabecera);

    // The local item.
    if (!ruta.isEmpty()) {
        auto* tarjeta = new QFrame(this);
        tarjeta->setObjectName(QStringLiteral("TarjetaElementoLocal"));
        tarjeta->setStyleSheet(estilo_tarjeta(tarjeta->objectName()));
        auto* fila = new QHBoxLayout(tarjeta);
        fila->setContentsMargins(12, 8, 12, 8);
        fila->setSpacing(10);
        auto* ico = new QLabel(tarjeta);
        ico->setPixmap((es_archivo_ ? Iconos::file(16, color_token("cielo"))
                                    : Iconos::folder(16, color_token("ambar")))
                           .pixmap(16, 16));
        auto* textos_local = new QVBoxLayout();
        textos_local->setSpacing(2);
        // The title shows the suggested name, which differs from the name on disk when the caller
        // passed one; the line below it shows the real path.
        auto* nombre =
            etiqueta_plana((es_archivo_ ? _t("destino_archivo_local") : _t("card_local")) +
                               QStringLiteral(": ") + sugerido_,
                           tarjeta);
        nombre->setFont(fuente("Segoe UI", 9, QFont::DemiBold));
        auto* lbl_ruta = etiqueta_plana(QDir::toNativeSeparators(ruta), tarjeta);
        lbl_ruta->setFont(fuente("Segoe UI", 8));
        lbl_ruta->setStyleSheet(estilo_texto_secundario());
        lbl_ruta->setWordWrap(true);
        textos_local->addWidget(nombre);
        textos_local->addWidget(lbl_ruta);
        fila->addWidget(ico, 0, Qt::AlignTop);
        fila->addLayout(textos_local, 1);
        col->addWidget(tarjeta);
    }

    auto* lbl_cuentas = etiqueta_plana(_t("destino_selecciona_cuenta"), this);
    lbl_cuentas->setFont(fuente("Segoe UI", 9, QFont::DemiBold));
    col->addWidget(lbl_cuentas);

    // One card per provider.
    auto* area = new QScrollArea(this);
    area->setFrameShape(QFrame::NoFrame);
    // The content takes the width of the viewport, which lets the word-wrapped account lines break
    // instead of forcing a horizontal scroll.
    area->setWidgetResizable(true);
    area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }") +
                        scrollbar_style(6));
    auto* contenido = new QWidget(area);
    contenido->setObjectName(QStringLiteral("contenido_proveedores"));
    contenido->setStyleSheet(QStringLiteral("QWidget#contenido_proveedores { background: "
                                            "transparent; }"));
    auto* col_prov = new QVBoxLayout(contenido);
    col_prov->setContentsMargins(0, 0, 0, 0);
    col_prov->setSpacing(8);
    // Radio buttons exclude each other on their own only among siblings, and here each one lives
    // in its own card. The group is what keeps a single one checked across cards, and also what
    // proveedor_seleccionado asks.
    grupo_ = new QButtonGroup(this);
    grupo_->setExclusive(true);
    for (const Json& p : proveedores_) {
        // The id ties the card together: it goes into the object names, the radio's property and
        // the key in detalles_.
        const std::string id = json_util::texto(p, "id");
        auto* tarjeta = new QFrame(contenido);
        tarjeta->setObjectName(QStringLiteral("CardProv_") + q(id));
        tarjeta->setStyleSheet(estilo_tarjeta(tarjeta->objectName()));
        auto* fila = new QHBoxLayout(tarjeta);
        fila->setContentsMargins(12, 10, 12, 10);
        fila->setSpacing(10);
        auto* radio = new QRadioButton(tarjeta);
        radio->setObjectName(QStringLiteral("radio_proveedor_") + q(id));
        // A summary without a name shows its id instead.
        const QString nombre = q(json_util::texto(p, "nombre", id));
        radio->setAccessibleName(nombre);
        radio->setStyleSheet(radio_button_style());
        // proveedor_seleccionado reads this property back, so both places must use the same
        // property name.
        radio->setProperty("id_proveedor", q(id));
        grupo_->addButton(radio);
        radios.push_back(radio);
        fila->addWidget(radio);
        // A provider id with no known capabilities still gets a card, only without an icon.
        if (habilidades_de(id)) {
            auto* ico = new QLabel(tarjeta);
            ico->setPixmap(icono_nube(id, 22).pixmap(22, 22));
            fila->addWidget(ico);
        }
        // The account line: the description until an account record names the address
        // (`mostrar_cuentas`); nothing here waits for a cloud.
        const std::string clave_descripcion = "descripcion_" + id;
        // The lookup in the "es" catalogue only tests whether the key exists; the text itself
        // comes from _t. For an id without such a key, the description in the provider's own
        // summary is shown.
        const QString detalle = texto_catalogo("es", clave_descripcion)
                                    ? _t(clave_descripcion)
                                    : q(json_util::texto(p, "descripcion"));
        auto* textos_prov = new QVBoxLayout();
        textos_prov->setSpacing(2);
        auto* lbl_nombre = etiqueta_plana(nombre, tarjeta);
        lbl_nombre->setFont(fuente("Segoe UI", 10, QFont::DemiBold));
        auto* lbl_detalle = etiqueta_plana(detalle, tarjeta);
        lbl_detalle->setObjectName(QStringLiteral("lbl_detalle_") + q(id));
        detalles_[id] = lbl_detalle;
        lbl_detalle->setFont(fuente("Segoe UI", 9));
        lbl_detalle->setStyleSheet(estilo_texto_secundario());
        lbl_detalle->setWordWrap(true);
        textos_prov->addWidget(lbl_nombre);
        textos_prov->addWidget(lbl_detalle);
        fila->addLayout(textos_prov, 1);
        col_prov->addWidget(tarjeta);
        // clicked comes from user action and not from setChecked, so the preselection below does
        // not reach this slot. That is why the constructor calls it once at the end.
        connect(radio, &QRadioButton::clicked, this,
                &DialogoSelectorNubeDestino::actualizar_opcion_subcarpeta);
    }
    if (!radios.empty()) {
        // With one radio checked from the start, an exclusive group always has a checked button,
        // since a click cannot uncheck it.
        radios.front()->setChecked(true);
    }
    // The stretch takes the spare height, so a few cards stay together at the top instead of
    // spreading out.
    col_prov->addStretch(1);
    area->setWidget(contenido);
    col->addWidget(area, 1);

    auto* lbl_nombre = etiqueta_plana(
        es_archivo_ ? _t("destino_nombre_archivo") : _t("destino_nombre_carpeta"), this);
    lbl_nombre->setFont(fuente("Segoe UI", 9, QFont::DemiBold));
    campo_nombre = new QLineEdit(sugerido_, this);
    campo_nombre->setObjectName(QStringLiteral("campo_nombre_remoto"));
    campo_nombre->setAccessibleName(lbl_nombre->text());
    campo_nombre->setFixedHeight(34);
    campo_nombre->setStyleSheet(input_style());
    col->addWidget(lbl_nombre);
    col->addWidget(campo_nombre);

    check_subcarpeta = new QCheckBox(_t("destino_elegir_subcarpeta"), this);
    check_subcarpeta->setObjectName(QStringLiteral("check_subcarpeta_drive"));
    check_subcarpeta->setAccessibleName(check_subcarpeta->text());
    check_subcarpeta->setFont(fuente("Segoe UI", 9));
    check_subcarpeta->setStyleSheet(checkbox_style());
    col->addWidget(check_subcarpeta);

    auto* botones = new QHBoxLayout();
    botones->setSpacing(10);
    botones->addStretch(1);
    btn_cancelar = new QPushButton(_t("btn_cancelar"), this);
    btn_cancelar->setObjectName(QStringLiteral("btn_cancelar_destino"));
    btn_cancelar->setAccessibleName(_t("btn_cancelar"));
    btn_cancelar->setFixedSize(100, 36);
    btn_cancelar->setStyleSheet(boton_secundario_style());
    QString texto_confirmar;
    // The button names the cloud only when a file has a single possible destination. With several
    // providers the label is fixed when the dialog is built and could not follow the selection, so
    // it stays general.
    if (es_archivo_ && proveedores_.size() == 1) {
        texto_confirmar =
            QStringLiteral(" ") +
            _t("destino_subir_a", {{"nube", q(json_util::texto(proveedores_.front(), "nombre"))}});
    } else {
        texto_confirmar = QStringLiteral(" ") + (es_archivo_ ? _t("destino_subir_a_esta")
                                                             : _t("destino_vincular_sincronizar"));
    }
    btn_confirmar = new QPushButton(texto_confirmar, this);
    btn_confirmar->setObjectName(QStringLiteral("btn_confirmar_destino"));
    // The leading space only separates the text from the icon, so it is trimmed from what a screen
    // reader announces.
    btn_confirmar->setAccessibleName(texto_confirmar.trimmed());
    btn_confirmar->setIcon(Iconos::check(14, color_token("sobre_acento")));
    btn_confirmar->setFixedHeight(36);
    btn_confirmar->setStyleSheet(boton_destacado_style());
    // Enter in the name field confirms the dialog.
    btn_confirmar->setDefault(true);
    botones->addWidget(btn_cancelar);
    botones->addWidget(btn_confirmar);
    col->addLayout(botones);

    connect(btn_cancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(btn_confirmar, &QPushButton::clicked, this, &DialogoSelectorNubeDestino::confirmar);
    // Must come after the radios, the group and the checkbox exist, because it reads the selection
    // and changes the checkbox.
    actualizar_opcion_subcarpeta();
}

// May be called repeatedly: each call overwrites the lines it has an address for. Records for a
// provider without a card, or without an address, are skipped, so an incomplete answer never
// erases an account already shown.
void DialogoSelectorNubeDestino::mostrar_cuentas(const std::vector<Json>& cuentas) {
    for (const Json& cuenta : cuentas) {
        const auto it = detalles_.find(json_util::texto(cuenta, "id"));
        // The record's "correo" is the profile's address, or else its user name.
        const std::string direccion = json_util::texto(cuenta, "correo");
        if (it != detalles_.end() && !direccion.empty()) {
            it->second->setText(
                _t("cuentas_cuenta_activa", {{"correo", texto_motor_en_idioma(q(direccion))}}));
        }
    }
}

// Falls back to the first provider when nothing is checked, and to Google Drive when the list is
// empty, so the callers always get an id.
std::string DialogoSelectorNubeDestino::proveedor_seleccionado() const {
    if (auto* marcado = grupo_->checkedButton()) {
        return marcado->property("id_proveedor").toString().toStdString();
    }
    if (!proveedores_.empty()) {
        return json_util::texto(proveedores_.front(), "id");
    }
    return std::string(ID_GOOGLE_DRIVE);
}

// Runs once at construction and again on each radio click. For a file the option stays hidden
// whichever cloud is selected.
void DialogoSelectorNubeDestino::actualizar_opcion_subcarpeta() {
    // Hiding it does not untick it; the result only honours it for Google Drive.
    check_subcarpeta->setVisible(proveedor_seleccionado() == ID_GOOGLE_DRIVE && !es_archivo_);
}

// The provider is read once and used for the name rules, the visible path and the result, so the
// three agree.
void DialogoSelectorNubeDestino::confirmar() {
    const std::string proveedor = proveedor_seleccionado();
    // Spaces at the ends are dropped, and a field left blank or with only spaces takes the
    // suggested name. That name goes through the same check below.
    QString nombre = campo_nombre->text().trimmed();
    if (nombre.isEmpty()) {
        nombre = sugerido_;
    }
    // The rules belong to the selected cloud, so a name has to be checked again if the user
    // changes provider. An empty reason means the name is accepted.
    const QString motivo =
        motivo_nombre_invalido(nombre, gestor_.obtener_proveedor(proveedor)->reglas_nombres());
    // The dialog stays open with the typed text intact, and no result is stored.
    if (!motivo.isEmpty()) {
        avisar(_t("selector_nombre_no_valido"), texto_motor_en_idioma(motivo));
        return;
    }
    EleccionNubeDestino r;
    r.proveedor = proveedor;
    r.nombre_remoto = nombre.toStdString();
    const HabilidadesProveedor* h = habilidades_de(proveedor);
    // An id without known capabilities stands in for its own display name: id "x" and name "Fotos"
    // give "x / Fotos".
    const std::string visual = h ? std::string(h->presentacion.nombre_visual) : proveedor;
    r.ruta_drive_visual = visual + " / " + r.nombre_remoto;
    // The provider is tested as well as the tick because a box ticked for Google Drive stays
    // ticked, though hidden, after switching to another cloud.
    r.abrir_selector_drive = proveedor == ID_GOOGLE_DRIVE && check_subcarpeta->isChecked();
    // Stored before accept(), so whoever waits for the dialog to finish already finds it.
    resultado_ = r;
    accept();
}

} // namespace tarvelin::ui
