// The modal picker of a remote folder: browse one account's folders (switching account while
// open), and choose a new subfolder inside the chosen folder or the chosen folder itself.
// Listings and folder creation run on background workers; only the newest request may reach
// the list, and a worker still running when the dialog goes is handed to entregar_hilo.
#pragma once

#include "core/aplicacion/preguntas_usuario.h"
#include "services/proveedores/proveedor_nube.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QThread;

namespace tarvelin {
class GestorProveedores;
}

namespace tarvelin::ui {

class DialogoSelectorCarpetaDrive : public QDialog {
    Q_OBJECT

public:
    // `modo_espejo`: mirror mode is on, so syncing straight into an existing folder may send its
    // remote-only items to the trash; that choice is confirmed first.
    DialogoSelectorCarpetaDrive(GestorProveedores& gestor, const QString& nombre_sugerido = {},
                                const std::string& proveedor_inicial = "google_drive",
                                bool modo_espejo = false, QWidget* padre = nullptr);
    ~DialogoSelectorCarpetaDrive() override;

    std::optional<SeleccionCarpetaNube> resultado_seleccion;

    std::string obtener_id_actual() const;
    QString obtener_ruta_texto_actual() const;
    const std::string& proveedor_actual() const { return proveedor_; }
    bool cargando() const { return hilo_listado_ != nullptr; }

    // Widgets tests reach.
    QComboBox* combo_proveedor;
    QPushButton* btn_nueva_carpeta;
    QPushButton* btn_subir;
    QPushButton* btn_recargar;
    QLabel* lbl_ruta;
    QLineEdit* campo_filtro;
    QListWidget* lista;
    QProgressBar* barra_ocupado;
    QRadioButton* radio_subcarpeta;
    QRadioButton* radio_directo;
    QLineEdit* campo_nombre;
    QLabel* lbl_resumen;
    QPushButton* btn_cancelar;
    QPushButton* btn_seleccionar;

    // The yes/no question (default No) and the warning box; tests replace them.
    std::function<bool(const QString& titulo, const QString& texto)> preguntar;
    std::function<void(const QString& titulo, const QString& texto)> avisar;

    // Actions (also for tests).
    void cargar();
    void entrar(QListWidgetItem* item);
    void subir_nivel();
    void cambiar_proveedor(const std::string& id);
    // Creates a folder of that name in the current location (the button asks for the name).
    void crear_carpeta(const QString& nombre);
    void confirmar();

private:
    void reconstruir_lista();
    // Items for the loaded folders from `desde` on that match the filter.
    void agregar_items(std::size_t desde);
    void actualizar_resumen();
    void actualizar_cabecera();
    void mostrar_avisos(const QStringList& textos, const QString& color);
    std::pair<std::string, QString> carpeta_elegida() const; // (id, base path)
    QString nombre_visual() const;
    void pedir_nueva_carpeta();
    void soltar_listado();

    GestorProveedores& gestor_;
    std::string proveedor_;
    bool modo_espejo_;
    std::vector<std::pair<std::string, QString>> historial_;
    std::vector<Json> carpetas_;
    bool pagina_recibida_ = false; // the current load has delivered its first page
    QThread* hilo_listado_ = nullptr;
    QThread* hilo_creacion_ = nullptr;
    int generacion_ = 0;
    QLabel* icono_cabecera_;
    QLabel* titulo_cabecera_;
};

} // namespace tarvelin::ui
