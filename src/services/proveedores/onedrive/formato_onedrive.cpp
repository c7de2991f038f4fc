/*
 * Turns item ids and names into Graph paths, upload sizes into ordered pieces, and driveItem
 * objects into the records used elsewhere. Nearly all paths start from `base_de` or
 * `ruta_elemento`, so ids are encoded in one place. The functions keep no state and send nothing;
 * `ProveedorOneDrive` checks ids and items with the validity tests here before building requests
 * or records.
 */
#include "services/proveedores/onedrive/formato_onedrive.h"
#include "utils/json_seguro.h"

#include <QString>

#include "services/http/cliente_http.h"
#include "services/proveedores/guardia_destino.h"

namespace tarvelin::onedrive {

namespace {

// `ID_RAIZ` maps to the drive's own root path; any other id is encoded, so a "/" inside it cannot
// add a path segment.
std::string base_de(const std::string& id) {
    return id == ID_RAIZ ? std::string("/me/drive/root")
                         : "/me/drive/items/" + http::codificar_componente(id);
}

} // namespace

std::string ruta_hijos(const std::string& id_padre) {
    return base_de(id_padre) + "/children";
}

std::string ruta_elemento(const std::string& id) {
    return "/me/drive/items/" + http::codificar_componente(id);
}

std::string ruta_contenido_elemento(const std::string& id) {
    return ruta_elemento(id) + "/content";
}

// The colons switch Graph from addressing by id to addressing by name and back, for example
// "/me/drive/root:/a%20b.txt:/content".
std::string ruta_en_carpeta(const std::string& id_padre, const std::string& nombre,
                            const std::string& accion) {
    return base_de(id_padre) + ":/" + http::codificar_componente(nombre) + ":/" + accion;
}

bool elemento_listado_valido(const Json& elemento) {
    return guardia::nombre_valido(json_util::texto(elemento, "name")) &&
           guardia::id_opaco_valido(json_util::texto(elemento, "id"));
}

bool id_padre_valido(const std::string& id_padre) {
    return id_padre == ID_RAIZ || guardia::id_opaco_valido(id_padre);
}

std::vector<Pieza> planificar_piezas(std::int64_t total, std::int64_t tamano_pieza) {
    std::vector<Pieza> piezas;
    // A step of zero or less would never advance the loop below.
    if (tamano_pieza <= 0) {
        return piezas;
    }
    // With 7000000 bytes in pieces of 3276800, the pieces start at 0, 3276800 and 6553600, and the
    // last holds 446400.
    for (std::int64_t desde = 0; desde < total; desde += tamano_pieza) {
        piezas.push_back({desde, std::min(tamano_pieza, total - desde)});
    }
    return piezas;
}

// The last byte is inclusive, hence the -1: a first piece of 3276800 out of 7000000 gives "bytes
// 0-3276799/7000000". The piece must not be empty.
std::string rango_contenido(const Pieza& pieza, std::int64_t total) {
    return "bytes " + std::to_string(pieza.desde) + "-" +
           std::to_string(pieza.desde + pieza.largo - 1) + "/" + std::to_string(total);
}

bool es_carpeta_graph(const Json& elemento) {
    return elemento.contains("folder");
}

Json entrada_listado_de(const Json& elemento) {
    std::string tipo = "application/octet-stream";
    if (es_carpeta_graph(elemento)) {
        tipo = std::string(TIPO_CARPETA);
    } else if (auto it = elemento.find("file"); it != elemento.end() && it->is_object()) {
        if (auto t = json_util::texto(*it, "mimeType"); !t.empty()) {
            tipo = std::move(t);
        }
    }
    std::int64_t tamano = 0;
    if (auto it = elemento.find("size"); it != elemento.end() && it->is_number()) {
        tamano = entero_acotado(*it).value_or(0);
    }
    Json entrada{{"id", json_util::texto(elemento, "id")},
                 {"name", json_util::texto(elemento, "name")},
                 {"mimeType", std::move(tipo)},
                 {"size", tamano},
                 {"modifiedTime", json_util::texto(elemento, "lastModifiedDateTime")},
                 {"webViewLink", json_util::texto(elemento, "webUrl")}};
    // Graph's own hash of the content, so a full run sees a file replaced on the server.
    if (auto it = elemento.find("file"); it != elemento.end() && it->is_object()) {
        if (auto h = it->find("hashes"); h != it->end() && h->is_object()) {
            std::string hash = json_util::texto(*h, "quickXorHash");
            if (hash.empty()) {
                hash = json_util::texto(*h, "sha1Hash");
            }
            if (!hash.empty()) {
                // The key is added only when there is a hash, so readers must allow for its
                // absence.
                entrada["hash"] = std::move(hash);
            }
        }
    }
    return entrada;
}

Json entrada_carpeta_de(const Json& elemento) {
    return entrada_carpeta(json_util::texto(elemento, "id"), json_util::texto(elemento, "name"),
                           json_util::texto(elemento, "lastModifiedDateTime"));
}

// Goes through QString because byte-wise comparison would miss case pairs outside ASCII.
bool contiene_sin_mayusculas(const std::string& nombre, const std::string& filtro) {
    return QString::fromStdString(nombre).contains(QString::fromStdString(filtro),
                                                   Qt::CaseInsensitive);
}

} // namespace tarvelin::onedrive
