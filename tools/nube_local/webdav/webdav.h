// The WebDAV half of the emulator: a server of the ownCloud/Nextcloud kind, on its own port
// (cpp-httplib takes no WebDAV methods; see http_crudo.h), with its control routes on the main
// port.
//
// Files of user U live under "/remote.php/dav/files/U/". Every request carries HTTP Basic
// authentication with the configured user and password (401 and a Basic challenge otherwise).
//   PROPFIND  Depth 0 or 1 (infinity is refused with 403), 207 multistatus with the properties
//             asked for (all the plain ones for an empty body or <allprop/>): resourcetype,
//             getcontentlength, getcontenttype, getlastmodified, getetag, displayname,
//             quota-used-bytes, quota-available-bytes, oc:id and oc:fileid (namespace
//             http://owncloud.org/ns), and, only when asked for, supported-report-set (announcing
//             sync-collection while it is on) and sync-token. Unknown properties: a 404 propstat.
//   MKCOL, PUT (ETag, OC-Etag and OC-FileId headers back), GET, DELETE, MOVE (Destination,
//             Overwrite).
//   REPORT    sync-collection (RFC 6578) on a collection: sync-level 1 or infinite, an empty
//             sync-token for every member, changed members with the properties asked for,
//             removed ones as a 404 response, and the new sync-token. A token not issued by this
//             server, or issued before its tokens were forgotten, is refused with 403 and a
//             DAV:valid-sync-token precondition. While sync-collection is off: 501.
// A collection's ETag changes whenever anything anywhere below it changes.
//
// Control routes (main port):
//   GET  /_control/webdav             {"puerto", "url" (the user's root URL), "usuario",
//                                      "contrasena", "sync_collection"}
//   POST /_control/webdav/sync        {"activo": bool}: announce and answer sync-collection
//   POST /_control/webdav/olvidar_tokens   every sync-token issued so far becomes invalid
//   GET  /_control/webdav/elementos   {"elementos": [{"ruta", "coleccion", "tamano", "etag",
//                                      "id"}]}, paths from the user's root with a leading "/"
// Requests are logged, and faults and delays injected, through the shared control routes.
// The tree lives in memory only (contents in the state folder); it does not survive a restart.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "../control.h"
#include "../servidor.h"

namespace tarvelin::nube_local::webdav {

class AlmacenWebDAV;
class ServidorCrudo;
struct PeticionCruda;
struct RespuestaCruda;
class CuerpoCrudo;

inline constexpr const char* kUsuarioPredeterminado = "ana";
inline constexpr const char* kContrasenaPredeterminada = "clave webdav: ñ";

struct OpcionesWebDAV {
    std::filesystem::path carpeta; // content files
    std::string usuario = kUsuarioPredeterminado;
    std::string contrasena = kContrasenaPredeterminada;
    bool sync_collection = true;
};

class ServicioWebDAV {
public:
    ServicioWebDAV(const OpcionesWebDAV& opciones, Servidor& servidor, Control& control);
    ~ServicioWebDAV();

    // Starts listening on its own free port on 127.0.0.1; the port or -1.
    int iniciar();
    int puerto() const;

private:
    void atender(const PeticionCruda& p, CuerpoCrudo& cuerpo, RespuestaCruda& r);
    void despachar(const PeticionCruda& p, const std::string& ruta, CuerpoCrudo& cuerpo,
                   RespuestaCruda& r);
    void propfind(const PeticionCruda& p, const std::string& ruta, CuerpoCrudo& cuerpo,
                  RespuestaCruda& r);
    void report(const std::string& ruta, CuerpoCrudo& cuerpo, RespuestaCruda& r);
    void put(const std::string& ruta, CuerpoCrudo& cuerpo, RespuestaCruda& r);
    void registrar_control(Servidor& servidor);
    std::string prefijo() const;

    OpcionesWebDAV opciones_;
    Control& control_;
    std::unique_ptr<AlmacenWebDAV> almacen_;
    std::unique_ptr<ServidorCrudo> servidor_;
    std::atomic<bool> sync_collection_;
};

} // namespace tarvelin::nube_local::webdav
