// What the application core asks the user. The window answers with its dialogs; the command line
// and tests answer headless.
//
// Every call comes from the core's thread (the GUI thread). The questions are modal: they return
// only once the user has answered, and none means cancelled.
#pragma once

#include "core/registros.h"
#include "utils/i18n.h"

#include <optional>
#include <string>
#include <vector>

namespace tarvelin {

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

class PreguntasUsuario {
public:
    virtual ~PreguntasUsuario() = default;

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
        return confirmar(_t("espejo_titulo").toStdString(), texto);
    }
};

} // namespace tarvelin
