// The console tab: every log line with the local time it arrived, copy and clear. Each line is
// shown and copied exactly as it came, as plain text (blanks and line breaks included). The
// history is bounded (the oldest lines go first, and the tab says how many went) so a run over a
// huge tree cannot grow the window without limit, and lines arriving in a burst are added in one
// batch per event-loop turn.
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
    // Far more than a first run over a large tree writes.
    static constexpr int MAXIMO_LINEAS = 100000;

    explicit TabLogs(QWidget* padre = nullptr);

    // Queues one line stamped with the time now; it is shown at the next event-loop turn.
    void agregar_log(const QString& mensaje);
    void copiar_logs();
    void limpiar_logs();
    // Shows the queued lines now (the batch timer does it otherwise).
    void volcar_pendientes();
    // The plain text shown, one line per entry, each exactly as received after its time.
    QString texto() const;
    // Lines received since the last clearing that the bound has dropped.
    qint64 lineas_descartadas() const;

    void refrescar_estilos_tema() override;
    void refrescar_textos_idioma() override;

    QPlainTextEdit* consola;
    QLabel* lbl_descartadas; // hidden until the bound drops a line
    QPushButton* btn_copiar;
    QPushButton* btn_limpiar;

signals:
    // The copy confirmation, for the window's toast.
    void aviso(const QString& texto);

private:
    // One event-loop turn's share of the queue, so a burst of lines never holds the window.
    void volcar_lote();
    void anadir_lineas(qsizetype cantidad);
    void actualizar_aviso_descartadas();

    // A turn adds lines until this many or until its time is spent, whichever comes first.
    static constexpr int LINEAS_POR_TURNO = 250;
    static constexpr int PRESUPUESTO_TURNO_MS = 12;
    QLabel* titulo_;
    QStringList pendientes_; // "[HH:MM:SS] " + the message, as received
    qint64 recibidas_ = 0;   // since the last clearing
    QTimer lote_;
};

} // namespace tarvelin::ui
