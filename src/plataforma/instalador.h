// Starting a downloaded installer, only once its signature says it comes from our publisher.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tarvelin::plataforma {

// Windows: opens `instalador` so that nobody can change it while it is checked, verifies its
// Authenticode signature and that the signer's name equals `editor` (an empty `editor` accepts
// nothing), then starts the system's PowerShell hidden, without a console and detached, running
// `guion` (UTF-8). True once the launcher is started. Elsewhere: false, nothing is started.
bool iniciar_instalador_verificado(const std::filesystem::path& instalador, std::string_view editor,
                                   const std::string& guion);

} // namespace tarvelin::plataforma
