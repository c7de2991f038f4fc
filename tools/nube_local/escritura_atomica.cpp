/*
 * Writes to a fixed sibling name and swaps it in, so two simultaneous calls for the same destino
 * would share one temporary file and must be kept apart by the caller.
 */
#include "escritura_atomica.h"

#include <fstream>
#include <iostream>
#include <system_error>

namespace tarvelin::nube_local {

namespace fs = std::filesystem;

bool escribir_atomico(const fs::path& destino, std::string_view contenido) {
    fs::path temporal = destino;
    temporal += ".tmp";
    {
        std::ofstream salida(temporal, std::ios::binary | std::ios::trunc);
        salida.write(contenido.data(), static_cast<std::streamsize>(contenido.size()));
        // A failed open or write leaves the stream in a failed state, so this one test after the
        // flush covers all three.
        if (!salida.flush()) {
            std::cerr << "nube-local: cannot write " << temporal << "\n";
            std::error_code ec;
            fs::remove(temporal, ec);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temporal, destino, ec);
    if (ec) {
        std::cerr << "nube-local: cannot replace " << destino << " (" << ec.message() << ")\n";
        fs::remove(temporal, ec);
        return false;
    }
    return true;
}

} // namespace tarvelin::nube_local
