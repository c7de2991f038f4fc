// The user interface of the command line and of headless mode: no questions are asked. Each
// picker answers at once with the choice a user who just wants the folder synchronised would
// make, and says on standard output what it chose; the core's messages become console lines.
#pragma once

#include "core/aplicacion/observador_nucleo.h"
#include "core/aplicacion/preguntas_usuario.h"

#include <string>
#include <vector>

namespace tarvelin::consola {

class InterfazSinVentana : public PreguntasUsuario {
public:
    // Destination cloud: the first connected provider (registry order), the suggested name, a
    // folder of that name at the account's root.
    std::optional<EleccionNubeDestino>
    elegir_nube_destino(const std::vector<Json>& proveedores, const std::string& ruta_local,
                        const std::string& nombre_sugerido) override;
    // Remote folder: a folder with the suggested name at the account's root (found by name at
    // the first run, or created there).
    std::optional<SeleccionCarpetaNube>
    elegir_carpeta_nube(const std::string& nombre_sugerido,
                        const std::string& proveedor_inicial) override;
    // There is no dialog: says how to connect an account from the command line.
    void mostrar_dialogo_cuentas() override;

    // Prints the core's toasts, balloons, console lines and connected notices from now on.
    void escuchar(ObservadorNucleo& observador);

    void mostrar_toast(const std::string& texto, bool es_error);
    void mostrar_globo_bandeja(const std::string& titulo, const std::string& texto,
                               bool es_advertencia, int duracion_ms);
    // "[HH:MM:SS] " + the line, on standard output (the core's own echo is switched off).
    void agregar_linea_consola(const std::string& linea);
    void mostrar_aviso_conectado(const std::string& texto);

    // The toasts shown so far with the error look (the command line's exit code uses them).
    const std::vector<std::string>& errores_mostrados() const { return errores_; }

private:
    std::vector<std::string> errores_;
};

// Writes one line as the console shows it: "[HH:MM:SS] " + texto.
void imprimir(const std::string& texto);

} // namespace tarvelin::consola
