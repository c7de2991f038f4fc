// The Drive operations of the Google Drive service: folders, listings, uploads, trash, delete.
#include <QString>

#include <algorithm>
#include <functional>
#include <limits>
#include <system_error>

#include "services/proveedores/fallo_proveedor.h"
#include "services/proveedores/google/consultas_drive.h"
#include "services/proveedores/google/servicio_google_drive.h"
#include "services/proveedores/guardia_destino.h"

namespace tarvelin::google {

namespace {

// Gives an empty string when the page is no object or has no string token. The listing loops below
// read empty as "no more pages", so an odd answer ends a listing instead of throwing.
std::string siguiente_pagina(const Json& pagina) {
    if (pagina.is_object()) {
        auto it = pagina.find("nextPageToken");
        if (it != pagina.end() && it->is_string()) {
            return it->get<std::string>();
        }
    }
    return {};
}

// Empty stands for "no usable id", which callers must test for before they rely on the result.
std::string id_de(const Json& archivo) {
    if (archivo.is_object()) {
        auto it = archivo.find("id");
        if (it != archivo.end() && it->is_string()) {
            return it->get<std::string>();
        }
    }
    return {};
}

// An element without a string name gets an empty key and so sorts ahead of every named one.
QString clave_orden(const Json& elemento) {
    auto it = elemento.find("name");
    if (it == elemento.end() || !it->is_string()) {
        return {};
    }
    return QString::fromStdString(it->get<std::string>()).toLower();
}

// Works out each lower-case key once, sorts the pairs and moves the elements back, so the
// comparisons neither convert a name again nor copy any JSON.
void ordenar_por_nombre(std::vector<Json>& elementos) {
    std::vector<std::pair<QString, Json>> con_clave;
    con_clave.reserve(elementos.size());
    for (auto& elemento : elementos) {
        // std::move is only a cast here: the key is read while the element is still whole, and the
        // move itself happens inside emplace_back.
        con_clave.emplace_back(clave_orden(elemento), std::move(elemento));
    }
    // Stable, so names that differ only in case, such as "Informe" and "informe", share a key and
    // keep the order they arrived in.
    std::stable_sort(con_clave.begin(), con_clave.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    elementos.clear();
    for (auto& [clave, elemento] : con_clave) {
        elementos.push_back(std::move(elemento));
    }
}

// A size that cannot be read counts as 0 and stays under any limit it is compared with; the upload
// is then what meets the unreadable file.
std::int64_t tamano_real(const std::filesystem::path& ruta) {
    std::error_code ec;
    const auto tamano = std::filesystem::file_size(ruta, ec);
    return ec ? 0 : static_cast<std::int64_t>(tamano);
}

} // namespace

// Reports failure by throwing, unlike the listing, trash and delete operations below, which use
// the thread's failure record. A failed search throws before anything is created: Drive allows
// several folders of one name, so taking the failure for "not found" could make a second one.
std::string
ServicioGoogleDrive::obtener_o_crear_carpeta(ClienteDrive& cliente, const std::string& nombre,
                                             const std::optional<std::string>& id_padre) {
    ParametrosListado parametros;
    parametros.q = consulta_carpeta_por_nombre(nombre, id_padre);
    parametros.fields = CAMPOS_BUSQUEDA_CARPETA;
    Json encontradas =
        reintentar([&] { return cliente.listar_archivos(parametros); }).valor_o_lanzar();
    // The first match that carries an id wins; matches without one are passed over, and the folder
    // is created when none is left.
    for (const auto& carpeta : archivos_de(std::move(encontradas))) {
        if (auto id = id_de(carpeta); !id.empty()) {
            return id;
        }
    }

    Json metadatos{{"name", nombre}, {"mimeType", TIPO_CARPETA}};
    // Without a parent the field is left out altogether, and Drive then puts the folder in the
    // root of the user's drive.
    if (id_padre && !id_padre->empty()) {
        metadatos["parents"] = Json::array({*id_padre});
    }
    const Json creada =
        reintentar([&] { return cliente.crear_archivo(metadatos, "id"); }).valor_o_lanzar();
    auto id = id_de(creada);
    // A successful answer without an id is raised as a failed exchange, so the caller never
    // receives an empty id.
    if (id.empty()) {
        lanzar(
            FalloDrive::de_red("Google Drive no devolvió el id de la carpeta '" + nombre + "'."));
    }
    return id;
}

namespace {

// Why a Drive call gave its empty result, for the caller's thread: a 401 that the renewal did
// not cure is a refused sign-in, anything else a failure of this operation.
void anotar_fallo_drive(const FalloDrive& fallo) {
    const bool rechazo = fallo.clase == FalloDrive::Clase::http && fallo.estado == 401;
    anotar_fallo_proveedor(rechazo ? TipoFallo::autenticacion : TipoFallo::operacion,
                           fallo.mensaje);
}

// Every page of a listing, until `limite` entries. A page that fails ends it with what was
// gathered so far, and why the rest is missing: a caller that took the rest for absent would
// upload its files a second time.
std::vector<Json>
reunir_paginas(ParametrosListado& parametros, std::size_t limite,
               const std::function<ResultadoDrive<Json>(const ParametrosListado&)>& pedir) {
    std::vector<Json> elementos;
    do {
        auto pagina = pedir(parametros);
        if (!pagina) {
            anotar_fallo_drive(pagina.fallo());
            break;
        }
        // The token has to be read before the next line moves the page's content away.
        parametros.page_token = siguiente_pagina(pagina.valor());
        for (auto& archivo : archivos_de(std::move(pagina).valor())) {
            elementos.push_back(std::move(archivo));
        }
    } while (!parametros.page_token.empty() && elementos.size() < limite);
    return elementos;
}

} // namespace

// The list may be partial: after a failed page it holds the earlier ones, and only the thread's
// failure record tells that from a complete listing. Callers must look there before they treat a
// missing name as absent from Drive.
std::vector<Json> ServicioGoogleDrive::listar_elementos_directorio(ClienteDrive& cliente,
                                                                   const std::string& id_carpeta) {
    limpiar_fallo_proveedor();
    ParametrosListado parametros;
    parametros.q = consulta_hijos(id_carpeta);
    parametros.fields = CAMPOS_LISTADO_MOTOR;
    parametros.page_size = TAMANO_PAGINA_MOTOR;
    auto elementos = reunir_paginas(
        parametros, std::numeric_limits<std::size_t>::max(), [&](const ParametrosListado& p) {
            // The retries wrap one page's request, so a passing failure on a late page does not
            // fetch the earlier ones again.
            return reintentar([&] { return cliente.listar_archivos(p); });
        });
    // The engine pairs items with local files by name and trashes or replaces them by id: a
    // name no local file can carry, or an id that is no plain id, is left alone.
    std::erase_if(elementos, [](const Json& e) {
        if (guardia::entrada_drive_valida(e)) {
            return false;
        }
        guardia::avisar_nombre_omitido("Google Drive", json_util::texto(e, "name"));
        return true;
    });
    return elementos;
}

// Sets the item's trashed flag and nothing else, so it can still be restored. Repeating the
// request is harmless, since a retry sets the same flag to the same value.
bool ServicioGoogleDrive::mover_a_papelera(ClienteDrive& cliente, const std::string& id) {
    limpiar_fallo_proveedor();
    const auto r = reintentar([&] {
        return cliente.actualizar_archivo(id, Json{{"trashed", true}}, "id");
    });
    if (!r) {
        anotar_fallo_drive(r.fallo());
    }
    return r.ok();
}

std::vector<Json> ServicioGoogleDrive::listar_archivos_y_carpetas(ClienteDrive& cliente,
                                                                  const std::string& id_carpeta,
                                                                  const std::string& filtro_texto) {
    limpiar_fallo_proveedor();
    ParametrosListado parametros;
    parametros.q = consulta_hijos(id_carpeta, filtro_texto);
    parametros.fields = CAMPOS_LISTADO_VISUAL;
    parametros.page_size = TAMANO_PAGINA_VISUAL;
    // Folders are requested first, so when the limit ends the listing it is the files at the end
    // that are left out. The sorting below then only rearranges what was gathered.
    parametros.order_by = "folder,name";
    std::vector<Json> elementos =
        reunir_paginas(parametros, MAXIMO_ELEMENTOS_VISUALES, [&](const ParametrosListado& p) {
            return reintentar([&] { return cliente.listar_archivos(p); });
        });

    std::vector<Json> carpetas;
    std::vector<Json> archivos;
    for (auto& elemento : elementos) {
        // The type check comes first because value() throws on JSON that is not an object; such an
        // entry is put with the files.
        const bool carpeta = elemento.is_object() && elemento.value("mimeType", "") == TIPO_CARPETA;
        (carpeta ? carpetas : archivos).push_back(std::move(elemento));
    }
    ordenar_por_nombre(carpetas);
    ordenar_por_nombre(archivos);
    for (auto& archivo : archivos) {
        carpetas.push_back(std::move(archivo));
    }
    return carpetas;
}

// Hands over each page as it arrives, in Drive's order and without the local sorting of the full
// listing. True means the last page was delivered and accepted. False with an empty failure record
// means that the receiver asked to stop.
bool ServicioGoogleDrive::listar_archivos_y_carpetas_por_paginas(
    ClienteDrive& cliente, const std::string& id_carpeta, const std::string& filtro_texto,
    const std::function<bool(std::vector<Json>&&)>& pagina) {
    limpiar_fallo_proveedor();
    ParametrosListado parametros;
    parametros.q = consulta_hijos(id_carpeta, filtro_texto);
    parametros.fields = CAMPOS_LISTADO_VISUAL;
    parametros.page_size = TAMANO_PAGINA_VISUAL;
    parametros.order_by = "folder,name";
    for (;;) {
        auto respuesta = reintentar([&] { return cliente.listar_archivos(parametros); });
        if (!respuesta) {
            anotar_fallo_drive(respuesta.fallo());
            return false;
        }
        // Kept as a copy, because the answer is moved into the receiver's page on the next line.
        const std::string siguiente = siguiente_pagina(respuesta.valor());
        if (!pagina(archivos_de(std::move(respuesta).valor()))) {
            return false;
        }
        if (siguiente.empty()) {
            return true;
        }
        // Catches a token that comes back unchanged: if the request for page "A" names "A" as the
        // next one, the loop would fetch it again without end.
        if (siguiente == parametros.page_token) {
            // A server that cannot move on would keep us here for ever.
            anotar_fallo_proveedor(TipoFallo::operacion,
                                   "Google Drive repitió la misma página del listado");
            return false;
        }
        parametros.page_token = siguiente;
        parametros.page_size = TAMANO_PAGINA_VISUAL_SIGUIENTES;
    }
}

std::optional<Json> ServicioGoogleDrive::crear_carpeta(ClienteDrive& cliente,
                                                       const std::string& nombre,
                                                       const std::string& id_padre) {
    limpiar_fallo_proveedor();
    const Json metadatos{
        {"name", nombre}, {"mimeType", TIPO_CARPETA}, {"parents", Json::array({id_padre})}};
    auto creada =
        reintentar([&] { return cliente.crear_archivo(metadatos, CAMPOS_CARPETA_CREADA); });
    if (!creada) {
        anotar_fallo_drive(creada.fallo());
        return std::nullopt;
    }
    // Without an id nothing could later be put in the folder, so the answer counts as no folder.
    if (id_de(creada.valor()).empty()) {
        return std::nullopt;
    }
    return std::move(creada).valor();
}

// Tries to replace the content of a known file, then falls back to creating a new one. A failed
// update throws nothing; an exception for a failed request comes from the creation at the end.
Json ServicioGoogleDrive::subir_archivo(ClienteDrive& cliente,
                                        const std::filesystem::path& ruta_local,
                                        const std::string& nombre, const std::string& id_padre,
                                        const std::optional<std::string>& id_archivo,
                                        std::int64_t tamano_bytes) {
    // Relies on the size the caller states, and a size exactly at the threshold still goes in a
    // single request.
    bool reanudable = tamano_bytes > UMBRAL_SUBIDA_REANUDABLE;

    if (id_archivo && !id_archivo->empty()) {
        // One session per call, kept across retries so a retry resumes it.
        SesionReanudable sesion;
        // The update sends no new name or parent, so the file keeps those it has in Drive;
        // `nombre` and `id_padre` matter only for the creation below.
        auto actualizado = reintentar([&] {
            return reanudable
                       ? cliente.subir_reanudable(*id_archivo, Json::object(), ruta_local,
                                                  CAMPOS_SUBIDA, sesion)
                       : cliente.actualizar_contenido(*id_archivo, ruta_local, CAMPOS_SUBIDA);
        });
        if (actualizado) {
            return std::move(actualizado).valor();
        }
        // The file may have been deleted remotely in the meantime: upload it anew.
    }

    // A new file's single request carries the content in memory; never a large one.
    if (!reanudable && tamano_real(ruta_local) > LIMITE_SUBIDA_EN_MEMORIA) {
        reanudable = true;
    }
    const Json metadatos{{"name", nombre}, {"parents", Json::array({id_padre})}};
    // A separate session from the update's, which belongs to the existing file's id and cannot
    // carry the creation of another file.
    SesionReanudable sesion;
    return reintentar([&] {
               return reanudable
                          ? cliente.subir_reanudable(std::nullopt, metadatos, ruta_local,
                                                     CAMPOS_SUBIDA, sesion)
                          : cliente.crear_con_contenido(metadatos, ruta_local, CAMPOS_SUBIDA);
           })
        .valor_o_lanzar();
}

// Deletes the item outright instead of setting the flag that `mover_a_papelera` uses. On false the
// reason is in the thread's failure record.
bool ServicioGoogleDrive::eliminar_archivo(ClienteDrive& cliente, const std::string& id) {
    limpiar_fallo_proveedor();
    const auto r = reintentar([&] { return cliente.eliminar_archivo(id); });
    if (!r) {
        anotar_fallo_drive(r.fallo());
    }
    return r.ok();
}

} // namespace tarvelin::google
