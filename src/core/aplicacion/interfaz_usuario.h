// What the application core asks of, and tells, the user. The window implements it with its
// dialogs, tabs, toasts and tray; tests and the command line implement it headless.
//
// Every call comes from the core's thread (the GUI thread). The questions are modal: they return
// only once the user has answered, and none means cancelled. Everything but the questions, the
// toast and the console line has an empty default, so a headless face overrides only what it
// shows.
#pragma once

#include "core/aplicacion/estado_controles.h"
#include "core/registros.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvelin {

// Tab positions of the window.
inline constexpr int PESTANA_INICIO = 0;
inline constexpr int PESTANA_EXPLORADOR = 1;
inline constexpr int PESTANA_PROGRAMACION = 2;
inline constexpr int PESTANA_ACTIVIDAD = 3;
inline constexpr int PESTANA_CONSOLA = 4;
inline constexpr int PESTANA_AJUSTES = 5;

// Colours of the activity tab's status line.
inline constexpr const char* COLOR_ESTADO_NORMAL = "#7085DE";
inline constexpr const char* COLOR_ESTADO_PAUSA = "#f59e0b";
inline constexpr const char* COLOR_ESTADO_FALLO = "#ef4444";

// Texts of the home tab's pause button.
inline constexpr const char* TEXTO_BOTON_PAUSAR = " Pausar";
inline constexpr const char* TEXTO_BOTON_REANUDAR = " Reanudar";

// The run buttons' state. Idle: sync buttons enabled, pause and stop disabled, pause text
// TEXTO_BOTON_PAUSAR. Running: sync buttons (home and activity) disabled, pause and stop enabled,
// TEXTO_BOTON_PAUSAR. Paused: as running with TEXTO_BOTON_REANUDAR. Stopping: as running with
// pause and stop disabled.
enum class EstadoEjecucion { inactiva, en_curso, en_pausa, deteniendose };

// The destination cloud picker's answer.
struct EleccionNubeDestino {
    std::string proveedor{PROVEEDOR_POR_DEFECTO};
    std::string nombre_remoto; // trimmed; the suggested name when the user left it empty
    std::string ruta_drive_visual;
    // Google Drive with the option to pick an existing subfolder ticked.
    bool abrir_selector_drive = false;
};

// The cloud folder picker's answer: the destination fields of a folder record. A field left
// none is "not given" (see NucleoAplicacion::actualizar_destino_carpeta for what that means).
struct SeleccionCarpetaNube {
    std::optional<std::string> id_drive;
    std::optional<std::string> id_padre_drive;
    std::optional<std::string> nombre_drive;
    std::optional<std::string> ruta_drive_visual;
    std::optional<std::string> proveedor;
};

// The connected accounts, as the chip, the tabs and the tray show them.
struct EstadoCuentas {
    bool conectado = false;       // false: the workspace tabs are locked
    Json perfil = Json::object(); // the Google profile (`perfil_cuenta`)
    // One account record per connected provider in registry order: id, nombre, correo,
    // uso_bytes, limite_bytes (null for a Google account without a limit). Empty when not
    // connected.
    std::vector<Json> cuentas;
};

class InterfazUsuario {
public:
    virtual ~InterfazUsuario() = default;

    // --- Questions (modal) -------------------------------------------------------------------

    // Where a folder or file goes: `proveedores` are the connected providers' summaries (id,
    // nombre, descripcion, ...) in registry order.
    virtual std::optional<EleccionNubeDestino>
    elegir_nube_destino(const std::vector<Json>& proveedores, const std::string& ruta_local,
                        const std::string& nombre_sugerido) = 0;

    // A remote folder of the given provider (Google Drive in every current caller).
    virtual std::optional<SeleccionCarpetaNube>
    elegir_carpeta_nube(const std::string& nombre_sugerido,
                        const std::string& proveedor_inicial) = 0;

    // The accounts dialog; returns when it closes. The window relays the dialog's account-change
    // signal to NucleoAplicacion::on_cuenta_multinube_actualizada meanwhile.
    virtual void mostrar_dialogo_cuentas() = 0;

    // A yes/no question; true for yes. Headless default: no.
    virtual bool confirmar(const std::string& titulo, const std::string& texto) {
        (void)titulo;
        (void)texto;
        return false;
    }

