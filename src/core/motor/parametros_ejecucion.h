// What one run is started with, and what it reports at its end. The core and the command line
// fill the same record from the settings; the engine reads it once.
#pragma once

#include "core/registros.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvelin {

class GestorCache;
class GestorProveedores;
class ServicioDriveMotor;

inline constexpr int HILOS_EJECUCION_POR_DEFECTO = 5;
// Threads that read remote listings ahead of the scan, for a run of `hilos_transferencia`
// parallel transfers: as many. A listing is one request like a transfer, so the user's one
// thread choice bounds the requests a cloud sees at once in both phases. The only place this
// is decided.
constexpr int hilos_listado_para(int hilos_transferencia) {
    return hilos_transferencia;
}
// Runs between two full listings of a cloud that offers a change feed.
inline constexpr int LISTADO_COMPLETO_POR_DEFECTO = 10;

struct ParametrosEjecucion {
    std::vector<CarpetaSincronizada> carpetas;
    std::string exclusiones;
    bool modo_espejo = false;
    int max_hilos = HILOS_EJECUCION_POR_DEFECTO;
    int hilos_listado = hilos_listado_para(HILOS_EJECUCION_POR_DEFECTO);
    // A targeted run over these paths; none: a full scan.
    std::optional<std::vector<std::string>> archivos_especificos;
    std::int64_t limite_subida_bytes_s = 0;
    // A full listing every N-th run; 1 or less: always (no change feed).
    int listado_completo_cada = LISTADO_COMPLETO_POR_DEFECTO;
};

// What a run works with besides its parameters.
struct EntornoEjecucion {
    GestorCache* gestor_cache = nullptr;
    std::shared_ptr<ServicioDriveMotor> servicio_drive;
    GestorProveedores* gestor_proveedores = nullptr; // none: the process-wide registry
};

// The items of a run by what became of them. An item that failed or was left out by an error
// (a folder that could not be read or made, an account that refused the run) is `fallidos`;
// `omitidos` are items the run does not send by design (special files, links out of the folder).
struct ResumenEjecucion {
    int subidos = 0;
    int eliminados = 0;
    int fallidos = 0;
    int omitidos = 0;

    bool operator==(const ResumenEjecucion&) const = default;
};

} // namespace tarvelin
