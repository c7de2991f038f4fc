/*
 * Connects the engine's Drive port to the Google service and its client. `autenticar` must succeed
 * first, since it stores the credentials from which `construir_cliente` makes a separate adapter
 * per call. Each adapter pairs its own client with the shared service: listing, folders, trash and
 * uploads are passed to the service, while the change feed and the file search are built here from
 * client requests run with the service's retry options. The mutex guards the stored credentials
 * alone.
 */
#include "core/motor/drive_motor_google.h"

#include "services/proveedores/google/cliente_drive.h"
#include "services/proveedores/google/consultas_drive.h"
#include "services/proveedores/google/reintentos.h"
#include "services/proveedores/google/servicio_google_drive.h"
#include "utils/rutas_utf8.h"

namespace tarvelin {

namespace {

// Sharing ownership of the service lets an adapter go on working after the object that built it is
// gone.
class ClienteDriveMotorGoogle : public ClienteDriveMotor {
public:
    ClienteDriveMotorGoogle(std::shared_ptr<google::ServicioGoogleDrive> servicio,
                            std::shared_ptr<google::ClienteDrive> cliente)
        : servicio_(std::move(servicio)), cliente_(std::move(cliente)) {}

    std::vector<Json> listar_elementos_directorio(const std::string& id_carpeta) override {
        return servicio_->listar_elementos_directorio(*cliente_, id_carpeta);
    }

    std::string obtener_o_crear_carpeta(const std::string& nombre,
                                        const std::optional<std::string>& id_padre) override {
        return servicio_->obtener_o_crear_carpeta(*cliente_, nombre, id_padre);
    }

    std::optional<std::string> posicion_cambios() override {
        const auto r = google::ejecutar_con_reintentos(
            [&] { return cliente_->obtener_posicion_cambios(); }, servicio_->opciones_reintento());
        if (!r) {
            return std::nullopt; // no feed this run: the full listing decides alone
        }
        // An answer without a token counts as no feed, so an empty position is not stored as if it
        // were usable.
        auto posicion = json_util::texto(r.valor(), "startPageToken");
        return posicion.empty() ? std::nullopt : std::optional<std::string>(posicion);
    }

    // Follows the feed page by page until one carries the position for the next query. Changes are
    // returned only with `correcto`; the failure exits empty the list, so a caller cannot apply
    // half a feed and then store a position beyond the missing part.
    ResultadoCambios cambios_desde(const std::string& posicion) override {
        using Estado = ResultadoCambios::Estado;
        ResultadoCambios r;
        std::string pagina = posicion;
        while (true) {
            // The request captures `pagina` by reference and it changes only after a good answer,
            // so a retry asks for the same page again.
            const auto leida = google::ejecutar_con_reintentos(
                [&] {
                    return cliente_->listar_cambios(pagina,
                                                    "nextPageToken,newStartPageToken,changes("
                                                    "removed,fileId,file(mimeType,parents))",
                                                    1000);
                },
                servicio_->opciones_reintento());
            if (!leida) {
                // A refused page token (gone, invalid) means the position is lost: list again.
                const auto& fallo = leida.fallo();
                // Only an HTTP answer of 400, 404 or 410 gives `reiniciado`. Other failures, such
                // as a 503 that outlasted the retries, give `fallo`, which does not say the
                // position is lost.
                const bool perdida =
                    fallo.clase == google::FalloDrive::Clase::http &&
                    (fallo.estado == 400 || fallo.estado == 404 || fallo.estado == 410);
                r.estado = perdida ? Estado::reiniciado : Estado::fallo;
                r.cambios.clear();
                return r;
            }
            const Json& respuesta = leida.valor();
            if (auto it = respuesta.find("changes"); it != respuesta.end() && it->is_array()) {
                for (const auto& c : *it) {
                    if (!c.is_object()) {
                        continue;
                    }
                    CambioRemoto cambio;
                    cambio.id = json_util::texto(c, "fileId");
                    cambio.eliminado = json_util::booleano(c, "removed");
                    // A removed item may come without its file resource; `carpeta` and `padres`
                    // then keep their defaults, and the id and the removed flag are what the
                    // caller has to work with.
                    if (auto f = c.find("file"); f != c.end() && f->is_object()) {
                        cambio.carpeta = json_util::texto(*f, "mimeType") == TIPO_CARPETA;
                        if (auto ps = f->find("parents"); ps != f->end() && ps->is_array()) {
                            for (const auto& padre : *ps) {
                                if (padre.is_string()) {
                                    cambio.padres.push_back(padre.get<std::string>());
                                }
                            }
                        }
                    }
                    r.cambios.push_back(std::move(cambio));
                }
            }
            // Drive sends this token on the last page only, so finding it ends the loop. Until
            // then the next page token carries it on.
            auto nueva = json_util::texto(respuesta, "newStartPageToken");
            if (!nueva.empty()) {
                r.posicion = std::move(nueva);
                r.estado = Estado::correcto;
                return r;
            }
            pagina = json_util::texto(respuesta, "nextPageToken");
            if (pagina.empty()) {
                r.estado = Estado::fallo; // neither: an answer not to be trusted
                r.cambios.clear();
                return r;
            }
        }
    }

