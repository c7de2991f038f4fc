/*
 * Implements resumable uploads: creating a session yields a random upload URL, and fragments sent
 * to it in order are appended to one temporary file until the last one commits the file to the
 * store. The session map has its own lock, and each session has another that serialises the
 * requests working on it. A fragment holds its session's lock when it takes the map lock to remove
 * the session, so nothing here takes a session lock while holding the map lock. Sessions are
 * shared pointers, so a request that already found one can go on using it after it leaves the map,
 * and the `terminada` flag tells later fragments that it has ended.
 */
#include "subidas_graph.h"

#include "errores_graph.h"

namespace tarvelin::nube_local::graph {

namespace {

constexpr std::uint64_t kMultiploFragmento = 327680;    // 320 KiB
constexpr std::uint64_t kFragmentoMaximo = 60ull << 20; // Graph takes less than 60 MiB a request
// Counted from now when a session is created and again after each accepted fragment, so the
// reported expiry moves forward as the upload advances.
constexpr auto kVidaSesion = std::chrono::hours(24);
const char* const kConflicto = "@microsoft.graph.conflictBehavior";
// Used both in the route patterns and in the uploadUrl handed to clients, so the two stay in step.
const char* const kRutaSubidas = "/graph-subidas/";

// Zero-based byte positions with both ends included. After leer_rango, primero <= ultimo < total
// holds, so total is at least 1 and adding 1 to ultimo cannot overflow.
struct Rango {
    std::uint64_t primero = 0;
    std::uint64_t ultimo = 0;
    std::uint64_t total = 0;
};

ErrorGraph rango_invalido(const std::string& detalle) {
    return ErrorGraph(400, "invalidRequest", "Invalid Content-Range header: " + detalle);
}

// "bytes a-b/total"; an upload session needs all three numbers.
Rango leer_rango(const std::string& texto) {
    if (texto.rfind("bytes ", 0) != 0) {
        throw rango_invalido("'" + texto + "'");
    }
    auto resto = recortar(texto.substr(6));
    auto barra = resto.find('/');
    auto guion = resto.find('-');
    // A dash after the slash does not count as the range separator, and the length computed below
    // for the second number would wrap around if it did.
    if (barra == std::string::npos || guion == std::string::npos || guion > barra) {
        throw rango_invalido("'" + texto + "'");
    }
    auto primero = leer_entero(resto.substr(0, guion));
    // For "0-327679/1000000" the dash is at 1 and the slash at 8, so this takes 6 characters:
    // "327679".
    auto ultimo = leer_entero(resto.substr(guion + 1, barra - guion - 1));
    auto total = leer_entero(resto.substr(barra + 1));
    if (!primero || !ultimo || !total || *ultimo < *primero || *ultimo >= *total) {
        throw rango_invalido("'" + texto + "'");
    }
    return {*primero, *ultimo, *total};
}

std::string hora(std::chrono::system_clock::time_point t) {
    return hora_rfc3339(t);
}

} // namespace

void SubidasGraph::registrar(Servidor& servidor) {
    auto ruta = [&](const char* metodo, const std::string& patron,
                    void (SubidasGraph::*m)(Peticion&, httplib::Response&), bool con_token) {
        servidor.ruta(metodo, patron,
                      proteger(con_token ? &identidad_ : nullptr,
                               [this, m](Peticion& p, httplib::Response& r) { (this->*m)(p, r); }),
                      formato_graph());
    };
    // Group 1 is the base ("root" or "items/<id>") and group 2 the path of the new file, slashes
    // included.
    ruta("POST", "/v1\\.0/me/drive/(root|items/[^/:]+):/([^:]+):/createUploadSession",
         &SubidasGraph::crear, true);
    // The upload URL routes ask for no bearer token: the random id in the path is what identifies
    // the session.
    ruta("PUT", std::string(kRutaSubidas) + "([A-Za-z0-9_-]+)", &SubidasGraph::fragmento, false);
    ruta("GET", std::string(kRutaSubidas) + "([A-Za-z0-9_-]+)", &SubidasGraph::estado, false);
    ruta("DELETE", std::string(kRutaSubidas) + "([A-Za-z0-9_-]+)", &SubidasGraph::cancelar, false);
}

void SubidasGraph::crear(Peticion& p, httplib::Response& res) {
    auto ruta = p.grupos[2].str();
    // "a/b/c.txt" gives the folder "a/b" and the name "c.txt"; a path without a slash leaves the
    // folder empty and is all name.
    auto barra = ruta.rfind('/');
    const std::string carpeta = barra == std::string::npos ? "" : ruta.substr(0, barra);
    const std::string nombre = barra == std::string::npos ? ruta : ruta.substr(barra + 1);
    const auto padre = almacen_.por_ruta(RutasGraph::base_a_id(p.grupos[1].str()), carpeta);

    auto j = leer_json_cuerpo(p);
    std::string conflicto = p.parametro(kConflicto);
    std::optional<std::uint64_t> total;
    if (j.contains("item") && j["item"].is_object()) {
        const auto& item = j["item"];
        // A behaviour given in the body overrides the one in the query string.
        if (item.contains(kConflicto) && item[kConflicto].is_string()) {
            conflicto = item[kConflicto].get<std::string>();
        }
        // A missing, negative or non-integer fileSize is ignored, and the first accepted fragment
        // then sets the total.
        if (item.contains("fileSize") && item["fileSize"].is_number_unsigned()) {
            total = item["fileSize"].get<std::uint64_t>();
        }
    }
    // Without an explicit behaviour a name clash fails when the session commits.
    const auto comportamiento = leer_conflicto(conflicto, Conflicto::fallar);
    almacen_.validar_subida(padre.id, nombre, comportamiento);

    auto s = std::make_shared<Sesion>();
    s->padre = padre.id;
    s->nombre = nombre;
    s->conflicto = comportamiento;
    s->total = total;
    s->contenido = std::make_unique<ContenidoEnCurso>(almacen_.nuevo_temporal());
    s->expira = std::chrono::system_clock::now() + kVidaSesion;
    const std::string id = texto_aleatorio(40);
    {
        std::lock_guard bloqueo(mutex_);
        sesiones_[id] = s;
    }
    responder(res, 200,
              {{"@odata.context",
                "https://graph.microsoft.com/v1.0/$metadata#microsoft.graph.uploadSession"},
               {"uploadUrl", p.url_base() + kRutaSubidas + id},
               {"expirationDateTime", hora(s->expira)},
               {"nextExpectedRanges", Json::array({"0-"})}});
}

std::shared_ptr<SubidasGraph::Sesion> SubidasGraph::buscar(const std::string& id) {
    std::lock_guard bloqueo(mutex_);
    auto it = sesiones_.find(id);
    if (it == sesiones_.end()) {
        throw ErrorGraph(404, "itemNotFound", "The upload session was not found or has expired.");
    }
    return it->second;
}

void SubidasGraph::quitar(const std::string& id) {
    std::lock_guard bloqueo(mutex_);
    sesiones_.erase(id);
}

// All checks on the headers come before the body is read, so a fragment they refuse leaves the
// file and the session's total as they were. The session lock is held throughout, which keeps the
// received size stable between the checks and the append.
void SubidasGraph::fragmento(Peticion& p, httplib::Response& res) {
    const std::string id = p.grupos[1].str();
    auto s = buscar(id);
    std::lock_guard bloqueo(s->mutex);
    // A request may have found the session and then waited for the lock while another one finished
    // or cancelled it.
    if (s->terminada) {
        throw ErrorGraph(404, "itemNotFound", "The upload session was not found or has expired.");
    }
    const auto rango = leer_rango(p.cabecera("Content-Range"));
    // Both ends are included: 0-327679 is 327680 bytes.
    const std::uint64_t largo = rango.ultimo - rango.primero + 1;
    if (s->total && *s->total != rango.total) {
        throw rango_invalido("the total size changed from " + std::to_string(*s->total) + " to " +
                             std::to_string(rango.total));
    }
    const auto declarado = leer_entero(p.cabecera("Content-Length"));
    if (!declarado || *declarado != largo) {
        throw ErrorGraph(400, "invalidRequest",
                         "The Content-Length header does not match the Content-Range header.");
    }
    if (largo > kFragmentoMaximo) {
        throw ErrorGraph(413, "invalidRequest", "A fragment must be smaller than 60 MiB.");
    }
    // The bytes received so far are also the next expected position, so a fragment must start
    // exactly there: with 327680 received, a start of 0 overlaps and one of 655360 leaves a gap.
    const std::uint64_t recibido = s->contenido->tamano();
    if (rango.primero < recibido) {
        throw ErrorGraph(416, "invalidRange", "The fragment overlaps bytes already received.",
                         "fragmentOverlap");
    }
    if (rango.primero > recibido) {
        throw ErrorGraph(416, "invalidRange",
                         "The fragment does not start at the next expected byte (" +
                             std::to_string(recibido) + ").",
                         "fragmentOutOfOrder");
    }
    // With a total of 1000000, the range 983040-999999 is the last one, and its 16960 bytes need
    // not be a multiple.
    const bool ultimo = rango.ultimo + 1 == rango.total;
    if (!ultimo && largo % kMultiploFragmento != 0) {
        throw ErrorGraph(400, "invalidRequest",
                         "Every fragment but the last must be a multiple of 320 KiB (327,680 "
                         "bytes).");
    }
    s->total = rango.total;
    bool excedido = false;
    if (!s->contenido->recibir(p, largo, excedido) || s->contenido->tamano() != recibido + largo) {
        // What arrived of a broken fragment is not kept: the fragment is sent again whole.
        throw ErrorGraph(400, "invalidRequest", "The fragment was not received completely.");
    }
    s->expira = std::chrono::system_clock::now() + kVidaSesion;
    if (!ultimo) {
        responder(
            res, 202,
            {{"expirationDateTime", hora(s->expira)},
             {"nextExpectedRanges", Json::array({std::to_string(s->contenido->tamano()) + "-"})}});
        return;
    }
    // Marked and removed before the commit, so the session is over even if the commit fails, for
    // instance on a name clash; the client then has to create a new one.
    s->terminada = true;
    quitar(id);
    try {
        auto r =
            almacen_.poner_contenido(s->padre, s->nombre, s->contenido->terminar(), s->conflicto);
        responder(res, r.creado ? 201 : 200, almacen_.recurso(r.elemento, p.url_base()));
    } catch (...) {
        // The store did not take the content, so the temporary file is dropped before the error
        // goes on to the route wrapper.
        s->contenido->descartar();
        throw;
    }
}

// Lets a client resume after an interruption: the answer gives the position where the next
// fragment must start. It waits for a fragment in progress, so it does not report a half-written
// size.
void SubidasGraph::estado(Peticion& p, httplib::Response& res) {
    auto s = buscar(p.grupos[1].str());
    std::lock_guard bloqueo(s->mutex);
    responder(
        res, 200,
        {{"expirationDateTime", hora(s->expira)},
         {"nextExpectedRanges", Json::array({std::to_string(s->contenido->tamano()) + "-"})}});
}

void SubidasGraph::cancelar(Peticion& p, httplib::Response& res) {
    const std::string id = p.grupos[1].str();
    auto s = buscar(id);
    // Removed from the map first, so new requests get 404 while this one waits for any fragment
    // still being received.
    quitar(id);
    std::lock_guard bloqueo(s->mutex);
    s->terminada = true;
    s->contenido->descartar();
    res.status = 204;
}

void SubidasGraph::expirar_sesiones() {
    std::unordered_map<std::string, std::shared_ptr<Sesion>> todas;
    {
        std::lock_guard bloqueo(mutex_);
        // Emptying the map in one step lets its lock go before any session lock is taken; holding
        // both could deadlock with a last fragment, which takes them in the opposite order.
        todas.swap(sesiones_);
    }
    for (auto& [id, s] : todas) {
        std::lock_guard bloqueo(s->mutex);
        s->terminada = true;
        s->contenido->descartar();
    }
}

} // namespace tarvelin::nube_local::graph
