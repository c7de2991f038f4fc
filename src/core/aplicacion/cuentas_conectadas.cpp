/*
 * Keeps the last profile of each provider by id and builds the published state from those and the
 * registry's list. A refresh gives a thread its own copies of the provider pointers; the thread
 * gathers profiles in a local map and queues them to the application's thread, where they are
 * merged and published. The profile map and the counters are therefore touched only there and need
 * no lock, which holds only while the owner uses and destroys this object on that same thread.
 */
#include "core/aplicacion/cuentas_conectadas.h"

#include "services/http/interrupcion_hilo.h"
#include "services/proveedores/gestor_proveedores.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <thread>

namespace tarvelin {

namespace {

// "correo", else "nombre", else "".
std::string correo_o_nombre(const Json& perfil) {
    std::string texto = json_util::texto(perfil, "correo");
    return texto.empty() ? json_util::texto(perfil, "nombre") : texto;
}

} // namespace

CuentasConectadas::CuentasConectadas(GestorProveedores& gestor,
                                     std::function<bool()> google_conectado, Publicar publicar)
    : gestor_(gestor), google_conectado_(std::move(google_conectado)),
      publicar_(std::move(publicar)) {}

// Clearing the flag comes first because an answer may already sit in the event queue: it runs
// after this object is gone, reads false through its own shared pointer and touches nothing.
CuentasConectadas::~CuentasConectadas() {
    *vivo_ = false;
    // A server that does not answer is not waited for: its request is cut.
    for (auto& refresco : en_curso_) {
        // All fetches are signalled before the first join, so they wind down together instead of
        // one after another.
        refresco.senal->detener();
    }
    for (auto& refresco : en_curso_) {
        refresco.hilo.join();
    }
}

// A marked thread has only its own end left, so the join is brief. It cannot be left out:
// destroying a std::thread that is still joinable ends the program.
void CuentasConectadas::recoger_terminados() {
    std::erase_if(en_curso_, [](Refresco& refresco) {
        if (!refresco.terminado->load()) {
            return false;
        }
        refresco.hilo.join();
        return true;
    });
}

std::vector<Json> CuentasConectadas::proveedores_conectados() const {
    std::vector<Json> conectados;
    for (const auto& resumen : gestor_.listar_proveedores_disponibles()) {
        if (json_util::booleano(resumen, "autenticado")) {
            conectados.push_back(resumen);
        }
    }
    return conectados;
}

// Only stores the profile; it reaches the user with the next publication.
void CuentasConectadas::establecer_perfil_google(const Json& perfil) {
    perfil_google_ = perfil.is_object() ? perfil : Json::object();
}

void CuentasConectadas::actualizar(bool forzar_refresco) {
    // A signed-out account's profile must not reappear when it signs in again as someone else.
    for (const auto& resumen : gestor_.listar_proveedores_disponibles()) {
        if (!json_util::booleano(resumen, "autenticado")) {
            perfiles_conocidos_.erase(json_util::texto(resumen, "id"));
        }
    }
    publicar_con(perfiles_conocidos_);
    if (refresco_) {
        refrescar_en_segundo_plano(forzar_refresco);
    }
}

void CuentasConectadas::refrescar_en_segundo_plano(bool forzar_refresco,
                                                   std::function<void()> al_terminar) {
    // The providers are looked up here, on the owner's thread, so the background thread never uses
    // the registry, and the shared pointers keep them alive during the fetch.
    std::vector<std::pair<std::string, std::shared_ptr<ProveedorNube>>> conectados;
    for (const auto& resumen : proveedores_conectados()) {
        const std::string id = json_util::texto(resumen, "id");
        conectados.emplace_back(id, gestor_.obtener_proveedor(id));
    }
    // Numbers follow the order of the calls, not of the answers. If fetch 2 answers before fetch
    // 1, the published number becomes 2 and the answer of 1 is dropped.
    const std::uint64_t numero = ++refrescos_;
    // Without this, ended threads would stay in the list until destruction.
    recoger_terminados();
    Refresco refresco;
    refresco.senal = std::make_shared<http::SenalInterrupcion>(/*corta_peticiones=*/true);
    refresco.terminado = std::make_shared<std::atomic<bool>>(false);
    // A server that does not answer keeps only this thread waiting, and an object destroyed
    // meanwhile is never called back (the flag is read on the owner's thread).
    refresco.hilo =
        std::thread([conectados = std::move(conectados), forzar_refresco, numero,
                     al_terminar = std::move(al_terminar), vivo = vivo_, senal = refresco.senal,
                     terminado = refresco.terminado, destino = this]() mutable {
            http::establecer_interrupcion_hilo(senal);
            // Marked last, once nothing of this fetch runs any more but the thread's own end.
            struct AlSalir {
                std::atomic<bool>& terminado;
                // Being a destructor, it also runs on the early return below, and as it is
                // declared before the map of profiles it runs after that map is destroyed.
                ~AlSalir() { terminado = true; }
            } al_salir{*terminado};
            std::map<std::string, Json> perfiles;
            for (const auto& [id, proveedor] : conectados) {
                // Checked before each provider, so a cut fetch does not start requests to the
                // remaining ones.
                if (senal->detenida()) {
                    break;
                }
                try {
                    // The right side is evaluated first, so a query that throws adds no entry, and
                    // the merge below then keeps any profile already known.
                    perfiles[id] = proveedor->obtener_perfil_usuario(forzar_refresco);
                } catch (...) {
                    // A failed query leaves that account without address and quota.
                }
            }
            auto* app = QCoreApplication::instance();
            if (app == nullptr) {
                return;
            }
            QMetaObject::invokeMethod(
                app,
                [perfiles = std::move(perfiles), numero, al_terminar = std::move(al_terminar), vivo,
                 destino] {
                    // Must come before any use of the raw pointer to the owner.
                    if (!*vivo) {
                        return;
                    }
                    if (numero > destino->refresco_publicado_) {
                        destino->refresco_publicado_ = numero;
                        for (const auto& [id, perfil] : perfiles) {
                            // Merged rather than replaced, so providers absent from this answer
                            // keep their last profile.
                            destino->perfiles_conocidos_[id] = perfil;
                        }
                        destino->publicar_con(destino->perfiles_conocidos_);
                    }
                    // Outside the number check, so the caller of a fetch whose answer was dropped
                    // is still told that it ended.
                    if (al_terminar) {
                        al_terminar();
                    }
                },
                Qt::QueuedConnection);
        });
    en_curso_.push_back(std::move(refresco));
}

void CuentasConectadas::publicar_con(const std::map<std::string, Json>& perfiles) {
    std::vector<Json> cuentas;
    for (const auto& resumen : proveedores_conectados()) {
        const std::string id = json_util::texto(resumen, "id");
        Json perfil = Json::object();
        // A provider with no profile yet is still listed, with zero usage and limit.
        if (auto it = perfiles.find(id); it != perfiles.end() && it->second.is_object()) {
            perfil = it->second;
        }
        std::string correo = correo_o_nombre(perfil);
        // The profile from the settings gives Google Drive an address before its first fetch
        // arrives.
        if (id == ID_GOOGLE_DRIVE && correo.empty()) {
            correo = json_util::texto(perfil_google_, "correo");
        }
        Json limite = 0;
        if (auto it = perfil.find("limite_bytes"); it != perfil.end()) {
            // Google Drive reports null for an account without a storage limit.
            if (it->is_number()) {
                // A number is kept, a null stays null only for Google Drive, and everything else
                // is published as 0, such as a null from another provider.
                limite = *it;
            } else if (it->is_null() && id == ID_GOOGLE_DRIVE) {
                limite = nullptr;
            }
        }
        cuentas.push_back(Json{{"id", id},
                               {"nombre", json_util::texto(resumen, "nombre")},
                               {"correo", correo},
                               {"uso_bytes", json_util::entero(perfil, "uso_bytes", 0)},
                               {"limite_bytes", limite}});
    }
    // Copied before the list is moved into the state, and set before the callback so that it reads
    // current values from the getters.
    cuentas_activas_ = cuentas;
    // With Google signed in but not yet in the registry, this gives a connected state with an
    // empty account list.
    conectado_ = !cuentas.empty() || (google_conectado_ && google_conectado_());

    EstadoCuentas estado;
    estado.conectado = conectado_;
    estado.perfil = perfil_google_;
    if (estado.conectado) {
        estado.cuentas = std::move(cuentas);
    }
    if (publicar_) {
        publicar_(estado);
    }
}

} // namespace tarvelin
