// What the application core asks of the desktop shell: the synchronised-folder icon and the
// start-at-login entry. The default does nothing; the shell integration replaces it.
// Every operation swallows its own failures.
#pragma once

#include <string>

namespace tarvelin {

class IntegracionShell {
public:
    virtual ~IntegracionShell() = default;

    // Marks a watched folder with the synchronised-folder icon.
    virtual void aplicar_icono_carpeta(const std::string& carpeta) { (void)carpeta; }
    // Gives a folder that is no longer synchronised its normal look back.
    virtual void reparar_icono_carpeta(const std::string& carpeta) { (void)carpeta; }
    // Registers (true) or removes (false) the start-at-login entry.
    virtual void configurar_inicio_windows(bool activar) { (void)activar; }
};

} // namespace tarvelin
