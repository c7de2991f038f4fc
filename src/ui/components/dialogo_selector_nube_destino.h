// The small modal dialog that asks which connected cloud receives a local folder or file, and
// under which remote name. For a folder going to Google Drive it can hand over to the folder
// picker (`abrir_selector_drive`).
#pragma once

#include "core/aplicacion/preguntas_usuario.h"

#include <QDialog>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QLabel;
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
    // Each card's account line shows the description until `mostrar_cuentas` names the account;
    // building the dialog never waits for a cloud. `gestor` answers only what each cloud refuses
    // in a name, which never leaves the machine.
    DialogoSelectorNubeDestino(GestorProveedores& gestor, const std::vector<Json>& proveedores,
                               const QString& ruta_local = {}, const QString& nombre_sugerido = {},
                               QWidget* padre = nullptr);

    // Account records (id, correo): each card whose record has an
    // address reads "Cuenta activa: " and it. Called with the known records at once and again
    // when a background refresh answers.
    void mostrar_cuentas(const std::vector<Json>& cuentas);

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
    std::map<std::string, QLabel*> detalles_; // each card's account line, by provider id
    QButtonGroup* grupo_;
    QString sugerido_;
    bool es_archivo_ = false;
    std::optional<EleccionNubeDestino> resultado_;
};

} // namespace tarvelin::ui
