#include "ui/components/ventana_aviso_conectado.h"

#include "ui/components/estado_vivo.h"
#include "ui/estilo/estilos.h"
#include "ui/estilo/tema.h"
#include "ui/iconos/iconos.h"
#include "utils/i18n.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvelin::ui {

namespace {

// The disc with the emblem, or a drawn cloud and tick when the emblem image is unusable.
class DiscoEmblema : public QWidget {
public:
    explicit DiscoEmblema(QWidget* padre) : QWidget(padre) { setFixedSize(76, 76); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setBrush(QColor(59, 130, 246, 20));
        p.setPen(QPen(QColor(59, 130, 246, 50), 1.25));
        p.drawEllipse(QRectF(2, 2, 72, 72));
        if (const auto emblema = Iconos::desde_tira(QStringLiteral("app_emblem"), 48)) {
            const QPixmap imagen = emblema->pixmap(QSize(48, 48), devicePixelRatioF());
            p.drawPixmap(QRectF(14, 16, 48, 44), imagen, QRectF(imagen.rect()));
            return;
        }
        p.setBrush(Qt::NoBrush);
        p.setPen(
            QPen(QColor(color_token("azul_icono")), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawEllipse(QRectF(22, 26, 32, 22));
        QPainterPath tick;
        tick.moveTo(31, 37);
        tick.lineTo(36, 42);
        tick.lineTo(46, 31);
        p.setPen(QPen(QColor(color_token("verde_exito")), 2.2, Qt::SolidLine, Qt::RoundCap,
                      Qt::RoundJoin));
        p.drawPath(tick);
    }
};

class TarjetaConectado : public QFrame {
public:
    explicit TarjetaConectado(QWidget* padre) : QFrame(padre) {
        setObjectName(QStringLiteral("TarjetaConectado"));
        setStyleSheet(qss_con_paleta("QFrame#TarjetaConectado { background: @superficie_clara; "
                                     "border: 1px solid @gris_borde; border-radius: 12px; }"));
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        QFrame::paintEvent(e);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(color_token("azul_accion")));
        p.drawRoundedRect(QRectF(6, 0, width() - 12, 2), 1, 1);
    }
};

} // namespace

QString VentanaAvisoConectado::texto_cuerpo(const QString& correo) {
    if (correo.isEmpty()) {
        return _t("aviso_cuenta_vinculada");
    }
    return _t("aviso_cuenta_vinculada_correo", {{"correo", correo.toHtmlEscaped()}});
}

VentanaAvisoConectado::VentanaAvisoConectado(const QString& correo, int duracion_ms, QWidget* padre)
    : QDialog(padre), duracion_total_ms_(std::max(1, duracion_ms)),
      tiempo_restante_ms_(duracion_ms) {
    setObjectName(QStringLiteral("VentanaAvisoConectado"));
    setAccessibleName(_t("aviso_cuenta_conectada"));
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(460, 500);

    auto* exterior = new QVBoxLayout(this);
    exterior->setContentsMargins(16, 16, 16, 16);
    auto* tarjeta = new TarjetaConectado(this);
    auto* sombra = new QGraphicsDropShadowEffect(tarjeta);
    sombra->setBlurRadius(24);
    sombra->setOffset(0, 6);
    sombra->setColor(QColor(0, 0, 0, 40));
    tarjeta->setGraphicsEffect(sombra);
    exterior->addWidget(tarjeta);

    auto* col = new QVBoxLayout(tarjeta);
    col->setContentsMargins(28, 26, 28, 24);
    col->setSpacing(10);
    col->setAlignment(Qt::AlignCenter);

    col->addWidget(new DiscoEmblema(tarjeta), 0, Qt::AlignHCenter);

    auto* pastilla = new QLabel(
        QStringLiteral("  ● ") + _t("aviso_google_conectado") + QStringLiteral("  "), tarjeta);
    QFont fuente_pastilla(QStringLiteral("Segoe UI"), 9);
    fuente_pastilla.setBold(true);
    pastilla->setFont(fuente_pastilla);
    pastilla->setFixedHeight(26);
    pastilla->setStyleSheet(
        qss_con_paleta("background: @verde_fondo_suave; border: 1px solid @verde_borde_suave; "
                       "border-radius: 13px; color: @verde_intenso;"));
    col->addWidget(pastilla, 0, Qt::AlignHCenter);

    auto* titulo = new QLabel(_t("aviso_conectado"), tarjeta);
    QFont fuente_titulo(QStringLiteral("Segoe UI Variable Display"), 18);
    fuente_titulo.setBold(true);
    titulo->setFont(fuente_titulo);
    titulo->setStyleSheet(
        qss_con_paleta("color: @pizarra; margin-top: 2px; background: transparent; border: none;"));
    col->addWidget(titulo, 0, Qt::AlignHCenter);

    auto* cuerpo = new QLabel(texto_cuerpo(correo), tarjeta);
    cuerpo->setObjectName(QStringLiteral("lbl_cuerpo_aviso"));
    cuerpo->setTextFormat(Qt::RichText);
    cuerpo->setWordWrap(true);
    cuerpo->setAlignment(Qt::AlignCenter);
    cuerpo->setFont(QFont(QStringLiteral("Segoe UI"), 10));
    cuerpo->setStyleSheet(qss_con_paleta(
        "color: @gris_oscuro; padding: 0 10px; background: transparent; border: none;"));
    col->addWidget(cuerpo);

    barra_ = new QProgressBar(tarjeta);
    barra_->setObjectName(QStringLiteral("barra_aviso_conectado"));
    barra_->setAccessibleName(_t("aviso_tiempo_cierre"));
    barra_->setFixedHeight(4);
    barra_->setTextVisible(false);
    barra_->setRange(0, 100);
    barra_->setValue(100);
    barra_->setStyleSheet(
        qss_con_paleta("QProgressBar { background: @gris_borde; border: none; border-radius: 2px; "
                       "} QProgressBar::chunk { background: @azul_accion; border-radius: 2px; }"));
    col->addWidget(barra_);

    lbl_cuenta_ = new QLabel(tarjeta);
    marcar_estado_vivo(lbl_cuenta_, "papel_cierre_aviso");
    lbl_cuenta_->setObjectName(QStringLiteral("lbl_cuenta_atras_aviso"));
    lbl_cuenta_->setFont(QFont(QStringLiteral("Segoe UI"), 9));
    lbl_cuenta_->setStyleSheet(
        qss_con_paleta("color: @gris_texto; background: transparent; border: none;"));
    // The label reads 2 s until the first tick, as the notice was designed.
    lbl_cuenta_->setText(_t("aviso_cerrando", {{"segundos", 2}}));
    col->addWidget(lbl_cuenta_, 0, Qt::AlignHCenter);

    auto* boton = new QPushButton(QStringLiteral("✕  ") + _t("aviso_cerrar_ahora"), tarjeta);
    boton->setObjectName(QStringLiteral("btn_cerrar_aviso"));
    boton->setAccessibleName(_t("aviso_cerrar_ahora"));
    boton->setFixedHeight(38);
    QFont fuente_boton(QStringLiteral("Segoe UI"), 10);
    fuente_boton.setWeight(QFont::DemiBold);
    boton->setFont(fuente_boton);
    boton->setCursor(Qt::PointingHandCursor);
    boton->setStyleSheet(qss_con_paleta(
        "QPushButton { background: @azul_accion; border: 1px solid @azul_accion; border-radius: "
        "8px; color: @sobre_acento; outline: none; } QPushButton:hover { background: "
        "@azul_fijo_hover; } QPushButton:pressed { background: @azul_fijo_pulsado; }"));
    connect(boton, &QPushButton::clicked, this, &QDialog::close);
    col->addWidget(boton);

    temporizador_.setInterval(INTERVALO_MS);
    connect(&temporizador_, &QTimer::timeout, this, &VentanaAvisoConectado::avanzar);
    temporizador_.start();
}

void VentanaAvisoConectado::avanzar() {
    tiempo_restante_ms_ -= INTERVALO_MS;
    if (tiempo_restante_ms_ <= 0) {
        temporizador_.stop();
        close();
        return;
    }
    barra_->setValue(std::max(0, tiempo_restante_ms_ * 100 / duracion_total_ms_));
    lbl_cuenta_->setText(
        _t("aviso_cerrando", {{"segundos", std::max(1, (tiempo_restante_ms_ + 900) / 1000)}}));
}

} // namespace tarvelin::ui
