// The content routes of the Dropbox half: upload, upload sessions and download. Bodies go
// straight to disk with the content hash computed on the way.
#include <fstream>

#include "argumentos_dropbox.h"
#include "errores_dropbox.h"
#include "rutas_dropbox.h"

namespace tarvelin::nube_local::dropbox {

namespace fs = std::filesystem;

namespace {

// How receiving a body ended: whole, over the byte limit, cut short, or not written to disk.
// recibir reports it as a value so that callers can repair their file before fallar_recepcion
// throws.
enum class Recepcion { completa, excedida, rota, error_disco };

void responder(httplib::Response& res, const Json& cuerpo) {
    res.status = 200;
    res.set_content(cuerpo.dump(), "application/json");
}

// Compares a trimmed, lower-cased copy of the header but quotes the header as it came in the
// error. A parameter that is not part of the second accepted value, such as "; charset=utf-8"
// after application/octet-stream, makes the comparison fail.
void comprobar_tipo_binario(const Peticion& p, const std::string& funcion) {
    const auto tipo = minusculas(recortar(p.cabecera("Content-Type")));
    if (tipo != "application/octet-stream" && tipo != "text/plain; charset=dropbox-cors-hack") {
        throw error_peticion(funcion, "Bad HTTP \"Content-Type\" header: \"" +
                                          p.cabecera("Content-Type") +
                                          "\".  Expecting one of \"application/octet-stream\", "
                                          "\"text/plain; charset=dropbox-cors-hack\".");
    }
}

// Appends the body to `destino`, refusing more than `maximo` bytes (the rest is drained).
Recepcion recibir(Peticion& p, EscrituraContenido& destino, std::uint64_t maximo) {
    // An announced length over the limit is refused before anything is read or written. Without a
    // usable Content-Length, the count kept in the callback below enforces the limit.
    if (auto anunciado = leer_entero(p.cabecera("Content-Length"));
        anunciado && *anunciado > maximo) {
        return Recepcion::excedida;
    }
    bool excedido = false;
    bool disco = false;
    std::uint64_t recibidos = 0;
    const bool ok = p.cuerpo.leer([&](const char* datos, std::size_t n) {
        // The block is counted before it is written, so the one that crosses the limit never
        // reaches `destino`. Blocks accepted before it are already there, and the caller has to
        // discard them.
        recibidos += n;
        if (recibidos > maximo) {
            excedido = true;
            return false;
        }
        if (!destino.escribir(datos, n)) {
            disco = true;
            return false;
        }
        return true;
    });
    // Returning false from the callback also stops the read, so the two flags are looked at first;
    // otherwise an oversized body or a disk failure would be reported as a broken one.
    if (excedido) {
        return Recepcion::excedida;
    }
    if (disco) {
        return Recepcion::error_disco;
    }
    return ok && !p.cuerpo.roto() ? Recepcion::completa : Recepcion::rota;
}

// Turns a failed reception into its answer.
void fallar_recepcion(Recepcion r, const std::string& funcion) {
    switch (r) {
    case Recepcion::completa:
        return;
    case Recepcion::excedida:
        throw error_ruta({{".tag", "payload_too_large"}});
    case Recepcion::rota:
        throw error_peticion(funcion, "request body: incomplete");
    case Recepcion::error_disco:
        throw ErrorDropbox(500, nullptr, "Internal Server Error");
    }
}

struct CursorSesion {
    std::string id;
    std::uint64_t desplazamiento = 0;
};

// Both parts of the cursor are mandatory. The offset is read as optional and then checked, so that
// 0, valid for a session still empty, stays distinct from a missing field.
CursorSesion cursor_arg(const Json& argumentos, const std::string& funcion) {
    auto it = argumentos.find("cursor");
    if (it == argumentos.end() || !it->is_object()) {
        throw error_peticion(funcion, "request body: missing required field 'cursor'");
    }
    CursorSesion c;
    c.id = texto_arg(*it, "session_id", funcion);
    auto desplazamiento = entero_opcional(*it, "offset", funcion);
    if (!desplazamiento) {
        throw error_peticion(funcion, "request body: cursor: missing required field 'offset'");
    }
    c.desplazamiento = *desplazamiento;
    return c;
}

} // namespace

// Hands out a shared_ptr so the Sesion object outlives its removal from the map while a request
// still uses it. mutex_ guards only the map; the caller must lock the session's own mutex before
// touching its fields.
std::shared_ptr<RutasDropbox::Sesion> RutasDropbox::sesion(const std::string& id) const {
    std::lock_guard bloqueo(mutex_);
    auto it = sesiones_.find(id);
    return it == sesiones_.end() ? nullptr : it->second;
}

// Empties the map under mutex_ and releases it before locking any session. terminar_sesion takes
// mutex_ while holding a session's mutex, so taking them here in the opposite order could
// deadlock. Locking each session makes the removal wait for a request that is writing to its file.
void RutasDropbox::expirar_sesiones() {
    std::unordered_map<std::string, std::shared_ptr<Sesion>> viejas;
    {
        std::lock_guard bloqueo(mutex_);
        viejas.swap(sesiones_);
    }
    for (auto& [id, s] : viejas) {
        std::lock_guard bloqueo(s->mutex);
        std::error_code ec;
        fs::remove(s->archivo, ec);
    }
}

// Checks the arguments first, then streams the body to a temporary file, and asks the store to put
// it at `ruta` only once the size and hash are final. An error before that point leaves the
// store's entry for the path untouched.
void RutasDropbox::subir(Peticion& p, const Json& argumentos, httplib::Response& res) {
    const std::string funcion = "files/upload";
    comprobar_tipo_binario(p, funcion);
    const std::string ruta = ruta_arg(argumentos, "path", funcion, false);
    const ModoEscritura modo = modo_arg(argumentos, funcion);
    const bool autorenombrar = logico_arg(argumentos, "autorename", funcion, false);
    // Read only so that a value of the wrong type is refused; the results are not used.
    logico_arg(argumentos, "mute", funcion, false);
    logico_arg(argumentos, "strict_conflict", funcion, false);
    const auto modificado = texto_opcional(argumentos, "client_modified", funcion);
    const auto hash_esperado = texto_opcional(argumentos, "content_hash", funcion);

    EscrituraContenido escritura(almacen_.nuevo_temporal());
    fallar_recepcion(recibir(p, escritura, kMaximoPorPeticion), funcion);
    // Closing comes before the hash and size are used, so a failed final write ends in a 500
    // rather than in a stored file.
    if (!escritura.cerrar()) {
        throw ErrorDropbox(500, nullptr, "Internal Server Error");
    }
    const std::string hash = escritura.hash().hex();
    if (hash_esperado && *hash_esperado != hash) {
        throw error_ruta({{".tag", "content_hash_mismatch"}});
    }
    try {
        const auto archivo = almacen_.guardar_archivo(ruta, modo, autorenombrar,
                                                      {escritura.ruta(), escritura.tamano(), hash},
                                                      modificado.value_or(""));
        escritura.conservar(); // moved into place
        responder(res, AlmacenDropbox::metadatos(archivo, false));
    } catch (const FalloRuta& f) {
        // The write failure goes under "reason" here, while terminar_sesion puts it under "path";
        // resumen_error looks in both places.
        throw error_ruta({{".tag", "path"}, {"reason", f.detalle}, {"upload_session_id", ""}});
    }
}

// Writes the first piece to a fresh file and saves its size and hash state, from which later
// pieces continue. The session enters the map only when complete, so no other request can reach it
// half filled and its own mutex need not be taken here. An empty body is fine and gives a session
// at offset 0.
void RutasDropbox::iniciar_sesion(Peticion& p, const Json& argumentos, httplib::Response& res) {
    const std::string funcion = "files/upload_session/start";
    comprobar_tipo_binario(p, funcion);
    const bool cerrar = logico_arg(argumentos, "close", funcion, false);
    auto s = std::make_shared<Sesion>();
    s->archivo = almacen_.nuevo_temporal();
    EscrituraContenido escritura(s->archivo);
    fallar_recepcion(recibir(p, escritura, kMaximoPorPeticion), funcion);
    if (!escritura.cerrar()) {
        throw ErrorDropbox(500, nullptr, "Internal Server Error");
    }
    // The file now belongs to the session and has to outlast this writer.
    escritura.conservar();
    s->tamano = escritura.tamano();
    s->hash = escritura.hash();
    s->cerrada = cerrar;
    const std::string id = texto_aleatorio(32);
    {
        std::lock_guard bloqueo(mutex_);
        sesiones_[id] = std::move(s);
    }
    responder(res, {{"session_id", id}});
}

// Adds one piece at the end of a session. Its mutex is held through the whole reception, so two
// appends to one session run one after the other, and the second is checked against the size the
// first left behind. For example, if two requests both send offset 100 and the first adds 50
// bytes, the second gets incorrect_offset with correct_offset 150.
void RutasDropbox::anexar(Peticion& p, const Json& argumentos, httplib::Response& res) {
    const std::string funcion = "files/upload_session/append_v2";
    comprobar_tipo_binario(p, funcion);
    const CursorSesion cursor = cursor_arg(argumentos, funcion);
    const bool cerrar = logico_arg(argumentos, "close", funcion, false);
    auto s = sesion(cursor.id);
    if (!s) {
        throw error_ruta({{".tag", "not_found"}});
    }
    std::lock_guard bloqueo(s->mutex);
    if (s->cerrada) {
        throw error_ruta({{".tag", "closed"}});
    }
    if (cursor.desplazamiento != s->tamano) {
        throw error_ruta({{".tag", "incorrect_offset"}, {"correct_offset", s->tamano}});
    }
    // Continues the session's file from the saved hash state and size, so the earlier bytes need
    // not be read again. It is marked as kept at once because the file must survive a failure of
    // this request.
    EscrituraContenido escritura(s->archivo, true, s->hash, s->tamano);
    escritura.conservar();
    const Recepcion r = recibir(p, escritura, kMaximoPorPeticion);
    // Closed before the checks so that no buffered bytes can reach the file after it is cut back
    // below.
    const bool cerrado = escritura.cerrar();
    if (r != Recepcion::completa || !cerrado) {
        // A broken piece leaves nothing behind: the session holds what it held before.
        std::error_code ec;
        // s->tamano has not been updated yet, so it is still the length before this piece.
        fs::resize_file(s->archivo, s->tamano, ec);
        // When the body arrived whole but closing failed, r is `completa`, which fallar_recepcion
        // would let pass; it is replaced so that this branch always throws and the fields below
        // stay as they were.
        fallar_recepcion(r == Recepcion::completa ? Recepcion::error_disco : r, funcion);
    }
    s->tamano = escritura.tamano();
    s->hash = escritura.hash();
    s->cerrada = cerrar;
    // A null Json is sent as the four-character body null, with status 200.
    responder(res, nullptr);
}

// Takes a last piece, which may be empty, and commits the session's file to the path given in
// "commit". The path, mode and client_modified come from that inner object, but content_hash is
// read from the outer arguments. The session's mutex is held to the end, so no append can change
// the file while it is being stored.
void RutasDropbox::terminar_sesion(Peticion& p, const Json& argumentos, httplib::Response& res) {
    const std::string funcion = "files/upload_session/finish";
    comprobar_tipo_binario(p, funcion);
    const CursorSesion cursor = cursor_arg(argumentos, funcion);
    auto commit = argumentos.find("commit");
    if (commit == argumentos.end() || !commit->is_object()) {
        throw error_peticion(funcion, "request body: missing required field 'commit'");
    }
    const std::string ruta = ruta_arg(*commit, "path", funcion, false);
    const ModoEscritura modo = modo_arg(*commit, funcion);
    const bool autorenombrar = logico_arg(*commit, "autorename", funcion, false);
    const auto modificado = texto_opcional(*commit, "client_modified", funcion);
    const auto hash_esperado = texto_opcional(argumentos, "content_hash", funcion);

    auto s = sesion(cursor.id);
    if (!s) {
        // Cursor errors are nested under lookup_failed here, whereas anexar returns the same tags
        // at the top level.
        throw error_ruta({{".tag", "lookup_failed"}, {"lookup_failed", {{".tag", "not_found"}}}});
    }
    std::lock_guard bloqueo(s->mutex);
    if (cursor.desplazamiento != s->tamano) {
        throw error_ruta(
            {{".tag", "lookup_failed"},
             {"lookup_failed", {{".tag", "incorrect_offset"}, {"correct_offset", s->tamano}}}});
    }
    EscrituraContenido escritura(s->archivo, true, s->hash, s->tamano);
    escritura.conservar();
    const Recepcion r = recibir(p, escritura, kMaximoPorPeticion);
    const bool cerrado = escritura.cerrar();
    if (r != Recepcion::completa || !cerrado) {
        std::error_code ec;
        fs::resize_file(s->archivo, s->tamano, ec);
        fallar_recepcion(r == Recepcion::completa ? Recepcion::error_disco : r, funcion);
    }
    // The session takes in the last piece before the commit is tried. If the store then refuses
    // the path, the session stays in the map with this larger size, and a new cursor has to match
    // it.
    s->tamano = escritura.tamano();
    s->hash = escritura.hash();
    const std::string hash = s->hash.hex();
    if (hash_esperado && *hash_esperado != hash) {
        throw error_ruta({{".tag", "content_hash_mismatch"}});
    }
    try {
        const auto archivo = almacen_.guardar_archivo(
            ruta, modo, autorenombrar, {s->archivo, s->tamano, hash}, modificado.value_or(""));
        {
            // mutex_ is taken while the session's mutex is held; this is the order any other code
            // needing both must follow. The local shared_ptr keeps the session, and the mutex
            // locked here, alive after the erase.
            std::lock_guard bloqueo_sesiones(mutex_);
            sesiones_.erase(cursor.id);
        }
        responder(res, AlmacenDropbox::metadatos(archivo, false));
    } catch (const FalloRuta& f) {
        throw error_ruta({{".tag", "path"}, {"path", f.detalle}});
    }
}

void RutasDropbox::descargar(Peticion&, const Json& argumentos, httplib::Response& res) {
    const std::string ruta = ruta_arg(argumentos, "path", "files/download", false);
    const auto archivo = almacen_.obtener(ruta);
    if (archivo.carpeta) {
        throw error_ruta({{".tag", "path"}, {"path", {{".tag", "not_file"}}}});
    }
    // Opened now: a later overwrite or delete leaves this download its own copy.
    auto entrada =
        std::make_shared<std::ifstream>(almacen_.ruta_contenido(archivo), std::ios::binary);
    if (!*entrada) {
        throw ErrorDropbox(500, nullptr, "Internal Server Error");
    }
    res.status = 200;
    res.set_header("Dropbox-API-Result",
                   AlmacenDropbox::metadatos(archivo, false).dump(-1, ' ', true));
    // The provider runs after this method has returned, so it shares ownership of the stream. Each
    // call sends at most 65536 bytes and the server asks again for the rest: 150000 bytes go out
    // as 65536, 65536 and 18928.
    res.set_content_provider(
        static_cast<std::size_t>(archivo.tamano), "application/octet-stream",
        [entrada](std::size_t desplazamiento, std::size_t longitud, httplib::DataSink& destino) {
            std::vector<char> bufer(std::min<std::size_t>(longitud, 1 << 16));
            // A read that hit the end of the file leaves the stream in a failed state, which would
            // make a later read fail; it is cleared before moving to the requested offset.
            entrada->clear();
            entrada->seekg(static_cast<std::streamoff>(desplazamiento));
            entrada->read(bufer.data(), static_cast<std::streamsize>(bufer.size()));
            const auto leidos = entrada->gcount();
            // Nothing read means the file is shorter than the announced length, so the transfer is
            // aborted.
            if (leidos <= 0) {
                return false;
            }
            return destino.write(bufer.data(), static_cast<std::size_t>(leidos));
        });
}

} // namespace tarvelin::nube_local::dropbox
