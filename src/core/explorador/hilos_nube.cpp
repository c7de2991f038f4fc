/*
 * Runs one provider call per worker and turns its outcome into signals. The `run` bodies go
 * through `proteger`, so exceptions end as an error signal, and first check that there is a
 * provider with a session. The two listing workers share `listar_por_paginas`, which emits pages
 * as they come and watches for an interruption request. `entregar_hilo` makes that request when a
 * screen lets go of its worker, and arranges the deletion.
 */
#include "core/explorador/hilos_nube.h"

#include "core/registros.h"

#include <QMetaObject>

#include <exception>

namespace tarvelin {

namespace {

QString q(const std::string& texto) {
    return QString::fromStdString(texto);
}

// Runs `cuerpo`, turning an exception into the error signal's text.
template <typename Cuerpo, typename Error> void proteger(Cuerpo&& cuerpo, Error&& error) {
    // An exception that left `run` would end the program. Those not derived from `std::exception`
    // carry no readable text, so they get a fixed one.
    try {
        cuerpo();
    } catch (const std::exception& e) {
        error(QString::fromUtf8(e.what()));
    } catch (...) {
        error(QStringLiteral("Error desconocido"));
    }
}

// A listing that broke off is an error, not a folder with fewer entries (or none): the user
// would otherwise see a folder without what it holds, and might fill it a second time.
QString listado_fallido(const std::string& nombre_visual) {
    // Consulted only after a listing has returned false. A rejected session comes first because
    // the user can act on it; without a recorded failure the message stays general. With the name
    // "Dropbox" and the detail "HTTP 500" the text ends in "de Dropbox: HTTP 500".
    const FalloProveedor& fallo = fallo_proveedor_hilo();
    if (fallo.es_autenticacion()) {
        return q(nombre_visual + " rechazó la sesión: vuelve a conectar la cuenta.");
    }
    if (!fallo) {
        return q("No se pudo leer la carpeta de " + nombre_visual + ".");
    }
    return q("No se pudo leer la carpeta de " + nombre_visual + ": " + fallo.detalle);
}

// Lists page by page into `pagina_cargada`, then reports the end. A worker asked to stop (its
// screen moved on) says nothing more.
template <typename Hilo>
void listar_por_paginas(Hilo& hilo, ProveedorNube& proveedor, const std::string& nombre_visual,
                        const std::string& id_padre, const std::string& filtro,
                        bool solo_carpetas) {
    // The callback's return value steers the provider: true asks for the next page, false ends the
    // listing.
    const bool completo = proveedor.listar_por_paginas(id_padre, filtro, solo_carpetas,
                                                       [&](ProveedorNube::Lista&& pagina) {
                                                           // A page that arrives after the request is dropped,
                                                           // as its screen has moved on.
                                                           if (hilo.isInterruptionRequested()) {
                                                               return false;
                                                           }
                                                           // An empty page is not announced but does not end
                                                           // the listing either, since later pages may hold
                                                           // entries.
                                                           if (!pagina.empty()) {
                                                               emit hilo.pagina_cargada(pagina);
                                                           }
                                                           // Tested again because the request may have come
                                                           // while the page was being emitted; stopping here
                                                           // spares fetching another one.
                                                           return !hilo.isInterruptionRequested();
                                                       });
    // Must come before the test of `completo`: a listing stopped through the callback is not a
    // failure and must not be reported as one.
    if (hilo.isInterruptionRequested()) {
        return;
    }
    if (!completo) {
        emit hilo.error_ocurrido(listado_fallido(nombre_visual));
        return;
    }
    emit hilo.listado_completo();
}

} // namespace

HiloCargarCarpetasDrive::HiloCargarCarpetasDrive(std::shared_ptr<ProveedorNube> proveedor,
                                                 std::string nombre_visual, std::string id_padre,
                                                 QObject* padre)
    : QThread(padre), proveedor_(std::move(proveedor)), nombre_visual_(std::move(nombre_visual)),
      id_padre_(std::move(id_padre)) {}

void HiloCargarCarpetasDrive::run() {
    proteger(
        [&] {
            // The null test comes first, so `esta_autenticado` is called only on an existing
            // provider; both cases give the same message.
            if (!proveedor_ || !proveedor_->esta_autenticado()) {
                emit error_ocurrido(q("No se pudo autenticar con " + nombre_visual_ + "."));
                return;
            }
            // No filter and folders only, as the picker chooses a destination folder.
            listar_por_paginas(*this, *proveedor_, nombre_visual_, id_padre_, {}, true);
        },
        [&](const QString& e) { emit error_ocurrido(e); });
}

HiloCrearCarpetaDrive::HiloCrearCarpetaDrive(std::shared_ptr<ProveedorNube> proveedor,
                                             std::string nombre_visual, std::string nombre,
                                             std::string id_padre, QObject* padre)
    : QThread(padre), proveedor_(std::move(proveedor)), nombre_visual_(std::move(nombre_visual)),
      nombre_(std::move(nombre)), id_padre_(std::move(id_padre)) {}

// Does not look at the interruption request: a creation that has begun runs to its end, and after
// `entregar_hilo` only its signal is missing.
void HiloCrearCarpetaDrive::run() {
    proteger(
        [&] {
            if (!proveedor_ || !proveedor_->esta_autenticado()) {
                emit error_ocurrido(q("No se pudo autenticar con " + nombre_visual_ + "."));
                return;
            }
            const Json r = proveedor_->crear_carpeta(nombre_, id_padre_);
            // The new folder can only be used through its id, so an answer without one counts as a
            // failure even if other fields came back.
            if (json_util::texto(r, "id").empty()) {
                emit error_ocurrido(
                    q("No fue posible crear la carpeta en " + nombre_visual_ + "."));
                return;
            }
            emit carpeta_creada(r);
        },
        [&](const QString& e) { emit error_ocurrido(e); });
}

HiloExploradorNube::HiloExploradorNube(std::shared_ptr<ProveedorNube> proveedor,
                                       std::string nombre_visual, std::string id_carpeta,
                                       std::string filtro, QObject* padre)
    : QThread(padre), proveedor_(std::move(proveedor)), nombre_visual_(std::move(nombre_visual)),
      id_carpeta_(std::move(id_carpeta)), filtro_(std::move(filtro)) {}

void HiloExploradorNube::run() {
    proteger(
        [&] {
            // A missing provider and a missing session have separate messages here, because only
            // the second can be solved by signing in.
            if (!proveedor_) {
                emit error_ocurrido(QStringLiteral("Proveedor no disponible."));
                return;
            }
            if (!proveedor_->esta_autenticado()) {
                emit error_ocurrido(
                    q("Inicia sesión en " + nombre_visual_ + " para explorar tus archivos."));
                return;
            }
            // Unlike the folder picker, this asks for files as well and passes the filter on to
            // the provider.
            listar_por_paginas(*this, *proveedor_, nombre_visual_, id_carpeta_, filtro_, false);
        },
        [&](const QString& e) { emit error_ocurrido(e); });
}

HiloAccionCarpeta::HiloAccionCarpeta(std::shared_ptr<ProveedorNube> proveedor,
                                     std::string nombre_visual, std::string accion,
                                     std::string nombre, std::string id_padre, QObject* padre)
    : QThread(padre), proveedor_(std::move(proveedor)), nombre_visual_(std::move(nombre_visual)),
      accion_(std::move(accion)), nombre_(std::move(nombre)), id_padre_(std::move(id_padre)) {}

void HiloAccionCarpeta::run() {
    proteger(
        [&] {
            if (!proveedor_ || !proveedor_->esta_autenticado()) {
                emit error_ocurrido(QStringLiteral("Cuenta en la nube no autenticada."));
                return;
            }
            // Checked after the session, so an unknown action without a session is reported as a
            // missing session. Nothing is sent to the provider for an unknown action.
            if (accion_ != "crear") {
                emit error_ocurrido(QStringLiteral("Acción no soportada."));
                return;
            }
            const Json r = proveedor_->crear_carpeta(nombre_, id_padre_);
            // Any non-empty object counts as success; no id is required, unlike in
            // `HiloCrearCarpetaDrive`, because only a text is passed on.
            if (!r.is_object() || r.empty()) {
                emit error_ocurrido(QStringLiteral("No se pudo crear la carpeta remota."));
                return;
            }
            emit accion_exitosa(q("Carpeta '" + nombre_ + "' creada en " + nombre_visual_ + "."));
        },
        [&](const QString& e) { emit error_ocurrido(e); });
}

// Call it from the thread that owns the worker, as `setParent` requires, and do not use the
// pointer afterwards: the deletion may already be pending.
void entregar_hilo(QThread* hilo) {
    if (!hilo) {
        return;
    }
    // Cuts all connections of the worker, so it has to precede the `finished` connection made
    // below, which it would otherwise remove too.
    QObject::disconnect(hilo, nullptr, nullptr, nullptr);
    // Only the listings look at this request; a folder creation ignores it and finishes normally.
    hilo->requestInterruption();
    // A parent deletes its children when it is destroyed, and destroying a `QThread` that is still
    // running aborts the program. Without a parent the worker outlives its screen.
    hilo->setParent(nullptr);
    // A worker that never started or has already ended will not emit `finished` any more, so its
    // deletion is scheduled directly.
    if (!hilo->isRunning()) {
        hilo->deleteLater();
        return;
    }
    QObject::connect(hilo, &QThread::finished, hilo, &QObject::deleteLater);
    // It may have finished between the check and the connection.
    if (hilo->isFinished()) {
        // If `finished` also triggers the connected slot, the second `deleteLater` does no harm:
        // Qt deletes the object once.
        hilo->deleteLater();
    }
}

} // namespace tarvelin
