/*
 * Keeps a Dropbox-like tree of files and folders in memory, with the file bytes on disk and, when
 * persistent, a JSON snapshot beside them. Elements are stored under clave_utf8 of their path, so
 * a subtree is one contiguous range of keys, and por_id_ maps ids to those keys.
 * EscrituraContenido hashes bytes while writing them; guardar_archivo takes a finished temporary
 * file with its hash and size, moves it into place and updates the entry. Changes go into a
 * numbered log that cambios_desde reads from a given position. Helpers such as insertar, clave_de,
 * asegurar_padres and anotar_cambio take no lock and rely on their caller holding mutex_.
 */
#include "almacen_dropbox.h"

#include <ctime>
#include <fstream>
#include <iostream>

#include "../escritura_atomica.h"
#include "errores_dropbox.h"

namespace tarvelin::nube_local::dropbox {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBufer = 1 << 16;
constexpr const char* kNombrePredeterminado = "Usuario Nube Local";
constexpr const char* kCorreoPredeterminado = "dropbox@nube-local.invalid";
constexpr std::uint64_t kAsignadoPredeterminado = 2147483648ULL; // a Basic account: 2 GiB
constexpr const char* kIdCuenta = "dbid:AADnubelocal0000000000000000000000000";

// UTC without fractions, as Dropbox writes its times.
std::string hora_dropbox() {
    const std::time_t ahora = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&ahora, &utc);
    char texto[32];
    std::strftime(texto, sizeof texto, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return texto;
}

FalloRuta busqueda(const char* etiqueta) {
    return FalloRuta(Json{{".tag", etiqueta}}, false);
}

// The tag is nested: conflicto("file") gives {".tag": "conflict", "conflict": {".tag": "file"}}.
// Of the three builders here, this is the one that passes true to FalloRuta.
FalloRuta conflicto(const char* tipo) {
    return FalloRuta(Json{{".tag", "conflict"}, {"conflict", {{".tag", tipo}}}}, true);
}

FalloRuta ruta_mal_formada() {
    return FalloRuta(Json{{".tag", "malformed_path"}}, false);
}

// A text shorter than the prefix compares as different, so it needs no length check.
bool empieza_por(const std::string& texto, const std::string& prefijo) {
    return texto.compare(0, prefijo.size(), prefijo) == 0;
}

// "name (1).txt" style alternatives of a taken name, the extension kept.
std::string nombre_alternativo(const std::string& nombre, bool carpeta, int n) {
    // Only the last dot counts: "a.tar.gz" with n = 1 becomes "a.tar (1).gz". A folder's dots are
    // part of its name, so "v1.2" becomes "v1.2 (1)".
    const auto punto = carpeta ? std::string::npos : nombre.rfind('.');
    const std::string sufijo = " (" + std::to_string(n) + ")";
    // A leading dot is not an extension: ".config" becomes ".config (1)", not " (1).config".
    if (punto == std::string::npos || punto == 0) {
        return nombre + sufijo;
    }
    return nombre.substr(0, punto) + sufijo + nombre.substr(punto);
}

} // namespace

// --- Content hash and content files ---------------------------------------------------------

void HashContenido::actualizar(const char* datos, std::size_t n) {
    while (n > 0) {
        // Never crosses a block boundary: with 10 bytes left in the block and n = 25, this round
        // takes 10, closes the block, and the next round starts a new one with the other 15.
        const auto tomar =
            static_cast<std::size_t>(std::min<std::uint64_t>(n, kBloque - en_bloque_));
        bloque_.actualizar(datos, tomar);
        en_bloque_ += tomar;
        datos += tomar;
        n -= tomar;
        if (en_bloque_ == kBloque) {
            const auto resumen = bloque_.resumen();
            // The raw digest bytes go in, not their hexadecimal text.
            total_.actualizar(resumen.data(), resumen.size());
            bloque_ = Sha256();
            en_bloque_ = 0;
        }
    }
}

std::string HashContenido::hex() const {
    // Works on a copy, so asking for the hash leaves total_ as it was and more data can still be
    // added.
    Sha256 total = total_;
    // The last, partial block counts as a block of its own. When the data ends exactly on a
    // boundary, or is empty, there is none to add.
    if (en_bloque_ > 0) {
        const auto resumen = bloque_.resumen();
        total.actualizar(resumen.data(), resumen.size());
    }
    const auto r = total.resumen();
    return a_hex(r.data(), r.size());
}

