/*
 * Log lines are counted and stamped on arrival, wait in a queue, and reach a read-only text view
 * from a zero-interval timer that moves a small share per event-loop turn. Copying first empties
 * the queue into the view, and clearing resets queue, count and view together. The number of
 * dropped lines is not stored: it is derived from the received count, the queue length and the
 * view's block count, so a change to one of them must keep that subtraction right. Nothing is
 * locked, so calls belong on the thread that owns the widgets.
 */
#include "ui/tabs/tab_logs.h"

#include "ui/components/estado_vivo.h"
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
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTime>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvelin::ui {

namespace {

// "[HH:MM:SS]", the part of every line drawn in the accent colour.
constexpr qsizetype LONGITUD_HORA = 10;

// A line break inside a message stays inside its entry: one entry is one block of the view,
// which is what the bound counts, and the plain text gives the break back.
QString sin_saltos_de_bloque(QString texto) {
    // The pair goes first: "a\r\nb" then holds one separator, while replacing the single
    // characters first would leave two and show a blank line.
    texto.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    texto.replace(QLatin1Char('\n'), QChar::LineSeparator);
    texto.replace(QLatin1Char('\r'), QChar::LineSeparator);
    return texto;
}

} // namespace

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
    btn_copiar->setIcon(Iconos::copy(16, color_token("azul_accion")));
    btn_copiar->setFixedHeight(36);
    btn_copiar->setCursor(Qt::PointingHandCursor);
    btn_limpiar = new QPushButton(this);
    btn_limpiar->setObjectName(QStringLiteral("btn_limpiar_logs"));
    btn_limpiar->setIcon(Iconos::trash(16, color_token("rojo_peligro")));
    btn_limpiar->setFixedHeight(36);
    btn_limpiar->setCursor(Qt::PointingHandCursor);
    fila->addWidget(titulo_);
    fila->addStretch(1);
    fila->addWidget(btn_copiar);
    fila->addWidget(btn_limpiar);
    col->addLayout(fila);

    lbl_descartadas = new QLabel(this);
    lbl_descartadas->setObjectName(QStringLiteral("lbl_lineas_descartadas"));
    lbl_descartadas->setTextFormat(Qt::PlainText);
    marcar_estado_vivo(lbl_descartadas, "papel_lineas_descartadas");
    lbl_descartadas->setWordWrap(true);
    lbl_descartadas->hide();
    col->addWidget(lbl_descartadas);

    consola = new QPlainTextEdit(this);
    consola->setObjectName(QStringLiteral("consola_logs"));
    consola->setReadOnly(true);
    // Past this count the view itself removes its oldest blocks; lineas_descartadas() notices only
    // because blockCount() stops growing.
    consola->setMaximumBlockCount(MAXIMO_LINEAS);
    consola->setUndoRedoEnabled(false);
    consola->setFont(QFont(QStringLiteral("Consolas"), 10));
    apply_shadow(consola, 12, 3, 30);
    col->addWidget(consola, 1);

    // Single shot with no delay: volcar_lote() must start it again for a further turn, which lets
    // input and painting run in between.
    lote_.setSingleShot(true);
    lote_.setInterval(0);
    connect(&lote_, &QTimer::timeout, this, &TabLogs::volcar_lote);
    connect(btn_copiar, &QPushButton::clicked, this, &TabLogs::copiar_logs);
    connect(btn_limpiar, &QPushButton::clicked, this, &TabLogs::limpiar_logs);

    refrescar_textos_idioma();
    refrescar_estilos_tema();
}

void TabLogs::agregar_log(const QString& mensaje) {
    // Counted even if the trim below removes a line at once, so a line that never reached the view
    // still counts as dropped.
    ++recibidas_;
    // The bracketed time must stay exactly LONGITUD_HORA characters, since anadir_lineas() cuts
    // there; the space after it belongs to the message part.
    pendientes_.append(QLatin1Char('[') +
                       QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) +
                       QStringLiteral("] ") + mensaje);
    // Lines beyond the bound would be dropped by the view anyway.
    if (pendientes_.size() > MAXIMO_LINEAS) {
        // The oldest go first: with 100003 queued, the first three are removed.
        pendientes_.remove(0, pendientes_.size() - MAXIMO_LINEAS);
    }
    if (!lote_.isActive()) {
        lote_.start();
    }
}

void TabLogs::volcar_pendientes() {
    // The whole queue goes in one call, without the time budget, so no timeout is needed
    // afterwards.
    lote_.stop();
    anadir_lineas(pendientes_.size());
}

void TabLogs::volcar_lote() {
    // Small slices measured by time: how long a line takes to lay out depends on the machine
    // and its load, and a long turn is what the user feels as a frozen window.
    QElapsedTimer reloj;
    reloj.start();
    qsizetype hechas = 0;
    while (!pendientes_.isEmpty() && hechas < LINEAS_POR_TURNO &&
           reloj.elapsed() < PRESUPUESTO_TURNO_MS) {
        // The clock is read only between slices, so a slow slice can overrun the budget. A queue
        // of 60 goes as 25, 25 and 10; a full turn is ten slices.
        const qsizetype n = std::min<qsizetype>(pendientes_.size(), 25);
        anadir_lineas(n);
        hechas += n;
    }
    if (!pendientes_.isEmpty()) {
        lote_.start();
    }
}

