// The floating toast in the bottom-right corner of the screen. At most one is on screen: a new
// toast closes the previous one. It deletes itself when closed.
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace tarvelin::ui {

class NotificacionFlotante : public QWidget {
    Q_OBJECT

public:
    static constexpr int ANCHO = 380;
    static constexpr int ALTO = 94;
    static constexpr int DURACION_MS = 4500;

    // `parent_app`: the application window, shown and activated when the toast is clicked. The
    // toast itself has no parent (it is a top-level tool window).
    NotificacionFlotante(const QString& mensaje, bool es_error = false,
                         const QString& titulo = QStringLiteral("Tarvelin Enterprise"),
                         QWidget* parent_app = nullptr, int duracion_ms = DURACION_MS);

    // Closes the toast on screen (if it is another one), becomes the active toast, shows itself
    // and starts its closing timer.
    void mostrar();
    // Closes the toast; the active record is cleared only when it is this one.
    void animar_cierre();

    static NotificacionFlotante* instancia_activa();
    QString mensaje() const { return mensaje_; }
    QString titulo() const { return titulo_; }
    bool es_error() const { return es_error_; }

protected:
    void mousePressEvent(QMouseEvent* evento) override;

private:
    QString mensaje_;
    QString titulo_;
    bool es_error_;
    int duracion_ms_;
    QPointer<QWidget> parent_app_;
    QTimer temporizador_;
};

// Creates a toast, shows it and returns it (it deletes itself when closed).
NotificacionFlotante*
mostrar_notificacion_flotante(const QString& mensaje, bool es_error = false,
                              const QString& titulo = QStringLiteral("Tarvelin Enterprise"),
                              QWidget* parent = nullptr,
                              int duracion_ms = NotificacionFlotante::DURACION_MS);

} // namespace tarvelin::ui