// When appending, the hash and size continue from those of the bytes already in the file, which
// must match what it holds; otherwise both start from zero and "wb" empties the file. A failed
// open doesn't throw: it sets error_, and escribir and cerrar then return false.
EscrituraContenido::EscrituraContenido(fs::path ruta, bool anexar, const HashContenido& hash,
                                       std::uint64_t tamano)
    : ruta_(std::move(ruta)), tamano_(anexar ? tamano : 0), hash_(anexar ? hash : HashContenido{}) {
    archivo_ = std::fopen(ruta_.c_str(), anexar ? "ab" : "wb");
    error_ = archivo_ == nullptr;
    if (archivo_) {
        bufer_ = std::make_unique<char[]>(kBufer);
        // setvbuf has to come before the first write, and the stream uses bufer_ until fclose, so
        // the buffer must outlive the open file.
        std::setvbuf(archivo_, bufer_.get(), _IOFBF, kBufer);
    }
}

EscrituraContenido::~EscrituraContenido() {
    if (archivo_) {
        std::fclose(archivo_);
    }
    // The file is removed unless conservar_ is set, so an abandoned upload leaves nothing behind.
    // It is closed first.
    if (!conservar_) {
        std::error_code ec;
        fs::remove(ruta_, ec);
    }
}

bool EscrituraContenido::escribir(const char* datos, std::size_t n) {
    // An error is permanent: after one short write every later call fails too, since the file no
    // longer matches the hash and size.
    if (error_) {
        return false;
    }
    if (std::fwrite(datos, 1, n, archivo_) != n) {
        error_ = true;
        return false;
    }
    hash_.actualizar(datos, n);
    tamano_ += n;
    return true;
}

bool EscrituraContenido::cerrar() {
    if (archivo_) {
        // Buffered bytes may reach the disk only here, so a full disk can show up at this point;
        // the content is complete only if this returns true. The stream is gone even when fclose
        // fails, hence the null that stops the destructor from closing it twice.
        if (std::fclose(archivo_) != 0) {
            error_ = true;
        }
        archivo_ = nullptr;
    }
    return !error_;
}

// --- The tree --------------------------------------------------------------------------------

AlmacenDropbox::AlmacenDropbox(fs::path carpeta, bool persistente)
    : carpeta_(std::move(carpeta)), persistente_(persistente) {
    fs::create_directories(carpeta_ / "contenido");
    fs::create_directories(carpeta_ / "temporal");
    // Sets the default account first, so that cargar replaces only what the saved file provides.
    // Nobody else can see the object yet, so no lock is needed.
    reiniciar_sin_bloqueo();
    if (persistente_) {
        cargar();
    }
}

Json AlmacenDropbox::metadatos(const ElementoDropbox& e, bool con_etiqueta) {
    Json j = Json::object();
    if (con_etiqueta) {
        j[".tag"] = e.carpeta ? "folder" : "file";
    }
    j["name"] = e.nombre;
    // path_lower comes from minusculas_utf8 while the tree is keyed with clave_utf8; they are
    // separate functions, so don't use this field as a key.
    j["path_lower"] = minusculas_utf8(e.ruta_visible);
    j["path_display"] = e.ruta_visible;
    j["id"] = e.id;
    if (!e.carpeta) {
        j["client_modified"] = e.modificado_cliente;
        j["server_modified"] = e.modificado;
        j["rev"] = e.rev;
        j["size"] = e.tamano;
        j["is_downloadable"] = true;
        j["content_hash"] = e.hash;
    }
    return j;
}

