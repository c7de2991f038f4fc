// The small dialog that asks for the name of a new remote folder; the folder picker and the
// explorer use it. It refuses blank names, "." and "..", and what the chosen cloud refuses
// (motivo_nombre_invalido).
#pragma once

#include "services/proveedores/reglas_nombres.h"

#include <QDialog>
#include <QString>

#include <utility>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tarvelin::ui {

class DialogoNuevaCarpeta : public QDialog {
    Q_OBJECT

public:
    DialogoNuevaCarpeta(const QString& nombre_proveedor = QStringLiteral("la Nube"),
                        const QString& ruta = QStringLiteral("Mi unidad"), QWidget* padre = nullptr,
                        ReglasNombres reglas = {});

    // Modal: (trimmed name, true) when confirmed with a name, else ("", false).
    static std::pair<QString, bool>
    obtener_nombre(QWidget* padre, const QString& nombre_proveedor = QStringLiteral("la Nube"),
                   const QString& ruta = QStringLiteral("Mi unidad"), ReglasNombres reglas = {});

    QString nombre() const;

    QLineEdit* campo_nombre;
    QLabel* lbl_error;
    QPushButton* btn_crear;
    QPushButton* btn_cancelar;

private:
    void validar_en_vivo();
    void intentar_aceptar();

    ReglasNombres reglas_;
};

} // namespace tarvelin::ui
