/*
 * Writes a PowerShell script that closes the program, runs the installer silently and starts the
 * installed copy, then hands it to the platform layer together with the expected publisher. The
 * order matters: the running program must be gone before its files are replaced, and the restart
 * must wait for the installer to end.
 */
#include "core/actualizador/instalador.h"

#include "plataforma/instalador.h"
#include "tarvelin_ajustes.h"
#include "utils/rutas_utf8.h"

#include <system_error>

namespace tarvelin::actualizador {

std::string comillas_powershell(std::string_view texto) {
    // U+2018..U+201B in UTF-8: E2 80 98..9B. PowerShell ends a single-quoted string at any of them.
    std::string salida = "'";
    // Works byte by byte: `it's` becomes `'it''s'`, and bytes that belong to no quote are copied
    // unchanged, so other UTF-8 characters survive.
    for (std::size_t i = 0; i < texto.size(); ++i) {
        if (texto[i] == '\'') {
            salida += "''";
            continue;
        }
        // The casts are needed because plain char may be signed, and 0xE2 would then compare as a
        // negative number.
        if (i + 2 < texto.size() && static_cast<unsigned char>(texto[i]) == 0xE2 &&
            static_cast<unsigned char>(texto[i + 1]) == 0x80 &&
            static_cast<unsigned char>(texto[i + 2]) >= 0x98 &&
            static_cast<unsigned char>(texto[i + 2]) <= 0x9B) {
            const std::string_view comilla = texto.substr(i, 3);
            salida.append(comilla);
            salida.append(comilla);
            // Together with the loop's own increment this steps over all three bytes of the quote.
            i += 2;
            continue;
        }
        salida += texto[i];
    }
    salida += "'";
    return salida;
}

std::string guion_lanzador(const std::filesystem::path& instalador) {
    const std::string ruta = texto_utf8(instalador);
    std::string g;
    // Errors do not stop the script, so a missing process or shortcut still lets it reach the
    // restart at the end. That restart takes the first base folder that holds the executable and
    // skips bases that are undefined on this system.
    g += "$ErrorActionPreference = 'SilentlyContinue'; ";
    g += "Start-Sleep -Milliseconds 800; ";
    g += "Stop-Process -Name 'Tarvelin Enterprise','Brisendal Enterprise','Sorvane Enterprise' "
         "-Force -ErrorAction SilentlyContinue; ";
    g += "Start-Sleep -Milliseconds 600; ";
    g += "$instalador = " + comillas_powershell(ruta) + "; ";
    g += "$argumentos = '/VERYSILENT /SUPPRESSMSGBOXES /NORESTART /CLOSEAPPLICATIONS "
         "/FORCECLOSEAPPLICATIONS'; ";
    // Not elevated: the installer is per-user, and elevated with an administrator's credentials
    // it would install into that administrator's profile instead of this user's.
    g += "Start-Process -FilePath $instalador -ArgumentList $argumentos -Wait -ErrorAction "
         "SilentlyContinue; ";
    g += "Start-Sleep -Milliseconds 800; ";
    g += "Remove-Item -LiteralPath (Join-Path ([Environment]::GetFolderPath('Desktop')) "
         "'Brisendal Enterprise.lnk') -Force -ErrorAction SilentlyContinue; ";
    g += "Remove-Item -LiteralPath 'C:\\Users\\Public\\Desktop\\Brisendal Enterprise.lnk' -Force "
         "-ErrorAction SilentlyContinue; ";
    // This user's own install first: a machine-wide copy left by an earlier installer is the
    // old version.
    g += "foreach ($base in @((Join-Path $env:LOCALAPPDATA 'Programs'), $env:ProgramFiles, "
         "${env:ProgramFiles(x86)})) { if ($base) { $exe = Join-Path $base 'Tarvelin "
         "Enterprise\\Tarvelin Enterprise.exe'; if (Test-Path -LiteralPath $exe) { Start-Process "
         "-FilePath $exe -WorkingDirectory (Split-Path -Parent $exe); break } } }";
    return g;
}

bool ejecutar_instalador_y_reiniciar(const std::filesystem::path& instalador) {
    std::error_code ec;
    // The overload with `ec` turns a missing or unreadable path into false instead of an
    // exception.
    if (!std::filesystem::is_regular_file(instalador, ec)) {
        return false;
    }
    return plataforma::iniciar_instalador_verificado(
        instalador, ajustes_compilacion::EDITOR_INSTALADOR, guion_lanzador(instalador));
}

} // namespace tarvelin::actualizador
