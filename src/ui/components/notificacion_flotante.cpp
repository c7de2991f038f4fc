/*
 * Shows a small toast in the bottom right corner of the primary screen and keeps at most one as
 * the active one. Showing a toast closes the previous one, registers the new one in a file-level
 * pointer and starts its countdown. The timer, the close button and a click on the card all end in
 * the same closing method, which clears that pointer and closes the window. Closing also deletes
 * the widget, so nobody else has to own it.
 */
#include "ui/components/notificacion_flotante.h"

#include "ui/estilo/estilos.h"
#include "ui/estilo/tema.h"
#include "ui/iconos/iconos.h"
#include "utils/i18n.h"

#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace tarvelin::ui {

namespace {

// A QPointer turns null by itself if the toast is destroyed by another route, so it never dangles.
QPointer<NotificacionFlotante> g_activa;

// The card with its coloured strip over the top edge.
class MarcoToastFrame : public QFrame {
public:
    // The object name must match the "QFrame#MarcoToast" selector in the style sheet the toast
    // applies, or the card loses its background and border.
    MarcoToastFrame(const QString& color_franja, QWidget* padre)
        : QFrame(padre), color_franja_(color_franja) {
        setObjectName(QStringLiteral("MarcoToast"));
    }

protected:
    void paintEvent(QPaintEvent* evento) override {
        // The base class paints the styled background and border first; drawn the other way round,
        // they would cover the strip.
        QFrame::paintEvent(evento);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(color_franja_));
        // The strip is 2 pixels high and inset by 1 on each side: on a card 300 wide it runs from
        // x = 1 to x = 299.
        p.drawRoundedRect(QRectF(1, 0, width() - 2, 2), 1, 1);
    }

private:
    QString color_franja_;
};

} // namespace

// The toast is created as a top-level window without a Qt parent; `parent_app` is kept only to be
// brought forward on a click. Building it neither shows it nor starts the timer: that is left to
// mostrar.
NotificacionFlotante::NotificacionFlotante(const QString& mensaje, bool es_error,
                                           const QString& titulo, QWidget* parent_app,
                                           int duracion_ms)
    : QWidget(nullptr), mensaje_(mensaje), titulo_(titulo), es_error_(es_error),
      duracion_ms_(duracion_ms), parent_app_(parent_app) {
    setObjectName(QStringLiteral("NotificacionFlotante"));
    setAccessibleName(titulo);
    // close() therefore destroys the object, so it must live on the heap and pointers to it must
    // not be kept past that.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_TranslucentBackground);
    // Appearing must not take the keyboard focus from the window the user is typing in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    setFixedSize(ANCHO, ALTO);
    if (QScreen* pantalla = QGuiApplication::primaryScreen()) {
        const QRect area = pantalla->availableGeometry();
        // QRect::right() is left + width - 1, hence the + 1. On an available area 1920 wide
        // starting at 0, right() is 1919 and x becomes 1920 - ANCHO - 20, leaving a gap of 20
        // pixels. The vertical position works the same way, and the available area already leaves
        // out the taskbar.
        move(area.right() + 1 - ANCHO - 20, area.bottom() + 1 - ALTO - 20);
    }

    auto* exterior = new QVBoxLayout(this);
    // This transparent margin is where the card's shadow shows; with no margin it would be cut at
    // the window's edge.
    exterior->setContentsMargins(8, 8, 8, 8);
    auto* marco = new MarcoToastFrame(
        es_error ? color_token("rojo_peligro") : color_token("azul_accion"), this);
    marco->setStyleSheet(qss_con_paleta("QFrame#MarcoToast { background: @superficie_clara; "
                                        "border: 1px solid @gris_borde; border-radius: 10px; }"));
    auto* sombra = new QGraphicsDropShadowEffect(marco);
    sombra->setBlurRadius(20);
    sombra->setOffset(0, 4);
    sombra->setColor(QColor(0, 0, 0, 40));
    marco->setGraphicsEffect(sombra);
    exterior->addWidget(marco);

    auto* fila = new QHBoxLayout(marco);
    fila->setContentsMargins(14, 10, 14, 10);
    fila->setSpacing(12);

    auto* soporte = new QLabel(marco);
    // A side of 40 with the border radius of 20 below makes a circle.
    soporte->setFixedSize(40, 40);
    soporte->setAlignment(Qt::AlignCenter);
    soporte->setStyleSheet(es_error
                               ? qss_con_paleta("background: @rojo_fondo_suave; border: 1px solid "
                                                "@rojo_borde_suave; border-radius: 20px;")
                               : qss_con_paleta("background: @azul_fondo_suave; border: 1px solid "
                                                "@azul_borde_suave; border-radius: 20px;"));
    const QIcon icono = es_error ? Iconos::stop(24) : Iconos::emblem(24);
    soporte->setPixmap(icono.pixmap(24, 24));
    fila->addWidget(soporte, 0, Qt::AlignVCenter);

    auto* columna = new QVBoxLayout();
    columna->setSpacing(2);
    auto* lbl_titulo = new QLabel(titulo, marco);
    lbl_titulo->setObjectName(QStringLiteral("lbl_titulo_toast"));
    lbl_titulo->setTextFormat(Qt::PlainText);
    QFont fuente_titulo(QStringLiteral("Segoe UI Variable Display"), 10);
    fuente_titulo.setWeight(QFont::DemiBold);
    lbl_titulo->setFont(fuente_titulo);
    lbl_titulo->setStyleSheet(
        QStringLiteral("color: %1; background: transparent; border: none;")
            .arg(es_error ? color_token("rojo_peligro") : color_token("pizarra")));
    auto* lbl_mensaje = new QLabel(mensaje, marco);
    lbl_mensaje->setObjectName(QStringLiteral("lbl_mensaje_toast"));
    // Messages carry file names and server texts.
    lbl_mensaje->setTextFormat(Qt::PlainText);
    lbl_mensaje->setWordWrap(true);
    lbl_mensaje->setFont(QFont(QStringLiteral("Segoe UI"), 9));
    lbl_mensaje->setStyleSheet(
        qss_con_paleta("color: @gris_oscuro; background: transparent; border: none;"));
    columna->addWidget(lbl_titulo);
    columna->addWidget(lbl_mensaje, 1);
    fila->addLayout(columna, 1);

    auto* btn_cerrar = new QPushButton(QStringLiteral("✕"), marco);
    btn_cerrar->setObjectName(QStringLiteral("btn_cerrar_toast"));
    // The visible text is only a symbol, so a screen reader needs a name in words.
    btn_cerrar->setAccessibleName(_t("toast_cerrar_notificacion"));
    btn_cerrar->setFixedSize(22, 22);
    btn_cerrar->setCursor(Qt::PointingHandCursor);
    btn_cerrar->setStyleSheet(
        qss_con_paleta("QPushButton { background: transparent; color: @gris_medio; font-size: "
                       "11px; font-weight: bold; border: none; border-radius: 4px; outline: none; "
                       "}QPushButton:hover { background: rgba(0, 0, 0, 0.06); color: @pizarra; }"));
    connect(btn_cerrar, &QPushButton::clicked, this, &NotificacionFlotante::animar_cierre);
    fila->addWidget(btn_cerrar, 0, Qt::AlignTop);

    // Fires once per start; mostrar starts it with the duration given to the constructor.
    temporizador_.setSingleShot(true);
    connect(&temporizador_, &QTimer::timeout, this, &NotificacionFlotante::animar_cierre);
}

