// A small Google Drive API v3 client over the HTTP client: one method per REST call the program
// makes, each performing exactly one logical request (a resumable upload is one logical request
// made of several exchanges). Each returns its answer or its failure as a value
// (resultado_drive.h); retrying is the caller's business (`ejecutar_con_reintentos`).
//
// Not thread-safe: one client per thread. Its requests go through the calling thread's HTTP client
// (`http::cliente_del_hilo`), as every cloud's do. It holds its own copy of the credentials and
// renews the access token in memory when it has expired or Drive answers 401; the token file is the
// service's, and only `ServicioGoogleDrive::autenticar` writes it (a client that outlives a
// sign-out must not bring the file back).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/http/cliente_http.h"
#include "services/proveedores/google/credenciales_google.h"
#include "services/proveedores/google/renovacion_compartida.h"
#include "services/proveedores/google/resultado_drive.h"
#include "services/proveedores/registros_nube.h"

namespace tarvelin::google {

// Resumable uploads send 8 MiB per request (a multiple of the 256 KiB Drive requires).
inline constexpr std::int64_t TAMANO_FRAGMENTO = 8388608;

// files.list parameters; empty texts and a zero page size are left out of the request.
struct ParametrosListado {
    std::string q;
    std::string fields;
    int page_size = 0;
    std::string page_token;
    std::string order_by;
    std::string spaces = "drive";
};

// One resumable upload's session address. The caller keeps it across retries, so that a retry
// asks Drive how much arrived and goes on from there instead of starting over.
struct SesionReanudable {
    std::string url;
};

class ClienteDrive {
public:
    // `url_base` without a trailing slash, e.g. "https://www.googleapis.com".
    ClienteDrive(oauth::CredencialesGoogle credenciales, std::string url_base);
    ~ClienteDrive();
    ClienteDrive(const ClienteDrive&) = delete;
    ClienteDrive& operator=(const ClienteDrive&) = delete;

    // Every operation answers with Drive's JSON (null for an empty body) or the failure.

    // about.get with a fields mask (mandatory for that call).
    ResultadoDrive<Json> obtener_informacion(const std::string& fields);
    // files.list: one page.
    ResultadoDrive<Json> listar_archivos(const ParametrosListado& parametros);
    // changes.getStartPageToken: the position from which a later changes.list reports.
    ResultadoDrive<Json> obtener_posicion_cambios();
    // changes.list: one page of the changes since `page_token`.
    ResultadoDrive<Json> listar_cambios(const std::string& page_token, const std::string& fields,
                                        int page_size);
    // files.create of metadata only (folders).
    ResultadoDrive<Json> crear_archivo(const Json& metadatos, const std::string& fields);
    // files.update of metadata (e.g. {"trashed": true}).
    ResultadoDrive<Json> actualizar_archivo(const std::string& id, const Json& cambios,
                                            const std::string& fields);
    // files.delete: permanent, skips the trash.
    ResultadoDrive<Json> eliminar_archivo(const std::string& id);
    // files.get with alt=media, streamed into `destino` (replaced only on success).
    ResultadoDrive<Json> descargar_contenido(const std::string& id,
                                             const std::filesystem::path& destino);

    // files.create with content in one multipart request. The file is read into memory: callers
    // use it for small files only.
    ResultadoDrive<Json> crear_con_contenido(const Json& metadatos,
                                             const std::filesystem::path& ruta,
                                             const std::string& fields);
    // files.update of the content in one request, streamed from disk.
    ResultadoDrive<Json> actualizar_contenido(const std::string& id,
                                              const std::filesystem::path& ruta,
                                              const std::string& fields);
    // Resumable files.create (no `id`) or files.update (`id`), streamed from disk in chunks of
    // `fragmento` bytes. Continues `sesion` when it holds an address.
    ResultadoDrive<Json> subir_reanudable(const std::optional<std::string>& id,
                                          const Json& metadatos, const std::filesystem::path& ruta,
                                          const std::string& fields, SesionReanudable& sesion,
                                          std::int64_t fragmento = TAMANO_FRAGMENTO);

    // Called when a renewal meets invalid_grant (the grant is gone), before the 401 is returned.
    void al_perder_concesion(std::function<void()> aviso) {
        al_perder_concesion_ = std::move(aviso);
    }

    // Renewals go through the session's shared point, so that clients on several threads renew
    // once between them; null: this client renews on its own.
    void compartir_renovacion(std::shared_ptr<RenovacionCompartida> renovacion) {
        renovacion_ = std::move(renovacion);
    }
    // Upload-speed limit shared with other clients; null for none.
    void establecer_limitador(std::shared_ptr<http::LimitadorVelocidad> limitador);

    const oauth::CredencialesGoogle& credenciales() const { return credenciales_; }
    const std::string& url_base() const { return url_base_; }

private:
    // Sends with the Bearer header, renewing the token first when it has expired and once more
    // after a 401. Transport failures and failed renewals are failures; HTTP statuses answers.
    ResultadoDrive<http::Respuesta> enviar(http::Peticion peticion, bool autorizar = true);
    std::optional<FalloDrive> refrescar_token();
    // The answer's JSON (null for an empty body); a failure for a non-success status.
    static ResultadoDrive<Json> json_de(const ResultadoDrive<http::Respuesta>& respuesta,
                                        const char* operacion);
    // The same for a listing page, through `leer_pagina_drive`.
    static ResultadoDrive<Json> pagina_de(const ResultadoDrive<http::Respuesta>& respuesta,
                                          const char* operacion, std::string_view clave_entradas);
    // Sends the chunks from byte `desde` until Drive answers with the file.
    ResultadoDrive<Json> avanzar_sesion(SesionReanudable& sesion, const std::filesystem::path& ruta,
                                        std::int64_t total, std::int64_t fragmento,
                                        std::int64_t desde);
    bool es_mismo_origen(const std::string& url) const;

    oauth::CredencialesGoogle credenciales_;
    std::string url_base_;
    std::shared_ptr<http::LimitadorVelocidad> limitador_;
    std::function<void()> al_perder_concesion_;
    std::shared_ptr<RenovacionCompartida> renovacion_;
};

// The failure an answer that is not a success stands for (status, Drive's message and reason,
// Retry-After).
FalloDrive error_de_respuesta(const http::Respuesta& respuesta, const char* operacion);

// One page of a Drive listing (files.list: entries under "files"; changes.list: "changes") read
// from its body in bounded memory; a failure for an answer that is not a page (the entries'
// array missing included) or that holds more than any Drive page does (utils/pagina_listado.h).
ResultadoDrive<Json> leer_pagina_drive(std::string_view cuerpo, const char* operacion,
                                       std::string_view clave_entradas);
// The entries of a files.list page, moved out of it; none when it has no "files" array.
std::vector<Json> archivos_de(Json&& pagina);

} // namespace tarvelin::google