    bool mover_a_papelera(const std::string& id) override {
        return servicio_->mover_a_papelera(*cliente_, id);
    }

    std::optional<std::string> buscar_archivo(const std::string& nombre,
                                              const std::string& id_padre) override {
        google::ParametrosListado parametros;
        // Both values pass through `literal_consulta` because a raw quote in a name such as
        // "it's.txt" would end the literal early and break the query.
        parametros.q = "name=" + google::literal_consulta(nombre) + " and " +
                       google::literal_consulta(id_padre) + " in parents and trashed=false";
        parametros.fields = "files(id, md5Checksum)";
        // A failed lookup is the engine's to report for the file, as an upload's failure is.
        const Json respuesta =
            google::ejecutar_con_reintentos([&] { return cliente_->listar_archivos(parametros); },
                                            servicio_->opciones_reintento())
                .valor_o_lanzar();
        auto archivos = respuesta.find("files");
        // A missing or empty list means no such file. With several of the same name, the first one
        // returned is used.
        if (archivos == respuesta.end() || !archivos->is_array() || archivos->empty()) {
            return std::nullopt;
        }
        return json_util::texto_opcional(archivos->front(), "id");
    }

    Json subir_archivo(const std::string& ruta_local, const std::string& nombre,
                       const std::string& id_padre, const std::optional<std::string>& id_remoto,
                       std::int64_t tamano_bytes) override {
        // The path arrives as UTF-8 text and is converted by `ruta_utf8` before the service opens
        // the file.
        return servicio_->subir_archivo(*cliente_, ruta_utf8(ruta_local), nombre, id_padre,
                                        id_remoto, tamano_bytes);
    }

private:
    std::shared_ptr<google::ServicioGoogleDrive> servicio_;
    std::shared_ptr<google::ClienteDrive> cliente_;
};

} // namespace

DriveMotorGoogle::DriveMotorGoogle(std::shared_ptr<google::ServicioGoogleDrive> servicio)
    : servicio_(std::move(servicio)) {}

DriveMotorGoogle::~DriveMotorGoogle() = default;

bool DriveMotorGoogle::autenticar() {
    // Never the browser from a run: without a usable sign-in the run fails and the user signs
    // in from the window or the command line.
    auto credenciales = servicio_->autenticar(false);
    // The lock is taken after the sign-in, so threads building clients do not wait for it. A
    // failed sign-in also drops the credentials of an earlier one, and `construir_cliente` then
    // gives null.
    std::lock_guard guardia(mutex_);
    if (!credenciales) {
        credenciales_.reset();
        return false;
    }
    credenciales_ = std::make_unique<oauth::CredencialesGoogle>(std::move(*credenciales));
    return true;
}

std::unique_ptr<ClienteDriveMotor> DriveMotorGoogle::construir_cliente() {
    std::optional<oauth::CredencialesGoogle> credenciales;
    {
        std::lock_guard guardia(mutex_);
        if (!credenciales_) {
            return nullptr;
        }
        // Copied under the lock and used outside it, so pool threads can build their clients at
        // the same time and a new sign-in cannot change the credentials halfway.
        credenciales = *credenciales_;
    }
    auto cliente = servicio_->construir_cliente(credenciales);
    // Null here means the service made no client even though credentials were stored, so callers
    // must check the result after a successful `autenticar` too.
    if (!cliente) {
        return nullptr;
    }
    return std::make_unique<ClienteDriveMotorGoogle>(servicio_, std::move(cliente));
}

} // namespace tarvelin
