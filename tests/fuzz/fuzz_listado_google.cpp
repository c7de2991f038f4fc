// Google Drive listing pages (files.list and changes.list) as the client reads them, then the
// entries as the service takes them out of the page.
#include "entrada_fuzz.h"
#include "pagina_fuzz.h"
#include "services/proveedores/google/cliente_drive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tamano) {
    using namespace tarvelin;
    const auto texto = fuzz::texto(datos, tamano);
    (void)fuzz::comprobar_pagina(texto, "files");
    (void)fuzz::comprobar_pagina(texto, "changes");
    auto pagina = google::leer_pagina_drive(texto, "files.list", "files");
    if (pagina) {
        for (const auto& archivo : google::archivos_de(std::move(pagina).valor())) {
            (void)json_util::texto(archivo, "id");
            (void)json_util::texto(archivo, "name");
            (void)json_util::natural(archivo, "size");
        }
    }
    return 0;
}
