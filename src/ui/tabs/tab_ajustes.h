// The settings tab: the signed-in account with its quota and the session button, exclusion
// patterns with toggle chips, parallel transfers, upload limit, mirror mode, start at login,
// notifications, language, theme, maintenance and the manual update check.
//
// The settings live in the application core (AjustesSync): every user change goes to the core's
// named operation, which saves the settings file; `mostrar_ajustes` shows the core's settings
// without reporting them back, and skips the change this tab is making. Language, theme, purge,
// the log and the accounts dialog are the window's business and leave as signals.
#pragma once

#include "core/registros.h"
#include "ui/tabs/pestana.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <QScopedValueRollback>

#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;

namespace tarvelin {
class NucleoAplicacion;
struct AjustesSync;
} // namespace tarvelin

namespace tarvelin::ui {

class TarjetaConFranjaSuperior;

class TabAjustes : public Pestana {
    Q_OBJECT

public:
    static inline const QStringList PATRONES_PREDETERMINADOS = {
        ".git", "node_modules", "env", "venv", "__pycache__", "*.tmp", "desktop.ini", "Thumbs.db"};

    // `nucleo` must outlive the tab.
    explicit TabAjustes(NucleoAplicacion& nucleo, QWidget* padre = nullptr);

    // The core's settings, shown without calling the core back.
    void mostrar_ajustes(const AjustesSync& ajustes);
    // The connected accounts (records with "id"); none: asks the registry (local only).
    void actualizar_estado_sesion(const std::vector<Json>* cuentas = nullptr);
    // The account label and quota from the core's in-memory Google profile (no network).
    void actualizar_info_cuenta();
    // "Actualizar Cuota": the profiles are asked for again in the background; the card follows
    // when the answers arrive.
    void refrescar_cuota();
    void actualizar_resumen_multinube();
    void gestionar_sesion();
    void toggle_chip(const QString& patron);
    // Appends the last component of a picked path; false (with a warning) for a name the comma
    // separated field cannot hold.
    bool agregar_patron_elegido(const QString& ruta);
    void establecer_tema_seleccionado(const QString& preferencia);
    void seleccionar_idioma(const QString& codigo);
    void comprobar_actualizaciones_manual();
    void _restaurar_btn_actualizaciones();

    void establecer_bloqueado(bool bloqueado) override;
    void refrescar_estilos_tema() override;
    void refrescar_textos_idioma() override;

    QPushButton* btn_sesion;
    QLabel* lbl_usuario;
    QLabel* lbl_avatar;
    QPushButton* btn_actualizar_cuota;
    QProgressBar* barra_cuota;
    QLabel* lbl_cuota_texto;
    QPushButton* btn_gestionar;
    QLabel* lbl_multinube_resumen;
    QComboBox* combo_idioma;
    QComboBox* combo_tema;
    QLineEdit* input_exclusiones;
    QPushButton* btn_pick_carpeta;
    QPushButton* btn_pick_archivo;
    QMap<QString, QPushButton*> chips_botones;
    QComboBox* combo_hilos;
    QComboBox* combo_ancho_banda;
    QCheckBox* check_espejo;
    QCheckBox* check_inicio;
    QCheckBox* check_notificaciones;
    QPushButton* btn_purgar;
    QPushButton* btn_logs;
    QPushButton* btn_actualizaciones;

signals:
    void idioma_cambiado(const QString& codigo);
    void tema_cambiado(const QString& preferencia);
    void purgar_cache_solicitado();
    void abrir_logs_solicitado();
    void gestionar_cuentas_solicitado();

private:
    void construir();
    // The scroll area's sheet in the active theme.
    static QString estilo_desplazamiento();
    // Calls the core for a change of this tab's widgets; the report that comes back meanwhile is
    // not shown again.
    template <typename F> void enviar(F&& cambio) {
        const QScopedValueRollback<bool> guarda(enviando_, true);
        cambio();
    }
    QFrame* tarjeta_vidrio(const QString& nombre);
    void sincronizar_chips_desde_texto();
    void seleccionar_carpeta_excluida();
    void seleccionar_archivo_excluido();
    void desconectar_proveedor(const std::string& id, const QString& nombre);
    void desconectar_todas();
    void mostrar_menu_desconexion();
    void abrir_gestion_cuentas();
    QString color_icono_mantenimiento() const;

    NucleoAplicacion& nucleo_;
    bool enviando_ = false;
    int cuentas_conectadas_ = 0;
    QScrollArea* scroll_;
    QLabel* titulo_;
    TarjetaConFranjaSuperior* tarjeta_cuenta_;
    QList<QFrame*> tarjetas_;
    QList<QLabel*> titulos_tarjetas_;
    QList<QLabel*> etiquetas_;
    QLabel* titulo_idioma_;
    QLabel* titulo_tema_;
    QLabel* titulo_excl_;
    QLabel* lbl_hilos_;
    QLabel* lbl_ancho_;
    QLabel* titulo_mant_;
    QLabel* titulo_acerca_;
    QLabel* lbl_version_;
    QLabel* lbl_arquitectura_;
};

} // namespace tarvelin::ui
