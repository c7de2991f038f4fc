// The schedule tab: periodic full runs on or off, their frequency, the countdown, and two cards
// about the real-time watcher and the strategy. The timers live in the application core; the tab
// reports the user's changes and shows the state it is given.
#pragma once

#include "ui/tabs/pestana.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QWidget;

namespace tarvelin::ui {

class TarjetaConFranjaSuperior;

class TabProgramacion : public Pestana {
    Q_OBJECT

public:
    explicit TabProgramacion(QWidget* padre = nullptr);

    // The countdown line ("Próximo escaneo en: HH:MM:SS").
    void set_proxima_ejecucion(const QString& texto);
    // Shows the core's schedule settings without reporting them as a change; skipped while
    // this tab's own change goes out.
    void mostrar_valores(bool activo, int minutos);

    void establecer_bloqueado(bool bloqueado) override;
    void refrescar_estilos_tema() override;
    void refrescar_textos_idioma() override;

    QCheckBox* check_activar;
    QComboBox* combo_minutos;
    QLabel* lbl_estado;
    QLabel* lbl_insignia;

signals:
    void auto_sync_cambiado(bool activo);
    void frecuencia_cambiada(int minutos);

private:
    void aplicar_estado();
    bool enviando_ = false;
    void aplicar_insignia();

    QLabel* titulo_;
    QLabel* descripcion_;
    QLabel* lbl_frecuencia_;
    QWidget* fila_opciones_;
    TarjetaConFranjaSuperior* tarjeta_programacion_;
    QFrame* tarjeta_vigilancia_;
    QFrame* tarjeta_estrategia_;
    QLabel* titulo_vigilancia_;
    QLabel* titulo_estrategia_;
    QLabel* desc_estrategia_;
    QList<QFrame*> bloques_;
    QList<QLabel*> titulos_bloques_;
    QList<QLabel*> valores_bloques_;
    QList<QLabel*> descripciones_bloques_;
    QString ultima_cuenta_; // the countdown's last text, shown again on unlocking
};

} // namespace tarvelin::ui
