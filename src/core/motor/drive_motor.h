// What the engine's Google Drive path needs from Google Drive, as a small port: the run obtains
// credentials once, then builds one client per thread (the scan thread and each pool thread),
// because a Drive client is never shared between threads.
//
// Listing and trashing report failure by their result; folder lookup/creation and the final
// create of an upload throw (std::exception with a readable text), and the engine catches them
// per file or per run.
#pragma once

#include "core/registros.h"
#include "services/proveedores/cambios_remotos.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvelin {

class ClienteDriveMotor {
public:
    virtual ~ClienteDriveMotor() = default;

    // Every non-trashed child (all pages) with id, name, mimeType and, for files with content,
    // md5Checksum. On a failure: what was gathered so far, with the failure recorded for the
    // calling thread (fallo_proveedor.h).
    virtual std::vector<Json> listar_elementos_directorio(const std::string& id_carpeta) = 0;

    // Id of the first non-trashed folder of that name under the parent (the whole drive when no
    // parent is given), made when none exists. Throws on failure.
    virtual std::string obtener_o_crear_carpeta(const std::string& nombre,
                                                const std::optional<std::string>& id_padre) = 0;

    // The change feed's current position, to store before a full listing; none when the feed
    // is not offered or could not be read.
    virtual std::optional<std::string> posicion_cambios() { return std::nullopt; }
    // Every change since `posicion` (all pages), with the position to store for the next query.
    virtual ResultadoCambios cambios_desde(const std::string& /*posicion*/) { return {}; }

    // Moves an item to the trash. True on success.
    virtual bool mover_a_papelera(const std::string& id) = 0;

    // Id of the first non-trashed file of that name in the folder, or none. Throws on failure.
    virtual std::optional<std::string> buscar_archivo(const std::string& nombre,
                                                      const std::string& id_padre) = 0;

    // Replaces the content of `id_remoto` when given, falling back to a new file under the
    // parent when that fails; otherwise creates a new file. Gives the file resource (id, name,
    // size, md5Checksum, modifiedTime). Throws when the final create fails.
    virtual Json subir_archivo(const std::string& ruta_local, const std::string& nombre,
                               const std::string& id_padre,
                               const std::optional<std::string>& id_remoto,
                               std::int64_t tamano_bytes) = 0;
};

class ServicioDriveMotor {
public:
    virtual ~ServicioDriveMotor() = default;

    // Obtains this run's credentials (stored or refreshed; never through a browser).
    virtual bool autenticar() = 0;

    // A client on the credentials obtained by `autenticar`; null without them.
    virtual std::unique_ptr<ClienteDriveMotor> construir_cliente() = 0;
};

} // namespace tarvelin
