// The small modal dialog that asks which connected cloud receives a local folder or file, and
// under which remote name. For a folder going to Google Drive it can hand over to the folder
// picker (`abrir_selector_drive`).
#pragma once

#include "core/aplicacion/preguntas_usuario.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tarvelin {
class GestorProveedores;
}

namespace tarvelin::ui {

class DialogoSelectorNubeDestino : public QDialog {
    Q_OBJECT

public:
    // `proveedores`: the connected providers' summaries (id, nombre, descripcion), in order.
    // The account line of each card reads the provider's profile through `gestor`.
    DialogoSelectorNubeDestino(GestorProveedores& gestor, const std::vector<Json>& proveedores,
                               const QString& ruta_local = {}, const QString& nombre_sugerido = {},
                               QWidget* padre = nullptr);

    std::optional<EleccionNubeDestino> obtener_resultado() const { return resultado_; }
    bool es_archivo() const { return es_archivo_; }
    const QString& nombre_sugerido() const { return sugerido_; }
    std::string proveedor_seleccionado() const;

    void confirmar();

    // The warning box; tests replace it.
    std::function<void(const QString& titulo, const QString& texto)> avisar;

    QLineEdit* campo_nombre;
    QCheckBox* check_subcarpeta;
    QPushButton* btn_confirmar;
    QPushButton* btn_cancelar;
    std::vector<QRadioButton*> radios;

private:
    void actualizar_opcion_subcarpeta();

    GestorProveedores& gestor_;
    std::vector<Json> proveedores_;
    QButtonGroup* grupo_;
    QString sugerido_;
    bool es_archivo_ = false;
    std::optional<EleccionNubeDestino> resultado_;
};

} // namespace tarvelin::ui
