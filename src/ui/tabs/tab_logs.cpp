/*
 * Turns log messages into HTML lines, holds them in a queue and moves them to a read-only console
 * in small timed slices. agregar_log fills pendientes_ and arms the single-shot lote_ timer; its
 * timeout runs volcar_lote, which arms the timer again while lines remain. Copying flushes the
 * queue first, so waiting lines reach the clipboard too, whereas clearing empties both queue and
 * console. The queue has no lock and the widgets belong to the GUI thread, so callers must be on
 * that thread.
 */
#include "ui/tabs/tab_logs.h"

#include "ui/estilo/estilos.h"
#include "ui/estilo/tema.h"
#include "ui/iconos/iconos.h"
#include "utils/i18n.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTime>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvelin::ui {

// Only the message is escaped; hora goes in as it is and must hold no markup. The two-argument arg
// fills both places in one pass, so a "%1" inside a message stays plain text.
QString linea_consola_html(const QString& hora, const QString& mensaje) {
    return QStringLiteral("<span style=\"color:#7085DE; font-weight:600;\">[%1]</span> %2")
        .arg(hora, mensaje.toHtmlEscaped());
}

TabLogs::TabLogs(QWidget* padre) : Pestana(padre) {
    setObjectName(QStringLiteral("tab_logs"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(32, 28, 32, 28);
    col->setSpacing(18);

    auto* fila = new QHBoxLayout();
    titulo_ = new QLabel(this);
    QFont fuente_titulo(QStringLiteral("Segoe UI Variable Display"), 26);
    fuente_titulo.setWeight(QFont::DemiBold);
    titulo_->setFont(fuente_titulo);
    btn_copiar = new QPushButton(this);
    btn_copiar->setObjectName(QStringLiteral("btn_copiar_logs"));
    btn_copiar->setIcon(Iconos::copy(16, QStringLiteral("#7085DE")));
    btn_copiar->setFixedHeight(36);
    btn_copiar->setCursor(Qt::PointingHandCursor);
    btn_limpiar = new QPushButton(this);
    btn_limpiar->setObjectName(QStringLiteral("btn_limpiar_logs"));
    btn_limpiar->setIcon(Iconos::trash(16, QStringLiteral("#dc2626")));
    btn_limpiar->setFixedHeight(36);
    btn_limpiar->setCursor(Qt::PointingHandCursor);
    fila->addWidget(titulo_);
    fila->addStretch(1);
    fila->addWidget(btn_copiar);
    fila->addWidget(btn_limpiar);
    col->addLayout(fila);

    consola = new QPlainTextEdit(this);
    consola->setObjectName(QStringLiteral("consola_logs"));
    consola->setAccessibleName(QStringLiteral("Consola de operaciones"));
    consola->setReadOnly(true);
    // Past this count the view deletes blocks from the top as new ones arrive. The queue is
    // trimmed to the same constant.
    consola->setMaximumBlockCount(MAXIMO_LINEAS);
    consola->setUndoRedoEnabled(false);
    consola->setFont(QFont(QStringLiteral("Consolas"), 10));
    apply_shadow(consola, 12, 3, 30);
    col->addWidget(consola, 1);

    lote_.setSingleShot(true);
    // Zero makes the timer fire once the event loop has handled what is already waiting. Being
    // single-shot, it runs again only when volcar_lote or agregar_log starts it.
    lote_.setInterval(0);
    connect(&lote_, &QTimer::timeout, this, &TabLogs::volcar_lote);
    connect(btn_copiar, &QPushButton::clicked, this, &TabLogs::copiar_logs);
    connect(btn_limpiar, &QPushButton::clicked, this, &TabLogs::limpiar_logs);

    // Both calls need all the widgets above to exist. They are virtual, but inside the constructor
    // they run this class's own versions.
    refrescar_textos_idioma();
    refrescar_estilos_tema();
}

void TabLogs::agregar_log(const QString& mensaje) {
    pendientes_.append(
        linea_consola_html(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")), mensaje));
    // Lines beyond the bound would be dropped by the view anyway.
    if (pendientes_.size() > MAXIMO_LINEAS) {
        // Trims from the front, the oldest entries: with 10001 queued, one goes.
        pendientes_.remove(0, pendientes_.size() - MAXIMO_LINEAS);
    }
    // Starting a running timer would reset it; one pending timeout serves the whole burst.
    if (!lote_.isActive()) {
        lote_.start();
    }
}

// Ignores the per-turn limits and adds the whole queue in one call, so the pending timeout is no
// longer needed. An empty queue is harmless, as anadir_lineas returns at once.
void TabLogs::volcar_pendientes() {
    lote_.stop();
    anadir_lineas(pendientes_.size());
}

// With 600 lines queued and time to spare, three turns add 250, 250 and 100. The clock is read
// between groups, so a slow group still finishes after the 12 ms are spent.
void TabLogs::volcar_lote() {
    // Small slices measured by time: how long a line takes to lay out depends on the machine
    // and its load, and a long turn is what the user feels as a frozen window.
    QElapsedTimer reloj;
    reloj.start();
    qsizetype hechas = 0;
    while (!pendientes_.isEmpty() && hechas < LINEAS_POR_TURNO &&
           reloj.elapsed() < PRESUPUESTO_TURNO_MS) {
        // Groups of 25 share one clock check, one queue removal and one scroll; min keeps the last
        // group within the queue.
        const qsizetype n = std::min<qsizetype>(pendientes_.size(), 25);
        anadir_lineas(n);
        hechas += n;
    }
    if (!pendientes_.isEmpty()) {
        // Going back through the timer instead of looping lets paint and input events run between
        // slices.
        lote_.start();
    }
}

// cantidad must not exceed pendientes_.size(), because the entries are indexed without a check.
void TabLogs::anadir_lineas(qsizetype cantidad) {
    if (cantidad <= 0) {
        return;
    }
    // One HTML fragment per line keeps each entry its own block (the bound counts blocks).
    for (qsizetype i = 0; i < cantidad; ++i) {
        consola->appendHtml(pendientes_[i]);
    }
    pendientes_.remove(0, cantidad);
    // Done once per group, this brings the newest line into view even if the user had scrolled up.
    QScrollBar* barra = consola->verticalScrollBar();
    barra->setValue(barra->maximum());
}

QString TabLogs::texto() const {
    return consola->toPlainText();
}

void TabLogs::copiar_logs() {
    volcar_pendientes();
    QApplication::clipboard()->setText(consola->toPlainText());
    emit aviso(QStringLiteral("Registros copiados al portapapeles"));
}

void TabLogs::limpiar_logs() {
    // Lines still queued would otherwise appear in the emptied console on the next turn.
    pendientes_.clear();
    lote_.stop();
    consola->clear();
}

void TabLogs::refrescar_textos_idioma() {
    titulo_->setText(_t("consola_titulo"));
    btn_copiar->setText(QStringLiteral(" ") + _t("consola_copiar"));
    btn_copiar->setAccessibleName(_t("consola_copiar"));
    btn_limpiar->setText(QStringLiteral(" ") + _t("consola_limpiar"));
    btn_limpiar->setAccessibleName(_t("consola_limpiar"));
}

void TabLogs::refrescar_estilos_tema() {
    const bool oscuro = es_tema_oscuro();
    titulo_->setStyleSheet(estilo_titulo_pestana());
    btn_copiar->setStyleSheet(boton_secundario_style());
    btn_limpiar->setStyleSheet(boton_peligro_style());
    // The selector must match the object name given in the constructor. The colours are filled in
    // before the scrollbar rules are joined on, so arg does not touch those rules.
    consola->setStyleSheet(
        QStringLiteral("QPlainTextEdit#consola_logs { background: %1; color: %2; border: 1px "
                       "solid %3; border-radius: 10px; padding: 14px; }")
            .arg(oscuro ? QStringLiteral("#18181b") : QStringLiteral("#ffffff"),
                 oscuro ? QStringLiteral("#f8fafc") : QStringLiteral("#1e293b"),
                 oscuro ? QStringLiteral("#27272a") : QStringLiteral("#e2e8f0")) +
        scrollbar_style(7));
}

} // namespace tarvelin::ui
