/*
 * Asks for a folder name and checks it twice under the same naming rules. While the user types, a
 * light test flags forbidden characters and switches the create button. On confirmation, by button
 * or Enter, the full check runs and a refusal is explained without closing the dialog. Both checks
 * write to one error label, which stays hidden while there is nothing to report. The static entry
 * runs the dialog modally and turns its outcome into a name and a flag.
 */
#include "ui/components/dialogo_nueva_carpeta.h"

#include "core/aplicacion/textos_motor.h"
#include "core/explorador/nombres_remotos.h"
#include "ui/components/estado_vivo.h"
#include "ui/estilo/estilos.h"
#include "ui/estilo/tema.h"
#include "ui/iconos/iconos.h"

#include "utils/i18n.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarvelin::ui {

namespace {
// With QLabel's automatic text format a folder called "<b>x</b>" would be drawn as a bold x; here
// it appears letter by letter.
QLabel* etiqueta(const QString& texto, QWidget* padre) {
    auto* l = new QLabel(texto, padre);
    l->setTextFormat(Qt::PlainText); // provider and folder names come from servers
    return l;
}
} // namespace

DialogoNuevaCarpeta::DialogoNuevaCarpeta(const QString& nombre_proveedor, const QString& ruta,
                                         QWidget* padre, ReglasNombres reglas)
    : QDialog(padre), reglas_(std::move(reglas)) {
    setObjectName(QStringLiteral("DialogoNuevaCarpeta"));
    setWindowTitle(_t("explorador_nueva_carpeta") + QStringLiteral(" • ") + nombre_proveedor);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setFixedSize(460, 260);
    const bool oscuro = es_tema_oscuro();
    // The first rule finds the dialog by the object name set above, so the two must change
    // together or the background is lost.
    setStyleSheet(QStringLiteral("QDialog#DialogoNuevaCarpeta { background: %1; } QLabel { color: "
                                 "%2; background: transparent; }")
                      .arg(color_token("superficie_dialogo"), color_token("texto_primario")));

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 22, 24, 20);
    col->setSpacing(16);

    auto* cabecera = new QHBoxLayout();
    cabecera->setSpacing(12);
    auto* caja_icono = new QLabel(this);
    caja_icono->setFixedSize(38, 38);
    caja_icono->setAlignment(Qt::AlignCenter);
    caja_icono->setPixmap(Iconos::folder_add(20, color_token("azul_accion")).pixmap(20, 20));
    caja_icono->setStyleSheet(
        oscuro ? QStringLiteral("background: rgba(112, 133, 222, 0.15); border: 1px solid "
                                "rgba(112, 133, 222, 0.4); border-radius: 8px;")
               : qss_con_paleta("background: @azul_fondo_suave; border: 1px solid "
                                "@azul_borde_suave; border-radius: 8px;"));
    auto* textos = new QVBoxLayout();
    textos->setSpacing(2);
    auto* titulo = etiqueta(_t("nueva_carpeta_crear_en", {{"nube", nombre_proveedor}}), this);
    QFont fuente_titulo(QStringLiteral("Segoe UI Variable Display"), 12);
    fuente_titulo.setWeight(QFont::DemiBold);
    titulo->setFont(fuente_titulo);
    auto* ubicacion = etiqueta(_t("nueva_carpeta_ubicacion", {{"ruta", ruta}}), this);
    ubicacion->setFont(QFont(QStringLiteral("Segoe UI"), 9));
    ubicacion->setStyleSheet(estilo_texto_secundario());
    ubicacion->setWordWrap(true);
    textos->addWidget(titulo);
    textos->addWidget(ubicacion);
    cabecera->addWidget(caja_icono, 0, Qt::AlignTop);
    cabecera->addLayout(textos, 1);
    col->addLayout(cabecera);

    auto* campo = new QVBoxLayout();
    campo->setSpacing(6);
    auto* lbl = etiqueta(_t("nueva_carpeta_nombre") + QLatin1Char(':'), this);
    QFont fuente_lbl(QStringLiteral("Segoe UI"), 9);
    fuente_lbl.setWeight(QFont::Medium);
    lbl->setFont(fuente_lbl);
    campo_nombre = new QLineEdit(this);
    campo_nombre->setObjectName(QStringLiteral("campo_nombre_carpeta"));
    campo_nombre->setAccessibleName(_t("nueva_carpeta_nombre"));
    campo_nombre->setPlaceholderText(_t("nueva_carpeta_ejemplo"));
    campo_nombre->setFixedHeight(36);
    campo_nombre->setStyleSheet(input_style());
    lbl_error = etiqueta(QString(), this);
    marcar_estado_vivo(lbl_error, "papel_error_nombre");
    lbl_error->setObjectName(QStringLiteral("lbl_error_nombre"));
    QFont fuente_error(QStringLiteral("Segoe UI"), 8);
    lbl_error->setFont(fuente_error);
    lbl_error->setStyleSheet(qss_con_paleta("color: @rojo_error; background: transparent;"));
    lbl_error->hide();
    campo->addWidget(lbl);
    campo->addWidget(campo_nombre);
    campo->addWidget(lbl_error);
    col->addLayout(campo);
    // The spare height of the fixed-size window gathers here, which keeps the buttons at the
    // bottom and leaves room for the error line to appear.
    col->addStretch(1);

    auto* botones = new QHBoxLayout();
    botones->setSpacing(10);
    botones->addStretch(1);
    btn_cancelar = new QPushButton(_t("btn_cancelar"), this);
    btn_cancelar->setObjectName(QStringLiteral("btn_cancelar_nueva_carpeta"));
    btn_cancelar->setAccessibleName(_t("btn_cancelar"));
    btn_cancelar->setFixedSize(100, 36);
    btn_cancelar->setStyleSheet(boton_secundario_style());
    btn_crear = new QPushButton(QStringLiteral(" ") + _t("nueva_carpeta_crear"), this);
    btn_crear->setObjectName(QStringLiteral("btn_crear_carpeta"));
    btn_crear->setAccessibleName(_t("nueva_carpeta_crear"));
    btn_crear->setIcon(Iconos::check(14, color_token("sobre_acento")));
    btn_crear->setFixedHeight(36);
    btn_crear->setStyleSheet(boton_destacado_style());
    // The field starts empty and textChanged has not fired yet, so the initial state must be set
    // by hand.
    btn_crear->setEnabled(false);
    // Push buttons in a QDialog are auto-default, so without this Enter in the field could also
    // press whichever one the dialog took as its default, on top of the returnPressed handler.
    btn_crear->setAutoDefault(false);
    btn_cancelar->setAutoDefault(false);
    botones->addWidget(btn_cancelar);
    botones->addWidget(btn_crear);
    col->addLayout(botones);

    connect(btn_cancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(btn_crear, &QPushButton::clicked, this, &DialogoNuevaCarpeta::intentar_aceptar);
    // Enter works even while the button is disabled: it explains what is wrong.
    connect(campo_nombre, &QLineEdit::returnPressed, this, &DialogoNuevaCarpeta::intentar_aceptar);
    connect(campo_nombre, &QLineEdit::textChanged, this, &DialogoNuevaCarpeta::validar_en_vivo);
    campo_nombre->setFocus();
}

