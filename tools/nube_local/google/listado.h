// Ordering (`orderBy`) and page tokens of files.list.
#pragma once

#include <string>
#include <vector>

#include "archivo.h"

namespace tarvelin::nube_local::google {

struct ClaveOrden {
    std::string campo;
    bool descendente = false;
};

// "folder,name", "modifiedTime desc", ...; throws ErrorDrive (400, location "orderBy").
std::vector<ClaveOrden> leer_orden(const std::string& texto);
// Without keys: creation order.
void ordenar(std::vector<ArchivoDrive>& archivos, const std::vector<ClaveOrden>& claves);

struct PosicionPagina {
    std::size_t desplazamiento = 0;
    bool vacia_servida = false; // the optional empty first page was already given
};

std::string token_pagina(const PosicionPagina& p);
// Throws ErrorDrive (400, location "pageToken") for a token we did not issue.
PosicionPagina leer_token_pagina(const std::string& token);

} // namespace tarvelin::nube_local::google
