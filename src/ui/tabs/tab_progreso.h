// The activity tab: the run's status line, the progress ring and three metric cards (speed,
// time left, files processed). It formats what the run reports; it computes nothing.
#pragma once

#include "core/aplicacion/observador_nucleo.h"

#include "ui/estilo/tema.h"
#include "ui/tabs/pestana.h"

class QLabel;
class QPushButton;

namespace tarvelin::ui {

class CircularProgress;
class TarjetaConFranjaSuperior;
class TarjetaMetrica;

class TabProgreso : public Pestana {
    Q_OBJECT

public:
    explicit TabProgreso(QWidget* padre = nullptr);

    void actualizar_velocidad_y_eta(double bytes_por_segundo, double segundos_restantes);
    void actualizar_estadisticas(int procesados, int totales, qint64 bytes);
    void reset();
    // The status line's text and tone as the run reports them.
    void mostrar_estado(const QString& texto);
    void mostrar_tono_estado(TonoEstado tono);

    void establecer_bloqueado(bool bloqueado) override;
    // While a run is going the sync button stays off and the status line keeps the run's text,
    // whatever the account state pushes meanwhile.
    void establecer_ejecucion_activa(bool activa);
    void refrescar_estilos_tema() override;
    void refrescar_textos_idioma() override;

    QPushButton* btn_sync_ahora;
    CircularProgress* progress_ring;
    QLabel* lbl_archivo;
    TarjetaMetrica* tarjeta_velocidad;
    TarjetaMetrica* tarjeta_eta;
    TarjetaMetrica* tarjeta_procesados;

signals:
    // The sync-now button: a run without switching tabs.
    void sincronizar_solicitado();

private:
    void aplicar_estilo_estado();

    QLabel* titulo_;
    QLabel* pie_;
    TarjetaConFranjaSuperior* tarjeta_;
    QString color_estado_ = color_token("azul_accion");
    bool ejecucion_activa_ = false;
};

} // namespace tarvelin::ui
