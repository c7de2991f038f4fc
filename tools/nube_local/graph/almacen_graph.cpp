/*
 * Keeps a drive's tree of files and folders in memory, with each file's bytes in a separate file
 * under carpeta_, and answers lookups, writes, change queries and Graph-shaped JSON from it. Each
 * element names its parent in padre and hijos_ holds the reverse lists, so both must change
 * together. Helpers such as buscar_id, copia, hijo_con_nombre and quitar expect the caller to hold
 * mutex_; the methods that call them take it. A write validates, alters the maps, logs the item
 * through anotar_cambio and sets cambiado_. guardar_si_cambio later turns that flag into
 * graph.json, which the constructor reads back when persistente_ is set.
 */
#include "almacen_graph.h"

#include <algorithm>
#include <fstream>
#include <iostream>

#include "../escritura_atomica.h"
#include "../resumenes.h"
#include "errores_graph.h"
#include "hashes_graph.h"
#include "services/proveedores/plegado_mayusculas.h"

namespace tarvelin::nube_local::graph {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kTotalPredeterminado = 5368709120ull; // 5 GiB, a free personal plan
// These account values come back at each reset, until configurar_cuenta or a loaded state replaces
// them.
const char* const kNombrePredeterminado = "Usuaria Local";
const char* const kCorreoPredeterminado = "usuaria@nube-local.example";

bool mismo_nombre(const std::string& a, const std::string& b) {
    // OneDrive takes names differing only in letter case for one name.
    return plegar_mayusculas(a) == plegar_mayusculas(b);
}

// What Microsoft documents as refused in OneDrive and SharePoint names: the characters
// " * : < > ? / \ |, a space at either end, a dot at the end, a few reserved names (whatever
// their case), "_vti_" anywhere, and more than 255 characters (UTF-16 units).
void validar_nombre(const std::string& nombre) {
    // Built once, on first use. The loop adds com0 to com9 and lpt0 to lpt9. The whole name must
    // equal an entry, so "con" is refused but "con.txt" is not.
    static const std::vector<std::string> reservados = [] {
        std::vector<std::string> r = {".lock", "con", "prn", "aux", "nul", "desktop.ini"};
        for (char n = '0'; n <= '9'; ++n) {
            r.push_back(std::string("com") + n);
            r.push_back(std::string("lpt") + n);
        }
        return r;
    }();
    // Code points above U+FFFF take two UTF-16 units: 127 emoji of that kind count 254 and pass,
    // 128 count 256 and are refused.
    std::size_t unidades = 0;
    for (char32_t c : a_utf32(nombre)) {
        unidades += c > 0xFFFF ? 2 : 1;
    }
    const std::string plegado = plegar_mayusculas(nombre);
    const bool reservado =
        std::find(reservados.begin(), reservados.end(), plegado) != reservados.end() ||
        plegado.find("_vti_") != std::string::npos;
    // The empty test must stay first, because front() and back() are undefined on an empty string.
    if (nombre.empty() || nombre.find_first_of("/\\*<>?:|\"") != std::string::npos ||
        nombre == "." || nombre == ".." || nombre.front() == ' ' || nombre.back() == ' ' ||
        nombre.back() == '.' || reservado || unidades > 255) {
        throw peticion_invalida("The name '" + nombre +
                                "' contains characters that are not "
                                "allowed.");
    }
}

// The whole decoded path below the drive's top may not pass 400 characters. `ruta_padre` is
// "/a/b" ("" for the top).
void validar_longitud_ruta(const std::string& ruta_padre, const std::string& nombre) {
    // Counts UTF-16 units as validar_nombre does. The joined text always starts with a slash that
    // is not part of the limit, hence the minus one below: "/a/b" and "c.txt" give 10 units,
    // counted as 9.
    std::size_t unidades = 0;
    for (char32_t c : a_utf32(ruta_padre + "/" + nombre)) {
        unidades += c > 0xFFFF ? 2 : 1;
    }
    if (unidades - 1 > 400) {
        throw peticion_invalida("The path of '" + nombre + "' is longer than 400 characters.");
    }
}

// Empty segments are dropped, so "/a//b/" gives "a" and "b", and "" or "/" gives no parts. The
// loop runs while i <= size so that a last segment without a closing slash is still taken; fin + 1
// then ends it.
std::vector<std::string> partir_ruta(const std::string& ruta) {
    std::vector<std::string> partes;
    std::size_t i = 0;
    while (i <= ruta.size()) {
        auto fin = ruta.find('/', i);
        if (fin == std::string::npos) {
            fin = ruta.size();
        }
        if (fin > i) {
            partes.push_back(ruta.substr(i, fin - i));
        }
        i = fin + 1;
    }
    return partes;
}

} // namespace

