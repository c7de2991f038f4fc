// The folder and file records with their destinations: what is synchronised and where it goes.
// Plain data and the rules that keep it consistent (one record per local folder or file, the
// default cloud for a record without one, a destination change noticed); saving, the cache and
// the user's questions stay with the caller.
#pragma once

#include "core/aplicacion/preguntas_usuario.h"
#include "core/registros.h"

#include <optional>
#include <string>
#include <vector>

namespace tarvelin {

// The destination a folder record is given (none: "not given").
struct DestinoCarpeta {
    std::string nombre_drive;
    std::optional<std::string> id_drive;
    std::optional<std::string> id_padre_drive;
    std::optional<std::string> ruta_drive_visual; // none or empty: the cloud's root / <nombre>
    std::optional<std::string> proveedor;         // none or empty: kept, or the default cloud
};

class RegistrosSincronizacion {
public:
    // What a change did to one folder record.
    struct CambioCarpeta {
        bool nueva = false;            // a record was added
        bool destino_cambiado = false; // an existing record now goes elsewhere
        const CarpetaSincronizada* carpeta = nullptr;
    };

    const std::vector<CarpetaSincronizada>& carpetas() const { return carpetas_; }
    const std::vector<ArchivoIndividual>& archivos() const { return archivos_; }
    // As read from the settings file.
    void reemplazar(std::vector<CarpetaSincronizada> carpetas,
                    std::vector<ArchivoIndividual> archivos);

    // Adds the record of `ruta_local` (normalised), or gives the existing one the destination.
    CambioCarpeta poner_carpeta(const std::string& ruta_local, const DestinoCarpeta& destino);
    // A picked destination for the record at `indice`: only the fields given change, the ids
    // always. None when the index is out of range.
    std::optional<CambioCarpeta> cambiar_destino(int indice, const SeleccionCarpetaNube& eleccion);
    // The removed record; none when the index is out of range.
    std::optional<CarpetaSincronizada> quitar_carpeta(int indice);
    std::optional<ArchivoIndividual> quitar_archivo(int indice);
    // The file record at `indice`, if any.
    std::optional<ArchivoIndividual> archivo(int indice) const;

    // The folder record whose local folder holds `ruta` (normalised), if any.
    const CarpetaSincronizada* carpeta_que_contiene(const std::string& ruta) const;
    // The file record that already stands for `nombre` on `proveedor`, if any.
    const ArchivoIndividual* archivo_con_destino(const std::string& proveedor,
                                                 const std::string& nombre) const;
    // A single-file upload went through: its record replaces the one of the same local file
    // (keeping its remote id when the upload did not report one and went to the same place), or
    // comes first in the list.
    void anotar_subida(ArchivoIndividual registro);

private:
    std::vector<CarpetaSincronizada> carpetas_;
    std::vector<ArchivoIndividual> archivos_;
};

// Whether two folder records send their files to the same place.
bool mismo_destino(const CarpetaSincronizada& a, const CarpetaSincronizada& b);

} // namespace tarvelin
