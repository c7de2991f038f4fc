// Dropbox (list_folder, list_folder/continue) and OneDrive (children, delta) listing pages as
// the providers read them, then each entry as they turn it into a listing record.
#include "entrada_fuzz.h"
#include "pagina_fuzz.h"
#include "services/proveedores/dropbox/formato_dropbox.h"
#include "services/proveedores/onedrive/formato_onedrive.h"

// Results are thrown away: a run passes when nothing crashes, and the one explicit check is the
// abort inside comprobar_pagina when the page readers disagree.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tamano) {
    using namespace tarvelin;
    const auto texto = fuzz::texto(datos, tamano);
    // The same bytes are tried as a page of both services, so {"entries":[1],"value":[{}]} goes
    // through both loops in one run.
    const PaginaJson dropbox = fuzz::comprobar_pagina(texto, "entries");
    if (dropbox.leida()) {
        (void)json_util::booleano(dropbox.documento, "has_more");
        (void)json_util::texto(dropbox.documento, "cursor");
        // A page counts as read even when this key is missing or holds another type, as in
        // {"entries":5}.
        if (auto it = dropbox.documento.find("entries");
            it != dropbox.documento.end() && it->is_array()) {
            for (const auto& entrada : *it) {
                (void)dropbox::identidad(entrada);
                (void)json_util::texto(entrada, ".tag");
                (void)json_util::texto(entrada, "server_modified");
            }
        }
    }
    const PaginaJson graph = fuzz::comprobar_pagina(texto, "value");
    if (graph.leida()) {
        (void)json_util::texto(graph.documento, "@odata.nextLink");
        if (auto it = graph.documento.find("value");
            it != graph.documento.end() && it->is_array()) {
            for (const auto& elemento : *it) {
                // The Dropbox loop hands over entries of any type; here, of [7, {}] just {}
                // reaches the converters.
                if (elemento.is_object()) {
                    (void)onedrive::entrada_listado_de(elemento);
                    (void)onedrive::entrada_carpeta_de(elemento);
                    (void)onedrive::es_carpeta_graph(elemento);
                }
            }
        }
    }
    return 0;
}
