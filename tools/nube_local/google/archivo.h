// One Drive item as the emulator keeps it, and its File resource as the API shows it.
#pragma once

#include <cstdint>
#include <string>

#include "../util.h"

namespace tarvelin::nube_local::google {

inline constexpr const char* kTipoCarpeta = "application/vnd.google-apps.folder";

struct ArchivoDrive {
    std::string id;
    std::string nombre;
    std::string tipo_mime;
    std::string padre; // empty only for the root folder
    bool papelera_explicita = false;
    std::uint64_t tamano = 0;
    std::string md5;
    std::string creado;
    std::string modificado;
    std::uint64_t secuencia = 0; // creation order, the listing order without orderBy

    // Filled when the item is copied out of the store: trashed itself or below a trashed folder.
    bool en_papelera = false;

    bool es_carpeta() const { return tipo_mime == kTipoCarpeta; }

    Json a_json() const; // persisted form
    static ArchivoDrive desde_json(const Json& j);
};

// The full File resource; `fields` then selects from it.
Json recurso(const ArchivoDrive& a);

} // namespace tarvelin::nube_local::google
