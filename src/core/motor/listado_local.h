// One folder's entries as the engine walks them: name, normalised full path, kind, and for
// files their size and time when asked for.
#pragma once

#include "plataforma/sistema.h"

#include <optional>
#include <string>
#include <vector>

namespace tarvelin {

struct EntradaLocal {
    std::string nombre;
    std::string ruta;
    bool es_directorio = false;
    bool es_enlace = false;                          // a symbolic link to a file
    std::optional<plataforma::EstadoArchivo> estado; // files, when requested and readable
};

// Entries sorted by name, so runs are repeatable. Symbolic links to folders are left out, so a
// link loop can never trap the walk. None when the folder cannot be read.
std::optional<std::vector<EntradaLocal>> listar_local(const std::string& carpeta,
                                                      bool con_estado = false);

} // namespace tarvelin