// Splits an absolute path without looking at the tree. "/Docs/A/f.txt" gives nombre "f.txt" and
// padre_escrito "/Docs/A"; padre and clave are the clave_utf8 forms of the parent and of the whole
// path. For "/f.txt" the parent is empty, which stands for the root.
AlmacenDropbox::Ubicacion AlmacenDropbox::ubicar(const std::string& ruta) {
    if (ruta.empty() || ruta.front() != '/') {
        throw ruta_mal_formada();
    }
    Ubicacion u;
    std::size_t inicio = 1;
    std::string padre_visible;
    for (;;) {
        const auto barra = ruta.find('/', inicio);
        const std::string parte =
            ruta.substr(inicio, barra == std::string::npos ? std::string::npos : barra - inicio);
        // An empty part rejects "/", "/a/" and "/a//b" alike. The limit of 255 is in bytes, so
        // accented names reach it with fewer characters.
        if (parte.empty() || parte == "." || parte == ".." || parte.size() > 255) {
            throw ruta_mal_formada();
        }
        if (barra == std::string::npos) {
            u.nombre = parte;
            break;
        }
        padre_visible += "/" + parte;
        inicio = barra + 1;
    }
    u.padre_escrito = padre_visible;
    u.padre = clave_utf8(padre_visible);
    u.clave = clave_utf8(ruta);
    return u;
}

// Accepts a path or an "id:..." reference. An unknown id throws here, but a path's key is returned
// without checking that it exists, so callers still have to look it up. The empty root path is
// rejected as malformed.
std::string AlmacenDropbox::clave_de(const std::string& ruta) const {
    if (ruta.rfind("id:", 0) == 0) {
        auto it = por_id_.find(ruta);
        if (it == por_id_.end()) {
            throw busqueda("not_found");
        }
        return it->second;
    }
    return ubicar(ruta).clave;
}

std::string AlmacenDropbox::ruta_visible_de(const std::string& clave_padre) const {
    if (clave_padre.empty()) {
        return "";
    }
    auto it = elementos_.find(clave_padre);
    return it == elementos_.end() ? clave_padre : it->second.ruta_visible;
}

std::string AlmacenDropbox::nueva_rev() {
    char texto[24];
    // Fixed width while the number fits in 14 hexadecimal digits: 26 becomes "00000000000001a".
    // secuencia_ is saved with the tree and not reset by reiniciar, so revisions don't start
    // again.
    std::snprintf(texto, sizeof texto, "0%014llx", static_cast<unsigned long long>(++secuencia_));
    return texto;
}

// Adds the entry to both indexes and to the change log. For a file, size, hash, rev and dates are
// left for the caller to fill in. The returned reference points at the stored element.
ElementoDropbox& AlmacenDropbox::insertar(const std::string& clave,
                                          const std::string& padre_visible,
                                          const std::string& nombre, bool carpeta) {
    ElementoDropbox e;
    e.carpeta = carpeta;
    e.id = "id:" + texto_aleatorio(22);
    e.nombre = nombre;
    e.ruta_visible = padre_visible + "/" + nombre;
    por_id_[e.id] = clave;
    anotar_cambio(clave, e.ruta_visible);
    cambiado_ = true;
    return elementos_[clave] = std::move(e);
}

// Creates the missing folders above u and returns the parent's display path, or an empty string
// for the root. For "/Docs/A" it looks up "/Docs" and then "/Docs/A"; a folder that already exists
// contributes its own stored spelling, not the request's.
std::string AlmacenDropbox::asegurar_padres(const Ubicacion& u) {
    // Walk the parent's components as the request wrote them, so new folders get that case.
    std::string visible;
    const std::string& escrito = u.padre_escrito;
    std::size_t inicio = 1;
    while (!escrito.empty() && inicio <= escrito.size()) {
        const auto barra = escrito.find('/', inicio);
        const auto fin = barra == std::string::npos ? escrito.size() : barra;
        const std::string clave = clave_utf8(escrito.substr(0, fin));
        auto it = elementos_.find(clave);
        if (it == elementos_.end()) {
            const std::string nombre = escrito.substr(inicio, fin - inicio);
            visible = insertar(clave, visible, nombre, true).ruta_visible;
        } else if (!it->second.carpeta) {
            throw conflicto("file_ancestor");
        } else {
            visible = it->second.ruta_visible;
        }
        inicio = fin + 1;
    }
    return visible;
}

ElementoDropbox AlmacenDropbox::obtener(const std::string& ruta) const {
    std::lock_guard bloqueo(mutex_);
    auto it = elementos_.find(clave_de(ruta));
    if (it == elementos_.end()) {
        throw busqueda("not_found");
    }
    // A copy, which the caller can use after the lock is released.
    return it->second;
}

