// The cloud explorer tab: one connected account at a time, a table of the current remote folder
// (name, type, date, size, open-on-web button), navigation, a name filter, new folder, the
// current location in the browser and a context menu (enter, link a local folder, open on the
// web, copy id). Listings run on a background worker and arrive page by page; only the newest
// load reaches the table, and rows go on screen in slices so the window never freezes.
#pragma once

#include "core/registros.h"
#include "ui/tabs/pestana.h"

#include <QTimer>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QThread;

namespace tarvelin {
class NucleoAplicacion;
}

namespace tarvelin::ui {

class DelegadoBotonFila;

class TabExploradorDrive : public Pestana {
    Q_OBJECT

public:
    static constexpr int FILAS_POR_TANDA = 400;

    TabExploradorDrive(NucleoAplicacion& nucleo, QWidget* padre = nullptr);
    ~TabExploradorDrive() override;

    void cargar_contenido();
    // Shows a listing as the current items (what a finished load does).
    void mostrar_listado(const std::vector<Json>& entradas);
    void establecer_bloqueado(bool bloqueado) override;
    void refrescar_selector_cuentas();
    void refrescar_estilos_tema() override;
    void refrescar_textos_idioma() override;
    // Google signed out: empty table and `pie` in the footer.
    void vaciar_con_pie(const QString& pie);

    void elegir_cuenta(const std::string& id);
    void entrar_en(int fila);
    void subir_nivel();
    void filtrar_tabla(const QString& texto);
    void abrir_ubicacion_en_navegador();
    void crear_carpeta(const QString& nombre);
    void vincular_carpeta_local_aqui(const Json& entrada);
    void copiar_id(const Json& entrada);
    // What the row's open-on-web button does; nothing when the row has no safe web address.
    void abrir_enlace_de_fila(int fila);
    // The context menu of a row (built, not shown, for tests); null when there is none.
    class QMenu* crear_menu_contextual(int fila);

    bool cargando() const { return hilo_listado_ != nullptr; }
    bool llenando() const { return siguiente_fila_ < elementos_actuales.size(); }
    const std::string& proveedor_actual() const { return proveedor_; }
    // The breadcrumb: the root in the window's language, then the cloud's folder names.
    QString texto_ruta(const QString& separador = QStringLiteral(" > ")) const;
    // The entry a row stands for (null when the row has none).
    const Json* entrada_de_fila(int fila) const;

    // The local-folder chooser of "link here"; tests replace it.
    std::function<QString(const QString& titulo)> elegir_carpeta_local;
    // The warning box of a failed creation; tests replace it.
    std::function<void(const QString& titulo, const QString& texto)> avisar;

    std::vector<Json> elementos_actuales;
    QComboBox* combo_cuentas;
    QPushButton* btn_nueva_carpeta;
    QPushButton* btn_abrir_web;
    QPushButton* btn_subir;
    QPushButton* btn_recargar;
    QLabel* lbl_ruta;
    QLineEdit* campo_filtro;
    QProgressBar* barra_ocupado;
    QTableWidget* tabla;
    QLabel* lbl_estado;

private:
    void poblar_tabla();
    void poblar_tanda();
    // One more page of the listing that is loading.
    void agregar_pagina(const std::vector<Json>& pagina);
    void vaciar_tabla();
    void actualizar_aspecto_proveedor();
    void estado(const QString& texto, const QString& color);
    // "N folder(s), M file(s)" of the listing on screen.
    QString texto_conteo() const;
    void limpiar_filtro();
    void pedir_nueva_carpeta();
    void mostrar_menu(const QPoint& pos);
    QString nombre_visual() const;

    NucleoAplicacion& nucleo_;
    std::string proveedor_ = "google_drive";
    std::vector<std::pair<std::string, QString>> historial_;
    QThread* hilo_listado_ = nullptr;
    QThread* hilo_accion_ = nullptr;
    int generacion_ = 0;
    std::size_t siguiente_fila_ = 0;
    int carpetas_contadas_ = 0;
    int archivos_contados_ = 0;
    QTimer timer_tandas_;
    DelegadoBotonFila* delegado_abrir_ = nullptr;
    QString color_estado_;
    QFrame* barra_ruta_;
    QLabel* icono_ruta_;
    QLabel* titulo_;
    QLabel* descripcion_;
    QLabel* lbl_cuenta_;
    QLabel* ayuda_;
    QLabel* icono_ayuda_;
};

} // namespace tarvelin::ui
