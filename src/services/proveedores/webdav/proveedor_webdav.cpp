#include "services/proveedores/webdav/proveedor_webdav.h"

#include "services/proveedores/fallo_proveedor.h"
#include "services/proveedores/guardia_destino.h"

#include "services/http/vigilante_inactividad.h"

#include <deque>
#include <map>
#include <memory>
#include <system_error>

#include <QString>

#include "services/proveedores/webdav/multistatus_webdav.h"
#include "services/proveedores/webdav/rutas_webdav.h"
#include "utils/archivos.h"
#include "utils/texto_servidor.h"

namespace tarvelin {

namespace fs = std::filesystem;
using namespace webdav;

namespace {

constexpr const char* TIPO_CONTENIDO_XML = "application/xml; charset=utf-8";

const DatosPresentacion& datos_webdav() {
    // Looked up once, on first use, and dereferenced directly, so ID_WEBDAV must be a known
    // provider.
    static const DatosPresentacion datos = *presentacion_de(ID_WEBDAV);
    return datos;
}

std::string recortar_blancos(const std::string& texto) {
    constexpr const char* blancos = " \t\r\n\f\v";
    const auto inicio = texto.find_first_not_of(blancos);
    if (inicio == std::string::npos) {
        return {};
    }
    return texto.substr(inicio, texto.find_last_not_of(blancos) - inicio + 1);
}

// The reason a request failed, for the thread's failure record.
std::string describir_fallo(const http::Respuesta& respuesta) {
    // Without a completed exchange there is no meaningful status, so the transport error comes
    // first.
    if (!respuesta.transporte_ok()) {
        return respuesta.error;
    }
    return "el servidor respondió HTTP " + std::to_string(respuesta.estado);
}

void anotar_fallo(const http::Respuesta& respuesta) {
    anotar_fallo_proveedor(TipoFallo::operacion, describir_fallo(respuesta));
}

bool es_multistatus(const http::Respuesta& respuesta) {
    // Only the status is judged: 200 passes along with the standard 207, and whether the body can
    // be read is left to the XML readers.
    return respuesta.transporte_ok() && (respuesta.estado == 207 || respuesta.estado == 200);
}

bool contiene_sin_mayusculas(const std::string& nombre, const std::string& filtro) {
    // Compared as Unicode text, so "árbol" matches "ÁRBOL", which a byte comparison of the UTF-8
    // would miss.
    return QString::fromStdString(nombre).contains(QString::fromStdString(filtro),
                                                   Qt::CaseInsensitive);
}

http::Peticion propfind(std::string url, const char* profundidad, std::string cuerpo,
                        std::chrono::seconds limite) {
    http::Peticion peticion;
    peticion.metodo = "PROPFIND";
    peticion.url = std::move(url);
    peticion.cabeceras = {{"Depth", profundidad}};
    // A PROPFIND may have no body, as in the connection test; it then carries no content type
    // either.
    if (!cuerpo.empty()) {
        peticion.cabeceras.emplace_back("Content-Type", TIPO_CONTENIDO_XML);
    }
    peticion.cuerpo = std::move(cuerpo);
    peticion.tiempo_limite = limite;
    return peticion;
}

// An item path below the server URL as the guard reads it; none, with the reason recorded, when
// it holds a dot segment or another name that addresses no single item.
std::optional<std::string> ruta_segura(std::string_view ruta) {
    auto normalizada = guardia::normalizar_ruta(ruta);
    if (!normalizada) {
        anotar_fallo_proveedor(TipoFallo::operacion, "la ruta remota no es válida");
    }
    return normalizada;
}

// The path of `nombre` below the folder `id_padre`, when both are fit to address one item.
std::optional<std::string> ruta_hijo_segura(std::string_view id_padre, std::string_view nombre) {
    const auto padre = ruta_segura(ruta_relativa_padre(id_padre));
    if (!padre) {
        return std::nullopt;
    }
    if (!guardia::nombre_valido(nombre)) {
        anotar_fallo_proveedor(TipoFallo::operacion, "el nombre remoto no es válido");
        return std::nullopt;
    }
    return unir_ruta(*padre, nombre);
}

// A file's revision as the listings and the uploads report it. Apache marks the ETag of a file
// written within the last second weak ("W/") with the same value: the same revision.
std::string revision_de_etag(std::string etag) {
    if (etag.rfind("W/", 0) == 0) {
        etag.erase(0, 2);
    }
    return etag;
}

} // namespace

ProveedorWebDAV::ProveedorWebDAV(std::optional<fs::path> ruta_config)
    : ruta_config_(ruta_config ? std::move(*ruta_config)
                               : ruta_en_datos_adoptada(NOMBRE_ARCHIVO_CONFIG)) {
    cargar_configuracion();
}

std::string ProveedorWebDAV::id_proveedor() const {
    return std::string(datos_webdav().id_proveedor);
}
void ProveedorWebDAV::restaurar_configuracion_guardada() {
    std::error_code ec;
    if (std::filesystem::exists(ruta_config(), ec)) {
        cargar_configuracion();
    } else {
        cerrar_sesion();
    }
}

std::string ProveedorWebDAV::nombre_visual() const {
    return std::string(datos_webdav().nombre_visual);
}
std::string ProveedorWebDAV::icono_nombre() const {
    return std::string(datos_webdav().icono_nombre);
}
std::string ProveedorWebDAV::color_marca() const {
    return std::string(datos_webdav().color_marca);
}

// Returns a copy, so a request keeps one consistent address, user and password even if another
// thread changes the account while it runs.
ConfiguracionWebDAV ProveedorWebDAV::configuracion() const {
    std::lock_guard bloqueo(mutex_);
    return config_;
}

http::PoliticaReintentos ProveedorWebDAV::politica() const {
    std::lock_guard bloqueo(mutex_);
    return politica_;
}

void ProveedorWebDAV::establecer_politica_reintentos(http::PoliticaReintentos politica) {
    std::lock_guard bloqueo(mutex_);
    politica_ = std::move(politica);
}

std::string ProveedorWebDAV::url_servidor() const {
    return configuracion().url_servidor;
}

std::string ProveedorWebDAV::usuario() const {
    return configuracion().usuario;
}

// --- Settings ------------------------------------------------------------------------------

void ProveedorWebDAV::cargar_configuracion() {
    // The file is read before taking the lock, so other threads do not wait on the disk.
    ConfiguracionWebDAV leida = leer_configuracion(ruta_config_);
    std::lock_guard bloqueo(mutex_);
    config_ = std::move(leida);
    credenciales_rechazadas_ = false;
}

void ProveedorWebDAV::guardar_configuracion() {
    escribir_configuracion(ruta_config_, configuracion());
}

bool ProveedorWebDAV::configurar_servidor(const std::string& url, const std::string& usuario,
                                          const std::string& contrasena) {
    if (webdav::url_con_credenciales(url)) {
        // The password would be stored and shown as part of the address.
        return false;
    }
    ConfiguracionWebDAV nueva;
    // Without trailing slashes the callers can append "/" themselves: "/dav/" is kept as "/dav"
    // and the root is requested as "/dav/".
    nueva.url_servidor = sin_barras_finales(recortar_blancos(url));
    nueva.usuario = recortar_blancos(usuario);
    nueva.contrasena = recortar_blancos(contrasena);
    {
        std::lock_guard bloqueo(mutex_);
        // The new values become current before they are tested and stay so if the test fails; only
        // a successful test writes them to disk. A 401 during the test can therefore mark them as
        // refused, since enviar compares against config_.
        config_ = nueva;
        credenciales_rechazadas_ = false;
    }
    // A profile of the previous server must not be shown for this one.
    _perfil_cache.invalidar();
    // Called with the lock released: it waits on the network, and enviar takes mutex_ again.
    const bool conectado = _probar_conexion(nueva);
    if (conectado) {
        escribir_configuracion(ruta_config_, nueva);
    }
    return conectado;
}

bool ProveedorWebDAV::cerrar_sesion() {
    {
        std::lock_guard bloqueo(mutex_);
        config_ = ConfiguracionWebDAV{};
        credenciales_rechazadas_ = false;
    }
    _perfil_cache.invalidar();
    std::error_code ec;
    fs::remove(ruta_config_, ec);
    // The result tells whether the file is gone, not whether this call removed it, so closing a
    // session that was never saved also succeeds.
    return !fs::exists(ruta_config_, ec);
}

// --- Requests ------------------------------------------------------------------------------

http::Respuesta ProveedorWebDAV::enviar(const ConfiguracionWebDAV& config, http::Peticion peticion,
                                        bool reintentar_transporte,
                                        std::chrono::seconds inactividad) const {
    // Requests of this class all pass through here. The credentials come from the caller's copy,
    // not from config_, so they belong to the same account as the URL already built.
    peticion.basica = std::make_pair(config.usuario, config.contrasena);
    http::PoliticaReintentos reglas = politica();
    // The argument can only switch transport retries off; it cannot turn them on when the policy
    // forbids them.
    reglas.reintentar_errores_transporte =
        reglas.reintentar_errores_transporte && reintentar_transporte;

    std::shared_ptr<http::VigilanteInactividad> vigilante;
    // Zero means no inactivity watch. The watch is attached to the same peticion that each attempt
    // sends, so it has to be set up before the first one.
    if (inactividad.count() > 0) {
        vigilante = http::VigilanteInactividad::vigilar(peticion, inactividad);
    }
    http::Respuesta respuesta = http::ejecutar_con_reintentos(
        [&] {
            if (vigilante) {
                // Each attempt starts with a full allowance; otherwise the silence of the failed
                // attempt and the pause before the retry would count against the new one.
                vigilante->reiniciar();
            }
            return http::cliente_del_hilo().ejecutar(peticion);
        },
        reglas);
    // The watch's own description replaces the error only when the exchange failed; an answer that
    // did arrive is kept even if the limit ran out.
    if (vigilante && vigilante->agotado() && !respuesta.transporte_ok()) {
        respuesta.error = vigilante->descripcion("El servidor");
    }
    if (respuesta.transporte_ok() && respuesta.estado == 401) {
        // The user name or password no longer works (changed on the server): every further
        // request would be refused too, so the account needs connecting again.
        {
            std::lock_guard bloqueo(mutex_);
            // The account may have been changed while this request was under way. A late 401 for
            // the old values must not mark the new ones as refused, so all three fields have to
            // match.
            if (config_.url_servidor == config.url_servidor && config_.usuario == config.usuario &&
                config_.contrasena == config.contrasena) {
                credenciales_rechazadas_ = true;
            }
        }
        anotar_fallo_proveedor(TipoFallo::autenticacion,
                               "el servidor " + anfitrion_de_url(config.url_servidor) +
                                   " rechazó el usuario y la contraseña de " + config.usuario +
                                   " (HTTP 401)");
    }
    return respuesta;
}

bool ProveedorWebDAV::_probar_conexion(const ConfiguracionWebDAV& config) const {
    // An empty address would leave "/" alone as the URL.
    if (config.url_servidor.empty()) {
        return false;
    }
    // Someone is waiting on a dialog for this answer: a wrong address must fail at once rather
    // than after a series of network retries.
    const auto respuesta = enviar(
        config, propfind(config.url_servidor + "/", "0", std::string(), LIMITE_PRUEBA), false);
    return es_multistatus(respuesta);
}

// There is no interactive step: the stored values are tried against the server. A network failure
// gives false just as a wrong password does.
bool ProveedorWebDAV::autenticar(const Progreso& /*progreso*/) {
    const auto config = configuracion();
    return config.completa() && _probar_conexion(config);
}

// Answers from memory without a request, so it stays true until some request comes back with 401
// or the settings are emptied.
bool ProveedorWebDAV::esta_autenticado() {
    std::lock_guard bloqueo(mutex_);
    return config_.completa() && !credenciales_rechazadas_;
}

bool ProveedorWebDAV::requiere_nuevo_inicio_sesion() {
    {
        std::lock_guard bloqueo(mutex_);
        if (!config_.completa() || !credenciales_rechazadas_) {
            return false;
        }
    }
    // Values refused while the user was still typing them were never a session.
    std::error_code ec;
    return fs::exists(ruta_config_, ec);
}

// --- Profile -------------------------------------------------------------------------------

Json ProveedorWebDAV::obtener_perfil_usuario(bool forzar_refresco) {
    const auto config = configuracion();
    Json perfil = perfil_por_defecto(config.usuario.empty()
                                         ? std::string(datos_webdav().nombre_usuario_defecto)
                                         : config.usuario,
                                     config.completa());
    if (!config.usuario.empty()) {
        // Composed from the user name and the host, not asked of the server, so it need not be a
        // real mailbox.
        perfil["correo"] = config.usuario + "@" + anfitrion_de_url(config.url_servidor);
    }
    if (!config.completa()) {
        return perfil;
    }
    // The default profile is moved into the query, so perfil must not be used after this call. The
    // lambda holds references to locals and is meant to run within it.
    return _perfil_cache.obtener_o_consultar(
        forzar_refresco, [&] { return consultar_perfil(config, std::move(perfil)); });
}

Json ProveedorWebDAV::consultar_perfil(const ConfiguracionWebDAV& config, Json perfil) const {
    const auto respuesta = enviar(
        config, propfind(config.url_servidor + "/", "0", cuerpo_propfind_perfil(), LIMITE_PERFIL));
    // A failed query gives back the default profile unchanged.
    if (!es_multistatus(respuesta)) {
        return perfil;
    }
    const DatosCuota cuota = leer_cuota(respuesta.cuerpo);
    // Unknown usage counts as 0 for the limit below, but is not written as a usage of 0.
    const std::int64_t usados = cuota.usados.value_or(0);
    if (cuota.usados) {
        perfil["uso_bytes"] = usados;
    }
    if (!cuota.nombre_visible.empty()) {
        perfil["nombre"] = cuota.nombre_visible;
    }
    if (cuota.disponibles) {
        // The server gives free space, not a total: 300 used and 700 available make a limit of
        // 1000. Servers that answer with a negative number for "unlimited" yield no value, and the
        // default stays.
        perfil["limite_bytes"] = usados + *cuota.disponibles;
    }
    return perfil;
}

// --- Listings ------------------------------------------------------------------------------

ProveedorNube::Lista ProveedorWebDAV::listar(const std::string& id_padre,
                                             const std::string& filtro_texto,
                                             bool solo_carpetas) const {
    limpiar_fallo_proveedor();
    const auto config = configuracion();
    if (!config.completa()) {
        anotar_fallo_proveedor(TipoFallo::operacion, "WebDAV no está configurado");
        return {};
    }
    const auto padre_normalizado = ruta_segura(ruta_relativa_padre(id_padre));
    if (!padre_normalizado) {
        return {};
    }
    const std::string& padre = *padre_normalizado;
    const std::string url = url_coleccion(config.url_servidor, padre);
    const auto respuesta =
        enviar(config, propfind(url, "1", cuerpo_propfind_listado(), LIMITE_LISTADO));
    if (!es_multistatus(respuesta)) {
        anotar_fallo(respuesta);
        return {};
    }
    const auto elementos = leer_multistatus(respuesta.cuerpo);
    if (!elementos) {
        anotar_fallo_proveedor(TipoFallo::operacion,
                               "el servidor dio un listado ilegible (mal formado o de más de " +
                                   std::to_string(MAXIMO_ELEMENTOS_MULTISTATUS) + " elementos)");
        return {};
    }

    const std::vector<std::string> carpeta_propia = segmentos_href(url);
    Lista entradas;
    for (const auto& elemento : *elementos) {
        const std::vector<std::string> segmentos = segmentos_href(elemento.href);
        if (segmentos == carpeta_propia) {
            continue;
        }
        // The identity comes from the href, which addresses the item; the display name may
        // differ from it and only names it on screen. A member must be a direct child named by
        // one plain segment: "..", "." or an encoded separator would address another item than
        // the one listed (the folder above, the destination itself, a different file).
        const bool hijo_directo =
            segmentos.size() == carpeta_propia.size() + 1 &&
            std::equal(carpeta_propia.begin(), carpeta_propia.end(), segmentos.begin());
        const std::string segmento = segmentos.empty() ? std::string() : segmentos.back();
        if (!hijo_directo || !guardia::nombre_valido(segmento)) {
            guardia::avisar_nombre_omitido(datos_webdav().nombre_visual, elemento.href);
            continue;
        }
        if (solo_carpetas && !elemento.es_coleccion) {
            continue;
        }
        const std::string nombre =
            elemento.nombre_visible.empty() || !guardia::nombre_valido(elemento.nombre_visible)
                ? segmento
                : elemento.nombre_visible;
        if (!filtro_texto.empty() && !contiene_sin_mayusculas(nombre, filtro_texto)) {
            continue;
        }
        std::string id = unir_ruta(padre, segmento);
        if (solo_carpetas) {
            entradas.push_back(entrada_carpeta(std::move(id), nombre));
            if (nombre != segmento) {
                entradas.back()["nombre_ruta"] = segmento;
            }
            continue;
        }
        Json entrada;
        entrada["id"] = id;
        entrada["name"] = nombre;
        if (nombre != segmento) {
            entrada["nombre_ruta"] = segmento;
        }
        entrada["mimeType"] = elemento.es_coleccion ? std::string(TIPO_CARPETA) : "file";
        entrada["size"] =
            elemento.tamano && !elemento.es_coleccion ? Json(*elemento.tamano) : Json(nullptr);
        entrada["modifiedTime"] = elemento.modificado;
        entrada["webViewLink"] = url_elemento(config.url_servidor, id);
        if (!elemento.etag.empty() && !elemento.es_coleccion) {
            entrada["etag"] = revision_de_etag(elemento.etag); // changes with every write
        }
        entradas.push_back(std::move(entrada));
    }
    return entradas;
}

ProveedorNube::Lista ProveedorWebDAV::listar_carpetas(const std::string& id_padre,
                                                      const std::string& filtro_texto) {
    return listar(id_padre, filtro_texto, true);
}

ProveedorNube::Lista ProveedorWebDAV::listar_archivos_y_carpetas(const std::string& id_padre,
                                                                 const std::string& filtro_texto) {
    return listar(id_padre, filtro_texto, false);
}

// --- Change feed ---------------------------------------------------------------------------

namespace {

// The two kinds of position, told apart by their start.
constexpr std::string_view POSICION_SYNC = "sync-collection:";
constexpr std::string_view POSICION_ETAG = "etag:";

std::string padre_de_ruta(const std::string& ruta) {
    // "docs/a.txt" gives "docs"; "a.txt" gives an empty string, which stands for the server root.
    const auto barra = ruta.rfind('/');
    return barra == std::string::npos ? std::string{} : ruta.substr(0, barra);
}

// The program's id (the path below the server URL) of a member's href; none for an href outside
// that URL, which names nothing the program holds, and for one with a segment that names no
// single item (a dot segment, an encoded separator).
std::optional<std::string> id_de_href(const std::string& base, const std::string& href) {
    std::string completa;
    for (const auto& segmento : segmentos_href(href)) {
        if (!guardia::nombre_valido(segmento)) {
            return std::nullopt;
        }
        completa += '/';
        completa += segmento;
    }
    if (completa.size() <= base.size() || completa.compare(0, base.size(), base) != 0 ||
        completa[base.size()] != '/') {
        return std::nullopt;
    }
    return sin_barras_iniciales(completa.substr(base.size()));
}

// An ETag position: the destination's ETag, then one line per item it knows ("F" a file, "C" a
// folder whose members it does not keep, "X" one whose members it keeps; the item's ETag; a tab;
// its id). A collection's ETag follows everything below it on these servers, so a moved ETag is
// followed down through the "X" folders to the items whose ETag moved, and only those are
// reported; a "C" folder whose ETag moved is reported whole. The destination's members are kept
// from the start; a reported folder's members are learnt as it is reported, so the next change
// below it is followed further. A position of the ETag alone lists everything when it moves.
struct EntradaEtag {
    char tipo = 'F';
    std::string etag;
};
struct PosicionEtag {
    std::string etag;
    std::map<std::string, EntradaEtag> entradas; // id -> what is known of it
    // Tells "members not known" from "known to have no members", which an empty map alone could
    // not.
    bool con_miembros = false;
};

// Past this many known items no more folders are learnt: the position is stored and read on
// every run.
constexpr std::size_t MAXIMO_ENTRADAS_ETAG = 20000;

// Tab and newline separate the fields and lines of a stored position, so a text holding either
// cannot be written in it.
bool escribible(const std::string& texto) {
    return texto.find_first_of("\t\n") == std::string::npos;
}

std::string escribir_posicion_etag(const PosicionEtag& p) {
    std::string r = std::string(POSICION_ETAG) + p.etag;
    if (!p.con_miembros || !escribible(p.etag)) {
        return r;
    }
    std::string lineas;
    for (const auto& [id, e] : p.entradas) {
        // One item that cannot be written drops all the lines, because a partial list would make
        // that item look new on the next run. The position is then the ETag alone, and its next
        // move asks for a restart.
        if (e.etag.empty() || !escribible(id) || !escribible(e.etag)) {
            return r;
        }
        lineas += '\n';
        lineas += e.tipo;
        lineas += e.etag + '\t' + id;
    }
    // The newline is written even with no entries, since its presence is what marks the members as
    // known. Each line also begins with its own newline, so a blank line follows the ETag; the
    // reader skips it.
    return r + "\n" + lineas;
}

PosicionEtag leer_posicion_etag(std::string_view texto) {
    PosicionEtag p;
    // The caller has already checked that the text starts with this prefix.
    texto.remove_prefix(POSICION_ETAG.size());
    const auto fin = texto.find('\n');
    p.etag = std::string(texto.substr(0, fin));
    if (fin == std::string_view::npos) {
        return p;
    }
    p.con_miembros = true;
    texto.remove_prefix(fin + 1);
    while (!texto.empty()) {
        auto corte = texto.find('\n');
        std::string_view linea = texto.substr(0, corte);
        texto.remove_prefix(corte == std::string_view::npos ? texto.size() : corte + 1);
        if (linea.empty()) {
            continue;
        }
        // The first character is the type, the ETag runs up to the tab and the id follows: "Cabc",
        // a tab and "docs" is folder "docs" with ETag "abc". A line starting with a tab has no
        // type and is rejected.
        const auto tab = linea.find('\t');
        if (tab == std::string_view::npos || tab < 1 ||
            std::string_view("FCX").find(linea[0]) == std::string_view::npos) {
            p.con_miembros = false; // not written by this program: trust none of it
            p.entradas.clear();
            return p;
        }
        p.entradas[std::string(linea.substr(tab + 1))] = {linea[0],
                                                          std::string(linea.substr(1, tab - 1))};
    }
    return p;
}

// Forgets what the position kept below `id` (not `id` itself).
void olvidar_debajo(PosicionEtag& p, const std::string& id) {
    // The slash limits this to real descendants: forgetting below "docs" leaves "docs.txt" and
    // "docs2/a" alone. The map is sorted, so the ids with this prefix are contiguous and the first
    // mismatch ends the loop.
    const std::string prefijo = id + "/";
    auto it = p.entradas.lower_bound(prefijo);
    while (it != p.entradas.end() && it->first.compare(0, prefijo.size(), prefijo) == 0) {
        it = p.entradas.erase(it);
    }
}

// The direct members of `carpeta` in a Depth 1 answer (id -> member), and its own ETag.
std::map<std::string, MiembroCambiado> hijos_de(const std::string& base, const std::string& carpeta,
                                                const std::vector<MiembroCambiado>& miembros,
                                                std::string& etag_propia) {
    // etag_propia is written only when the answer includes the folder with an id of its own, so
    // callers start with an empty string and test it. Anything deeper than a direct member is left
    // out, and a repeated href keeps its first entry.
    std::map<std::string, MiembroCambiado> hijos;
    for (const auto& m : miembros) {
        auto id = id_de_href(base, m.href);
        if (!id || m.eliminado) {
            continue;
        }
        if (*id == carpeta) {
            etag_propia = m.etag;
        } else if (padre_de_ruta(*id) == carpeta) {
            hijos.emplace(std::move(*id), m);
        }
    }
    return hijos;
}

} // namespace

std::optional<std::vector<MiembroCambiado>>
ProveedorWebDAV::miembros_con_etag(const ConfiguracionWebDAV& config,
                                   const std::string& ruta) const {
    const auto respuesta = enviar(config, propfind(url_coleccion(config.url_servidor, ruta), "1",
                                                   cuerpo_propfind_estado(), LIMITE_LISTADO));
    if (!es_multistatus(respuesta)) {
        anotar_fallo(respuesta);
        return std::nullopt;
    }
    auto informe = leer_informe_sincronizacion(respuesta.cuerpo);
    if (!informe) {
        anotar_fallo_proveedor(TipoFallo::operacion,
                               "el servidor dio un listado ilegible (mal formado o de más de " +
                                   std::to_string(MAXIMO_ELEMENTOS_MULTISTATUS) + " elementos)");
        return std::nullopt;
    }
    return std::move(informe->miembros);
}

std::optional<EstadoColeccion> ProveedorWebDAV::estado_coleccion(const ConfiguracionWebDAV& config,
                                                                 const std::string& ruta) const {
    const auto respuesta = enviar(config, propfind(url_coleccion(config.url_servidor, ruta), "0",
                                                   cuerpo_propfind_estado(), LIMITE_LISTADO));
    if (!es_multistatus(respuesta)) {
        anotar_fallo(respuesta);
        return std::nullopt;
    }
    auto estado = leer_estado_coleccion(respuesta.cuerpo);
    // This response header identifies servers whose collection ETags follow everything below them.
    // The ETag feed depends on that and is refused without it.
    if (estado && respuesta.cabecera("oc-etag")) {
        estado->familia_oc = true;
    }
    return estado;
}

http::Respuesta ProveedorWebDAV::sync_collection(const ConfiguracionWebDAV& config,
                                                 const std::string& ruta, const std::string& token,
                                                 bool infinito) const {
    http::Peticion peticion;
    peticion.metodo = "REPORT";
    peticion.url = url_coleccion(config.url_servidor, ruta);
    // RFC 6578 requires Depth 0 on this report; how far down it reaches is set in the body through
    // infinito. An empty token asks for an initial report.
    peticion.cabeceras = {{"Depth", "0"}, {"Content-Type", TIPO_CONTENIDO_XML}};
    peticion.cuerpo = cuerpo_sync_collection(token, infinito);
    peticion.tiempo_limite = LIMITE_LISTADO;
    return enviar(config, std::move(peticion));
}

std::optional<std::string> ProveedorWebDAV::posicion_cambios(const std::string& id_raiz) {
    const auto config = configuracion();
    if (!config.completa()) {
        return std::nullopt;
    }
    const std::string ruta = ruta_relativa_padre(id_raiz);
    const auto estado = estado_coleccion(config, ruta);
    if (!estado) {
        return std::nullopt;
    }
    // Sync-collection is preferred because one report covers the whole tree. If no token can be
    // obtained, control falls through to the ETag feed rather than failing.
    if (estado->sync_collection) {
        std::string token = estado->sync_token;
        if (token.empty()) {
            // No DAV:sync-token property: an initial report hands one out (its members are not
            // needed, so only the direct ones are asked for).
            const auto respuesta = sync_collection(config, ruta, {}, false);
            if (es_multistatus(respuesta)) {
                if (auto informe = leer_informe_sincronizacion(respuesta.cuerpo)) {
                    token = informe->sync_token;
                }
            }
        }
        if (!token.empty()) {
            return std::string(POSICION_SYNC) + token;
        }
    }
    if (estado->familia_oc && !estado->etag.empty()) {
        return posicion_etag(config, ruta, estado->etag);
    }
    // Neither method is available, so there is no position to follow.
    return std::nullopt;
}

std::string ProveedorWebDAV::posicion_etag(const ConfiguracionWebDAV& config,
                                           const std::string& ruta, std::string etag) const {
    PosicionEtag p;
    p.etag = std::move(etag);
    // If the members cannot be listed, the position is still written with the ETag alone: it can
    // tell that something changed, but not what.
    if (const auto miembros = miembros_con_etag(config, ruta)) {
        const std::string base = sin_barras_finales(ruta_decodificada(config.url_servidor));
        std::string etag_propia;
        for (const auto& [id, m] : hijos_de(base, ruta, *miembros, etag_propia)) {
            // Folders start as "C" because only their own ETag is known so far, not what they
            // contain.
            p.entradas[id] = {m.coleccion ? 'C' : 'F', m.etag};
        }
        if (!etag_propia.empty()) {
            p.etag = etag_propia; // the same answer's, consistent with its members
        }
        p.con_miembros = true;
    }
    return escribir_posicion_etag(p);
}

ResultadoCambios ProveedorWebDAV::cambios_por_etag(const ConfiguracionWebDAV& config,
                                                   const std::string& ruta,
                                                   const std::string& posicion) const {
    using Estado = ResultadoCambios::Estado;
    ResultadoCambios r;
    // Failure is the starting state, so each early return that sets nothing else reports one. The
    // result then carries no new position.
    r.estado = Estado::fallo;
    const auto estado = estado_coleccion(config, ruta);
    if (!estado) {
        return r;
    }
    if (!estado->familia_oc || estado->etag.empty()) {
        // The server no longer vouches for its ETags: only a listing tells what changed.
        r.estado = Estado::reiniciado;
        return r;
    }
    PosicionEtag p = leer_posicion_etag(posicion);
    // The usual case: one Depth 0 request shows that nothing moved, and the position is returned
    // as it came.
    if (estado->etag == p.etag) {
        r.estado = Estado::correcto;
        r.posicion = posicion;
        return r;
    }
    if (!p.con_miembros) {
        r.estado = Estado::reiniciado;
        return r;
    }
    const std::string base = sin_barras_finales(ruta_decodificada(config.url_servidor));
    p.etag = estado->etag;
    // The path doubles as the id, so both fields get the same text. A removed item is reported
    // without a parent.
    auto reportar = [&](const std::string& id, bool carpeta, bool eliminado) {
        CambioRemoto c;
        c.id = id;
        c.ruta = id;
        c.carpeta = carpeta;
        c.eliminado = eliminado;
        if (!eliminado) {
            c.padres.push_back(padre_de_ruta(id));
        }
        r.cambios.push_back(std::move(c));
    };
    // Folders are visited breadth first. If "docs" is watched, "docs/a" is an "X" folder and
    // "docs/a/x.txt" changed, "docs" is listed, "docs/a" is queued because its ETag moved, and
    // only "docs/a/x.txt" is reported. The walk edits p in memory; it becomes a position only at
    // the end.
    std::deque<std::string> seguir{ruta};
    std::vector<std::string> aprender;
    while (!seguir.empty()) {
        const std::string carpeta = std::move(seguir.front());
        seguir.pop_front();
        const auto miembros = miembros_con_etag(config, carpeta);
        if (!miembros) {
            // Changes found so far are dropped, since no new position would cover them; the caller
            // can try again from the old one.
            r.cambios.clear();
            return r;
        }
        std::string etag_propia;
        const auto hijos = hijos_de(base, carpeta, *miembros, etag_propia);
        if (carpeta == ruta && !etag_propia.empty()) {
            p.etag = etag_propia;
        } else if (carpeta != ruta && !etag_propia.empty()) {
            // The folder was queued from an existing "X" entry, so this updates it. The ETag from
            // the same answer as the members replaces the one its parent's listing gave.
            p.entradas[carpeta].etag = etag_propia;
        }
        // What the position knew directly below this folder.
        std::vector<std::string> antes;
        const std::string prefijo = carpeta + "/";
        for (auto it = p.entradas.lower_bound(prefijo);
             it != p.entradas.end() && it->first.compare(0, prefijo.size(), prefijo) == 0; ++it) {
            // Deeper items share the prefix, but they are compared only when their own folder is
            // followed.
            if (padre_de_ruta(it->first) == carpeta) {
                antes.push_back(it->first);
            }
        }
        bool alguno = false;
        for (const auto& [id, m] : hijos) {
            auto it = p.entradas.find(id);
            // The kind has to match as well as the ETag, so a file replaced by a folder of the
            // same name counts as changed.
            const bool igual = it != p.entradas.end() && it->second.etag == m.etag &&
                               (it->second.tipo != 'F') == m.coleccion;
            if (igual) {
                continue;
            }
            alguno = true;
            // A folder whose members are known is not reported itself; it is queued so that the
            // change is located inside it.
            if (it != p.entradas.end() && it->second.tipo == 'X' && m.coleccion) {
                it->second.etag = m.etag;
                seguir.push_back(id);
                continue;
            }
            reportar(id, m.coleccion, false);
            // The item is reported whole, so what was kept below it is outdated. This also clears
            // the members of a folder that has become a file.
            olvidar_debajo(p, id);
            p.entradas[id] = {m.coleccion ? 'C' : 'F', m.etag};
            if (m.coleccion) {
                // Learning waits until the walk is over, so these members do not take part in the
                // comparisons still pending.
                aprender.push_back(id);
            }
        }
        for (const auto& id : antes) {
            if (!hijos.count(id)) {
                alguno = true;
                // The type is read before the entry is erased. An item that was renamed or moved
                // appears as a removal here and as a new item where it is now.
                reportar(id, p.entradas[id].tipo != 'F', true);
                olvidar_debajo(p, id);
                p.entradas.erase(id);
            }
        }
        if (!alguno) {
            if (carpeta == ruta) {
                // The destination's ETag moved with no member's: nothing tells where to look.
                r.estado = Estado::reiniciado;
                r.cambios.clear();
                return r;
            }
            // A folder whose ETag moved with no member's: listed again whole.
            reportar(carpeta, true, false);
            olvidar_debajo(p, carpeta);
            // Back to "C" and not put in the list to learn, so its next change is reported whole
            // again.
            p.entradas[carpeta].tipo = 'C';
        }
    }
    // The reported folders' members, so that the next change below one of them is followed.
    for (const auto& carpeta : aprender) {
        // Checked before each folder, not each member, so the last one learnt may carry the count
        // past the limit. The folders left over stay "C" and still have their changes reported.
        if (p.entradas.size() >= MAXIMO_ENTRADAS_ETAG) {
            break;
        }
        const auto miembros = miembros_con_etag(config, carpeta);
        if (!miembros) {
            continue; // it stays a folder reported whole
        }
        std::string etag_propia;
        for (const auto& [id, m] : hijos_de(base, carpeta, *miembros, etag_propia)) {
            // Subfolders enter as "C", so each report teaches one more level rather than the whole
            // tree below.
            p.entradas[id] = {m.coleccion ? 'C' : 'F', m.etag};
        }
        auto& entrada = p.entradas[carpeta];
        // From now on a moved ETag sends the walk into this folder. Its ETag is taken from the
        // same answer as its members where possible, so the two describe the same moment.
        entrada.tipo = 'X';
        if (!etag_propia.empty()) {
            entrada.etag = etag_propia;
        }
    }
    limpiar_fallo_proveedor(); // a folder not learnt is no failure of the feed
    r.estado = Estado::correcto;
    r.posicion = escribir_posicion_etag(p);
    return r;
}

ResultadoCambios ProveedorWebDAV::cambios_desde(const std::string& id_raiz,
                                                const std::string& posicion) {
    using Estado = ResultadoCambios::Estado;
    ResultadoCambios r;
    r.estado = Estado::fallo;
    const auto config = configuracion();
    if (!config.completa()) {
        return r;
    }
    const std::string ruta = ruta_relativa_padre(id_raiz);

    // The prefix written by posicion_cambios selects the method, so a position keeps using the one
    // it was made with even if the server now offers the other.
    if (posicion.rfind(POSICION_ETAG, 0) == 0) {
        return cambios_por_etag(config, ruta, posicion);
    }
    if (posicion.rfind(POSICION_SYNC, 0) != 0) {
        // A position of an unknown kind cannot be continued, so the caller is told to start over
        // instead of being given an error.
        r.estado = Estado::reiniciado;
        return r;
    }

    const auto respuesta =
        sync_collection(config, ruta, posicion.substr(POSICION_SYNC.size()), true);
    // Servers refuse an expired sync token with one of these statuses and say so in the body. The
    // body is checked because a plain 403 can also mean a lack of permission, which is a failure
    // and not a reason to start over.
    if (respuesta.transporte_ok() && (respuesta.estado == 403 || respuesta.estado == 409) &&
        token_rechazado(respuesta.cuerpo)) {
        r.estado = Estado::reiniciado;
        return r;
    }
    if (!es_multistatus(respuesta)) {
        anotar_fallo(respuesta);
        return r;
    }
    const auto informe = leer_informe_sincronizacion(respuesta.cuerpo);
    // Without a new token the next run would have nowhere to start, so the report is not used and
    // the old position remains the one to retry from.
    if (!informe || informe->sync_token.empty()) {
        anotar_fallo_proveedor(TipoFallo::operacion, "el servidor dio un informe ilegible");
        return r;
    }
    const std::string base = sin_barras_finales(ruta_decodificada(config.url_servidor));
    for (const auto& miembro : informe->miembros) {
        const auto encontrado = id_de_href(base, miembro.href);
        if (!encontrado) {
            continue;
        }
        const std::string& id = *encontrado;
        // The report may include the watched folder, which is not a change inside it.
        if (id == ruta) {
            continue; // the folder itself
        }
        CambioRemoto c;
        c.id = id;
        c.ruta = id;
        c.eliminado = miembro.eliminado;
        c.carpeta = miembro.coleccion;
        if (!c.eliminado) {
            c.padres.push_back(padre_de_ruta(id));
        }
        r.cambios.push_back(std::move(c));
    }
    r.estado = Estado::correcto;
    // The new token goes out together with the changes it covers; storing it before they are
    // applied would lose them if the work were interrupted.
    r.posicion = std::string(POSICION_SYNC) + informe->sync_token;
    return r;
}

// --- Changes -------------------------------------------------------------------------------

Json ProveedorWebDAV::crear_carpeta(const std::string& nombre, const std::string& id_padre) {
    limpiar_fallo_proveedor();
    const auto config = configuracion();
    if (!config.completa()) {
        anotar_fallo_proveedor(TipoFallo::operacion, "WebDAV no está configurado");
        return Json::object();
    }
    const auto segura = ruta_hijo_segura(id_padre, nombre);
    if (!segura) {
        return Json::object();
    }
    const std::string& ruta = *segura;
    http::Peticion peticion;
    peticion.metodo = "MKCOL";
    peticion.url = url_coleccion(config.url_servidor, ruta);
    peticion.tiempo_limite = LIMITE_CARPETA;
    const auto respuesta = enviar(config, std::move(peticion));
    if (!respuesta.transporte_ok()) {
        anotar_fallo(respuesta);
        return Json::object();
    }
    switch (respuesta.estado) {
    case 200:
    case 201:
    case 204:
    case 405: // the collection exists already
        return registro_carpeta_creada(ruta, nombre);
    default:
        anotar_fallo(respuesta);
        return Json::object();
    }
}

namespace {

// The MD5 a server says it stored, lower-case hex: Nextcloud's "X-Hash-MD5", or an "MD5:" entry
// of an ownCloud-style "OC-Checksum" list. None when the server names no MD5.
std::optional<std::string> md5_de_respuesta(const http::Respuesta& respuesta) {
    auto hex_valido = [](std::string texto) -> std::optional<std::string> {
        if (texto.size() != 32) {
            return std::nullopt;
        }
        for (char& c : texto) {
            if (c >= 'A' && c <= 'F') {
                c = static_cast<char>(c - 'A' + 'a');
            } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
                return std::nullopt;
            }
        }
        return texto;
    };
    if (auto valor = respuesta.cabecera("x-hash-md5")) {
        return hex_valido(*valor);
    }
    if (auto lista = respuesta.cabecera("oc-checksum")) {
        std::size_t inicio = 0;
        while (inicio < lista->size()) {
            auto fin = lista->find_first_of(" ,", inicio);
            if (fin == std::string::npos) {
                fin = lista->size();
            }
            const std::string entrada = lista->substr(inicio, fin - inicio);
            if (entrada.size() > 4 && (entrada[0] == 'm' || entrada[0] == 'M') &&
                (entrada[1] == 'd' || entrada[1] == 'D') && entrada[2] == '5' &&
                entrada[3] == ':') {
                return hex_valido(entrada.substr(4));
            }
            inicio = fin + 1;
        }
    }
    return std::nullopt;
}

} // namespace