// Matching is exact and case-sensitive. Only an empty text selects the caller's default; an
// unknown word is an error, not a fallback.
Conflicto leer_conflicto(const std::string& texto, Conflicto defecto) {
    if (texto.empty()) {
        return defecto;
    }
    if (texto == "fail") {
        return Conflicto::fallar;
    }
    if (texto == "replace") {
        return Conflicto::reemplazar;
    }
    if (texto == "rename") {
        return Conflicto::renombrar;
    }
    throw peticion_invalida("Invalid value for @microsoft.graph.conflictBehavior: '" + texto +
                            "'.");
}

AlmacenGraph::AlmacenGraph(fs::path carpeta, bool persistente)
    : carpeta_(std::move(carpeta)), persistente_(persistente) {
    fs::create_directories(carpeta_);
    // The reset comes before loading so that a missing graph.json leaves a usable drive with a
    // root and default account.
    reiniciar_sin_bloqueo();
    if (persistente_) {
        cargar();
    }
}

// Takes no lock: the caller holds mutex_, except in the constructor, where no other thread can see
// the object yet. The drive id survives a reset unless it was cleared first, as cargar does after
// a failed load.
void AlmacenGraph::reiniciar_sin_bloqueo() {
    // A drive id in OneDrive Personal's form: 16 hex digits; item ids are "<drive>!<n>".
    if (id_drive_.empty()) {
        std::string hex = md5_hex(texto_aleatorio(16)).substr(0, 16);
        std::transform(hex.begin(), hex.end(), hex.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        id_drive_ = hex;
    }
    elementos_.clear();
    hijos_.clear();
    cambios_.clear();
    // Moving the counter on makes positions handed out earlier stale. If the next number was 5,
    // both become 6, so a client returning with 5 is below primer_cambio_ and cambios_desde gives
    // it no result.
    primer_cambio_ = ++siguiente_cambio_;
    // nuevo_id increments before use, so the root created below gets number 101.
    secuencia_ = 100;
    uso_ = 0;
    total_ = kTotalPredeterminado;
    nombre_usuario_ = kNombrePredeterminado;
    correo_ = kCorreoPredeterminado;
    upn_ = kCorreoPredeterminado;
    correo_propietario_ = kCorreoPredeterminado;
    ElementoGraph raiz;
    // The root is the one element whose padre stays empty; copia, eliminar and recurso recognise
    // it by that.
    raiz.id = nuevo_id();
    raiz.nombre = "root";
    raiz.carpeta = true;
    raiz.creado = raiz.modificado = hora_rfc3339_ahora();
    raiz_ = raiz.id;
    elementos_[raiz.id] = raiz;
    // Creates an empty child list. Each folder needs an entry even without children, because hijos
    // and guardar_si_cambio read it with at(), which throws on a missing key.
    hijos_[raiz.id];
    cambiado_ = true;
}

void AlmacenGraph::reiniciar() {
    std::vector<std::string> contenidos;
    {
        std::lock_guard bloqueo(mutex_);
        // Content file names derive from the ids, so the ids are gathered before the reset empties
        // the map. Folders have no content file.
        for (const auto& [id, e] : elementos_) {
            if (!e.carpeta) {
                contenidos.push_back(id);
            }
        }
        reiniciar_sin_bloqueo();
    }
    for (const auto& id : contenidos) {
        // The error code overload keeps a file that cannot be removed from throwing out of the
        // reset.
        std::error_code ec;
        fs::remove(ruta_contenido(id), ec);
    }
}

// Needs mutex_ held by the caller. secuencia_ is saved with the state, so numbering goes on after
// a restart instead of repeating ids.
std::string AlmacenGraph::nuevo_id() {
    return id_drive_ + "!" + std::to_string(++secuencia_);
}

std::string AlmacenGraph::id_raiz() const {
    std::lock_guard bloqueo(mutex_);
    return raiz_;
}

// Only translates the alias "root"; it does not check that the id exists.
std::string AlmacenGraph::resolver(const std::string& id) const {
    return id == "root" ? raiz_ : id;
}

// The reference points into elementos_, so it may be used only while mutex_ is held and the
// element is not erased. Callers that hand data out pass it through copia first.
const ElementoGraph& AlmacenGraph::buscar_id(const std::string& id) const {
    auto it = elementos_.find(resolver(id));
    if (it == elementos_.end()) {
        throw elemento_no_encontrado();
    }
    return it->second;
}

// Fills the two fields worked out on demand, ruta and hijos, so moving up the tree needs no stored
// paths. For b.txt in folder a, the walk builds "/b.txt" and then "/a/b.txt"; it stops at the
// root, whose own path is "". hijos counts direct children only.
ElementoGraph AlmacenGraph::copia(const ElementoGraph& e) const {
    ElementoGraph c = e;
    std::string ruta;
    for (const ElementoGraph* a = &e; !a->padre.empty(); a = &elementos_.at(a->padre)) {
        ruta = "/" + a->nombre + ruta;
    }
    c.ruta = ruta;
    if (e.carpeta) {
        auto it = hijos_.find(e.id);
        c.hijos = it == hijos_.end() ? 0 : it->second.size();
    }
    return c;
}

ElementoGraph AlmacenGraph::obtener(const std::string& id) const {
    std::lock_guard bloqueo(mutex_);
    return copia(buscar_id(id));
}

// Expects a real id, not the alias "root". Files have no entry in hijos_, so asking below a file
// gives null just as an unknown name does.
const ElementoGraph* AlmacenGraph::hijo_con_nombre(const std::string& padre,
                                                   const std::string& nombre) const {
    auto it = hijos_.find(padre);
    if (it == hijos_.end()) {
        return nullptr;
    }
    for (const auto& id : it->second) {
        const auto& e = elementos_.at(id);
        if (mismo_nombre(e.nombre, nombre)) {
            return &e;
        }
    }
    return nullptr;
}

ElementoGraph AlmacenGraph::por_ruta(const std::string& desde, const std::string& ruta) const {
    std::lock_guard bloqueo(mutex_);
    const ElementoGraph* actual = &buscar_id(desde);
    // Each step searches the children of the previous match. A path with no parts returns the
    // starting element, and a path that continues below a file ends as not found.
    for (const auto& parte : partir_ruta(ruta)) {
        actual = hijo_con_nombre(actual->id, parte);
        if (!actual) {
            throw elemento_no_encontrado();
        }
    }
    return copia(*actual);
}

std::vector<ElementoGraph> AlmacenGraph::hijos(const std::string& padre) const {
    std::lock_guard bloqueo(mutex_);
    const auto& carpeta = buscar_id(padre);
    if (!carpeta.carpeta) {
        throw peticion_invalida("The item is not a folder.");
    }
    std::vector<ElementoGraph> r;
    // Children come in the order they were added; replacing a file's content does not move it.
    for (const auto& id : hijos_.at(carpeta.id)) {
        r.push_back(copia(elementos_.at(id)));
    }
    return r;
}

// "informe.txt" → "informe 1.txt", "informe 2.txt"...; "Fotos" → "Fotos 1", as OneDrive
// renames on a clash.
std::string AlmacenGraph::nombre_libre(const std::string& padre, const std::string& nombre) const {
    // Only the last dot splits the name: "a.tar.gz" becomes "a.tar 1.gz". A dot in first place is
    // not an extension, so ".env" becomes ".env 1". The caller holds mutex_, which keeps the
    // candidate free until it is used.
    auto punto = nombre.rfind('.');
    const bool con_extension = punto != std::string::npos && punto > 0;
    const std::string base = con_extension ? nombre.substr(0, punto) : nombre;
    const std::string extension = con_extension ? nombre.substr(punto) : "";
    for (int n = 1;; ++n) {
        std::string candidato = base + " " + std::to_string(n) + extension;
        if (!hijo_con_nombre(padre, candidato)) {
            return candidato;
        }
    }
}

// The flag in the result tells whether a new folder was made. It is false only when replacing
// meets an existing folder, which is returned untouched with its children and without a logged
// change.
ResultadoEscritura AlmacenGraph::crear_carpeta(const std::string& padre, const std::string& nombre,
                                               Conflicto conflicto) {
    validar_nombre(nombre);
    std::lock_guard bloqueo(mutex_);
    const auto& p = buscar_id(padre);
    if (!p.carpeta) {
        throw peticion_invalida("The parent item is not a folder.");
    }
    validar_longitud_ruta(copia(p).ruta, nombre);
    std::string final = nombre;
    if (const auto* existente = hijo_con_nombre(p.id, nombre)) {
        switch (conflicto) {
        case Conflicto::fallar:
            throw ErrorGraph(409, "nameAlreadyExists",
                             "An item with the same name already exists under the parent");
        case Conflicto::reemplazar:
            if (existente->carpeta) {
                return {copia(*existente), false};
            }
            // A file in the way is deleted with its content, and the folder then gets a new id
            // rather than taking over the file's.
            quitar(existente->id);
            break;
        case Conflicto::renombrar:
            final = nombre_libre(p.id, nombre);
            break;
        }
    }
    ElementoGraph e;
    e.id = nuevo_id();
    e.nombre = final;
    e.padre = p.id;
    e.carpeta = true;
    e.creado = e.modificado = hora_rfc3339_ahora();
    elementos_[e.id] = e;
    hijos_[e.id];
    hijos_[p.id].push_back(e.id);
    anotar_cambio(e);
    cambiado_ = true;
    return {copia(e), true};
}

// Checks without changing anything, so an upload can be refused before its content is stored. With
// the rename behaviour a clash is accepted here and poner_contenido picks the free name.
void AlmacenGraph::validar_subida(const std::string& padre, const std::string& nombre,
                                  Conflicto conflicto) const {
    validar_nombre(nombre);
    std::lock_guard bloqueo(mutex_);
    const auto& p = buscar_id(padre);
    if (!p.carpeta) {
        throw peticion_invalida("The parent item is not a folder.");
    }
    validar_longitud_ruta(copia(p).ruta, nombre);
    if (const auto* existente = hijo_con_nombre(p.id, nombre)) {
        // A file never replaces a folder: that clash is a 409 even when replacing was asked for,
        // unlike crear_carpeta, which does replace a file.
        if (conflicto == Conflicto::fallar ||
            (existente->carpeta && conflicto == Conflicto::reemplazar)) {
            throw ErrorGraph(409, "nameAlreadyExists",
                             "An item with the same name already exists under the parent");
        }
    }
}

ResultadoEscritura AlmacenGraph::poner_contenido(const std::string& padre,
                                                 const std::string& nombre,
                                                 const ContenidoGraph& contenido,
                                                 Conflicto conflicto) {
    // validar_subida takes mutex_ itself, so it has to run before the lock below.
    validar_subida(padre, nombre, conflicto);
    std::lock_guard bloqueo(mutex_);
    const auto& p = buscar_id(padre);
    const ElementoGraph* existente = hijo_con_nombre(p.id, nombre);
    std::string final = nombre;
    if (existente && conflicto == Conflicto::renombrar) {
        final = nombre_libre(p.id, nombre);
        // Forgetting the match sends the rest of the method down the new-item path, so the
        // existing item and its size stay untouched.
        existente = nullptr;
    }
    const std::uint64_t anterior = existente ? existente->tamano : 0;
    // The replaced file's bytes are released first. With a total of 100, 60 used and an old file
    // of 20, a new file of 50 gives 90 and fits, although 60 + 50 would not.
    if (uso_ - anterior + contenido.tamano > total_) {
        throw ErrorGraph(507, "quotaLimitReached", "Insufficient Space Available");
    }
    ElementoGraph e;
    bool creado = true;
    if (existente && !existente->carpeta) {
        // Starting from the stored element keeps its id, creation time, type and the spelling of
        // its name: uploading "foto.jpg" over "Foto.jpg" leaves "Foto.jpg". The version rises so
        // that eTag and cTag change.
        e = *existente;
        ++e.version;
        creado = false;
    } else {
        e.id = nuevo_id();
        e.nombre = final;
        e.padre = p.id;
        e.creado = hora_rfc3339_ahora();
        hijos_[p.id].push_back(e.id);
    }
    e.tamano = contenido.tamano;
    e.quick_xor = contenido.quick_xor;
    e.sha1 = contenido.sha1;
    e.sha256 = contenido.sha256;
    e.modificado = hora_rfc3339_ahora();
    if (e.tipo.empty()) {
        e.tipo = "application/octet-stream";
    }
    std::error_code ec;
    // The content file is named after the id, so a replacement overwrites the old bytes in place.
    fs::rename(contenido.temporal, ruta_contenido(e.id), ec);
    if (ec) {
        throw ErrorGraph(500, "generalException", "Cannot store the content: " + ec.message());
    }
    uso_ = uso_ - anterior + contenido.tamano;
    elementos_[e.id] = e;
    anotar_cambio(e);
    cambiado_ = true;
    return {copia(e), creado};
}

// Deletes a whole subtree; an unknown id is ignored. The caller holds mutex_ and sets cambiado_
// afterwards.
void AlmacenGraph::quitar(const std::string& id) {
    auto it = elementos_.find(id);
    if (it == elementos_.end()) {
        return;
    }
    // A copy, because the log entry at the end needs the parent and name after the element has
    // been erased.
    ElementoGraph e = it->second;
    if (e.carpeta) {
        // Also a copy: each recursive call removes its id from the real list, which would
        // invalidate the iteration.
        auto hijos = hijos_[id];
        for (const auto& h : hijos) {
            quitar(h);
        }
        // Must follow the children, since each of them looks up this list through its padre and
        // operator[] would create it again.
        hijos_.erase(id);
    } else {
        // The minimum keeps the unsigned counter from wrapping below zero.
        uso_ -= std::min(uso_, e.tamano);
        std::error_code ec;
        fs::remove(ruta_contenido(id), ec);
    }
    auto& hermanos = hijos_[e.padre];
    hermanos.erase(std::remove(hermanos.begin(), hermanos.end(), id), hermanos.end());
    elementos_.erase(id);
    // Descendants are logged too, and before their folder, since the recursion has already
    // finished here.
    anotar_cambio(e);
}

void AlmacenGraph::eliminar(const std::string& id) {
    std::lock_guard bloqueo(mutex_);
    const auto& e = buscar_id(id);
    // Checked on the element and not on the text, so both the alias "root" and the root's real id
    // are refused.
    if (e.padre.empty()) {
        throw ErrorGraph(403, "accessDenied", "The root of the drive cannot be deleted.");
    }
    quitar(e.id);
    cambiado_ = true;
}

// Keeps one entry per item, the latest. With A at 5 and B at 6, a new change to A leaves B at 6
// and A at 7, so the list stays in ascending order. The name and parent are stored in the entry
// because a deleted item can no longer supply them.
void AlmacenGraph::anotar_cambio(const ElementoGraph& e) {
    std::erase_if(cambios_, [&](const CambioGraph& c) { return c.id == e.id; });
    cambios_.push_back({siguiente_cambio_++, e.id, e.padre, e.nombre, e.carpeta});
}

// This is the number the next change will get, so asking cambios_desde with it returns only what
// happens later.
std::uint64_t AlmacenGraph::posicion_cambios() const {
    std::lock_guard bloqueo(mutex_);
    return siguiente_cambio_;
}

// Returns the changes numbered from desde on, each with the item as it is now, or without one if
// it has been deleted, plus the position for the next call. Both are read under one lock, so no
// change falls between them.
std::optional<std::pair<
    std::vector<std::pair<AlmacenGraph::CambioGraph, std::optional<ElementoGraph>>>, std::uint64_t>>
AlmacenGraph::cambios_desde(std::uint64_t desde) const {
    std::lock_guard bloqueo(mutex_);
    // Below the first number the log has been dropped, and above the next one the position was not
    // issued by this log. Equal to the next number is valid and gives an empty list.
    if (desde < primer_cambio_ || desde > siguiente_cambio_) {
        return std::nullopt;
    }
    std::vector<std::pair<CambioGraph, std::optional<ElementoGraph>>> lista;
    for (const auto& c : cambios_) {
        if (c.numero < desde) {
            continue;
        }
        std::optional<ElementoGraph> ahora;
        if (auto it = elementos_.find(c.id); it != elementos_.end()) {
            ahora = copia(it->second);
        }
        lista.emplace_back(c, std::move(ahora));
    }
    return std::make_pair(std::move(lista), siguiente_cambio_);
}

std::vector<ElementoGraph> AlmacenGraph::todos() const {
    std::lock_guard bloqueo(mutex_);
    std::vector<ElementoGraph> lista;
    for (const auto& [id, e] : elementos_) {
        lista.push_back(copia(e));
    }
    return lista;
}

// Makes earlier positions stale in the same way as a reset, but keeps the items. cambiado_ is left
// alone because the log is not part of the saved state.
void AlmacenGraph::olvidar_cambios() {
    std::lock_guard bloqueo(mutex_);
    cambios_.clear();
    primer_cambio_ = ++siguiente_cambio_;
}

// Uses the same folder as the stored content, so renaming a temporary file to its final name stays
// within one directory.
fs::path AlmacenGraph::nuevo_temporal() const {
    return carpeta_ / ("subida-" + texto_aleatorio(20) + ".tmp");
}

// An id such as "ABC!101" maps to "contenido-ABC_101".
fs::path AlmacenGraph::ruta_contenido(const std::string& id) const {
    std::string nombre = id;
    std::replace(nombre.begin(), nombre.end(), '!', '_');
    return carpeta_ / ("contenido-" + nombre);
}

// Expects an element from copia, since ruta and hijos are empty or zero otherwise. It locks mutex_
// for folders, so it must not be called with that lock held.
Json AlmacenGraph::recurso(const ElementoGraph& e, const std::string& base) const {
    Json j = {{"id", e.id},
              {"name", e.nombre},
              {"size", e.tamano},
              {"createdDateTime", e.creado},
              {"lastModifiedDateTime", e.modificado},
              {"eTag", "\"{" + e.id + "}," + std::to_string(e.version) + "\""},
              {"cTag", "\"c:{" + e.id + "}," + std::to_string(e.version) + "\""},
              {"webUrl", "https://onedrive.live.com/?id=" + codificar_url(e.id)},
              {"fileSystemInfo",
               {{"createdDateTime", e.creado}, {"lastModifiedDateTime", e.modificado}}}};
    if (!e.padre.empty()) {
        // Cutting at the last slash leaves the parent's path: "/a/b.txt" gives "/drive/root:/a",
        // and "/b.txt" gives "/drive/root:" alone.
        const std::string ruta_padre = e.ruta.substr(0, e.ruta.rfind('/'));
        j["parentReference"] = {{"driveId", id_drive_},
                                {"driveType", "personal"},
                                {"id", e.padre},
                                {"path", "/drive/root:" + ruta_padre}};
    } else {
        j["root"] = Json::object();
    }
    if (e.carpeta) {
        std::uint64_t tamano = 0;
        {
            // A folder reports the size of everything below it.
            std::lock_guard bloqueo(mutex_);
            // Walks the subtree with an explicit stack. The folder may have been deleted since e
            // was copied; its list is then missing and the size stays 0.
            std::vector<std::string> pendientes = {e.id};
            while (!pendientes.empty()) {
                auto id = pendientes.back();
                pendientes.pop_back();
                auto it = hijos_.find(id);
                if (it == hijos_.end()) {
                    continue;
                }
                for (const auto& h : it->second) {
                    const auto& hijo = elementos_.at(h);
                    // Both branches of the conditional must have type void, hence the cast around
                    // the addition.
                    hijo.carpeta ? pendientes.push_back(h) : void(tamano += hijo.tamano);
                }
            }
        }
        j["size"] = tamano;
        j["folder"] = {{"childCount", e.hijos}};
    } else {
        Json hashes = Json::object();
        hashes["quickXorHash"] = e.quick_xor;
        hashes["sha1Hash"] = e.sha1;
        hashes["sha256Hash"] = e.sha256;
        j["file"] = {{"mimeType", e.tipo}, {"hashes", std::move(hashes)}};
        j["@microsoft.graph.downloadUrl"] = base + "/graph-descargas/" + codificar_url(e.id);
    }
    return j;
}

Json AlmacenGraph::me() const {
    std::lock_guard bloqueo(mutex_);
    // A missing address appears here as an explicit null, while drive leaves the owner's email out
    // altogether.
    return {{"@odata.context", "https://graph.microsoft.com/v1.0/$metadata#users/$entity"},
            {"displayName", nombre_usuario_},
            {"mail", correo_ ? Json(*correo_) : Json(nullptr)},
            {"userPrincipalName", upn_},
            {"id", minusculas(id_drive_)}};
}

Json AlmacenGraph::drive() const {
    std::lock_guard bloqueo(mutex_);
    Json usuario = {{"displayName", nombre_usuario_}, {"id", minusculas(id_drive_)}};
    if (correo_propietario_) {
        usuario["email"] = *correo_propietario_;
    }
    // configurar_cuenta can set a total below what is already used; the remaining space is then 0
    // instead of a wrapped unsigned number.
    const std::uint64_t restante = total_ > uso_ ? total_ - uso_ : 0;
    std::string estado = "normal";
    // Tested from the highest threshold down, in whole numbers to avoid rounding. With a total of
    // 1000, 950 used is critical, 949 is nearing and 899 is normal.
    if (uso_ >= total_) {
        estado = "exceeded";
    } else if (uso_ * 100 >= total_ * 95) {
        estado = "critical";
    } else if (uso_ * 100 >= total_ * 90) {
        estado = "nearing";
    }
    return {{"@odata.context", "https://graph.microsoft.com/v1.0/$metadata#drives/$entity"},
            {"id", minusculas(id_drive_)},
            {"driveType", "personal"},
            {"owner", {{"user", std::move(usuario)}}},
            {"quota",
             {{"deleted", 0},
              {"remaining", restante},
              {"state", estado},
              {"total", total_},
              {"used", uso_}}}};
}

void AlmacenGraph::configurar_cuenta(const Json& j) {
    // Tells three cases apart: an absent key keeps the value, null clears it and a string sets it.
    // The contains test is needed because operator[] on a const object requires the key to exist.
    auto texto_o_nulo = [&](const char* clave, std::optional<std::string>& destino) {
        if (j.contains(clave)) {
            destino = j[clave].is_null() ? std::nullopt
                                         : std::optional<std::string>(j[clave].get<std::string>());
        }
    };
    std::lock_guard bloqueo(mutex_);
    if (j.contains("displayName")) {
        nombre_usuario_ = j["displayName"].get<std::string>();
    }
    if (j.contains("userPrincipalName")) {
        upn_ = j["userPrincipalName"].get<std::string>();
    }
    texto_o_nulo("mail", correo_);
    texto_o_nulo("ownerEmail", correo_propietario_);
    if (j.contains("total")) {
        total_ = j["total"].get<std::uint64_t>();
    }
    cambiado_ = true;
}

Json AlmacenGraph::volcado() const {
    std::lock_guard bloqueo(mutex_);
    Json lista = Json::array();
    for (const auto& [id, e] : elementos_) {
        if (e.padre.empty()) {
            continue;
        }
        auto c = copia(e);
        Json j = {{"id", c.id},     {"name", c.nombre},    {"parent", c.padre},
                  {"ruta", c.ruta}, {"folder", c.carpeta}, {"size", c.tamano}};
        if (!c.carpeta) {
            j["quickXorHash"] = c.quick_xor;
            j["sha1Hash"] = c.sha1;
        }
        lista.push_back(std::move(j));
    }
    // Sorting by path makes the dump independent of ids and of the order in which items were
    // created.
    std::sort(lista.begin(), lista.end(), [](const Json& a, const Json& b) {
        return a["ruta"].get<std::string>() < b["ruta"].get<std::string>();
    });
    return {{"raiz", raiz_}, {"elementos", std::move(lista)}};
}

void AlmacenGraph::cargar() {
    std::ifstream entrada(carpeta_ / "graph.json");
    if (!entrada) {
        // No saved state is not an error: the fresh drive from the constructor stays.
        return;
    }
    try {
        Json j = Json::parse(entrada);
        std::lock_guard bloqueo(mutex_);
        id_drive_ = j.at("drive").get<std::string>();
        raiz_ = j.at("raiz").get<std::string>();
        secuencia_ = j.at("secuencia").get<std::uint64_t>();
        total_ = j.at("total").get<std::uint64_t>();
        nombre_usuario_ = j.at("nombre").get<std::string>();
        upn_ = j.at("upn").get<std::string>();
        correo_ =
            j.at("correo").is_null() ? std::nullopt : std::optional(j["correo"].get<std::string>());
        correo_propietario_ = j.at("correo_propietario").is_null()
                                  ? std::nullopt
                                  : std::optional(j["correo_propietario"].get<std::string>());
        // Drops the root that the constructor's reset created; the saved root arrives with the
        // other elements under its own id.
        elementos_.clear();
        hijos_.clear();
        uso_ = 0;
        for (const auto& a : j.at("elementos")) {
            ElementoGraph e;
            e.id = a.at("id").get<std::string>();
            e.nombre = a.at("nombre").get<std::string>();
            e.padre = a.at("padre").get<std::string>();
            e.carpeta = a.at("carpeta").get<bool>();
            e.tamano = a.at("tamano").get<std::uint64_t>();
            e.tipo = a.at("tipo").get<std::string>();
            e.quick_xor = a.at("quick_xor").get<std::string>();
            e.sha1 = a.at("sha1").get<std::string>();
            e.sha256 = a.at("sha256").get<std::string>();
            e.creado = a.at("creado").get<std::string>();
            e.modificado = a.at("modificado").get<std::string>();
            e.version = a.at("version").get<std::uint64_t>();
            // Usage is not stored but added up again from the files.
            uso_ += e.carpeta ? 0 : e.tamano;
            if (e.carpeta) {
                // Gives empty folders their list too, and leaves intact one already started by a
                // child.
                hijos_[e.id];
            }
            if (!e.padre.empty()) {
                hijos_[e.padre].push_back(e.id);
            }
            elementos_[e.id] = std::move(e);
        }
        cambiado_ = false;
    } catch (const std::exception& ex) {
        std::cerr << "nube-local: " << (carpeta_ / "graph.json") << " is unreadable (" << ex.what()
                  << "); OneDrive starts empty\n";
        // The lock taken in the try block was released when the exception left it, so it can be
        // taken again. Clearing the id discards anything half loaded and makes the reset draw a
        // new drive id.
        std::lock_guard bloqueo(mutex_);
        id_drive_.clear();
        reiniciar_sin_bloqueo();
    }
}

void AlmacenGraph::guardar_si_cambio() {
    // The flag is cleared before the snapshot, so a change made while the file is being written
    // sets it again and is saved next time.
    if (!persistente_ || !cambiado_.exchange(false)) {
        return;
    }
    // Held from snapshot to write, so two saves cannot overlap and leave the older state on disk.
    // mutex_ covers only the snapshot, which lets requests continue during the disk write.
    std::lock_guard guardado(mutex_guardado_);
    Json j;
    {
        std::lock_guard bloqueo(mutex_);
        Json lista = Json::array();
        // Parents before children, so loading rebuilds the child lists in creation order.
        std::vector<std::string> pendientes = {raiz_};
        // Goes by index because the vector grows inside the loop, which would invalidate
        // iterators.
        for (std::size_t i = 0; i < pendientes.size(); ++i) {
            const auto& e = elementos_.at(pendientes[i]);
            lista.push_back({{"id", e.id},
                             {"nombre", e.nombre},
                             {"padre", e.padre},
                             {"carpeta", e.carpeta},
                             {"tamano", e.tamano},
                             {"tipo", e.tipo},
                             {"quick_xor", e.quick_xor},
                             {"sha1", e.sha1},
                             {"sha256", e.sha256},
                             {"creado", e.creado},
                             {"modificado", e.modificado},
                             {"version", e.version}});
            if (e.carpeta) {
                for (const auto& h : hijos_.at(e.id)) {
                    pendientes.push_back(h);
                }
            }
        }
        j = {{"drive", id_drive_},
             {"raiz", raiz_},
             {"secuencia", secuencia_},
             {"total", total_},
             {"nombre", nombre_usuario_},
             {"upn", upn_},
             {"correo", correo_ ? Json(*correo_) : Json(nullptr)},
             {"correo_propietario",
              correo_propietario_ ? Json(*correo_propietario_) : Json(nullptr)},
             {"elementos", std::move(lista)}};
    }
    if (!escribir_atomico(carpeta_ / "graph.json", j.dump())) {
        cambiado_ = true; // tried again at the next save
    }
}

} // namespace tarvelin::nube_local::graph
