// The modal message box of the window: an icon tile by kind, a heading, a message, optional
// details as label/value rows, and one button.
#pragma once

#include <QDialog>

#include <utility>
#include <vector>

namespace tarvelin::ui {

using DetallesMensaje = std::vector<std::pair<QString, QString>>; // in display order

class DialogoMensajeNativo : public QDialog {
    Q_OBJECT

public:
    explicit DialogoMensajeNativo(
        const QString& titulo = QStringLiteral("Tarvelin Enterprise"),
        const QString& encabezado = QStringLiteral("Información del Sistema"),
        const QString& mensaje = {}, const QString& tipo = QStringLiteral("info"),
        const DetallesMensaje& detalles = {},
        const QString& texto_boton = QStringLiteral("Aceptar"), QWidget* padre = nullptr);

    // The tile's colour for a kind (compared in lower case).
    static QString color_tipo(const QString& tipo);
};

// The button reads `texto_boton`, or "Aceptar" in the window's language when it is empty.
bool mostrar_mensaje_exito(const QString& titulo, const QString& encabezado, const QString& mensaje,
                           const DetallesMensaje& detalles = {}, QWidget* parent = nullptr,
                           const QString& texto_boton = {});
bool mostrar_mensaje_info(const QString& titulo, const QString& encabezado, const QString& mensaje,
                          const DetallesMensaje& detalles = {}, QWidget* parent = nullptr,
                          const QString& texto_boton = {});
bool mostrar_mensaje_advertencia(const QString& titulo, const QString& encabezado,
                                 const QString& mensaje, const DetallesMensaje& detalles = {},
                                 QWidget* parent = nullptr, const QString& texto_boton = {});

} // namespace tarvelin::ui