std::vector<ElementoDropbox> AlmacenDropbox::listar(const std::string& ruta, bool recursivo) const {
    std::lock_guard bloqueo(mutex_);
    std::string clave;
    // The root has no entry of its own, so an empty path skips the lookup and leaves "/" as the
    // prefix.
    if (!ruta.empty()) {
        clave = clave_de(ruta);
        auto it = elementos_.find(clave);
        if (it == elementos_.end()) {
            throw busqueda("not_found");
        }
        if (!it->second.carpeta) {
            throw busqueda("not_folder");
        }
    }
    const std::string prefijo = clave + "/";
    std::vector<ElementoDropbox> hijos;
    // Starts at the prefix with its slash, not just after the folder: "/docs-old" sorts between
    // "/docs" and "/docs/", and would end the loop early.
    for (auto it = elementos_.lower_bound(prefijo);
         it != elementos_.end() && empieza_por(it->first, prefijo); ++it) {
        // For prefix "/docs/", "/docs/a" is a direct child, while "/docs/a/b" has another slash
        // and is listed only when recursive.
        if (recursivo || it->first.find('/', prefijo.size()) == std::string::npos) {
            hijos.push_back(it->second);
        }
    }
    return hijos;
}

ElementoDropbox AlmacenDropbox::crear_carpeta(const std::string& ruta, bool autorenombrar) {
    Ubicacion u = ubicar(ruta);
    std::lock_guard bloqueo(mutex_);
    const std::string padre_visible = asegurar_padres(u);
    auto existente = elementos_.find(u.clave);
    if (existente != elementos_.end()) {
        if (!autorenombrar) {
            throw conflicto(existente->second.carpeta ? "folder" : "file");
        }
        // Takes the first free number, trying each candidate's key against the tree.
        for (int n = 1;; ++n) {
            const std::string nombre = nombre_alternativo(u.nombre, true, n);
            const std::string clave = u.padre + "/" + clave_utf8(nombre);
            if (elementos_.count(clave) == 0) {
                u.nombre = nombre;
                u.clave = clave;
                break;
            }
        }
    }
    return insertar(u.clave, padre_visible, u.nombre, true);
}

// A folder at the path is a conflict in every mode. An existing file conflicts under "add" unless
// the hash is equal, and under "update" unless modo.rev is its current revision; with other modes
// it is overwritten. A path that doesn't exist is created whatever the mode.
ElementoDropbox AlmacenDropbox::guardar_archivo(const std::string& ruta, const ModoEscritura& modo,
                                                bool autorenombrar, const ContenidoNuevo& contenido,
                                                const std::string& modificado_cliente) {
    Ubicacion u = ubicar(ruta);
    std::lock_guard bloqueo(mutex_);
    const std::string padre_visible = asegurar_padres(u);
    auto existente = elementos_.find(u.clave);
    if (existente != elementos_.end()) {
        const ElementoDropbox& e = existente->second;
        bool choca = e.carpeta;
        if (!e.carpeta && modo.tipo == "add") {
            // The same content under the same name is no conflict: Dropbox keeps the file.
            if (e.hash == contenido.hash) {
                // Returns before the move, so contenido.temporal stays where it is.
                return e;
            }
            choca = true;
        }
        if (!e.carpeta && modo.tipo == "update" && modo.rev != e.rev) {
            choca = true;
        }
        if (choca) {
            if (!autorenombrar) {
                throw conflicto(e.carpeta ? "folder" : "file");
            }
            for (int n = 1;; ++n) {
                const std::string nombre = nombre_alternativo(u.nombre, false, n);
                const std::string clave = u.padre + "/" + clave_utf8(nombre);
                if (elementos_.count(clave) == 0) {
                    u.nombre = nombre;
                    u.clave = clave;
                    break;
                }
            }
        }
    }
    // Searched again because renaming may have changed u.clave. An overwritten file keeps its
    // entry and therefore its id.
    auto it = elementos_.find(u.clave);
    ElementoDropbox& e =
        it != elementos_.end() ? it->second : insertar(u.clave, padre_visible, u.nombre, false);
    std::error_code ec;
    // The destination is named after the id, so an overwrite replaces the old content file. Size,
    // hash and rev are changed only after the move.
    fs::rename(contenido.temporal, ruta_contenido(e), ec);
    if (ec) {
        throw std::runtime_error("cannot move the content into place: " + ec.message());
    }
    e.tamano = contenido.tamano;
    e.hash = contenido.hash;
    e.rev = nueva_rev();
    e.modificado = hora_dropbox();
    e.modificado_cliente = modificado_cliente.empty() ? e.modificado : modificado_cliente;
    // insertar logs new files only, so this is what records an overwrite. For a new file it just
    // replaces the entry made a moment ago.
    anotar_cambio(u.clave, e.ruta_visible);
    cambiado_ = true;
    return e;
}

