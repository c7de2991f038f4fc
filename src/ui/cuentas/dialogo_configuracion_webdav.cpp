#include "ui/cuentas/dialogo_configuracion_webdav.h"

#include "core/aplicacion/textos_motor.h"
#include "core/autenticacion/hilos_autenticacion_proveedores.h"
#include "services/proveedores/gestor_proveedores.h"
#include "ui/components/cajas.h"
#include "ui/components/estado_vivo.h"
#include "ui/estilo/estilos.h"
#include "ui/estilo/tema.h"
#include "ui/iconos/iconos.h"

#include "utils/i18n.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <filesystem>

namespace tarvelin::ui {

namespace {

QFont fuente(const char* familia, int puntos, QFont::Weight peso = QFont::Normal) {
    QFont f(QString::fromUtf8(familia), puntos);
    f.setWeight(peso);
    return f;
}

QLabel* etiqueta_campo(const QString& texto, QWidget* padre) {
    auto* l = new QLabel(texto, padre);
    l->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 11px; background: transparent;"));
    return l;
}

constexpr int ANCHO_FORMULARIO = 500;
constexpr int ALTO_FORMULARIO = 390;

} // namespace

DialogoConfiguracionWebDAV::DialogoConfiguracionWebDAV(GestorProveedores& gestor, QWidget* padre)
    : QDialog(padre), gestor_(gestor) {
    setObjectName(QStringLiteral("DialogoConfiguracionWebDAV"));
    setWindowTitle(_t("webdav_ventana_titulo"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // The form's own size; the plain-http warning adds its height only while it is shown.
    setFixedSize(ANCHO_FORMULARIO, ALTO_FORMULARIO);
    setStyleSheet(
        QStringLiteral("QDialog#DialogoConfiguracionWebDAV { background: %1; }"
                       "QDialog#DialogoConfiguracionWebDAV QLabel { color: %2; "
                       "background: transparent; font-family: %3; }")
            .arg(color_token("superficie_dialogo"), color_token("texto_primario"), PILA_FUENTES));

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(12);

    auto* cabecera = new QHBoxLayout();
    auto* icono = new QLabel(this);
    icono->setPixmap(Iconos::webdav(22).pixmap(22, 22));
    auto* titulo = new QLabel(_t("webdav_titulo"), this);
    titulo->setFont(fuente("Segoe UI Variable Display", 14, QFont::DemiBold));
    cabecera->addWidget(icono);
    cabecera->addWidget(titulo);
    cabecera->addStretch(1);
    col->addLayout(cabecera);

    auto* intro = new QLabel(_t("webdav_intro"), this);
    intro->setFont(fuente("Segoe UI", 9));
    intro->setWordWrap(true);
    intro->setStyleSheet(estilo_texto_secundario());
    col->addWidget(intro);

    auto campo = [this](const QString& nombre, const QString& accesible) {
        auto* e = new QLineEdit(this);
        e->setObjectName(nombre);
        e->setAccessibleName(accesible);
        e->setFixedHeight(34);
        e->setStyleSheet(input_style());
        return e;
    };
    col->addWidget(etiqueta_campo(_t("webdav_url"), this));
    input_url = campo(QStringLiteral("input_url"), _t("accesible_url_webdav"));
    input_url->setPlaceholderText(_t("webdav_url_ejemplo"));
    col->addWidget(input_url);
    col->addWidget(etiqueta_campo(_t("webdav_usuario"), this));
    input_usuario = campo(QStringLiteral("input_usuario"), _t("accesible_usuario_webdav"));
    input_usuario->setPlaceholderText(_t("webdav_usuario_ejemplo"));
    col->addWidget(input_usuario);
    col->addWidget(etiqueta_campo(_t("webdav_contrasena"), this));
    input_contrasena = campo(QStringLiteral("input_contrasena"), _t("accesible_contrasena_webdav"));
    input_contrasena->setEchoMode(QLineEdit::Password);
    input_contrasena->setPlaceholderText(_t("webdav_contrasena_ayuda"));
    col->addWidget(input_contrasena);

    lbl_aviso_http = new QLabel(QStringLiteral("⚠ ") + _t("webdav_aviso_http"), this);
    lbl_aviso_http->setObjectName(QStringLiteral("lbl_aviso_http"));
    lbl_aviso_http->setWordWrap(true);
    lbl_aviso_http->setFont(fuente("Segoe UI", 9));
    lbl_aviso_http->setStyleSheet(
        qss_con_paleta("QLabel { color: @ambar_aviso; background: transparent; }"));
    check_http = new QCheckBox(_t("webdav_acepto_http"), this);
    check_http->setObjectName(QStringLiteral("check_http_sin_cifrar"));
    check_http->setAccessibleName(_t("webdav_conectar_sin_cifrar"));
    check_http->setStyleSheet(checkbox_style());
    col->addWidget(lbl_aviso_http);
    col->addWidget(check_http);

    lbl_estado = new QLabel(this);
    marcar_estado_vivo(lbl_estado, "papel_estado_conexion");
    lbl_estado->setObjectName(QStringLiteral("lbl_estado_webdav"));
    lbl_estado->setTextFormat(Qt::PlainText);
    lbl_estado->setFont(fuente("Segoe UI", 9));
    lbl_estado->setStyleSheet(qss_con_paleta("QLabel { color: @cielo; background: transparent; }"));
    col->addWidget(lbl_estado);
    col->addStretch(1);

    auto* botones = new QHBoxLayout();
    botones->addStretch(1);
    btn_cancelar = new QPushButton(_t("btn_cancelar"), this);
    btn_cancelar->setObjectName(QStringLiteral("btn_cancelar_webdav"));
    btn_cancelar->setAccessibleName(_t("btn_cancelar"));
    btn_cancelar->setFixedHeight(34);
    btn_cancelar->setStyleSheet(boton_secundario_style());
    btn_conectar = new QPushButton(QStringLiteral(" ") + _t("webdav_probar_conectar"), this);
    btn_conectar->setObjectName(QStringLiteral("btn_probar_conectar"));
    btn_conectar->setAccessibleName(_t("webdav_probar_conectar"));
    btn_conectar->setFixedHeight(34);
    btn_conectar->setIcon(Iconos::check(14, color_token("sobre_acento")));
    btn_conectar->setStyleSheet(boton_llamativo_style());
    btn_conectar->setDefault(true);
    for (QPushButton* b : {btn_cancelar, btn_conectar}) {
        b->setCursor(Qt::PointingHandCursor);
        botones->addWidget(b);
    }
    col->addLayout(botones);
    connect(btn_cancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(btn_conectar, &QPushButton::clicked, this,
            &DialogoConfiguracionWebDAV::probar_y_guardar);
    connect(input_url, &QLineEdit::textChanged, this,
            &DialogoConfiguracionWebDAV::actualizar_aviso_http);

    // The stored address and user are offered again; the stored password is not put back into
    // a widget; it is typed again for a new verification.
    const auto webdav = gestor_.obtener_proveedor(ID_WEBDAV);
    input_url->setText(QString::fromStdString(webdav->direccion_servidor()));
    input_usuario->setText(QString::fromStdString(webdav->usuario_servidor()));
    actualizar_aviso_http();
}

// Covers a dialog destroyed while a verification is still pending, without having gone through
// done, which clears the pointer itself.
DialogoConfiguracionWebDAV::~DialogoConfiguracionWebDAV() {
    if (hilo_verificacion) {
        // The worker may still be talking to the server: it is told to keep quiet and left to
        // end (and delete itself) on its own.
        hilo_verificacion->cancelar();
    }
}

bool DialogoConfiguracionWebDAV::url_sin_cifrar_remota(const QString& url) {
    const QUrl u(url.trimmed());
    if (u.scheme().compare(QStringLiteral("http"), Qt::CaseInsensitive) != 0) {
        return false;
    }
    const QString host = u.host();
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) {
        return false;
    }
    const QHostAddress direccion(host);
    return direccion.isNull() || !direccion.isLoopback();
}

void DialogoConfiguracionWebDAV::actualizar_aviso_http() {
    const bool riesgo = url_sin_cifrar_remota(input_url->text());
    lbl_aviso_http->setVisible(riesgo);
    check_http->setVisible(riesgo);
    if (!riesgo) {
        check_http->setChecked(false);
    }
    int alto = ALTO_FORMULARIO;
    if (riesgo) {
        const QMargins margenes = layout()->contentsMargins();
        alto +=
            lbl_aviso_http->heightForWidth(ANCHO_FORMULARIO - margenes.left() - margenes.right()) +
            check_http->sizeHint().height() + 2 * layout()->spacing();
    }
    setFixedSize(ANCHO_FORMULARIO, alto);
}

void DialogoConfiguracionWebDAV::probar_y_guardar() {
    if (hilo_verificacion) {
        return;
    }
    const QString url = input_url->text().trimmed();
    const QString usuario = input_usuario->text().trimmed();
    const QString contrasena = input_contrasena->text().trimmed();
    if (url.isEmpty() || usuario.isEmpty() || contrasena.isEmpty()) {
        caja_mensaje(this, QMessageBox::Warning, _t("webdav_campos_requeridos"),
                     _t("webdav_completa_campos"));
        return;
    }
    if (url_sin_cifrar_remota(url) && !check_http->isChecked()) {
        caja_mensaje(this, QMessageBox::Warning, _t("webdav_conexion_sin_cifrar"),
                     _t("webdav_marca_casilla"));
        return;
    }
    btn_conectar->setEnabled(false);
    lbl_estado->setText(_t("webdav_verificando"));
    auto* hilo = new HiloVerificacionWebDAV(url.toStdString(), usuario.toStdString(),
                                            contrasena.toStdString(), "webdav", nullptr, &gestor_);
    hilo_verificacion = hilo;
    connect(hilo, &HiloVerificacionWebDAV::progreso, this,
            [this](const QString& t) { lbl_estado->setText(texto_motor_en_idioma(t)); });
    connect(hilo, &HiloVerificacionWebDAV::exito, this,
            &DialogoConfiguracionWebDAV::on_exito_verificacion);
    connect(hilo, &HiloVerificacionWebDAV::error, this,
            &DialogoConfiguracionWebDAV::on_error_verificacion);
    connect(hilo, &QThread::finished, hilo, &QObject::deleteLater);
    hilo->start();
}

void DialogoConfiguracionWebDAV::on_exito_verificacion(const Json& perfil) {
    hilo_verificacion = nullptr;
    btn_conectar->setEnabled(true);
    datos_guardados = true;
    caja_mensaje(this, QMessageBox::Information, _t("webdav_conexion_exitosa"),
                 _t("webdav_conexion_verificada",
                    {{"servidor", input_url->text().trimmed()},
                     {"usuario", QString::fromStdString(json_util::texto(perfil, "nombre"))}}));
    accept();
}

void DialogoConfiguracionWebDAV::on_error_verificacion(const QString& mensaje) {
    hilo_verificacion = nullptr;
    btn_conectar->setEnabled(true);
    lbl_estado->clear();
    restaurar_configuracion_guardada();
    caja_mensaje(this, QMessageBox::Critical, _t("webdav_error_conexion"),
                 _t("webdav_no_se_pudo_conectar", {{"error", texto_motor_en_idioma(mensaje)}}));
}

// The provider keeps refused values in memory and would then count as signed in; the session
// goes back to what the settings file holds (or to none).
void DialogoConfiguracionWebDAV::restaurar_configuracion_guardada() {
    gestor_.obtener_proveedor(ID_WEBDAV)->restaurar_configuracion_guardada();
}

// accept(), reject(), the Escape key and the window's close button pass through here, which makes
// it the one place to abandon a pending verification. After a success or an error the pointer is
// already null and the dialog just closes.
void DialogoConfiguracionWebDAV::done(int resultado) {
    if (hilo_verificacion && !datos_guardados) {
        // An abandoned verification must not leave its values counted as a session.
        hilo_verificacion->cancelar();
        // Cleared so that the destructor does not cancel the same worker a second time.
        hilo_verificacion = nullptr;
        restaurar_configuracion_guardada();
    }
    QDialog::done(resultado);
}

} // namespace tarvelin::ui