    // Mirror mode would delete more of a folder's remote items than the guard allows; `texto`
    // says how many and where. True lets the next run delete them. Headless default: no.
    virtual bool confirmar_eliminacion_espejo(const std::string& texto) {
        return confirmar("Modo espejo", texto);
    }

    // --- Feedback ------------------------------------------------------------------------------

    // Something the user must see when the program starts (the window's first message), such
    // as a settings file that could not be read and was kept aside. Also on the console.
    virtual void mostrar_aviso_inicio(const std::string& texto) { (void)texto; }

    // A toast. The core has already dropped it when notifications are off.
    virtual void mostrar_toast(const std::string& texto, bool es_error) = 0;

    // A tray balloon (information icon, or the warning icon with `es_advertencia`).
    virtual void mostrar_globo_bandeja(const std::string& titulo, const std::string& texto,
                                       bool es_advertencia, int duracion_ms) {
        (void)titulo, (void)texto, (void)es_advertencia, (void)duracion_ms;
    }

    // One console line, without the time (the console tab adds it). The core has already
    // written the line to standard output (see NucleoAplicacion::establecer_eco_consola).
    virtual void agregar_linea_consola(const std::string& linea) = 0;

    // Shows the window in front (also from the tray).
    virtual void restaurar_al_frente() {}
    virtual void cambiar_pestana(int indice) { (void)indice; }

    // The connected notice after an interactive Google sign-in (address, or the name).
    virtual void mostrar_aviso_conectado(const std::string& texto) { (void)texto; }

    // --- Activity tab and run buttons ------------------------------------------------------------

    // Ring to 0, "0.00 B/s", "--:--", "0 / 0".
    virtual void reiniciar_actividad() {}
    virtual void mostrar_progreso(int porcentaje) { (void)porcentaje; }
    virtual void mostrar_estadisticas(int procesados, int totales, std::int64_t bytes) {
        (void)procesados, (void)totales, (void)bytes;
    }
    virtual void mostrar_velocidad(double bytes_por_segundo, double segundos_restantes) {
        (void)bytes_por_segundo, (void)segundos_restantes;
    }
    // The status line's text (`lbl_archivo`); the colour stays.
    virtual void mostrar_texto_estado(const std::string& texto) { (void)texto; }
    // The status line's colour (one of COLOR_ESTADO_*).
    virtual void mostrar_color_estado(const std::string& color) { (void)color; }
    virtual void mostrar_estado_ejecucion(EstadoEjecucion estado) { (void)estado; }
    // After a successful run: the settings tab re-reads the account information.
    virtual void refrescar_info_cuenta() {}

    // --- Schedule tab
    // ------------------------------------------------------------------------------

    // "Próximo escaneo en: HH:MM:SS".
    virtual void mostrar_proxima_ejecucion(const std::string& texto) { (void)texto; }

    // --- Data shown
    // ----------------------------------------------------------------------------------

    // The home tab's folder cards and file list, rebuilt from these.
    virtual void
    actualizar_elementos_sincronizados(const std::vector<CarpetaSincronizada>& carpetas,
                                       const std::vector<ArchivoIndividual>& archivos) {
        (void)carpetas, (void)archivos;
    }
    // The settings and schedule controls take this state (without running their change
    // handlers: the core has run them already).
    virtual void actualizar_controles(const EstadoControles& controles) { (void)controles; }
    // The chip, the tab locks, the tray's sync entry and the settings tab's session button.
    virtual void actualizar_estado_cuentas(const EstadoCuentas& estado) { (void)estado; }
    // The interface language ("es"/"en") was made current at load: select it in the language
    // list without a switch and refresh the texts.
    virtual void aplicar_idioma(const std::string& codigo) { (void)codigo; }
    // The theme preference ("sistema", "claro", "oscuro") loaded from the settings: apply it
    // without saving.
    virtual void aplicar_tema(const std::string& preferencia) { (void)preferencia; }

    // --- Explorer
    // ----------------------------------------------------------------------------------

    // Google signed in: the explorer loads its content.
    virtual void al_iniciar_sesion_google() {}
    // Google signed out: the explorer empties its table and shows `pie` in its footer.
    virtual void al_cerrar_sesion_google(const std::string& pie) { (void)pie; }
};

} // namespace tarvelin