Json ProveedorWebDAV::subir_archivo(const fs::path& ruta_local, const std::string& nombre,
                                    const std::string& id_padre,
                                    const std::optional<std::string>& /*id_archivo*/,
                                    std::int64_t /*tamano_bytes*/) {
    limpiar_fallo_proveedor();
    const auto config = configuracion();
    std::error_code ec;
    if (!config.completa() || !fs::exists(ruta_local, ec)) {
        return resultado_subida_fallida("No autenticado o archivo no existe");
    }
    const auto segura = ruta_hijo_segura(id_padre, nombre);
    if (!segura) {
        return resultado_subida_fallida("Ruta remota no válida para '" + nombre + "'");
    }
    const std::string& ruta = *segura;
    http::Peticion peticion;
    peticion.metodo = "PUT";
    peticion.url = url_elemento(config.url_servidor, ruta);
    peticion.archivo_cuerpo = ruta_local;
    // Nextcloud answers this with the MD5 of what it received; other servers ignore it.
    peticion.cabeceras.emplace_back("X-Hash", "md5");
    const auto respuesta = enviar(config, std::move(peticion), true, INACTIVIDAD_SUBIDA);

    if (!respuesta.transporte_ok()) {
        anotar_fallo(respuesta);
        return resultado_subida_fallida(respuesta.error);
    }
    if (respuesta.estado == 200 || respuesta.estado == 201 || respuesta.estado == 204) {
        Json hecho = resultado_subida_exitosa(ruta, nombre, "");
        if (auto md5 = md5_de_respuesta(respuesta)) {
            hecho["hash_nube"] = *md5;
        }
        // The revision this upload left: a later listing that shows another one means the file
        // was changed on the server, even by bytes of the same size.
        auto etag = respuesta.cabecera("ETag");
        if (!etag || etag->empty()) {
            // Servers such as Apache answer a PUT without it; a HEAD gives the same ETag their
            // listings show. Without it the next full run could only learn the revision it
            // finds, and would take a change made on the server meanwhile for ours.
            http::Peticion cabeza;
            cabeza.metodo = "HEAD";
            cabeza.url = url_elemento(config.url_servidor, ruta);
            if (const auto r = enviar(config, std::move(cabeza));
                r.transporte_ok() && r.estado == 200) {
                etag = r.cabecera("ETag");
            }
        }
        if (etag && !etag->empty()) {
            hecho["etag"] = revision_de_etag(*etag);
        }
        return hecho;
    }
    anotar_fallo(respuesta);
    return resultado_subida_fallida("Error HTTP " + std::to_string(respuesta.estado) + ": " +
                                    acotar_texto_servidor(respuesta.cuerpo));
}