// Trims on reading and leaves the field as typed: "  fotos " gives "fotos", and a name of blanks
// gives an empty string.
QString DialogoNuevaCarpeta::nombre() const {
    return campo_nombre->text().trimmed();
}

// Forbidden characters get a message naming them, while a blank name, "." or ".." just keeps the
// button disabled. Any other refusal waits for intentar_aceptar(), so an enabled button does not
// yet mean that the name will be accepted.
void DialogoNuevaCarpeta::validar_en_vivo() {
    const QString limpio = nombre();
    const QString malos = caracteres_invalidos_en(limpio, reglas_);
    if (!malos.isEmpty()) {
        lbl_error->setText(_t("nueva_carpeta_caracteres", {{"caracteres", malos}}));
        lbl_error->show();
        btn_crear->setEnabled(false);
        return;
    }
    // This also removes a reason left by intentar_aceptar(), which no longer applies once the text
    // has changed.
    lbl_error->hide();
    btn_crear->setEnabled(!limpio.isEmpty() && limpio != QStringLiteral(".") &&
                          limpio != QStringLiteral(".."));
}

// An empty reason is the condition for accept(). Otherwise the dialog stays open with the text
// untouched, ready to be corrected.
void DialogoNuevaCarpeta::intentar_aceptar() {
    const QString motivo = motivo_nombre_invalido(campo_nombre->text(), reglas_);
    if (!motivo.isEmpty()) {
        lbl_error->setText(texto_motor_en_idioma(motivo));
        lbl_error->show();
        return;
    }
    accept();
}

std::pair<QString, bool> DialogoNuevaCarpeta::obtener_nombre(QWidget* padre,
                                                             const QString& nombre_proveedor,
                                                             const QString& ruta,
                                                             ReglasNombres reglas) {
    DialogoNuevaCarpeta dialogo(nombre_proveedor, ruta, padre, std::move(reglas));
    // Escape and the window's close button reject the dialog just as Cancel does, so they all lead
    // to the empty pair below. The name is read while the dialog is still alive on the stack.
    if (dialogo.exec() == QDialog::Accepted && !dialogo.nombre().isEmpty()) {
        return {dialogo.nombre(), true};
    }
    return {QString(), false};
}

} // namespace tarvelin::ui
