/*
 * Shows the state of the connected accounts as a small clickable frame. The constructor builds the
 * labels and the button once, and actualizar_estado then recomputes colours, icon, text and
 * tooltip from its arguments on each call, so nothing of the previous look needs undoing. The
 * connected flag it stores is what mousePressEvent later reads to choose which signal to emit.
 * Account records are read through small helpers that turn a missing or mistyped field into an
 * empty value.
 */
#include "ui/components/chip_estado_cuenta.h"

#include "core/aplicacion/textos_motor.h"
#include "ui/components/estado_vivo.h"
#include "ui/components/presentacion_nube.h"
#include "ui/estilo/tema.h"
#include "ui/iconos/iconos.h"
#include "utils/formato.h"

#include "ui/estilo/estilos.h"
#include "utils/i18n.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

namespace tarvelin::ui {

namespace {

// A value that is not an object, a missing key and a field that is not a string all give an empty
// string, so callers test one case only. The type check matters because get<std::string>() throws
// on a field of another type.
QString texto_de(const Json& j, const char* clave) {
    if (!j.is_object()) {
        return {};
    }
    auto it = j.find(clave);
    return it != j.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                            : QString();
}

// Gives 0 for anything that is not a number. A fractional number passes is_number() too and loses
// its decimals in the conversion.
std::int64_t entero_de(const Json& j, const char* clave) {
    if (!j.is_object()) {
        return 0;
    }
    auto it = j.find(clave);
    return it != j.end() && it->is_number() ? it->get<std::int64_t>() : 0;
}

QIcon icono_cuenta(const QString& id) {
    return icono_nube(id.toStdString(), 16);
}

} // namespace

// Tries the address first, then the name, then a general "connected" text, so a record with
// neither field still gives the chip something to show.
QString texto_cuenta_chip(const Json& cuenta) {
    // A cloud's name for an account without an address is a Spanish default.
    QString texto = texto_motor_en_idioma(texto_de(cuenta, "correo"));
    if (texto.isEmpty()) {
        texto = texto_de(cuenta, "nombre");
    }
    if (texto.isEmpty()) {
        texto = _t("chip_cuenta_conectada");
    }
    // A text of 28 characters stays whole; one of 29 becomes 25 characters plus three dots, which
    // is 28 again, so the result never exceeds that length.
    if (texto.size() > 28) {
        texto = texto.left(25) + QStringLiteral("...");
    }
    return texto;
}

ChipEstadoCuenta::ChipEstadoCuenta(QWidget* padre) : QFrame(padre) {
    setObjectName(QStringLiteral("ChipEstadoCuenta"));
    setAccessibleName(_t("chip_estado_cuentas"));
    setFixedHeight(32);
    setCursor(Qt::PointingHandCursor);

    auto* fila = new QHBoxLayout(this);
    fila->setContentsMargins(10, 2, 12, 2);
    fila->setSpacing(7);
    fila->setAlignment(Qt::AlignVCenter);

    icono_ = new QLabel(this);
    icono_->setFixedSize(16, 16);
    punto_ = new QLabel(this);
    punto_->setFixedSize(6, 6);
    texto_ = new QLabel(this);
    marcar_estado_vivo(texto_, "papel_estado_cuentas");
    texto_->setObjectName(QStringLiteral("lbl_texto_chip"));
    // Names and addresses come from the clouds: never markup.
    texto_->setTextFormat(Qt::PlainText);
    QFont fuente(QStringLiteral("Segoe UI Variable Display"), 9);
    fuente.setWeight(QFont::DemiBold);
    texto_->setFont(fuente);

    btn_conectar_ = new QPushButton(_t("btn_conectar"), this);
    btn_conectar_->setObjectName(QStringLiteral("btn_conectar_chip"));
    btn_conectar_->setAccessibleName(_t("chip_conectar_una_cuenta"));
    btn_conectar_->setFixedHeight(24);
    btn_conectar_->setCursor(Qt::PointingHandCursor);
    btn_conectar_->setStyleSheet(qss_con_paleta(
        "QPushButton { background: @azul_accion; color: @sobre_acento; font-size: 11px; "
        "font-weight: 600; border-radius: 6px; padding: 2px 10px; border: 1px solid rgba(255, 255, "
        "255, 0.10); outline: none; }QPushButton:hover { background: @azul_fijo_hover; "
        "}QPushButton:pressed { background: @azul_fijo_pulsado; }"));
    // Connects signal to signal: the button's click comes out as the chip's own clic_conectar. The
    // button consumes the mouse press, so mousePressEvent does not run as well and the request is
    // emitted once.
    connect(btn_conectar_, &QPushButton::clicked, this, &ChipEstadoCuenta::clic_conectar);

    fila->addWidget(icono_);
    fila->addWidget(punto_);
    fila->addWidget(texto_);
    fila->addWidget(btn_conectar_);

    // Has to come last: it writes to the three labels and the button, whose pointers have no value
    // until the lines above create them.
    actualizar_estado(false);
}

QString ChipEstadoCuenta::texto() const {
    return texto_->text();
}

// Reacts to the press, not the release, and only to the left button. The labels inside ignore
// mouse presses, so a click on the icon, the dot or the text arrives here too.
void ChipEstadoCuenta::mousePressEvent(QMouseEvent* evento) {
    if (evento->button() == Qt::LeftButton) {
        if (_cuenta_activa) {
            emit clic_perfil();
        } else {
            emit clic_conectar();
        }
    }
    QFrame::mousePressEvent(evento);
}

void ChipEstadoCuenta::actualizar_estado(bool conectado, const Json& datos,
                                         const std::vector<Json>& cuentas_activas) {
    _cuenta_activa = conectado;
    // Anything that is not an object is stored as an empty one, so the field lookups below simply
    // find nothing.
    _datos_cuenta = datos.is_object() ? datos : Json::object();

    QString fondo, borde, hover, borde_hover, color_texto, color_punto;
    int radio = 8;
    QString peso = QStringLiteral("600");
    QString tooltip;

    // Two or more records are enough for the connected look; with one or none, `conectado`
    // decides.
    if (cuentas_activas.size() >= 2 || conectado) {
        fondo = color_token("verde_chip_fondo");
        borde = color_token("verde_chip_borde");
        hover = color_token("verde_chip_hover");
        borde_hover = color_token("verde_exito");
        color_texto = color_token("verde_texto");
        color_punto = color_texto;
        radio = 14;
        // Both branches set the button's visibility, since the same chip moves between the two
        // states during its life.
        btn_conectar_->hide();

        if (cuentas_activas.size() >= 2) {
            const auto n = static_cast<int>(cuentas_activas.size());
            icono_->setPixmap(Iconos::cloud(16, color_texto).pixmap(16, 16));
            texto_->setText(_t("chip_cuentas_activas", {{"cantidad", n}}));
            tooltip = _t("chip_multinube_conectadas", {{"cantidad", n}});
            // Adds one line per account, with its name and then its address; an account without an
            // address gets the "connected" text after the colon, so no line ends in nothing.
            for (const Json& c : cuentas_activas) {
                QString correo = texto_motor_en_idioma(texto_de(c, "correo"));
                tooltip += QStringLiteral("\n• ") + texto_de(c, "nombre") + QStringLiteral(": ") +
                           (correo.isEmpty() ? _t("chip_conectado") : correo);
            }
            tooltip += QStringLiteral("\n\n") + _t("chip_clic_gestionar_tus_cuentas");
        } else {
            // A single record takes precedence over the stored profile, which serves only when the
            // list is empty and `conectado` is true.
            const Json& cuenta =
                cuentas_activas.size() == 1 ? cuentas_activas.front() : _datos_cuenta;
            QString id = texto_de(cuenta, "id");
            // A record without an id gets the Google Drive icon, and one without a name gets that
            // service's name below, because the profile passed in `datos` is the Google one.
            if (id.isEmpty()) {
                id = QStringLiteral("google_drive");
            }
            icono_->setPixmap(icono_cuenta(id).pixmap(16, 16));
            texto_->setText(texto_cuenta_chip(cuenta));
            QString nombre = texto_de(cuenta, "nombre");
            if (nombre.isEmpty()) {
                nombre = QStringLiteral("Google Drive");
            }
            tooltip = _t("chip_nube_conectada", {{"nube", nombre}}) + QStringLiteral("\n") +
                      texto_motor_en_idioma(texto_de(cuenta, "correo"));
            const std::int64_t limite = entero_de(cuenta, "limite_bytes");
            // A missing, non-numeric or zero limit reads as 0 and leaves the storage line out, so
            // the tooltip never shows usage against a limit of nothing.
            if (limite > 0) {
                tooltip +=
                    QStringLiteral("\n") +
                    _t("chip_almacenamiento",
                       {{"usado", QString::fromStdString(formatear_bytes(
                                      static_cast<double>(entero_de(cuenta, "uso_bytes"))))},
                        {"limite",
                         QString::fromStdString(formatear_bytes(static_cast<double>(limite)))}});
            }
            tooltip += QStringLiteral("\n\n") + _t("chip_clic_gestionar");
        }
    } else {
        fondo = color_token("neutro_chip_fondo");
        borde = color_token("neutro_chip_borde");
        hover = color_token("neutro_chip_hover");
        borde_hover = QStringLiteral("rgba(255, 255, 255, 0.20)");
        color_texto = color_token("texto_secundario");
        color_punto = color_token("ambar_aviso");
        peso = QStringLiteral("500");
        icono_->setPixmap(Iconos::user(16, color_token("texto_apoyo")).pixmap(16, 16));
        texto_->setText(_t("chip_sin_cuenta_google"));
        tooltip = _t("chip_sin_cuenta_google_ayuda");
        btn_conectar_->show();
    }

    // The object-name selector keeps the border off the labels, which are QFrames as well. Each
    // arg() call fills the lowest markers still open, so the calls must follow the numbering: two
    // colours for %1 and %2, the radius for %3, the hover pair for %4 and %5.
    setStyleSheet(
        QStringLiteral("QFrame#ChipEstadoCuenta { background: %1; border: 1px solid %2;"
                       " border-radius: %3px; }"
                       "QFrame#ChipEstadoCuenta:hover { background: %4; border-color: %5; }")
            .arg(fondo, borde)
            .arg(radio)
            .arg(hover, borde_hover));
    // A radius of 3 on the 6 by 6 label turns the square into a round dot.
    punto_->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 3px; border: none;").arg(color_punto));
    texto_->setStyleSheet(QStringLiteral("color: %1; font-weight: %2; background: transparent;"
                                         " border: none;")
                              .arg(color_texto, peso));
    icono_->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    // Tooltips are rich text when they look like markup; names from a cloud must stay plain.
    setToolTip(tooltip.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")));
    // Takes the tooltip before escaping, so a screen reader gets the plain text and not entities
    // or <br> tags.
    setAccessibleDescription(tooltip);
    // A language change re-reads these texts through here.
    btn_conectar_->setText(_t("btn_conectar"));
    btn_conectar_->setAccessibleName(_t("chip_conectar_una_cuenta"));
    setAccessibleName(_t("chip_estado_cuentas"));
}

} // namespace tarvelin::ui
