// The last step of an update: the verified installer is started by a hidden launcher that stops
// this program, installs silently and starts the new version.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tarvelin::actualizador {

// `texto` as a single-quoted PowerShell string: every quote PowerShell takes for a single quote
// (the ASCII one and the typographic ones) is doubled, so no path can end the string early.
std::string comillas_powershell(std::string_view texto);

// The launcher's PowerShell script for the installer at `instalador` (UTF-8).
std::string guion_lanzador(const std::filesystem::path& instalador);

// True when the launcher was started (the caller then quits). False when the file is missing,
// on a system where the installer cannot run, when its signature or signer is not the build's
// publisher, or when the launcher could not be started.
bool ejecutar_instalador_y_reiniciar(const std::filesystem::path& instalador);

} // namespace tarvelin::actualizador
