/*
 * Keeps the Drive tree in two maps, archivos_ by id and hijos_ from parent to children, which must
 * change together. New content arrives as a temporary file already on disk; crear and actualizar
 * check it against the tree and the quota, then move it to a path named by the item's id. Like
 * eliminar, they number their changes in the log and raise cambiado_, which guardar_si_cambio
 * later turns into a write of google.json. Public methods that touch the tree take mutex_
 * themselves, while the private helpers expect it held, since one thread cannot lock a std::mutex
 * twice.
 */
#include "almacen.h"

#include <deque>
#include <fstream>
#include <iostream>
#include <utility>

#include "../escritura_atomica.h"
#include "../resumenes.h"
#include "errores.h"

namespace tarvelin::nube_local::google {

namespace fs = std::filesystem;

namespace {

// 15 GiB, or 16106127360 bytes. The ull suffix makes the product 64 bits wide; plain int would
// overflow.
constexpr std::uint64_t kLimitePredeterminado = 15ull * 1024 * 1024 * 1024;
const std::string kMd5Vacio = md5_hex("");

std::string nuevo_id() {
    return "1" + texto_aleatorio(32);
}

// A client-supplied time kept in our own RFC 3339 form; now when absent.
std::string hora_de(const Json& metadatos, const char* clave) {
    auto it = metadatos.find(clave);
    // A JSON null counts as absent, so an update with a null modifiedTime means now. Other types
    // and unreadable texts throw while the callers have not yet touched the tree.
    if (it == metadatos.end() || it->is_null()) {
        return hora_rfc3339_ahora();
    }
    if (!it->is_string()) {
        throw valor_invalido(clave);
    }
    auto ms = leer_hora(it->get<std::string>());
    if (!ms) {
        throw valor_invalido(clave);
    }
    return hora_rfc3339(std::chrono::system_clock::time_point(std::chrono::milliseconds(*ms)));
}

ErrorDrive sin_permiso() {
    return ErrorDrive(403, "insufficientFilePermissions",
                      "The user does not have sufficient permissions for this file.");
}

} // namespace

AlmacenDrive::AlmacenDrive(fs::path carpeta, bool persistente)
    : carpeta_(std::move(carpeta)), persistente_(persistente) {
    fs::create_directories(carpeta_ / "contenido");
    fs::create_directories(carpeta_ / "tmp");
    // Temporary files of a previous run belonged to uploads that can no longer finish.
    for (const auto& e : fs::directory_iterator(carpeta_ / "tmp")) {
        std::error_code ec;
        fs::remove_all(e.path(), ec);
    }
    // Held for both calls below, because neither reiniciar_sin_bloqueo nor cargar locks. The reset
    // comes first so that a missing google.json leaves a usable Drive with a root, and so that
    // cargar finds default account values to fall back on.
    std::lock_guard bloqueo(mutex_);
    reiniciar_sin_bloqueo();
    if (persistente_) {
        cargar();
    }
}

void AlmacenDrive::reiniciar_sin_bloqueo() {
    cambios_.clear();
    // The counter moves on and is not put back to 1, so a position handed out before a reset falls
    // below primer_cambio_ and is refused. With siguiente_cambio_ at 8, both become 9 and the old
    // position 8 no longer passes.
    primer_cambio_ = ++siguiente_cambio_;
    archivos_.clear();
    hijos_.clear();
    secuencia_ = 0;
    uso_ = 0;
    nombre_usuario_ = "Usuario Nube Local";
    correo_ = "usuario@nube-local.test";
    foto_.clear();
    limite_ = kLimitePredeterminado;
    ArchivoDrive raiz;
    // The root gets a fresh id at each reset, so ids from before it stop resolving. Its padre
    // stays empty, which is what ends the climbs in en_papelera, ruta_visible and the cycle check
    // of actualizar.
    raiz.id = raiz_ = nuevo_id();
    raiz.nombre = "My Drive";
    raiz.tipo_mime = kTipoCarpeta;
    raiz.creado = raiz.modificado = hora_rfc3339_ahora();
    raiz.secuencia = secuencia_++;
    archivos_.emplace(raiz.id, raiz);
}

void AlmacenDrive::cargar() {
    std::ifstream entrada(carpeta_ / "google.json");
    if (!entrada) {
        return;
    }
    try {
        Json j = Json::parse(entrada);
        // The root made by the reset has to go, or it would stay in archivos_ beside the one read
        // from the file. Anything that throws from here on ends in the catch, which resets again,
        // so a half-read tree is never kept.
        archivos_.clear();
        hijos_.clear();
        uso_ = 0;
        raiz_ = j.at("raiz").get<std::string>();
        secuencia_ = j.value("secuencia", std::uint64_t{0});
        // The log itself is not kept: positions handed out before the restart are refused.
        siguiente_cambio_ = j.value("cambio", std::uint64_t{1}) + 1;
        primer_cambio_ = siguiente_cambio_;
        const auto& cuenta = j.at("cuenta");
        nombre_usuario_ = cuenta.value("displayName", nombre_usuario_);
        correo_ = cuenta.value("emailAddress", correo_);
        foto_ = cuenta.value("photoLink", "");
        // A missing, null or negative limit loads as no limit, not as the default quota.
        limite_ = cuenta.contains("limit") && cuenta["limit"].is_number_unsigned()
                      ? std::optional<std::uint64_t>(cuenta["limit"].get<std::uint64_t>())
                      : std::nullopt;
        // Neither hijos_ nor uso_ is stored; both are rebuilt here from the items. Three files of
        // 10, 20 and 30 bytes give a uso_ of 60, trashed ones included, and folders add nothing.
        for (const auto& e : j.at("archivos")) {
            auto a = ArchivoDrive::desde_json(e);
            if (!a.padre.empty()) {
                hijos_[a.padre].insert(a.id);
            }
            if (!a.es_carpeta()) {
                uso_ += a.tamano;
            }
            archivos_.emplace(a.id, std::move(a));
        }
        if (archivos_.count(raiz_) == 0) {
            throw std::runtime_error("no root folder");
        }
    } catch (const std::exception& e) {
        std::cerr << "nube-local: google.json is unreadable (" << e.what()
                  << "); starting with an empty Drive\n";
        reiniciar_sin_bloqueo();
    }
}

void AlmacenDrive::guardar_si_cambio() {
    // The flag is cleared before the state is read. A change made after the snapshot raises it
    // again and reaches the next save; clearing it after the write would lose that change.
    if (!persistente_ || !cambiado_.exchange(false)) {
        return;
    }
    Json j;
    {
        // mutex_ is held only while the state is copied into j. Turning it into text and writing
        // it happen after the block, so requests do not wait for the disk.
        std::lock_guard bloqueo(mutex_);
        Json cuenta = {{"displayName", nombre_usuario_},
                       {"emailAddress", correo_},
                       {"photoLink", foto_},
                       {"limit", limite_ ? Json(*limite_) : Json(nullptr)}};
        Json archivos = Json::array();
        for (const auto& [id, a] : archivos_) {
            archivos.push_back(a.a_json());
        }
        j = {{"raiz", raiz_},
             {"secuencia", secuencia_},
             {"cambio", siguiente_cambio_},
             {"cuenta", cuenta},
             {"archivos", std::move(archivos)}};
    }
    std::lock_guard escritor(mutex_guardado_);
    if (!escribir_atomico(carpeta_ / "google.json", j.dump())) {
        cambiado_ = true; // tried again at the next save
    }
}

std::string AlmacenDrive::id_raiz() const {
    std::lock_guard bloqueo(mutex_);
    return raiz_;
}

// Call with mutex_ held. The reference points into archivos_: inserting other items does not
// invalidate it, but erasing this one does.
const ArchivoDrive& AlmacenDrive::buscar_id(const std::string& id) const {
    auto it = archivos_.find(id == "root" ? raiz_ : id);
    if (it == archivos_.end()) {
        throw no_encontrado(id);
    }
    return it->second;
}

ArchivoDrive& AlmacenDrive::buscar_id(const std::string& id) {
    // The cast is sound because this overload runs on a non-const object, so the item found is not
    // const either.
    return const_cast<ArchivoDrive&>(std::as_const(*this).buscar_id(id));
}

bool AlmacenDrive::en_papelera(const ArchivoDrive& a) const {
    const ArchivoDrive* actual = &a;
    while (actual) {
        // Only the item that was trashed carries the flag; those below it derive their state by
        // climbing. With /a/b/c and only a flagged, c counts as trashed, and clearing the flag on
        // a restores b and c without touching them.
        if (actual->papelera_explicita) {
            return true;
        }
        auto it = archivos_.find(actual->padre);
        actual = it == archivos_.end() ? nullptr : &it->second;
    }
    return false;
}

ArchivoDrive AlmacenDrive::copia(const ArchivoDrive& a) const {
    ArchivoDrive c = a;
    // The en_papelera field of stored items is not maintained, so it is worked out here for each
    // copy. Code that reads it must work on a result of copia, not on an entry of archivos_.
    c.en_papelera = en_papelera(a);
    return c;
}

ArchivoDrive AlmacenDrive::obtener(const std::string& id) const {
    std::lock_guard bloqueo(mutex_);
    return copia(buscar_id(id));
}

std::vector<ArchivoDrive> AlmacenDrive::buscar(const Consulta& q) const {
    std::lock_guard bloqueo(mutex_);
    std::vector<ArchivoDrive> r;
    auto probar = [&](const ArchivoDrive& a) {
        if (a.id == raiz_) {
            return;
        }
        // The query is evaluated on the copy because only there is en_papelera filled in.
        auto c = copia(a);
        if (q.evaluar(c)) {
            r.push_back(std::move(c));
        }
    };
    // When the query can match only children of one folder, the index spares a walk over the whole
    // tree. Each child still goes through the full query, and a parent with no entry gives an
    // empty result, not an error. Both containers are unordered, so the caller has to sort.
    if (auto padre = q.padre_requerido()) {
        auto it = hijos_.find(*padre);
        if (it != hijos_.end()) {
            for (const auto& id : it->second) {
                probar(archivos_.at(id));
            }
        }
    } else {
        for (const auto& [id, a] : archivos_) {
            probar(a);
        }
    }
    return r;
}

std::string AlmacenDrive::padre_de_metadatos(const Json& metadatos) const {
    auto it = metadatos.find("parents");
    if (it == metadatos.end() || it->is_null() || (it->is_array() && it->empty())) {
        return raiz_;
    }
    if (!it->is_array() || !it->front().is_string()) {
        throw valor_invalido("parents");
    }
    if (it->size() > 1) {
        throw ErrorDrive(403, "cannotAddParent",
                         "Increasing the number of parents is not allowed.");
    }
    const auto& padre = buscar_id(it->front().get<std::string>());
    if (!padre.es_carpeta()) {
        throw ErrorDrive(400, "badRequest", "The specified parent is not a folder.", "parents");
    }
    // Returns the stored id and not the text received, so the alias "root" never ends up in an
    // item's padre or as a key of hijos_.
    return padre.id;
}

void AlmacenDrive::validar_creacion(const Json& metadatos) const {
    std::lock_guard bloqueo(mutex_);
    // Only the exceptions matter here. crear runs the same check again, because the lock is
    // released in between and the folder may have been deleted while the content was arriving.
    padre_de_metadatos(metadatos);
}

void AlmacenDrive::comprobar_cuota(std::uint64_t anterior, std::uint64_t nuevo) const {
    // Takes the old size off before adding the new one. With a limit of 100 and 90 in use,
    // replacing 30 bytes by 35 gives 95 and passes, while 45 gives 105 and is refused. A
    // replacement that does not grow passes even when usage is already over the limit.
    if (limite_ && nuevo > anterior && uso_ - anterior + nuevo > *limite_) {
        throw ErrorDrive(403, "storageQuotaExceeded",
                         "The user's Drive storage quota has been exceeded.", "", "parameter",
                         "usageLimits");
    }
}

void AlmacenDrive::poner_contenido(ArchivoDrive& a,
                                   const std::optional<ContenidoNuevo>& contenido) {
    if (!contenido) {
        return;
    }
    // The rename replaces any earlier content of this id. It goes first because it can throw, and
    // uso_, the size and the md5 then still describe the old content. For a new item a.tamano is
    // 0, so the same formula only adds.
    fs::rename(contenido->temporal, ruta_contenido(a.id));
    uso_ = uso_ - a.tamano + contenido->tamano;
    a.tamano = contenido->tamano;
    a.md5 = contenido->md5;
}

ArchivoDrive AlmacenDrive::crear(const Json& metadatos, const std::string& tipo_contenido,
                                 const std::optional<ContenidoNuevo>& contenido) {
    std::lock_guard bloqueo(mutex_);
    ArchivoDrive a;
    a.padre = padre_de_metadatos(metadatos);
    auto nombre = metadatos.find("name");
    if (nombre != metadatos.end() && !nombre->is_null() && !nombre->is_string()) {
        throw valor_invalido("name");
    }
    // A missing or null name becomes "Untitled"; any other type was refused just above. Names need
    // not be unique, since items are told apart by id.
    a.nombre =
        nombre != metadatos.end() && nombre->is_string() ? nombre->get<std::string>() : "Untitled";
    auto tipo = metadatos.find("mimeType");
    a.tipo_mime = tipo != metadatos.end() && tipo->is_string() ? tipo->get<std::string>()
                  : !tipo_contenido.empty()                    ? tipo_contenido
                                                               : "application/octet-stream";
    if (a.es_carpeta() && contenido && contenido->tamano > 0) {
        throw ErrorDrive(400, "badRequest", "A folder cannot have content.");
    }
    a.creado = hora_de(metadatos, "createdTime");
    a.modificado = hora_de(metadatos, "modifiedTime");
    a.papelera_explicita = metadatos.value("trashed", false);
    // The last check before the shared state changes: the sequence number is used up and the file
    // moved only after it has passed.
    comprobar_cuota(0, contenido ? contenido->tamano : 0);
    a.id = nuevo_id();
    a.secuencia = secuencia_++;
    a.md5 = kMd5Vacio;
    // Without content nothing is written to disk: the item keeps size 0 and the md5 set above, and
    // ruta_contenido names a file that does not exist.
    if (!a.es_carpeta()) {
        poner_contenido(a, contenido);
    }
    // The index and the log take the id before the emplace below, which moves a away and leaves
    // its strings unspecified.
    hijos_[a.padre].insert(a.id);
    anotar_cambio(a.id, false);
    auto [it, nuevo] = archivos_.emplace(a.id, std::move(a));
    cambiado_ = true;
    return copia(it->second);
}

ArchivoDrive AlmacenDrive::actualizar(const std::string& id, const Json& metadatos,
                                      const std::string& agregar_padres,
                                      const std::string& quitar_padres,
                                      const std::string& tipo_contenido,
                                      const std::optional<ContenidoNuevo>& contenido) {
    std::lock_guard bloqueo(mutex_);
    auto& a = buscar_id(id);
    if (a.id == raiz_) {
        throw sin_permiso();
    }
    // An id equal to the item's own is accepted, so a client may send it back unchanged. Moves go
    // through agregar_padres and quitar_padres only.
    if (metadatos.contains("parents") || (metadatos.contains("id") && metadatos["id"] != a.id)) {
        throw ErrorDrive(403, "fieldNotWritable",
                         "The resource body includes fields which are not directly writable.");
    }
    // Validate everything before changing anything, so a refused update leaves no trace.
    auto nombre = metadatos.find("name");
    if (nombre != metadatos.end() && !nombre->is_string()) {
        throw valor_invalido("name");
    }
    auto papelera = metadatos.find("trashed");
    if (papelera != metadatos.end() && !papelera->is_boolean()) {
        throw valor_invalido("trashed");
    }
    std::optional<std::string> modificado;
    if (metadatos.contains("modifiedTime")) {
        modificado = hora_de(metadatos, "modifiedTime");
    }
    // Works out the final parent in a local. For an item under A, removing A and adding B ends at
    // B; adding B alone is refused because padre is still A; removing A alone leaves it empty and
    // is refused further down. Removing a folder that is not the parent has no effect.
    std::string padre = a.padre;
    for (const auto& q : partir_comas(quitar_padres)) {
        if ((q == "root" ? raiz_ : q) == padre) {
            padre.clear();
        }
    }
    auto agregar = partir_comas(agregar_padres);
    if (agregar.size() > 1 || (!agregar.empty() && !padre.empty())) {
        throw ErrorDrive(403, "cannotAddParent",
                         "Increasing the number of parents is not allowed.");
    }
    if (!agregar.empty()) {
        const auto& nuevo = buscar_id(agregar.front());
        if (!nuevo.es_carpeta()) {
            throw ErrorDrive(400, "badRequest", "The specified parent is not a folder.",
                             "addParents");
        }
        // Climbs from the new parent to the root looking for the item itself. Moving a below
        // /a/b/c visits c, b and then a, and is refused; moving a into itself fails at the first
        // step. A cycle let through here would make en_papelera and ruta_visible loop forever.
        for (const ArchivoDrive* p = &nuevo; p;) {
            if (p->id == a.id) {
                throw ErrorDrive(400, "invalidParent", "The specified parent would create a cycle.",
                                 "addParents");
            }
            auto it = archivos_.find(p->padre);
            p = it == archivos_.end() ? nullptr : &it->second;
        }
        padre = nuevo.id;
    }
    if (padre.empty()) {
        throw ErrorDrive(403, "cannotRemoveParent", "An item must keep one parent.");
    }
    if (contenido && a.es_carpeta()) {
        throw ErrorDrive(400, "badRequest", "A folder cannot have content.");
    }
    if (contenido) {
        comprobar_cuota(a.tamano, contenido->tamano);
    }

    if (nombre != metadatos.end()) {
        a.nombre = nombre->get<std::string>();
    }
    if (papelera != metadatos.end()) {
        a.papelera_explicita = papelera->get<bool>();
    }
    // A mimeType that would turn a file into a folder, or change a folder's type, is ignored
    // without an error. The upload's own type counts only when the metadata has no mimeType key at
    // all.
    if (auto tipo = metadatos.find("mimeType");
        tipo != metadatos.end() && tipo->is_string() && !a.es_carpeta() && *tipo != kTipoCarpeta) {
        a.tipo_mime = tipo->get<std::string>();
    } else if (contenido && !tipo_contenido.empty() && !metadatos.contains("mimeType")) {
        a.tipo_mime = tipo_contenido;
    }
    // hijos_ and a.padre have to change together: buscar finds children through the first, while
    // trash state and paths follow the second.
    if (padre != a.padre) {
        hijos_[a.padre].erase(a.id);
        hijos_[padre].insert(a.id);
        a.padre = padre;
    }
    if (contenido) {
        poner_contenido(a, contenido);
        a.modificado = hora_rfc3339_ahora();
    }
    // Comes after the content step so that a time given by the client wins over the upload time.
    // An update with neither, such as a rename, leaves modificado as it was.
    if (modificado) {
        a.modificado = *modificado;
    }
    anotar_cambio(a.id, false);
    cambiado_ = true;
    return copia(a);
}

void AlmacenDrive::eliminar(const std::string& id) {
    std::lock_guard bloqueo(mutex_);
    const auto& objetivo = buscar_id(id);
    if (objetivo.id == raiz_) {
        throw sin_permiso();
    }
    // Done while objetivo is still valid: the loop erases the item it refers to. An id left in the
    // parent's set would make the at() call in buscar throw.
    hijos_[objetivo.padre].erase(objetivo.id);
    // Walks the subtree breadth first over copied ids. Each item found gets its own deletion entry
    // in the log, so a folder with two files yields three.
    std::deque<std::string> pendientes{objetivo.id};
    while (!pendientes.empty()) {
        auto actual = std::move(pendientes.front());
        pendientes.pop_front();
        if (auto h = hijos_.find(actual); h != hijos_.end()) {
            pendientes.insert(pendientes.end(), h->second.begin(), h->second.end());
            hijos_.erase(h);
        }
        auto it = archivos_.find(actual);
        if (it != archivos_.end()) {
            if (!it->second.es_carpeta()) {
                uso_ -= it->second.tamano;
            }
            archivos_.erase(it);
            anotar_cambio(actual, true);
        }
        std::error_code ec;
        // Folders have no content file, and a removal that fails is ignored: the item is already
        // gone from the tree.
        fs::remove(ruta_contenido(actual), ec);
    }
    cambiado_ = true;
}

fs::path AlmacenDrive::nuevo_temporal() const {
    return carpeta_ / "tmp" / texto_aleatorio(24);
}

fs::path AlmacenDrive::ruta_contenido(const std::string& id) const {
    return carpeta_ / "contenido" / id;
}

Json AlmacenDrive::about() const {
    std::lock_guard bloqueo(mutex_);
    std::uint64_t en_papelera_bytes = 0;
    for (const auto& [id, a] : archivos_) {
        // Counts files below a trashed folder as well as those trashed themselves. These bytes are
        // also part of uso_, so trash is a share of usage and not an addition to it.
        if (!a.es_carpeta() && en_papelera(a)) {
            en_papelera_bytes += a.tamano;
        }
    }
    Json usuario = {{"kind", "drive#user"},
                    {"displayName", nombre_usuario_},
                    {"me", true},
                    {"permissionId", "00000000000000000001"},
                    {"emailAddress", correo_}};
    if (!foto_.empty()) {
        usuario["photoLink"] = foto_;
    }
    Json cuota = Json::object();
    // No limit at all means unlimited storage, as Drive reports it.
    if (limite_) {
        cuota["limit"] = std::to_string(*limite_);
    }
    cuota["usage"] = std::to_string(uso_);
    cuota["usageInDrive"] = std::to_string(uso_);
    cuota["usageInDriveTrash"] = std::to_string(en_papelera_bytes);
    return {{"kind", "drive#about"}, {"user", usuario},
            {"storageQuota", cuota}, {"maxUploadSize", "5242880000000"},
            {"appInstalled", false}, {"canCreateDrives", false}};
}

void AlmacenDrive::configurar_cuenta(const Json& j) {
    std::lock_guard bloqueo(mutex_);
    nombre_usuario_ = j.value("displayName", nombre_usuario_);
    correo_ = j.value("emailAddress", correo_);
    foto_ = j.value("photoLink", foto_);
    // An absent limit keeps the current one, while null removes it. A negative or fractional
    // number throws. The new limit is not compared with uso_: set below it, files can still shrink
    // but not grow.
    if (j.contains("limit")) {
        const auto& l = j["limit"];
        if (l.is_null()) {
            limite_.reset();
        } else if (l.is_number_unsigned()) {
            limite_ = l.get<std::uint64_t>();
        } else if (l.is_string() && leer_entero(l.get<std::string>())) {
            limite_ = *leer_entero(l.get<std::string>());
        } else {
            throw std::invalid_argument("limit must be a number, a numeric text or null");
        }
    }
    cambiado_ = true;
}

std::string AlmacenDrive::ruta_visible(const ArchivoDrive& a) const {
    std::string ruta;
    for (const ArchivoDrive* p = &a; p && p->id != raiz_;) {
        // Each name goes in front, since the climb runs from the item upwards: for b inside a the
        // text is "/b" and then "/a/b". The root's own name is left out, and the root itself gives
        // "/".
        ruta.insert(0, "/" + p->nombre);
        auto it = archivos_.find(p->padre);
        p = it == archivos_.end() ? nullptr : &it->second;
    }
    return ruta.empty() ? "/" : ruta;
}

Json AlmacenDrive::volcado() const {
    std::lock_guard bloqueo(mutex_);
    std::vector<std::pair<std::string, Json>> filas;
    for (const auto& [id, a] : archivos_) {
        if (id == raiz_) {
            continue;
        }
        Json r = recurso(copia(a));
        Json fila = {{"id", a.id},
                     {"name", a.nombre},
                     {"mimeType", a.tipo_mime},
                     {"parents", Json::array({a.padre})},
                     {"trashed", r["trashed"]},
                     {"explicitlyTrashed", a.papelera_explicita},
                     {"createdTime", a.creado},
                     {"modifiedTime", a.modificado},
                     {"ruta", ruta_visible(a)}};
        if (!a.es_carpeta()) {
            fila["size"] = std::to_string(a.tamano);
            fila["md5Checksum"] = a.md5;
        }
        // The id after the path gives items with the same path a fixed order, which the unordered
        // map would not. The key is a complete string before fila is moved, as std::move alone
        // moves nothing.
        filas.emplace_back(fila["ruta"].get<std::string>() + "\n" + a.id, std::move(fila));
    }
    std::sort(filas.begin(), filas.end(),
              [](const auto& x, const auto& y) { return x.first < y.first; });
    Json lista = Json::array();
    for (auto& [clave, fila] : filas) {
        lista.push_back(std::move(fila));
    }
    return {{"raiz", raiz_}, {"archivos", std::move(lista)}};
}

void AlmacenDrive::reiniciar() {
    std::lock_guard bloqueo(mutex_);
    std::error_code ec;
    fs::remove_all(carpeta_ / "contenido", ec);
    // Has to exist again before the next upload, because poner_contenido renames into it and a
    // rename does not create directories.
    fs::create_directories(carpeta_ / "contenido");
    reiniciar_sin_bloqueo();
    cambiado_ = true;
}

void AlmacenDrive::anotar_cambio(const std::string& id, bool eliminado) {
    // A later change of the same item replaces the earlier one, as the feed reports each item
    // once with its latest state.
    std::erase_if(cambios_, [&](const CambioDrive& c) { return c.id == id; });
    // Appending keeps the log sorted by numero, which cambios_desde relies on. With A at 5 and B
    // at 6, a new change of A leaves B at 6 and A at 7.
    cambios_.push_back({siguiente_cambio_++, id, eliminado, hora_rfc3339_ahora()});
}

std::uint64_t AlmacenDrive::posicion_cambios() const {
    std::lock_guard bloqueo(mutex_);
    // The number of the next change, so asking cambios_desde for it at once gives an empty last
    // page.
    return siguiente_cambio_;
}

PaginaCambios AlmacenDrive::cambios_desde(std::uint64_t desde, std::size_t maximo) const {
    std::lock_guard bloqueo(mutex_);
    if (desde < primer_cambio_ || desde > siguiente_cambio_) {
        throw ErrorDrive(410, "invalid", "Invalid page token.", "pageToken", "parameter");
    }
    PaginaCambios pagina;
    pagina.siguiente = siguiente_cambio_;
    for (const auto& c : cambios_) {
        if (c.numero < desde) {
            continue;
        }
        // The first change that does not fit becomes the next position. With changes 5, 6 and 7, a
        // start of 5 and a maximum of 2, the page holds 5 and 6 and continues at 7; the next one
        // holds 7, continues at 8 and has fin true.
        if (pagina.cambios.size() == maximo) {
            pagina.siguiente = c.numero;
            pagina.fin = false;
            break;
        }
        std::optional<ArchivoDrive> archivo;
        if (auto it = archivos_.find(c.id); it != archivos_.end() && !c.eliminado) {
            archivo = copia(it->second);
        }
        pagina.cambios.emplace_back(c, std::move(archivo));
    }
    return pagina;
}

void AlmacenDrive::olvidar_cambios() {
    std::lock_guard bloqueo(mutex_);
    cambios_.clear();
    // Every position handed out so far, the current one included, is refused from now on.
    primer_cambio_ = ++siguiente_cambio_;
}

} // namespace tarvelin::nube_local::google
