// The main window: a frameless window with its own title bar, an account chip, a hidden update
// banner and six tabs, backed by a tray icon. It is the application core's face: it shows what
// the core reports (ObservadorNucleo), answers its questions (PreguntasUsuario) and forwards the
// user's actions to it.
#pragma once

#include "core/aplicacion/observador_nucleo.h"
#include "core/aplicacion/preguntas_usuario.h"
#include "core/registros.h"

#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QSystemTrayIcon;
class QTabWidget;

namespace tarvelin {
class GestorProveedores;
class NucleoAplicacion;
class SondaTemaSistema;
} // namespace tarvelin

namespace tarvelin::ui {

class BackgroundWidget;
class BarraTitulo;
class ChipEstadoCuenta;
class IntegracionEscritorio;
class Pestana;
class TabAjustes;
class TabExploradorDrive;
class TabInicio;
class TabLogs;
class TabProgramacion;
class TabProgreso;

// What a test or the entry point can choose about the window's surroundings.
struct OpcionesVentana {
    std::filesystem::path ruta_datos;          // empty: the user's data folder
    GestorProveedores* gestor = nullptr;       // none: the process-wide registry
    std::optional<bool> bandeja_disponible;    // none: ask the desktop
    std::optional<bool> instalador_disponible; // none: ask the platform
    // The file-manager action, run-at-login entry, folder marks and update checks. Off unless the
    // program itself asks: a test's window leaves the user's desktop alone.
    bool servicios_escritorio = false;
    // The desktop's dark choice for building the window, or none when it is not known yet (the
    // window is then built light and takes the regular probe's first answer without announcing
    // it as a change). Unset: the desktop is asked now.
    std::function<std::optional<bool>()> sistema_oscuro_al_arrancar;
};

// Tab positions of the window.
inline constexpr int PESTANA_INICIO = 0;
inline constexpr int PESTANA_EXPLORADOR = 1;
inline constexpr int PESTANA_PROGRAMACION = 2;
inline constexpr int PESTANA_ACTIVIDAD = 3;
inline constexpr int PESTANA_CONSOLA = 4;
inline constexpr int PESTANA_AJUSTES = 5;

class VentanaPrincipal : public QMainWindow, public PreguntasUsuario {
    Q_OBJECT

public:
    static constexpr int INTERVALO_TEMA_SO_MS = 3500;
    static constexpr int ESPERA_SALIDA_MS = 2000;
    static constexpr int RETARDO_OCULTAR_MS = 100;
    static constexpr int DURACION_GLOBO_BANDEJA_MS = 2500;

    VentanaPrincipal(const std::optional<std::string>& ruta_inicial, bool iniciar_oculto,
                     OpcionesVentana opciones = {});
    ~VentanaPrincipal() override;

    NucleoAplicacion& nucleo() { return *nucleo_; }

    // --- Shell ---------------------------------------------------------------------------------
    void _restaurar_al_frente();
    void minimize_to_tray();
    void toggle_maximize();
    void salir_aplicacion();
    void actualizar_iconos_tabs(int indice);
    void _actualizar_menu_tray();
    void refrescar_textos_idioma();
    void cambiar_idioma(const std::string& codigo_idioma);
    void cambiar_tema(const std::string& preferencia, bool guardar = true);
    void aplicar_tema_interfaz(const QString& tema_efectivo);
    void _verificar_cambio_tema_so();
    void abrir_logs_diagnostico();
    // The settings tab's purge button: asks first, then empties the sync cache.
    void purgar_cache_con_confirmacion();

    // --- Updates -------------------------------------------------------------------------------
    // A newer version was found (`datos`: the manifest). Where the installer can run, the
    // window locks until the update; elsewhere the banner only offers the vendor's page.
    void _al_detectar_actualizacion(const Json& datos);
    void _abrir_modal_actualizacion_pendiente();
    // The banner's button: the update dialog where the installer can run, else the vendor's page.
    void _al_pulsar_banner();
    // Opens the update dialog for a manifest; set by the updater. Until then nothing opens.
    void establecer_abridor_actualizacion(std::function<void(const Json&)> abridor);
    const std::optional<Json>& datos_actualizacion_pendiente() const {
        return datos_actualizacion_pendiente_;
    }

    // --- PreguntasUsuario -----------------------------------------------------------------------
    std::optional<EleccionNubeDestino>
    elegir_nube_destino(const std::vector<Json>& proveedores, const std::string& ruta_local,
                        const std::string& nombre_sugerido) override;
    std::optional<SeleccionCarpetaNube>
    elegir_carpeta_nube(const std::string& nombre_sugerido,
                        const std::string& proveedor_inicial) override;
    void mostrar_dialogo_cuentas() override;
    bool confirmar(const std::string& titulo, const std::string& texto) override;

