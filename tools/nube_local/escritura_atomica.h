// The one way the emulator writes a state file: beside the target, flushed, then renamed over
// it, so a reader (or the next start) sees the old content or the new, never a partial one.
#pragma once

#include <filesystem>
#include <string_view>

namespace tarvelin::nube_local {

// False, with a line on stderr, when the file could not be written or renamed; the old content
// then stays and the caller may try again later.
bool escribir_atomico(const std::filesystem::path& destino, std::string_view contenido);

} // namespace tarvelin::nube_local
