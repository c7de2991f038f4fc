// What a cloud's change feed reports since a stored position: enough for the engine to tell which
// remote folders' listings may have changed, never enough to replace a listing.
#pragma once

#include <string>
#include <vector>

namespace tarvelin {

// One changed item. `id` in the provider's id form; `padres` are the ids of the folders that
// hold it now (empty when it is gone or the feed does not say); `ruta` is its lower-case path
// on clouds whose ids are paths.
struct CambioRemoto {
    std::string id;
    std::vector<std::string> padres;
    std::string ruta;
    bool eliminado = false;
    bool carpeta = false;
};

struct ResultadoCambios {
    enum class Estado {
        no_disponible, // the cloud or provider offers no feed
        fallo,         // the feed could not be read this time (network, server error)
        reiniciado,    // the stored position is no longer valid: list everything again
        correcto
    };
    Estado estado = Estado::no_disponible;
    std::string posicion; // where the next query starts (correcto only)
    std::vector<CambioRemoto> cambios;
};

} // namespace tarvelin
