// What the application core reports: its runs, accounts, progress, settings and console lines,
// as signals. The window connects them to its tabs, the command line to standard output, tests
// to their records. How a state looks (colours, button texts, which tab) is the window's choice.
//
// Every signal is emitted on the core's thread (the GUI thread).
#pragma once

#include "core/aplicacion/configuracion_sync.h"
#include "core/registros.h"

#include <QObject>

#include <cstdint>
#include <string>
#include <vector>

namespace tarvelin {

// The run buttons' state. Idle: sync buttons enabled, pause and stop disabled. Running: sync
// buttons (home and activity) disabled, pause and stop enabled. Paused: as running, the pause
// button offering to resume. Stopping: as running with pause and stop disabled.
enum class EstadoEjecucion { inactiva, en_curso, en_pausa, deteniendose };

// The tone of the activity tab's status line.
enum class TonoEstado { normal, pausa, fallo };

// A part of the window the core brings forward for what it just started.
enum class VistaNucleo { inicio, actividad };

// The connected accounts, as the chip, the tabs and the tray show them.
struct EstadoCuentas {
    bool conectado = false;       // false: the workspace tabs are locked
    Json perfil = Json::object(); // the Google profile (`perfil_cuenta`)
    // One account record per connected provider in registry order: id, nombre, correo,
    // uso_bytes, limite_bytes (null for a Google account without a limit). Empty when not
    // connected.
    std::vector<Json> cuentas;
};

class ObservadorNucleo : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    // --- Messages
    // One console line, without the time (the console tab adds it). The core has already
    // written the line to standard output (see NucleoAplicacion::establecer_eco_consola).
    void linea_consola(const std::string& linea);
    // A toast. The core has already dropped it when notifications are off.
    void toast(const std::string& texto, bool es_error);
    // A tray balloon (information icon, or the warning icon with `es_advertencia`).
    void globo_bandeja(const std::string& titulo, const std::string& texto, bool es_advertencia,
                       int duracion_ms);
    // Something the user must see when the program starts (the window's first message), such
    // as a settings file that could not be read and was kept aside. Also on the console.
    void aviso_inicio(const std::string& texto);
    // The connected notice after an interactive Google sign-in (address, or the name).
    void aviso_conectado(const std::string& texto);
    // The window is wanted in front (also from the tray), showing `vista`.
    void frente_pedido();
    void vista_pedida(VistaNucleo vista);

    // --- Runs
    // Ring to 0, "0.00 B/s", "--:--", "0 / 0".
    void actividad_reiniciada();
    void progreso(int porcentaje);
    void estadisticas(int procesados, int totales, std::int64_t bytes);
    void velocidad(double bytes_por_segundo, double segundos_restantes);
    // The status line's text (`lbl_archivo`); its tone stays until `tono_estado`.
    void texto_estado(const std::string& texto);
    void tono_estado(TonoEstado tono);
    void estado_ejecucion(EstadoEjecucion estado);
    // "Próximo escaneo en: HH:MM:SS".
    void proxima_ejecucion(const std::string& texto);

    // --- Records and settings
    // The folder and file records changed (the home tab's cards and list).
    void elementos_sincronizados(const std::vector<CarpetaSincronizada>& carpetas,
                                 const std::vector<ArchivoIndividual>& archivos);
    // The settings after a change, loaded or made through a named operation. The widgets show
    // it without calling back; the one whose change this is already shows it.
    void ajustes_cambiados(const AjustesSync& ajustes);
    // The interface language ("es"/"en") was made current at load: select it in the language
    // list without a switch and refresh the texts.
    void idioma_cargado(const std::string& codigo);
    // The theme preference ("sistema", "claro", "oscuro") loaded from the settings: apply it
    // without saving.
    void tema_cargado(const std::string& preferencia);

    // --- Accounts
    // The chip, the tab locks, the tray's sync entry and the settings tab's session button.
    void estado_cuentas(const EstadoCuentas& estado);
    // After a successful run: the account information (usage) may have changed.
    void info_cuenta_cambiada();
    // Google signed in: the explorer loads its content.
    void sesion_google_iniciada();
    // Google signed out: the explorer empties its table and shows `pie` in its footer.
    void sesion_google_cerrada(const std::string& pie);
};

} // namespace tarvelin
