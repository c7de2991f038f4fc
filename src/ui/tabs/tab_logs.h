// The console tab: every log line with the local time it arrived, copy and clear. The history is
// bounded (the oldest lines go first) so a run over a huge tree cannot grow the window without
// limit, and lines arriving in a burst are added in one batch per event-loop turn.
#pragma once

#include "ui/tabs/pestana.h"

#include <QStringList>
#include <QTimer>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace tarvelin::ui {

class TabLogs : public Pestana {
    Q_OBJECT

public:
    static constexpr int MAXIMO_LINEAS = 10000;

    explicit TabLogs(QWidget* padre = nullptr);

    // Queues one line stamped with the time now; it is shown at the next event-loop turn.
    void agregar_log(const QString& mensaje);
    void copiar_logs();
    void limpiar_logs();
    // Shows the queued lines now (the batch timer does it otherwise).
    void volcar_pendientes();
    // The plain text shown, one line per entry.
    QString texto() const;

    void refrescar_estilos_tema() override;
    void refrescar_textos_idioma() override;

    QPlainTextEdit* consola;
    QPushButton* btn_copiar;
    QPushButton* btn_limpiar;

signals:
    // The copy confirmation, for the window's toast.
    void aviso(const QString& texto);

private:
    // One event-loop turn's share of the queue, so a burst of lines never holds the window.
    void volcar_lote();
    void anadir_lineas(qsizetype cantidad);

    // A turn adds lines until this many or until its time is spent, whichever comes first.
    static constexpr int LINEAS_POR_TURNO = 250;
    static constexpr int PRESUPUESTO_TURNO_MS = 12;
    QLabel* titulo_;
    QStringList pendientes_; // already formatted as HTML
    QTimer lote_;
};

// "[HH:MM:SS] " + the message, as HTML: the time in the accent colour, the message escaped.
QString linea_consola_html(const QString& hora, const QString& mensaje);

} // namespace tarvelin::ui