ElementoDropbox AlmacenDropbox::eliminar(const std::string& ruta) {
    std::lock_guard bloqueo(mutex_);
    const std::string clave = clave_de(ruta);
    auto it = elementos_.find(clave);
    if (it == elementos_.end()) {
        throw busqueda("not_found");
    }
    ElementoDropbox eliminado = it->second;
    const std::string prefijo = clave + "/";
    auto fin = elementos_.lower_bound(prefijo);
    while (fin != elementos_.end() && empieza_por(fin->first, prefijo)) {
        ++fin;
    }
    // Keys are collected first because erasing an element invalidates the iterator that points to
    // it.
    std::vector<std::string> claves;
    for (auto k = elementos_.lower_bound(prefijo); k != fin; ++k) {
        claves.push_back(k->first);
    }
    claves.push_back(clave);
    for (const auto& k : claves) {
        auto e = elementos_.find(k);
        std::error_code ec;
        if (!e->second.carpeta) {
            fs::remove(ruta_contenido(e->second), ec);
        }
        por_id_.erase(e->second.id);
        elementos_.erase(e);
    }
    // Only the top of the subtree is logged. Older log entries of its descendants stay, and
    // cambios_desde leaves them out.
    anotar_cambio(clave, eliminado.ruta_visible);
    cambiado_ = true;
    return eliminado;
}

// Keeps one entry per key, under its latest number: if A is 5 and B is 6, changing A again drops 5
// and adds A as 7. A reader thus gets each element once, in its current state.
void AlmacenDropbox::anotar_cambio(const std::string& clave, const std::string& ruta_visible) {
    std::erase_if(cambios_, [&](const CambioDropbox& c) { return c.clave == clave; });
    cambios_.push_back({siguiente_cambio_++, clave, ruta_visible});
}

std::uint64_t AlmacenDropbox::posicion_cambios() const {
    std::lock_guard bloqueo(mutex_);
    // The number the next change will get, so reading from here returns only what happens later.
    return siguiente_cambio_;
}

std::optional<std::pair<std::vector<Json>, std::uint64_t>>
AlmacenDropbox::cambios_desde(const std::string& ruta, bool recursivo, std::uint64_t desde) const {
    std::lock_guard bloqueo(mutex_);
    // nullopt means the position is no longer valid and the reader must list everything again.
    // desde equal to siguiente_cambio_ is valid and gives an empty list.
    if (desde < primer_cambio_ || desde > siguiente_cambio_) {
        return std::nullopt;
    }
    const std::string base = ruta.empty() ? std::string{} : clave_utf8(ruta);
    const std::string prefijo = base + "/";
    std::vector<Json> entradas;
    for (const auto& c : cambios_) {
        if (c.numero < desde || !empieza_por(c.clave, prefijo)) {
            continue;
        }
        if (!recursivo && c.clave.find('/', prefijo.size()) != std::string::npos) {
            continue;
        }
        if (auto it = elementos_.find(c.clave); it != elementos_.end()) {
            entradas.push_back(metadatos(it->second, true));
            continue;
        }
        // Gone: said once for the top of what went, as Dropbox does for a deleted folder.
        const auto barra = c.clave.rfind('/');
        const std::string padre = barra == std::string::npos ? "" : c.clave.substr(0, barra);
        // After deleting "/a", which held "/a/b", the entry for "/a/b" is skipped because its
        // parent is gone too, and "/a" is reported. Children of the requested folder are reported
        // even if that folder is missing.
        if (!padre.empty() && padre != base && elementos_.count(padre) == 0) {
            continue;
        }
        const auto barra_visible = c.ruta_visible.rfind('/');
        entradas.push_back({{".tag", "deleted"},
                            {"name", c.ruta_visible.substr(barra_visible + 1)},
                            {"path_lower", minusculas_utf8(c.ruta_visible)},
                            {"path_display", c.ruta_visible}});
    }
    return std::make_pair(std::move(entradas), siguiente_cambio_);
}

