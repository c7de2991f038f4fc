/*
 * Shows the state of a run on one tab: a status line, a progress ring, three metric cards and a
 * button that asks for a run. The window pushes values in through the update methods, and the
 * button only emits sincronizar_solicitado, so nothing here starts or stops work. Two flags,
 * ejecucion_activa_ and bloqueado_, together decide whether the button is enabled and who may
 * write the status line. The status colour is kept in color_estado_, so the line can be styled
 * again without knowing which event chose it.
 */
#include "ui/tabs/tab_progreso.h"

#include "ui/components/circular_progress.h"
#include "ui/components/estado_vivo.h"
#include "ui/components/tarjeta_metrica.h"
#include "ui/estilo/estilos.h"
#include "ui/estilo/tema.h"
#include "ui/estilo/widgets_base.h"
#include "ui/iconos/iconos.h"
#include "utils/formato.h"
#include "utils/i18n.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarvelin::ui {

// The Spanish literals are starting texts only: the footer stays empty and the titles untranslated
// until refrescar_textos_idioma runs. All widgets have a Qt parent, which deletes them, so the
// class needs no cleanup of its own.
TabProgreso::TabProgreso(QWidget* padre) : Pestana(padre) {
    setObjectName(QStringLiteral("tab_progreso"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(32, 28, 32, 28);
    col->setSpacing(18);

    auto* fila_titulo = new QHBoxLayout();
    titulo_ = new QLabel(QStringLiteral("Estado y Rendimiento"), this);
    titulo_->setObjectName(QStringLiteral("lbl_titulo_progreso"));
    QFont fuente_titulo(QStringLiteral("Segoe UI Variable Display"), 26);
    fuente_titulo.setWeight(QFont::DemiBold);
    titulo_->setFont(fuente_titulo);
    btn_sync_ahora = new QPushButton(QStringLiteral(" Sincronizar Ahora"), this);
    btn_sync_ahora->setObjectName(QStringLiteral("btn_sync_ahora"));
    btn_sync_ahora->setIcon(Iconos::sync(16, color_token("sobre_acento"), true));
    btn_sync_ahora->setFixedHeight(38);
    btn_sync_ahora->setCursor(Qt::PointingHandCursor);
    connect(btn_sync_ahora, &QPushButton::clicked, this, &TabProgreso::sincronizar_solicitado);
    fila_titulo->addWidget(titulo_);
    fila_titulo->addStretch(1);
    fila_titulo->addWidget(btn_sync_ahora);
    col->addLayout(fila_titulo);

    tarjeta_ = new TarjetaConFranjaSuperior(QStringLiteral("Card_Progreso"), this);
    apply_shadow(tarjeta_, 16, 4, 35);
    auto* interior = new QVBoxLayout(tarjeta_);
    interior->setContentsMargins(28, 24, 28, 24);
    interior->setSpacing(18);

    lbl_archivo = new QLabel(_t("progreso_estado_espera"), tarjeta_);
    lbl_archivo->setObjectName(QStringLiteral("lbl_archivo"));
    marcar_estado_vivo(lbl_archivo, "papel_estado_sincronizacion");
    // The run reports file names here.
    lbl_archivo->setTextFormat(Qt::PlainText);
    QFont fuente_estado(QStringLiteral("Segoe UI"), 11);
    fuente_estado.setWeight(QFont::DemiBold);
    lbl_archivo->setFont(fuente_estado);
    // Wrapping lets a long file name take more lines instead of forcing the card to grow wider.
    lbl_archivo->setWordWrap(true);
    lbl_archivo->setAlignment(Qt::AlignCenter);
    interior->addWidget(lbl_archivo);

    progress_ring = new CircularProgress(220, 14, tarjeta_);
    // The horizontal alignment keeps the ring at its own width in the middle; without it the
    // layout would offer it the full width of the card.
    interior->addWidget(progress_ring, 0, Qt::AlignHCenter);

    auto* fila_metricas = new QHBoxLayout();
    fila_metricas->setSpacing(12);
    tarjeta_velocidad = new TarjetaMetrica(QStringLiteral("VELOCIDAD"), QStringLiteral("0.00 B/s"),
                                           Iconos::speed(20, color_token("azul_accion")),
                                           color_token("azul_accion"), tarjeta_);
    tarjeta_eta = new TarjetaMetrica(
        QStringLiteral("TIEMPO RESTANTE (ETA)"), QStringLiteral("--:--"),
        Iconos::eta(20, color_token("ambar_aviso")), color_token("ambar_aviso"), tarjeta_);
    tarjeta_procesados = new TarjetaMetrica(QStringLiteral("PROCESADOS"), QStringLiteral("0 / 0"),
                                            Iconos::processed(20, color_token("verde_intenso")),
                                            color_token("verde_intenso"), tarjeta_);
    fila_metricas->addWidget(tarjeta_velocidad);
    fila_metricas->addWidget(tarjeta_eta);
    fila_metricas->addWidget(tarjeta_procesados);
    interior->addLayout(fila_metricas);

    pie_ = new QLabel(tarjeta_);
    pie_->setFont(QFont(QStringLiteral("Segoe UI"), 10));
    pie_->setAlignment(Qt::AlignCenter);
    pie_->setWordWrap(true);
    interior->addWidget(pie_);

    col->addWidget(tarjeta_);
    col->addStretch(1);
    // Styling comes last because it dereferences the title, the button, the footer and all three
    // cards.
    refrescar_estilos_tema();
}

// Speed and time left change together, because a remaining time means nothing without a rate. A
// rate of zero, a negative one or NaN fails the comparison and puts both cards back to their idle
// texts, whatever segundos_restantes holds.
void TabProgreso::actualizar_velocidad_y_eta(double bytes_por_segundo, double segundos_restantes) {
    if (bytes_por_segundo > 0) {
        tarjeta_velocidad->set_valor(QString::fromStdString(formatear_bytes(bytes_por_segundo)) +
                                     QStringLiteral("/s"));
        tarjeta_eta->set_valor(
            QString::fromStdString(formatear_tiempo_restante(segundos_restantes)));
    } else {
        tarjeta_velocidad->set_valor(QStringLiteral("0.00 B/s"));
        tarjeta_eta->set_valor(QStringLiteral("--:--"));
    }
}

void TabProgreso::actualizar_estadisticas(int procesados, int totales, qint64 bytes) {
    (void)bytes;
    // A total of zero or less leaves the card as it was, so an early report without a total does
    // not wipe the last count. With 3 and 12 the card reads "3 / 12".
    if (totales > 0) {
        tarjeta_procesados->set_valor(QString::number(procesados) + QStringLiteral(" / ") +
                                      QString::number(totales));
    }
}

// Resets the figures only. The status line and its colour are left alone, since they arrive
// through mostrar_estado and mostrar_tono_estado.
void TabProgreso::reset() {
    progress_ring->set_value(0);
    tarjeta_velocidad->set_valor(QStringLiteral("0.00 B/s"));
    tarjeta_eta->set_valor(QStringLiteral("--:--"));
    tarjeta_procesados->set_valor(QStringLiteral("0 / 0"));
}

void TabProgreso::mostrar_estado(const QString& texto) {
    lbl_archivo->setText(texto);
}

void TabProgreso::mostrar_tono_estado(TonoEstado tono) {
    switch (tono) {
    case TonoEstado::normal:
        color_estado_ = color_token("azul_accion");
        break;
    case TonoEstado::pausa:
        color_estado_ = color_token("ambar");
        break;
    case TonoEstado::fallo:
        color_estado_ = color_token("rojo_error");
        break;
    }
    aplicar_estilo_estado();
}

void TabProgreso::aplicar_estilo_estado() {
    lbl_archivo->setStyleSheet(
        QStringLiteral("color: %1; background: transparent; border: none;").arg(color_estado_));
}

// A run and the account lock each disable the button, so both flags are checked here and in
// establecer_bloqueado. If the accounts lock during a run, the end of that run leaves the button
// off until the lock is lifted too.
void TabProgreso::establecer_ejecucion_activa(bool activa) {
    ejecucion_activa_ = activa;
    btn_sync_ahora->setEnabled(!bloqueado_ && !activa);
}

void TabProgreso::establecer_bloqueado(bool bloqueado) {
    bloqueado_ = bloqueado;
    btn_sync_ahora->setEnabled(!bloqueado && !ejecucion_activa_);
    // The flag and the button are already up to date at this point; only the idle text and colour
    // below are skipped.
    if (ejecucion_activa_ && !bloqueado) {
        return; // the run's own status stays
    }
    if (bloqueado) {
        lbl_archivo->setText(_t("progreso_bloqueado"));
        color_estado_ = color_token("rojo_peligro");
    } else {
        lbl_archivo->setText(_t("progreso_estado_espera"));
        color_estado_ = color_token("azul_accion");
    }
    aplicar_estilo_estado();
}

void TabProgreso::refrescar_textos_idioma() {
    titulo_->setText(_t("progreso_titulo"));
    btn_sync_ahora->setText(QStringLiteral(" ") + _t("inicio_sincronizar"));
    // The visible text starts with a space to set it apart from the icon; the accessible name
    // leaves that space out.
    btn_sync_ahora->setAccessibleName(_t("inicio_sincronizar"));
    progress_ring->setAccessibleName(_t("accesible_progreso_sincronizacion"));
    // The text of a run in progress came from outside and cannot be rebuilt here in another
    // language, so only the two texts this tab owns are translated again.
    if (!ejecucion_activa_) {
        lbl_archivo->setText(bloqueado_ ? _t("progreso_bloqueado") : _t("progreso_estado_espera"));
    }
    tarjeta_velocidad->set_titulo(_t("progreso_velocidad").toUpper());
    tarjeta_eta->set_titulo(_t("progreso_eta").toUpper());
    tarjeta_procesados->set_titulo(_t("progreso_elementos").toUpper());
    pie_->setText(_t("progreso_pie_integridad"));
}

void TabProgreso::refrescar_estilos_tema() {
    titulo_->setStyleSheet(estilo_titulo_pestana());
    btn_sync_ahora->setStyleSheet(boton_llamativo_style());
    pie_->setStyleSheet(estilo_texto_secundario());
    tarjeta_->actualizar_estilo();
    // The label's style sheet is rebuilt from the stored colour, so a restyle keeps the tone last
    // set.
    aplicar_estilo_estado();
    tarjeta_velocidad->refrescar_estilos_tema();
    tarjeta_eta->refrescar_estilos_tema();
    tarjeta_procesados->refrescar_estilos_tema();
}

} // namespace tarvelin::ui
