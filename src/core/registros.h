// Plain records of the sync engine: a folder paired with a remote destination, one file the
// engine decided to send, what a transfer worker reports back, and a single uploaded file.
// `to_dict`/`from_dict` use the keys of the settings file and of the engine's maps.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "services/proveedores/registros_nube.h"

namespace tarvelin {

inline constexpr const char* PROVEEDOR_POR_DEFECTO = "google_drive";

struct CarpetaSincronizada {
    std::string ruta_local;
    std::string nombre_drive;
    // Id of a chosen remote folder the files go straight into (with no `id_padre_drive`);
    // empty or none when a folder named `nombre_drive` is found or made instead.
    std::optional<std::string> id_drive;
    // Id under which the folder named `nombre_drive` is found or made; "root" or none: the top
    // of the account.
    std::optional<std::string> id_padre_drive;
    std::optional<std::string> ruta_drive_visual;
    std::string proveedor = PROVEEDOR_POR_DEFECTO;

    Json to_dict() const;
    // Reads the current keys, then the older spellings `ruta_local`/`nombre_drive`, then "".
    static CarpetaSincronizada from_dict(const Json& d);

    bool operator==(const CarpetaSincronizada&) const = default;
};

struct TareaSubida {
    std::string ruta_local;
    std::string nombre_archivo;
    std::string id_directorio_padre;
    std::optional<std::string> id_remoto; // none: create a new remote file
    std::int64_t tamano_bytes = 0;
    double fecha_modificacion = 0.0;
    std::string ruta_visual;
    bool verificar_en_nube = false; // Google Drive: look the name up before creating
    std::string proveedor = PROVEEDOR_POR_DEFECTO;

    Json to_dict() const;
    static TareaSubida from_dict(const Json& d);

    bool operator==(const TareaSubida&) const = default;
};

// What a transfer did; kept in a record as "upload" or "delete".
enum class TipoOperacion { subida, eliminacion };

// What became of one item of a run, as the run's summary counts it.
enum class DesenlaceOperacion { subido, eliminado, fallido, omitido };

struct ResultadoOperacion {
    bool exito = false;
    TipoOperacion tipo = TipoOperacion::subida;
    std::string mensaje;
    std::string ruta_local;
    std::int64_t tamano_bytes = 0;
    double fecha_modificacion = 0.0;
    std::string ruta_visual;
    std::optional<std::string> id_archivo;
    std::optional<std::string> hash_md5;
    std::string nombre;
    std::optional<std::string> error;
    // Not stored: a stored result gives it back from `exito` and `tipo`.
    DesenlaceOperacion desenlace = DesenlaceOperacion::fallido;
    // Not stored: the upload went out but does not stand for the file as it is (it changed
    // while it was sent, or the cloud holds other bytes than those sent); it is sent again.
    bool repetir = false;
    // Not stored: the remote revision the upload left, where the cloud reports one (its cache
    // entry keeps it, so a later change on the server is seen).
    std::optional<std::string> revision_remota;

    Json to_dict() const;
    static ResultadoOperacion from_dict(const Json& d);

    bool operator==(const ResultadoOperacion&) const = default;
};

// One file uploaded on its own to the root of an account (settings file, `archivos`).
struct ArchivoIndividual {
    std::string local;
    std::string nombre;
    std::string proveedor = PROVEEDOR_POR_DEFECTO;
    std::int64_t tamano = 0;
    std::string fecha; // local time of the upload, "%d/%m/%Y %H:%M"
    std::string estado = "Sincronizado";
    // The remote file the last upload wrote, so that the next one replaces it on Google Drive
    // (which would otherwise keep a second file of the same name). Written only when known;
    // older records lack it.
    std::optional<std::string> id_remoto;

    Json to_dict() const;
    static ArchivoIndividual from_dict(const Json& d);

    bool operator==(const ArchivoIndividual&) const = default;
};

} // namespace tarvelin