bool ProveedorWebDAV::descargar_archivo(const std::string& id_remoto,
                                        const fs::path& ruta_destino_local) {
    const auto config = configuracion();
    const auto ruta = ruta_segura(id_remoto);
    if (!config.completa() || !ruta || ruta->empty()) {
        return false;
    }
    std::error_code ec;
    if (ruta_destino_local.has_parent_path()) {
        fs::create_directories(ruta_destino_local.parent_path(), ec);
    }
    http::Peticion peticion;
    peticion.url = url_elemento(config.url_servidor, *ruta);
    peticion.archivo_destino = ruta_destino_local;
    const auto respuesta = enviar(config, std::move(peticion), true, INACTIVIDAD_DESCARGA);
    return respuesta.transporte_ok() && respuesta.estado == 200;
}

bool ProveedorWebDAV::eliminar_elemento(const std::string& id_remoto) {
    limpiar_fallo_proveedor();
    const auto config = configuracion();
    // An empty id would address the server root itself: DELETE would wipe the whole account; a
    // dot segment would reach above the item.
    const auto ruta = ruta_segura(id_remoto);
    if (!config.completa() || !ruta || ruta->empty()) {
        return false;
    }
    http::Peticion peticion;
    peticion.metodo = "DELETE";
    peticion.url = url_elemento(config.url_servidor, *ruta);
    peticion.tiempo_limite = LIMITE_BORRADO;
    const auto respuesta = enviar(config, std::move(peticion));
    const bool hecho =
        respuesta.transporte_ok() &&
        (respuesta.estado == 200 || respuesta.estado == 204 || respuesta.estado == 404);
    if (!hecho) {
        anotar_fallo(respuesta);
    }
    return hecho;
}

} // namespace tarvelin
