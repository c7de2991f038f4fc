// What the WebDAV provider reads and sends for a change feed: the state of a collection (does
// the server offer the sync-collection report, its sync-token, its ETag, and whether the server
// is of the ownCloud family, whose collection ETags change with anything below them), and the
// answer of a sync-collection REPORT (RFC 6578).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelin::webdav {

// Properties of a Depth 0 PROPFIND answer, from its 200 propstat only.
struct EstadoColeccion {
    bool sync_collection = false; // DAV:supported-report-set names DAV:sync-collection
    std::string sync_token;       // DAV:sync-token; "" when none
    std::string etag;             // DAV:getetag as sent (quotes kept); "" when none
    bool familia_oc = false;      // a non-empty oc:id or oc:fileid
};
// None when the answer is not well-formed XML or holds no response.
std::optional<EstadoColeccion> leer_estado_coleccion(std::string_view xml);

// One member of a sync-collection answer.
struct MiembroCambiado {
    std::string href;       // still encoded
    bool eliminado = false; // a 404 status for the member itself
    bool coleccion = false;
    std::string etag; // DAV:getetag as sent, when the answer has one
};
struct InformeSincronizacion {
    std::vector<MiembroCambiado> miembros;
    std::string sync_token; // the new token; "" when the answer had none
};
// Also reads a Depth 1 PROPFIND answer: its members, without a token.
std::optional<InformeSincronizacion> leer_informe_sincronizacion(std::string_view xml);

// Whether an error body (403/409) names the DAV:valid-sync-token precondition.
bool token_rechazado(std::string_view xml);

// The bodies: a Depth 0 PROPFIND asking for the above, and a sync-collection REPORT.
const std::string& cuerpo_propfind_estado();
std::string cuerpo_sync_collection(std::string_view token, bool infinito);

} // namespace tarvelin::webdav