    // --- What the core reports (ObservadorNucleo, connected by escuchar_nucleo) -----------------
    void mostrar_aviso_inicio(const std::string& texto);
    void mostrar_toast(const std::string& texto, bool es_error);
    void mostrar_globo_bandeja(const std::string& titulo, const std::string& texto,
                               bool es_advertencia, int duracion_ms);
    void agregar_linea_consola(const std::string& linea);
    void restaurar_al_frente() { _restaurar_al_frente(); }
    void cambiar_pestana(int indice);
    void mostrar_vista(VistaNucleo vista);
    void mostrar_aviso_conectado(const std::string& texto);
    void reiniciar_actividad();
    void mostrar_progreso(int porcentaje);
    void mostrar_estadisticas(int procesados, int totales, std::int64_t bytes);
    void mostrar_velocidad(double bytes_por_segundo, double segundos_restantes);
    void mostrar_texto_estado(const std::string& texto);
    void mostrar_tono_estado(TonoEstado tono);
    void mostrar_estado_ejecucion(EstadoEjecucion estado);
    void mostrar_proxima_ejecucion(const std::string& texto);
    void actualizar_ajustes(const AjustesSync& ajustes);
    void actualizar_estado_cuentas(const EstadoCuentas& estado);
    void refrescar_info_cuenta();
    void aplicar_idioma(const std::string& codigo);
    void aplicar_tema(const std::string& preferencia);
    // --- Home and explorer tabs ---
    void actualizar_elementos_sincronizados(const std::vector<CarpetaSincronizada>& carpetas,
                                            const std::vector<ArchivoIndividual>& archivos);
    void al_iniciar_sesion_google();
    void al_cerrar_sesion_google(const std::string& pie);

    // --- Widgets tests reach ---------------------------------------------------------------------
    BarraTitulo* barra_titulo = nullptr;
    QFrame* banner_actualizacion = nullptr;
    QLabel* lbl_texto_banner = nullptr;
    QPushButton* btn_banner_actualizar = nullptr;
    QTabWidget* tabs = nullptr;
    TabInicio* tab_inicio = nullptr;
    TabProgramacion* tab_programacion = nullptr;
    TabProgreso* tab_progreso = nullptr;
    TabLogs* tab_logs = nullptr;
    // The explorer and settings tabs, each built the first time anything asks for it.
    TabExploradorDrive* explorador();
    TabAjustes* ajustes();
    QSystemTrayIcon* tray = nullptr;
    QMenu* menu_tray = nullptr;
    const std::string& preferencia_tema() const { return preferencia_tema_; }
    bool bandeja_disponible() const { return bandeja_disponible_; }

protected:
    void closeEvent(QCloseEvent* evento) override;
    void mousePressEvent(QMouseEvent* evento) override;
    void mouseMoveEvent(QMouseEvent* evento) override;
    void mouseReleaseEvent(QMouseEvent* evento) override;
    // Drops outside the home tab.
    void dragEnterEvent(QDragEnterEvent* evento) override;
    void dropEvent(QDropEvent* evento) override;

private:
    // Connects the core's reports to the methods above.
    void escuchar_nucleo();
    void initUI();
    void init_system_tray();
    void conectar_tab_ajustes();
    // The tab bar's style sheet in the active theme.
    void estilar_pestanas();
    void aplicar_resultado_sonda(bool oscuro);
    // The update banner's texts, for the pending update if any, in the active language.
    void mostrar_textos_banner();
    // The account chip from the core's account state, in the current language and theme.
    void redibujar_chip_cuenta();
    QList<Pestana*> pestanas() const;
    void al_cambiar_pestana_explorador(int indice);

    std::unique_ptr<IntegracionEscritorio> integracion_; // reset after the core
    std::unique_ptr<NucleoAplicacion> nucleo_;
    std::unique_ptr<SondaTemaSistema> sonda_tema_;
    // Built on first use: until then its page is an empty holder, and what it must show once
    // built (the lock, a sign-out's footer) is kept here.
    TabExploradorDrive* tab_explorador_ = nullptr;
    QWidget* hueco_explorador_ = nullptr;
    bool pestanas_bloqueadas_ = false;
    std::optional<QString> pie_explorador_;
    TabAjustes* tab_ajustes_ = nullptr;
    QWidget* hueco_ajustes_ = nullptr;
    std::optional<AjustesSync> ajustes_mostrados_;
    std::optional<std::vector<Json>> cuentas_mostradas_;
    std::optional<QString> idioma_elegido_;
    std::optional<QString> tema_elegido_;
    bool info_cuenta_pedida_ = false;
    bool resumen_multinube_pedido_ = false;
    BackgroundWidget* bg = nullptr;
    QFrame* contenedor = nullptr;
    QTimer timer_tema_so_;
    std::optional<QPoint> click_pos_;
    std::optional<Json> datos_actualizacion_pendiente_;
    std::function<void(const Json&)> abridor_actualizacion_;
    std::string preferencia_tema_ = "sistema";
    bool sistema_oscuro_ = false;
    // The probe's next answer is the start-up one, not a change of the desktop's choice.
    bool respuesta_inicial_pendiente_ = false;
    // The theme whose colours the widgets carry; applying it again restyles nothing.
    QString tema_aplicado_;
    bool bandeja_disponible_ = false;
    bool instalador_disponible_ = false;
    bool saliendo_ = false;
    bool dialogo_actualizacion_abierto_ = false;
};

} // namespace tarvelin::ui
