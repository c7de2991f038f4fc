/*
 * Translates the engine's records to JSON objects and back. The keys often differ from the member
 * names (`tamano_bytes` is "size" in a task but `tamano` is "tamano" in a single file), so each
 * writer and its reader must change together or stored values stop being found. Readers go through
 * the typed helpers of `json_util`, with explicit defaults where an absent value has a meaning.
 */
#include "core/registros.h"

namespace tarvelin {

using namespace json_util;

Json CarpetaSincronizada::to_dict() const {
    Json d = Json::object();
    d["local"] = ruta_local;
    d["drive"] = nombre_drive;
    d["id_drive"] = texto_o_nulo(id_drive);
    d["id_padre_drive"] = texto_o_nulo(id_padre_drive);
    d["ruta_drive_visual"] = texto_o_nulo(ruta_drive_visual);
    d["proveedor"] = proveedor;
    return d;
}

CarpetaSincronizada CarpetaSincronizada::from_dict(const Json& d) {
    CarpetaSincronizada c;
    // When both spellings are present the current key wins: "local" = "/a" with "ruta_local" =
    // "/b" gives "/a". `to_dict` writes only the current keys, so an older record changes spelling
    // once it is saved again.
    c.ruta_local = texto_opcional(d, "local").value_or(texto(d, "ruta_local"));
    c.nombre_drive = texto_opcional(d, "drive").value_or(texto(d, "nombre_drive"));
    c.id_drive = texto_opcional(d, "id_drive");
    c.id_padre_drive = texto_opcional(d, "id_padre_drive");
    c.ruta_drive_visual = texto_opcional(d, "ruta_drive_visual");
    // A record without a provider is taken as a Google Drive one.
    c.proveedor = texto(d, "proveedor", PROVEEDOR_POR_DEFECTO);
    return c;
}

Json TareaSubida::to_dict() const {
    Json d = Json::object();
    d["ruta"] = ruta_local;
    d["nombre"] = nombre_archivo;
    d["dir_id"] = id_directorio_padre;
    d["remoto_id"] = texto_o_nulo(id_remoto);
    d["size"] = tamano_bytes;
    d["mtime"] = fecha_modificacion;
    d["ruta_visual"] = ruta_visual;
    d["verificar_nube"] = verificar_en_nube;
    d["proveedor"] = proveedor;
    return d;
}

TareaSubida TareaSubida::from_dict(const Json& d) {
    TareaSubida t;
    t.ruta_local = texto(d, "ruta");
    t.nombre_archivo = texto(d, "nombre");
    t.id_directorio_padre = texto(d, "dir_id");
    // Read as optional because none has its own meaning here: the upload creates a new file
    // instead of replacing one.
    t.id_remoto = texto_opcional(d, "remoto_id");
    t.tamano_bytes = entero(d, "size");
    t.fecha_modificacion = real(d, "mtime");
    t.ruta_visual = texto(d, "ruta_visual");
    t.verificar_en_nube = booleano(d, "verificar_nube");
    t.proveedor = texto(d, "proveedor", PROVEEDOR_POR_DEFECTO);
    return t;
}

Json ResultadoOperacion::to_dict() const {
    Json d = Json::object();
    d["exito"] = exito;
    d["tipo"] = tipo == TipoOperacion::eliminacion ? "delete" : "upload";
    d["msg"] = mensaje;
    d["ruta"] = ruta_local;
    d["size"] = tamano_bytes;
    d["mtime"] = fecha_modificacion;
    d["ruta_visual"] = ruta_visual;
    d["id"] = texto_o_nulo(id_archivo);
    d["md5"] = texto_o_nulo(hash_md5);
    d["nombre"] = nombre;
    d["error"] = texto_o_nulo(error);
    return d;
}

ResultadoOperacion ResultadoOperacion::from_dict(const Json& d) {
    ResultadoOperacion r;
    r.exito = booleano(d, "exito");
    // Only the exact text "delete" gives a deletion; a missing or unknown type reads as an upload.
    r.tipo = texto(d, "tipo") == "delete" ? TipoOperacion::eliminacion : TipoOperacion::subida;
    r.mensaje = texto(d, "msg");
    r.ruta_local = texto(d, "ruta");
    r.tamano_bytes = entero(d, "size");
    r.fecha_modificacion = real(d, "mtime");
    r.ruta_visual = texto(d, "ruta_visual");
    r.id_archivo = texto_opcional(d, "id");
    r.hash_md5 = texto_opcional(d, "md5");
    r.nombre = texto(d, "nombre");
    r.error = texto_opcional(d, "error");
    // Derived last, since it needs `exito` and `tipo`. Failure outranks the type: a failed
    // "delete" gives `fallido`, a successful one `eliminado`, and any other success `subido`.
    // `omitido` is never produced here.
    r.desenlace = !r.exito                               ? DesenlaceOperacion::fallido
                  : r.tipo == TipoOperacion::eliminacion ? DesenlaceOperacion::eliminado
                                                         : DesenlaceOperacion::subido;
    return r;
}

Json ArchivoIndividual::to_dict() const {
    Json d = Json::object();
    d["local"] = local;
    d["nombre"] = nombre;
    d["proveedor"] = proveedor;
    d["tamano"] = tamano;
    d["fecha"] = fecha;
    d["estado"] = estado;
    // Unlike the optional fields of the other records, an unknown id leaves its key out
    // altogether.
    if (id_remoto && !id_remoto->empty()) {
        d["id_remoto"] = *id_remoto;
    }
    return d;
}

ArchivoIndividual ArchivoIndividual::from_dict(const Json& d) {
    ArchivoIndividual a;
    a.local = texto(d, "local");
    a.nombre = texto(d, "nombre");
    a.proveedor = texto(d, "proveedor", PROVEEDOR_POR_DEFECTO);
    a.tamano = entero(d, "tamano");
    a.fecha = texto(d, "fecha");
    a.estado = texto(d, "estado", "Sincronizado");
    // A missing or empty id both leave `id_remoto` as none, matching the writer, so a record read
    // here never holds an empty id.
    if (auto id = texto(d, "id_remoto"); !id.empty()) {
        a.id_remoto = std::move(id);
    }
    return a;
}

} // namespace tarvelin
