/*
 * Gives an item two JSON forms. a_json and desde_json are a pair for the saved state and must
 * agree on their keys, while recurso builds what API clients see and is not read back.
 */
#include "archivo.h"

namespace tarvelin::nube_local::google {

Json ArchivoDrive::a_json() const {
    return {{"id", id},
            {"nombre", nombre},
            {"tipo_mime", tipo_mime},
            {"padre", padre},
            {"papelera", papelera_explicita},
            {"tamano", tamano},
            {"md5", md5},
            {"creado", creado},
            {"modificado", modificado},
            {"secuencia", secuencia}};
}

ArchivoDrive ArchivoDrive::desde_json(const Json& j) {
    ArchivoDrive a;
    // Only the id is required; its absence throws, and AlmacenDrive::cargar then gives up the
    // whole file. Other missing keys take defaults, and en_papelera is not stored because it
    // depends on the folders above.
    a.id = j.at("id").get<std::string>();
    a.nombre = j.value("nombre", "");
    a.tipo_mime = j.value("tipo_mime", "application/octet-stream");
    a.padre = j.value("padre", "");
    a.papelera_explicita = j.value("papelera", false);
    a.tamano = j.value("tamano", std::uint64_t{0});
    a.md5 = j.value("md5", "");
    a.creado = j.value("creado", "");
    a.modificado = j.value("modificado", "");
    a.secuencia = j.value("secuencia", std::uint64_t{0});
    return a;
}

Json recurso(const ArchivoDrive& a) {
    Json r = {{"kind", "drive#file"}, {"id", a.id}, {"name", a.nombre}, {"mimeType", a.tipo_mime}};
    if (!a.padre.empty()) {
        r["parents"] = Json::array({a.padre});
    }
    // Correct only for an item that came through AlmacenDrive::copia; a stored one has this flag
    // unset.
    r["trashed"] = a.en_papelera;
    r["explicitlyTrashed"] = a.papelera_explicita;
    r["spaces"] = Json::array({"drive"});
    r["createdTime"] = a.creado;
    r["modifiedTime"] = a.modificado;
    r["ownedByMe"] = true;
    r["capabilities"] = {{"canEdit", true}, {"canDelete", true}, {"canTrash", true}};
    if (a.es_carpeta()) {
        r["webViewLink"] = "https://drive.google.com/drive/folders/" + a.id;
        r["quotaBytesUsed"] = "0";
    } else {
        r["webViewLink"] = "https://drive.google.com/file/d/" + a.id + "/view?usp=drivesdk";
        r["webContentLink"] = "https://drive.google.com/uc?id=" + a.id + "&export=download";
        // Drive sends int64 values as JSON strings.
        r["size"] = std::to_string(a.tamano);
        r["quotaBytesUsed"] = std::to_string(a.tamano);
        r["md5Checksum"] = a.md5;
        auto punto = a.nombre.rfind('.');
        // Takes what follows the last dot: "a.tar.gz" gives "gz" for both fields. "nota." and a
        // name without a dot get neither field.
        if (punto != std::string::npos && punto + 1 < a.nombre.size()) {
            r["fileExtension"] = a.nombre.substr(punto + 1);
            r["fullFileExtension"] = a.nombre.substr(punto + 1);
        }
        r["originalFilename"] = a.nombre;
    }
    r["iconLink"] = "https://drive-thirdparty.googleusercontent.com/16/type/" + a.tipo_mime;
    // The root's secuencia is 0, so adding one makes versions start at 1.
    r["version"] = std::to_string(a.secuencia + 1);
    return r;
}

} // namespace tarvelin::nube_local::google
