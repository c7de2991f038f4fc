/*
 * Takes file content sent to the emulated Drive and hands it to the store as a finished temporary
 * file with its size and MD5. One-request uploads stream the body to that file and save at once.
 * Resumable uploads first open a session, and later PUT requests find it by upload_id and append
 * to its file until the total is reached. Sessions are shared between requests: mutex_ guards the
 * map and a session's own mutex guards its contents. A thread may take mutex_ while holding a
 * session's mutex, but not the reverse, or two requests could deadlock.
 */
#include "subidas.h"

#include "../multipart.h"
#include "../temporal.h"
#include "drive.h"
#include "errores.h"

namespace tarvelin::nube_local::google {

namespace {

// Chunk granularity, 262144 bytes: a chunk that is not the last must have a length that is a
// multiple of this.
constexpr std::uint64_t kTrozo = 256u * 1024u;

struct RangoContenido {
    bool consulta = false; // "bytes */total": a status query
    std::uint64_t primero = 0;
    std::uint64_t ultimo = 0;
    // Empty when the client sent "*" because it does not know the size yet.
    std::optional<std::uint64_t> total;
};

// Built here but thrown by the caller, so that the throw stays visible where the check fails.
ErrorDrive rango_invalido(const std::string& detalle) {
    return ErrorDrive(400, "badRequest", "Invalid Content-Range: " + detalle, "Content-Range",
                      "header");
}

// "bytes a-b/total", "bytes a-b/*", "bytes */total".
RangoContenido leer_rango(const std::string& texto) {
    RangoContenido r;
    if (texto.rfind("bytes ", 0) != 0) {
        throw rango_invalido(texto);
    }
    auto resto = recortar(texto.substr(6));
    auto barra = resto.find('/');
    if (barra == std::string::npos) {
        throw rango_invalido(texto);
    }
    auto rango = resto.substr(0, barra);
    auto total = resto.substr(barra + 1);
    if (total != "*") {
        r.total = leer_entero(total);
        if (!r.total) {
            throw rango_invalido(texto);
        }
    }
    if (rango == "*") {
        r.consulta = true;
        return r;
    }
    auto guion = rango.find('-');
    auto primero = leer_entero(rango.substr(0, guion));
    // Without a dash there is no last byte, and the check below then rejects the text.
    auto ultimo = guion == std::string::npos ? std::nullopt : leer_entero(rango.substr(guion + 1));
    // Positions count from zero, so the last byte must be below the total: "bytes 0-99/100" passes
    // and "bytes 0-99/99" does not.
    if (!primero || !ultimo || *ultimo < *primero || (r.total && *ultimo >= *r.total)) {
        throw rango_invalido(texto);
    }
    r.primero = *primero;
    r.ultimo = *ultimo;
    return r;
}

// Drops parameters from the media type: "text/plain; charset=utf-8" becomes "text/plain".
std::string tipo_de(const Peticion& p) {
    auto t = p.cabecera("Content-Type");
    return recortar(t.substr(0, t.find(';')));
}

ErrorDrive sin_leer() {
    return ErrorDrive(400, "badRequest", "The request body could not be read completely.");
}

} // namespace

void SubidasDrive::registrar(Servidor& servidor) {
    auto subir = [this](Peticion& p, httplib::Response& r) {
        std::optional<std::string> id;
        // The POST route has no capture group, so id stays empty and the upload creates a file;
        // the PATCH route fills it and the upload updates that file.
        if (p.grupos.size() > 1 && p.grupos[1].matched) {
            id = p.grupos[1].str();
        }
        this->subir(p, r, id);
    };
    servidor.ruta("POST", "/upload/drive/v3/files", proteger(&oauth_, subir), formato_drive());
    servidor.ruta("PATCH", "/upload/drive/v3/files/([^/]+)", proteger(&oauth_, subir),
                  formato_drive());
    // The session URL itself is the credential for its chunks, as on Google.
    auto trozo = [this](Peticion& p, httplib::Response& r) { this->trozo(p, r); };
    // The file id in the path is accepted but not read: trozo finds the session, and with it the
    // target file, by upload_id.
    servidor.ruta("PUT", "/upload/drive/v3/files(?:/([^/]+))?", proteger(nullptr, trozo),
                  formato_drive());
}

void SubidasDrive::subir(Peticion& p, httplib::Response& res,
                         const std::optional<std::string>& id) {
    const auto tipo = p.parametro("uploadType");
    if (tipo == "media") {
        simple(p, res, id);
    } else if (tipo == "multipart") {
        multipart(p, res, id);
    } else if (tipo == "resumable") {
        iniciar(p, res, id);
    } else if (tipo.empty()) {
        throw ErrorDrive(400, "badRequest",
                         "Upload requests must include an uploadType URL parameter and a URL "
                         "path beginning with /upload/",
                         "uploadType");
    } else {
        throw valor_invalido("uploadType", "Invalid value for uploadType: " + tipo);
    }
}

// Shared last step of the three upload types. The parent changes matter only for an update; a
// creation takes its details from the metadata alone.
ArchivoDrive SubidasDrive::guardar(const Json& metadatos, const std::optional<std::string>& id,
                                   const std::string& agregar, const std::string& quitar,
                                   const std::string& tipo, const ContenidoNuevo& contenido) {
    if (id) {
        return almacen_.actualizar(*id, metadatos, agregar, quitar, tipo, contenido);
    }
    return almacen_.crear(metadatos, tipo, contenido);
}

void SubidasDrive::simple(Peticion& p, httplib::Response& res,
                          const std::optional<std::string>& id) {
    if (id) {
        almacen_.obtener(*id); // an unknown id fails before the body is stored
    }
    EscrituraTemporal escritura(almacen_.nuevo_temporal());
    bool ok = p.cuerpo.leer(
        [&](const char* datos, std::size_t n) { return escritura.escribir(datos, n); });
    // A failed read and a failed close are treated alike, so a partly written file does not reach
    // the store.
    if (!ok || !escritura.cerrar()) {
        throw sin_leer();
    }
    // This upload type carries no metadata, so an empty object is passed and the media type comes
    // from the request's own header.
    auto a = guardar(Json::object(), id, p.parametro("addParents"), p.parametro("removeParents"),
                     tipo_de(p),
                     ContenidoNuevo{escritura.ruta(), escritura.tamano(), escritura.md5().hex()});
    responder_archivo(p.parametro("fields"), res, a);
}

void SubidasDrive::multipart(Peticion& p, httplib::Response& res,
                             const std::optional<std::string>& id) {
    auto tipo = p.cabecera("Content-Type");
    auto frontera = parametro_cabecera(tipo, "boundary");
    // The type is compared in lower case, but the boundary is taken from the original header
    // because boundaries are case-sensitive.
    if (minusculas(tipo).rfind("multipart/", 0) != 0 || !frontera || frontera->empty()) {
        throw ErrorDrive(400, "badContent",
                         "Bad content type. Please use multipart/related with a boundary.",
                         "Content-Type", "header");
    }
    if (id) {
        almacen_.obtener(*id);
    }
    std::string metadatos_texto;
    std::string tipo_medio;
    EscrituraTemporal escritura(almacen_.nuevo_temporal());
    LectorMultipart lector(*frontera);
    // Parts are numbered from 0: metadata first, then media. Returning false at a third part stops
    // the reading, and the checks after it answer 400.
    lector.al_empezar = [&](int parte, const LectorMultipart::Cabeceras& c) {
        if (parte == 1) {
            auto it = c.find("content-type");
            tipo_medio = it == c.end() ? "" : recortar(it->second.substr(0, it->second.find(';')));
        }
        return parte < 2;
    };
    // Metadata is kept in memory and limited to 1 MiB, while media goes straight to the temporary
    // file. The limit is tested after appending, so the text can exceed it by one block before the
    // reading stops.
    lector.al_recibir = [&](int parte, const char* datos, std::size_t n) {
        if (parte == 0) {
            metadatos_texto.append(datos, n);
            return metadatos_texto.size() <= (1u << 20);
        }
        return escritura.escribir(datos, n);
    };
    bool leido =
        p.cuerpo.leer([&](const char* datos, std::size_t n) { return lector.alimentar(datos, n); });
    // A broken connection or failed write is reported before the format is judged, since a
    // truncated body would also look malformed.
    if (p.cuerpo.roto() || !escritura.cerrar()) {
        throw sin_leer();
    }
    if (!leido || !lector.terminado() || lector.partes() != 2) {
        throw ErrorDrive(400, "badContent",
                         "Malformed multipart body: expected a metadata part and a media part.");
    }
    // Parsing without exceptions yields a discarded value on bad JSON, which is not an object and
    // so ends in the parse error below. A blank metadata part counts as an empty object.
    auto metadatos = Json::parse(metadatos_texto, nullptr, false);
    if (recortar(metadatos_texto).empty()) {
        metadatos = Json::object();
    }
    if (!metadatos.is_object()) {
        throw ErrorDrive(400, "parseError", "Parse Error");
    }
    auto a =
        guardar(metadatos, id, p.parametro("addParents"), p.parametro("removeParents"), tipo_medio,
                ContenidoNuevo{escritura.ruta(), escritura.tamano(), escritura.md5().hex()});
    responder_archivo(p.parametro("fields"), res, a);
}

void SubidasDrive::iniciar(Peticion& p, httplib::Response& res,
                           const std::optional<std::string>& id) {
    auto metadatos = leer_json_cuerpo(p);
    // Target or metadata problems are reported now, before the client sends the content in chunks.
    if (id) {
        almacen_.obtener(*id);
    } else {
        almacen_.validar_creacion(metadatos);
    }
    auto s = std::make_shared<Sesion>();
    s->metadatos = std::move(metadatos);
    s->archivo_existente = id;
    s->agregar_padres = p.parametro("addParents");
    s->quitar_padres = p.parametro("removeParents");
    s->tipo_contenido = p.cabecera("X-Upload-Content-Type");
    s->fields = p.parametro("fields");
    // The declared length is optional. When present, trozo holds later ranges to it; otherwise the
    // first range that names a total sets it.
    if (p.http.has_header("X-Upload-Content-Length")) {
        s->total = leer_entero(p.cabecera("X-Upload-Content-Length"));
        if (!s->total) {
            throw valor_invalido("X-Upload-Content-Length");
        }
    }
    s->temporal = almacen_.nuevo_temporal();
    EscrituraTemporal(s->temporal, Md5{}, 0).conservar(); // the session's empty file
    std::string id_sesion = texto_aleatorio(48);
    {
        // The session is published once it is completely filled in, because from here on another
        // request can find it.
        std::lock_guard bloqueo(mutex_);
        sesiones_[id_sesion] = s;
    }
    // The address carries the session id and the requested fields, so later PUT requests need
    // nothing else to identify the upload.
    auto destino = p.url_base() + "/upload/drive/v3/files" + (id ? "/" + *id : "") +
                   "?uploadType=resumable&upload_id=" + id_sesion;
    if (!s->fields.empty()) {
        destino += "&fields=" + codificar_url(s->fields);
    }
    res.status = 200;
    res.set_header("Location", destino);
    res.set_header("X-GUploader-UploadID", id_sesion);
    res.set_content("", "text/plain");
}

// Returns a shared pointer so the session outlives its removal from the map while a request is
// still using it. Null means an unknown id.
std::shared_ptr<SubidasDrive::Sesion> SubidasDrive::sesion(const std::string& id) {
    std::lock_guard bloqueo(mutex_);
    auto it = sesiones_.find(id);
    return it == sesiones_.end() ? nullptr : it->second;
}

// Called by completar with the session's mutex already held, so it must not lock that mutex
// itself. An id that is already gone is ignored.
void SubidasDrive::quitar_sesion(const std::string& id) {
    std::shared_ptr<Sesion> s;
    {
        std::lock_guard bloqueo(mutex_);
        auto it = sesiones_.find(id);
        if (it == sesiones_.end()) {
            return;
        }
        s = it->second;
        sesiones_.erase(it);
    }
    std::error_code ec;
    std::filesystem::remove(s->temporal, ec);
}

void SubidasDrive::expirar_sesiones() {
    // Swapping the map out makes the sessions unreachable at once and releases mutex_ before
    // waiting on the individual sessions.
    std::unordered_map<std::string, std::shared_ptr<Sesion>> viejas;
    {
        std::lock_guard bloqueo(mutex_);
        viejas.swap(sesiones_);
    }
    for (auto& [id, s] : viejas) {
        // Waits for a chunk in progress to finish before its file is deleted.
        std::lock_guard bloqueo(s->mutex);
        std::error_code ec;
        std::filesystem::remove(s->temporal, ec);
    }
}

void SubidasDrive::trozo(Peticion& p, httplib::Response& res) {
    const auto id_sesion = p.parametro("upload_id");
    auto s = id_sesion.empty() ? nullptr : sesion(id_sesion);
    if (!s) {
        throw ErrorDrive(404, "notFound", "No upload session with this id (it may have expired).",
                         "upload_id");
    }
    std::lock_guard bloqueo(s->mutex);
    const auto fields = p.tiene_parametro("fields") ? p.parametro("fields") : s->fields;
    // A finished session stays in the map, so a client that lost the final answer can repeat its
    // request and get the same file without storing it twice.
    if (s->resultado) {
        responder_archivo(fields, res, *s->resultado);
        return;
    }
    auto largo = leer_entero(p.cabecera("Content-Length"));
    RangoContenido rango;
    if (p.http.has_header("Content-Range")) {
        rango = leer_rango(p.cabecera("Content-Range"));
    } else {
        // A PUT without Content-Range carries the whole content.
        rango.total = largo.value_or(0);
        // A length of zero has no last byte to express, so it is handled as a query with total 0,
        // which completes at once with an empty file. A length of 1000 becomes the range 0-999.
        rango.consulta = *rango.total == 0;
        rango.ultimo = *rango.total == 0 ? 0 : *rango.total - 1;
    }
    if (rango.total && s->total && *rango.total != *s->total) {
        throw rango_invalido("the total size changed during the upload");
    }
    if (rango.total) {
        s->total = rango.total;
    }

    // Status 308 tells the client where to continue. With 262144 bytes stored it sends
    // "bytes=0-262143"; with none stored the header is left out, because a range cannot express
    // zero bytes.
    auto responder_estado = [&] {
        res.status = 308;
        if (s->recibidos > 0) {
            res.set_header("Range", "bytes=0-" + std::to_string(s->recibidos - 1));
        }
        res.set_content("", "text/plain");
    };
    // Used by the last chunk and by a query that finds everything stored. If the store refuses the
    // file, the session is dropped and later requests with its id get 404.
    auto completar = [&] {
        try {
            auto a =
                guardar(s->metadatos, s->archivo_existente, s->agregar_padres, s->quitar_padres,
                        s->tipo_contenido, ContenidoNuevo{s->temporal, s->recibidos, s->md5.hex()});
            s->resultado = a;
            responder_archivo(fields, res, a);
        } catch (const ErrorDrive&) {
            quitar_sesion(id_sesion);
            throw;
        }
    };

    if (rango.consulta) {
        if (largo.value_or(0) != 0) {
            throw rango_invalido("a status query carries no body");
        }
        if (s->total && s->recibidos == *s->total) {
            completar();
        } else {
            responder_estado();
        }
        return;
    }

    const std::uint64_t n = rango.ultimo - rango.primero + 1;
    // With an unknown total no chunk counts as the last, so the multiple-of-262144 rule applies to
    // it.
    const bool final = s->total && rango.ultimo + 1 == *s->total;
    if (largo && *largo != n) {
        throw rango_invalido("Content-Length does not match the range");
    }
    // A gap cannot be stored, since the file only grows at its end. This check also keeps the
    // subtraction for saltar from wrapping below zero.
    if (rango.primero > s->recibidos) {
        throw rango_invalido("the range starts after byte " + std::to_string(s->recibidos));
    }
    if (!final && n % kTrozo != 0) {
        throw ErrorDrive(400, "badRequest",
                         "Invalid request. Every chunk but the last must be a multiple of 262144 "
                         "bytes; this one has " +
                             std::to_string(n) + " bytes.");
    }

    // Bytes already stored (a resent overlap) are skipped; new ones are appended.
    const auto antes_md5 = s->md5;
    const auto antes = s->recibidos;
    // With 524288 bytes stored, a chunk for 262144-786431 skips its first 262144 bytes and appends
    // the other 262144, leaving 786432. Skipped bytes are not compared with those stored.
    std::uint64_t saltar = s->recibidos - rango.primero;
    std::uint64_t leidos = 0;
    bool escrito;
    {
        // Continues from the saved digest and size, so the MD5 covers the whole content without
        // reading earlier chunks again.
        EscrituraTemporal escritura(s->temporal, s->md5, s->recibidos);
        escritura.conservar();
        bool ok = p.cuerpo.leer([&](const char* datos, std::size_t m) {
            leidos += m;
            if (saltar >= m) {
                saltar -= m;
                return true;
            }
            datos += saltar;
            m -= static_cast<std::size_t>(saltar);
            saltar = 0;
            return escritura.escribir(datos, m);
        });
        // The count includes skipped bytes, so a body shorter or longer than its range is rejected
        // even when the writing itself succeeded.
        escrito = escritura.cerrar() && ok && leidos == n;
        if (escrito) {
            s->md5 = escritura.md5();
            s->recibidos = escritura.tamano();
        }
    }
    if (!escrito) {
        // Keep what was stored before this chunk, so the client can resend it.
        std::error_code ec;
        // File, digest and count go back together; if one kept the failed chunk, the resent bytes
        // would give a wrong file or MD5. The writer's scope has ended by now, so it no longer has
        // the file in use.
        std::filesystem::resize_file(s->temporal, antes, ec);
        s->md5 = antes_md5;
        s->recibidos = antes;
        if (p.cuerpo.roto()) {
            throw sin_leer();
        }
        throw rango_invalido("the body does not match the range");
    }
    if (final) {
        completar();
    } else {
        responder_estado();
    }
}

} // namespace tarvelin::nube_local::google
