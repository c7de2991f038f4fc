// A tab whose content is not built yet: its title and one line saying so, nothing that pretends
// to work.
#pragma once

#include "ui/tabs/pestana.h"

class QLabel;

namespace tarvelin::ui {

class TabPendiente : public Pestana {
    Q_OBJECT

public:
    // `clave_titulo`: the catalogue key of the tab's title.
    TabPendiente(const char* clave_titulo, const QString& nombre_objeto, QWidget* padre = nullptr);

    void refrescar_estilos_tema() override;
    void refrescar_textos_idioma() override;

private:
    const char* clave_titulo_;
    QLabel* titulo_;
    QLabel* aviso_;
};

} // namespace tarvelin::ui