void AlmacenDropbox::olvidar_cambios() {
    std::lock_guard bloqueo(mutex_);
    cambios_.clear();
    // Emptying the log alone would leave old positions looking valid. With siguiente_cambio_ at 8,
    // both become 9, so even a reader that was up to date at 8 gets nullopt.
    primer_cambio_ = ++siguiente_cambio_;
}

fs::path AlmacenDropbox::nuevo_temporal() const {
    return carpeta_ / "temporal" / texto_aleatorio(24);
}

fs::path AlmacenDropbox::ruta_contenido(const ElementoDropbox& e) const {
    // Drops the "id:" prefix. Naming the file by id keeps its location independent of the
    // element's path.
    return carpeta_ / "contenido" / e.id.substr(3);
}

// --- Account ---------------------------------------------------------------------------------

Json AlmacenDropbox::cuenta() const {
    std::lock_guard bloqueo(mutex_);
    const auto espacio = nombre_.find(' ');
    // Splits at the first space: "Usuario Nube Local" gives "Usuario" and "Nube Local". Without a
    // space the whole name is the given name and the surname is empty.
    const std::string nombre_pila = nombre_.substr(0, espacio);
    const std::string apellido = espacio == std::string::npos ? "" : nombre_.substr(espacio + 1);
    return {{"account_id", kIdCuenta},
            {"name",
             {{"given_name", nombre_pila},
              {"surname", apellido},
              {"familiar_name", nombre_pila},
              {"display_name", nombre_},
              {"abbreviated_name", nombre_.substr(0, 1)}}},
            {"email", correo_},
            {"email_verified", true},
            {"disabled", false},
            {"country", "ES"},
            {"locale", "es"},
            {"referral_link", "https://db.tt/nubelocal"},
            {"is_paired", false},
            {"account_type", {{".tag", tipo_asignacion_ == "team" ? "business" : "basic"}}}};
}

Json AlmacenDropbox::uso() const {
    std::lock_guard bloqueo(mutex_);
    std::uint64_t usados = 0;
    for (const auto& [clave, e] : elementos_) {
        usados += e.tamano;
    }
    if (tipo_asignacion_ == "team") {
        return {{"used", usados},
                {"allocation",
                 {{".tag", "team"},
                  {"used", usados},
                  {"allocated", asignado_},
                  {"user_within_team_space_allocated", 0},
                  {"user_within_team_space_limit_type", {{".tag", "off"}}},
                  {"user_within_team_space_used_cached", usados}}}};
    }
    return {{"used", usados},
            {"allocation", {{".tag", tipo_asignacion_}, {"allocated", asignado_}}}};
}

void AlmacenDropbox::configurar_cuenta(const Json& j) {
    std::lock_guard bloqueo(mutex_);
    // A key missing from j keeps its current value.
    nombre_ = j.value("nombre", nombre_);
    correo_ = j.value("correo", correo_);
    asignado_ = j.value("asignado", asignado_);
    const std::string tipo = j.value("tipo", tipo_asignacion_);
    // uso() sends this text as the allocation's .tag, so other values are refused.
    if (tipo != "individual" && tipo != "team" && tipo != "other") {
        throw std::invalid_argument("tipo must be individual, team or other");
    }
    tipo_asignacion_ = tipo;
    cambiado_ = true;
}

Json AlmacenDropbox::volcado() const {
    std::lock_guard bloqueo(mutex_);
    Json lista = Json::array();
    for (const auto& [clave, e] : elementos_) {
        lista.push_back(metadatos(e, true));
    }
    return {{"elementos", std::move(lista)}};
}