// Moves the first `cantidad` lines from the queue to the view. The caller must not ask for more
// than are queued, as the loop indexes without a check.
void TabLogs::anadir_lineas(qsizetype cantidad) {
    if (cantidad <= 0) {
        return;
    }
    // Plain text through a cursor, never markup: what arrived is what is shown.
    QTextCharFormat formato_hora;
    formato_hora.setForeground(QColor(color_token("azul_accion")));
    formato_hora.setFontWeight(QFont::DemiBold);
    const QTextCharFormat formato_mensaje;
    QTextCursor cursor(consola->document());
    cursor.movePosition(QTextCursor::End);
    // One edit block groups the insertions, so the view is not laid out again for each line.
    cursor.beginEditBlock();
    for (qsizetype i = 0; i < cantidad; ++i) {
        // The empty view holds one empty block: the first entry goes into it.
        if (!consola->document()->isEmpty()) {
            cursor.insertBlock(QTextBlockFormat(), formato_mensaje);
        }
        const QString& linea = pendientes_[i];
        cursor.insertText(linea.left(LONGITUD_HORA), formato_hora);
        cursor.insertText(sin_saltos_de_bloque(linea.mid(LONGITUD_HORA)), formato_mensaje);
    }
    cursor.endEditBlock();
    // Must come before the notice is updated: a line present in both queue and view would be
    // subtracted twice, and the dropped count would come out too low.
    pendientes_.remove(0, cantidad);
    actualizar_aviso_descartadas();
    // The view follows the newest line after a batch, wherever the reader had scrolled.
    QScrollBar* barra = consola->verticalScrollBar();
    barra->setValue(barra->maximum());
}

qint64 TabLogs::lineas_descartadas() const {
    const QTextDocument* documento = consola->document();
    // An empty document still reports one block, hence the special case. With 100500 received, 200
    // queued and 100000 shown, 300 were dropped.
    const qint64 mostradas = documento->isEmpty() ? 0 : documento->blockCount();
    return recibidas_ - pendientes_.size() - mostradas;
}

void TabLogs::actualizar_aviso_descartadas() {
    const qint64 descartadas = lineas_descartadas();
    lbl_descartadas->setVisible(descartadas > 0);
    if (descartadas > 0) {
        lbl_descartadas->setText(_t("consola_lineas_descartadas",
                                    {{"maximo", MAXIMO_LINEAS}, {"descartadas", descartadas}}));
    }
}

QString TabLogs::texto() const {
    // Block by block: the document's own plain text would turn no-break spaces into blanks.
    QStringList lineas;
    const QTextDocument* documento = consola->document();
    if (documento->isEmpty()) {
        return {};
    }
    for (QTextBlock b = documento->begin(); b.isValid(); b = b.next()) {
        // Undoes sin_saltos_de_bloque(), with all three kinds of break coming back as a plain
        // newline.
        lineas << b.text().replace(QChar::LineSeparator, QLatin1Char('\n'));
    }
    return lineas.join(QLatin1Char('\n'));
}

void TabLogs::copiar_logs() {
    // Without this, lines still waiting for the timer would be missing from the clipboard.
    volcar_pendientes();
    QApplication::clipboard()->setText(texto());
    emit aviso(_t("toast_registros_copiados"));
}

void TabLogs::limpiar_logs() {
    // Queue, count and view are emptied together, so the subtraction gives zero and the notice
    // hides.
    pendientes_.clear();
    recibidas_ = 0;
    lote_.stop();
    consola->clear();
    actualizar_aviso_descartadas();
}

void TabLogs::refrescar_textos_idioma() {
    titulo_->setText(_t("consola_titulo"));
    btn_copiar->setText(QStringLiteral(" ") + _t("consola_copiar"));
    btn_copiar->setAccessibleName(_t("consola_copiar"));
    btn_limpiar->setText(QStringLiteral(" ") + _t("consola_limpiar"));
    btn_limpiar->setAccessibleName(_t("consola_limpiar"));
    consola->setAccessibleName(_t("accesible_consola"));
    // The notice has figures inside its text, so a language change has to build it again.
    actualizar_aviso_descartadas();
}

void TabLogs::refrescar_estilos_tema() {
    titulo_->setStyleSheet(estilo_titulo_pestana());
    btn_copiar->setStyleSheet(boton_secundario_style());
    btn_limpiar->setStyleSheet(boton_peligro_style());
    lbl_descartadas->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; background: "
                                                  "transparent;")
                                       .arg(COLOR_TEXTO_SECUNDARIO));
    // The selector works only while it matches the object name set in the constructor.
    consola->setStyleSheet(
        QStringLiteral("QPlainTextEdit#consola_logs { background: %1; color: %2; border: 1px "
                       "solid %3; border-radius: 10px; padding: 14px; }")
            .arg(color_token("superficie_dialogo"), color_token("texto_consola"),
                 color_token("surco")) +
        scrollbar_style(7));
}

} // namespace tarvelin::ui
