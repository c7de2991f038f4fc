// The home tab: a card per monitored folder and per single file with its cloud destination and
// actions, the add buttons, the accounts button, open-in-browser, the run buttons, drops from
// the file manager, and the connection banner that locks the tab while no account is connected.
// It keeps no data: it shows the core's lists and calls the core's operations.
#pragma once

#include "core/aplicacion/observador_nucleo.h"
#include "core/aplicacion/preguntas_usuario.h"
#include "core/registros.h"
#include "ui/tabs/pestana.h"

#include <QStringList>

#include <optional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace tarvelin {
class NucleoAplicacion;
}

namespace tarvelin::ui {

class TarjetaConFranjaSuperior;

// Texts of the pause button.
inline constexpr const char* TEXTO_BOTON_PAUSAR = " Pausar";
inline constexpr const char* TEXTO_BOTON_REANUDAR = " Reanudar";

class TabInicio : public Pestana {
    Q_OBJECT

public:
    // `interfaz` opens the folder picker (the window); both must outlive the tab.
    TabInicio(NucleoAplicacion& nucleo, PreguntasUsuario& interfaz, QWidget* padre = nullptr);

    void actualizar_elementos_sincronizados(const std::vector<CarpetaSincronizada>& carpetas,
                                            const std::vector<ArchivoIndividual>& archivos);
    void actualizar_lista_carpetas(const std::vector<CarpetaSincronizada>& carpetas);
    void establecer_bloqueado(bool bloqueado) override;
    void actualizar_estado_conexion(bool conectado) { establecer_bloqueado(!conectado); }
    // None: the connected providers of the registry.
    void actualizar_boton_ver_nube(const std::optional<std::vector<Json>>& cuentas = std::nullopt);
    void mostrar_estado_ejecucion(EstadoEjecucion estado);
    void refrescar_estilos_tema() override;
    void refrescar_textos_idioma() override;

    void seleccionar_carpeta();
    void seleccionar_archivo();
    void cambiar_destino_drive(int indice);
    void abrir_ver_nube();
    // Queues dropped paths; they are dispatched one after another once the drop has returned.
    void encolar_rutas(const QStringList& rutas);

    // The addresses the view-in-cloud button opens, in registry order (tests read them).
    std::vector<std::pair<Json, std::string>> paginas_conectadas();

    // Widgets other code and tests address.
    QPushButton* btn_ver_nube;
    QPushButton* btn_add_carpeta;
    QPushButton* btn_add_archivo;
    QPushButton* btn_cuentas;
    QPushButton* btn_pausar;
    QPushButton* btn_detener;
    QPushButton* btn_sincronizar;
    TarjetaConFranjaSuperior* banner_conexion;
    QPushButton* btn_banner;
    QWidget* contenedor_lista;

protected:
    void dragEnterEvent(QDragEnterEvent* evento) override;
    void dropEvent(QDropEvent* evento) override;

private:
    void reconstruir();
    void procesar_cola();
    void aplicar_estado_botones();
    QWidget* crear_cabecera_seccion(const QIcon& icono, const QString& texto);
    QWidget* crear_aviso_vacio(const QString& texto);
    QWidget* crear_tarjeta_carpeta(int indice, const CarpetaSincronizada& carpeta);
    QWidget* crear_tarjeta_archivo(int indice, const ArchivoIndividual& archivo);

    NucleoAplicacion& nucleo_;
    PreguntasUsuario& interfaz_;
    std::vector<CarpetaSincronizada> carpetas_;
    std::vector<ArchivoIndividual> archivos_;
    EstadoEjecucion estado_ = EstadoEjecucion::inactiva;
    QStringList cola_rutas_;
    bool procesando_cola_ = false;
    std::vector<Json> cuentas_boton_;

    QLabel* titulo_;
    QLabel* descripcion_;
    QLabel* texto_banner_;
    QScrollArea* area_;
    QVBoxLayout* col_lista_;
};

} // namespace tarvelin::ui
