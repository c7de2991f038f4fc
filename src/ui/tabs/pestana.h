// What the window asks of every tab: lock while no cloud account is connected, restyle after a
// theme change, re-read texts after a language change.
#pragma once

#include <QWidget>

namespace tarvelin::ui {

class Pestana : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;

    virtual void establecer_bloqueado(bool bloqueado) { bloqueado_ = bloqueado; }
    virtual void refrescar_estilos_tema() {}
    virtual void refrescar_textos_idioma() {}
    bool bloqueado() const { return bloqueado_; }

protected:
    bool bloqueado_ = false;
};

} // namespace tarvelin::ui