// Called with mutex_ held, or from the constructor. Moving both change numbers forward invalidates
// every position handed out before.
void AlmacenDropbox::reiniciar_sin_bloqueo() {
    cambios_.clear();
    primer_cambio_ = ++siguiente_cambio_;
    for (const auto& [clave, e] : elementos_) {
        std::error_code ec;
        if (!e.carpeta) {
            // Has to run before elementos_ is cleared, since the file names come from the ids.
            fs::remove(ruta_contenido(e), ec);
        }
    }
    elementos_.clear();
    por_id_.clear();
    nombre_ = kNombrePredeterminado;
    correo_ = kCorreoPredeterminado;
    asignado_ = kAsignadoPredeterminado;
    tipo_asignacion_ = "individual";
    cambiado_ = true;
}

void AlmacenDropbox::reiniciar() {
    std::lock_guard bloqueo(mutex_);
    reiniciar_sin_bloqueo();
}

// --- Persistence -----------------------------------------------------------------------------

void AlmacenDropbox::cargar() {
    std::ifstream entrada(carpeta_ / "dropbox.json");
    if (!entrada) {
        return;
    }
    try {
        const Json j = Json::parse(entrada);
        secuencia_ = j.at("secuencia").get<std::uint64_t>();
        // configurar_cuenta locks mutex_ itself, so cargar must be called without holding it.
        configurar_cuenta(j.at("cuenta"));
        for (const auto& x : j.at("elementos")) {
            ElementoDropbox e;
            e.carpeta = x.at("carpeta").get<bool>();
            e.id = x.at("id").get<std::string>();
            e.nombre = x.at("nombre").get<std::string>();
            e.ruta_visible = x.at("ruta_visible").get<std::string>();
            e.tamano = x.at("tamano").get<std::uint64_t>();
            e.hash = x.at("hash").get<std::string>();
            e.rev = x.at("rev").get<std::string>();
            e.modificado = x.at("modificado").get<std::string>();
            e.modificado_cliente = x.at("modificado_cliente").get<std::string>();
            // Keys aren't stored but worked out again from the display path. Entries go in
            // directly, without anotar_cambio, so loading logs no changes.
            const std::string clave = clave_utf8(e.ruta_visible);
            por_id_[e.id] = clave;
            elementos_[clave] = std::move(e);
        }
        // configurar_cuenta has marked the state as changed, though it now equals the file.
        cambiado_ = false;
    } catch (const std::exception& e) {
        std::cerr << "nube-local: " << (carpeta_ / "dropbox.json") << " is unreadable (" << e.what()
                  << "); the Dropbox tree starts empty\n";
        // Drops the elements read before the error, so a damaged file never leaves half a tree.
        elementos_.clear();
        por_id_.clear();
    }
}

void AlmacenDropbox::guardar_si_cambio() {
    // The flag is cleared before the snapshot is taken, so a change made during the save sets it
    // again and is picked up next time.
    if (!persistente_ || !cambiado_.exchange(false)) {
        return;
    }
    // Held until the file is written, so two saves can't finish in the wrong order and leave the
    // older snapshot. mutex_ is held only while copying, which keeps the disk write from blocking
    // requests.
    std::lock_guard guardado(mutex_guardado_);
    Json j;
    {
        std::lock_guard bloqueo(mutex_);
        Json lista = Json::array();
        for (const auto& [clave, e] : elementos_) {
            lista.push_back({{"carpeta", e.carpeta},
                             {"id", e.id},
                             {"nombre", e.nombre},
                             {"ruta_visible", e.ruta_visible},
                             {"tamano", e.tamano},
                             {"hash", e.hash},
                             {"rev", e.rev},
                             {"modificado", e.modificado},
                             {"modificado_cliente", e.modificado_cliente}});
        }
        j = {{"secuencia", secuencia_},
             {"cuenta",
              {{"nombre", nombre_},
               {"correo", correo_},
               {"asignado", asignado_},
               {"tipo", tipo_asignacion_}}},
             {"elementos", std::move(lista)}};
    }
    if (!escribir_atomico(carpeta_ / "dropbox.json", j.dump())) {
        cambiado_ = true; // tried again at the next save
    }
}

} // namespace tarvelin::nube_local::dropbox