// Null when no toast is active, including once the last one has begun to close.
NotificacionFlotante* NotificacionFlotante::instancia_activa() {
    return g_activa.data();
}

// The previous toast has to be closed before g_activa is overwritten, since it is reached through
// that pointer. Calling this again on the active toast only restarts its countdown.
void NotificacionFlotante::mostrar() {
    if (g_activa && g_activa != this) {
        g_activa->animar_cierre();
    }
    g_activa = this;
    show();
    temporizador_.start(duracion_ms_);
}

// Closes at once, with no transition. The timer is stopped first so that it cannot ask for a
// second close.
void NotificacionFlotante::animar_cierre() {
    temporizador_.stop();
    // A toast clears the pointer only if it is still the active one, so a late close cannot
    // unregister the toast that replaced it.
    if (g_activa == this) {
        g_activa = nullptr;
    }
    close();
}

// Restores the application window if it was minimised and asks for the focus, then dismisses the
// toast. The close button handles its own clicks, so pressing it does not bring the application
// forward.
void NotificacionFlotante::mousePressEvent(QMouseEvent* evento) {
    if (parent_app_) {
        parent_app_->showNormal();
        parent_app_->activateWindow();
    }
    evento->accept();
    // Closing comes last; Qt defers the deletion to the event loop, so the object is still alive
    // while this handler returns.
    animar_cierre();
}

// The returned pointer is not the caller's to delete and stops being valid once the toast closes,
// by itself or by a click. A caller that keeps it should hold it in a QPointer.
NotificacionFlotante* mostrar_notificacion_flotante(const QString& mensaje, bool es_error,
                                                    const QString& titulo, QWidget* parent,
                                                    int duracion_ms) {
    auto* toast = new NotificacionFlotante(mensaje, es_error, titulo, parent, duracion_ms);
    toast->mostrar();
    return toast;
}

} // namespace tarvelin::ui
