// Where a local folder or a single file goes: the destination questions, the folder and file
// records, and the single-file uploads.
#include "core/aplicacion/hilo_subida_archivo_individual.h"
#include "core/aplicacion/integracion_shell.h"
#include "core/aplicacion/nucleo_aplicacion.h"
#include "core/aplicacion/textos_motor.h"
#include "core/gestor_cache.h"
#include "core/motor/rutas_locales.h"
#include "services/proveedores/gestor_proveedores.h"
#include "services/proveedores/google/servicio_google_drive.h"
#include "utils/i18n.h"
#include "utils/rutas_utf8.h"

#include <QDateTime>

#include <filesystem>

namespace tarvelin {

namespace {

bool es_carpeta_existente(const std::string& ruta) {
    // The error_code overload turns an unreadable or missing path into false instead of an
    // exception, so callers need no try block for this check.
    std::error_code ec;
    return std::filesystem::is_directory(ruta_utf8(ruta), ec);
}

bool es_archivo_existente(const std::string& ruta) {
    std::error_code ec;
    return std::filesystem::is_regular_file(ruta_utf8(ruta), ec);
}

QString q(const std::string& texto) {
    return QString::fromStdString(texto);
}

// Turns an empty string into no value, so that value_or can supply the fallback: without it, an
// empty name from the picker would count as a real name and be stored.
std::optional<std::string> no_vacio(const std::optional<std::string>& texto) {
    if (texto && !texto->empty()) {
        return texto;
    }
    return std::nullopt;
}

} // namespace

void NucleoAplicacion::programar_sincronizacion_destino() {
    // A run over all the registered folders: the activity view is requested, there is no file
    // list, and the mirror mode is left as the controls have it. The delay starts once the folder
    // has been recorded, and the timer is dropped if this object is destroyed first.
    QTimer::singleShot(RETARDO_SYNC_DESTINO_MS, this,
                       [this] { iniciar_sincronizacion(true, std::nullopt, false); });
}

void NucleoAplicacion::sincronizar_carpeta_con_destino(const std::string& ruta) {
    try {
        emit estado_->frente_pedido();
        emit estado_->vista_pedida(VistaNucleo::inicio);
        const std::string absoluta = normalizar_ruta(ruta);
        if (es_archivo_existente(absoluta)) {
            sincronizar_archivo_con_destino(absoluta);
            return;
        }
        if (!es_carpeta_existente(absoluta)) {
            return;
        }
        const std::string sugerido = nombre_base(absoluta);
        const auto conectados = cuentas_->proveedores_conectados();
        if (conectados.empty()) {
            mostrar_dialogo_cuentas();
            mostrar_toast(_t("toast_conecta_cuenta_sincronizar").toStdString());
            return;
        }

        const std::string google(ID_GOOGLE_DRIVE);
        // Google Drive destinations are picked in the cloud's own folders; the others go to a
        // folder of that name at the top of the account.
        auto agregar_con_selector = [&](const std::string& nombre) {
            auto r = preguntas_.elegir_carpeta_nube(nombre, google);
            if (!r) {
                return false;
            }
            agregar_carpeta_config_completa(absoluta, no_vacio(r->nombre_drive).value_or(nombre),
                                            r->id_drive, r->id_padre_drive, r->ruta_drive_visual,
                                            no_vacio(r->proveedor).value_or(google));
            return true;
        };
        auto agregar_en_raiz = [&](const std::string& proveedor, const std::string& nombre) {
            const std::string visual = gestor_.obtener_proveedor(proveedor)->nombre_visual();
            agregar_carpeta_config_completa(absoluta, nombre, std::string(), std::string(ID_RAIZ),
                                            visual + " / " + nombre, proveedor);
        };

        if (conectados.size() >= 2) {
            const auto eleccion = preguntas_.elegir_nube_destino(conectados, absoluta, sugerido);
            if (!eleccion) {
                return;
            }
            const std::string proveedor =
                eleccion->proveedor.empty() ? google : eleccion->proveedor;
            const std::string nombre =
                eleccion->nombre_remoto.empty() ? sugerido : eleccion->nombre_remoto;
            if (proveedor == google && eleccion->abrir_selector_drive) {
                if (!agregar_con_selector(nombre)) {
                    return;
                }
            } else {
                agregar_en_raiz(proveedor, nombre);
            }
        } else {
            const std::string proveedor = json_util::texto(conectados.front(), "id", google);
            if (proveedor == google) {
                if (!agregar_con_selector(sugerido)) {
                    return;
                }
            } else {
                agregar_en_raiz(proveedor, sugerido);
            }
        }
        programar_sincronizacion_destino();
    } catch (const std::exception& e) {
        log(std::string("[Error] No fue posible despachar la carpeta de sincronización: ") +
            e.what());
    }
}

void NucleoAplicacion::sincronizar_archivo_con_destino(const std::string& ruta) {
    try {
        emit estado_->frente_pedido();
        const std::string absoluta = normalizar_ruta(ruta);
        if (!es_archivo_existente(absoluta)) {
            return;
        }
        const std::string nombre_archivo = nombre_base(absoluta);
        // A file of a watched folder is part of that folder's run: no record of its own.
        if (registros_.carpeta_que_contiene(absoluta) != nullptr) {
            mostrar_toast(_t("toast_sincronizando_archivo",
                             {{"nombre", QString::fromStdString(nombre_archivo)}})
                              .toStdString());
            log("[Archivo Contextual] Sincronización quirúrgica disparada para: " + nombre_archivo);
            iniciar_sincronizacion(false, std::vector<std::string>{absoluta}, false);
            return;
        }
        const auto conectados = cuentas_->proveedores_conectados();
        if (conectados.empty()) {
            mostrar_dialogo_cuentas();
            mostrar_toast(_t("toast_conecta_cuenta_archivos").toStdString());
            return;
        }
        // Asked even with one account: it doubles as the confirmation.
        const auto eleccion = preguntas_.elegir_nube_destino(conectados, absoluta, nombre_archivo);
        if (!eleccion) {
            return;
        }
        const std::string proveedor =
            eleccion->proveedor.empty()
                ? json_util::texto(conectados.front(), "id", std::string(ID_GOOGLE_DRIVE))
                : eleccion->proveedor;
        const std::string nombre_remoto =
            eleccion->nombre_remoto.empty() ? nombre_archivo : eleccion->nombre_remoto;
        const std::string visual = gestor_.obtener_proveedor(proveedor)->nombre_visual();
        // The remote file this name already stands for: uploading the same file again replaces
        // it; another local file with that name and cloud would overwrite it, so the user says.
        std::optional<std::string> id_archivo;
        if (const auto* registro = registros_.archivo_con_destino(proveedor, nombre_remoto)) {
            if (normalizar_ruta(registro->local) != absoluta &&
                !preguntas_.confirmar(
                    _t("titulo_sobrescribir_archivo").toStdString(),
                    _t("msg_sobrescribir_archivo", {{"nombre", q(nombre_remoto)},
                                                    {"nube", q(visual)},
                                                    {"local", q(registro->local)}})
                        .toStdString())) {
                return;
            }
            id_archivo = registro->id_remoto;
        }
        if (!iniciar_subida(proveedor, absoluta, nombre_remoto, id_archivo)) {
            return;
        }
        mostrar_toast(_t("toast_subiendo", {{"nombre", QString::fromStdString(nombre_remoto)},
                                            {"nube", QString::fromStdString(visual)}})
                          .toStdString());
        log("[Archivo Contextual] Iniciando subida de '" + nombre_remoto + "' a " + visual + "...");
    } catch (const std::exception& e) {
        log(std::string("[Error] Fallo al procesar archivo contextual: ") + e.what());
    }
}

// Erasing a worker destroys its thread object, which is allowed only once the thread has ended;
// those still running stay in the list.
void NucleoAplicacion::limpiar_subidas_terminadas() {
    std::erase_if(hilos_subida_, [](const auto& hilo) { return hilo->isFinished(); });
}

// Returns false, after telling the user, when the upload clashes with one in progress; true means
// the worker has started, not that the file has arrived. The result comes later through
// _al_terminar_subida_archivo_directo.
bool NucleoAplicacion::iniciar_subida(const std::string& proveedor, const std::string& ruta,
                                      const std::string& nombre_remoto,
                                      const std::optional<std::string>& id_archivo) {
    // A finished worker's result is already queued to us (the signal carries everything the
    // handler needs), so the thread object can go.
    limpiar_subidas_terminadas();
    // Two uploads of one file at once would race on the same remote file (two copies of it on
    // Google Drive).
    const std::string local = normalizar_ruta(ruta);
    for (const auto& hilo : hilos_subida_) {
        // Either match is enough. While a.txt goes up to one cloud, a.txt to a second cloud is
        // refused by its local path, and b.txt sent to the first cloud under the name a.txt is
        // refused by its destination.
        if (normalizar_ruta(hilo->ruta_local()) == local ||
            (hilo->proveedor() == proveedor && hilo->nombre_remoto() == nombre_remoto)) {
            mostrar_toast(_t("toast_subida_en_curso", {{"nombre", q(nombre_remoto)}}).toStdString(),
                          true);
            return false;
        }
    }
    // The parent is the root for each single file, so the remote name and the provider are enough
    // to identify the destination in the check above.
    auto hilo = std::make_unique<HiloSubidaArchivoIndividual>(
        gestor_, proveedor, ruta, nombre_remoto, std::string(ID_RAIZ), id_archivo);
    connect(hilo.get(), &HiloSubidaArchivoIndividual::terminado, this,
            [this](bool exito, const QString& mensaje, const QString& local, const Json& meta) {
                _al_terminar_subida_archivo_directo(exito, mensaje, local, meta);
            });
    hilo->start();
    // Moving the unique_ptr leaves the worker at the same address, so the connection and the
    // running thread are unaffected. The list keeps it alive until a later upload clears it out.
    hilos_subida_.push_back(std::move(hilo));
    return true;
}

void NucleoAplicacion::_al_terminar_subida_archivo_directo(bool exito, const QString& mensaje,
                                                           const QString& ruta_local,
                                                           const Json& metadatos) {
    (void)ruta_local;
    const std::string texto = mensaje.toStdString();
    const std::string en_idioma = texto_motor_en_idioma(texto);
    mostrar_toast(en_idioma, !exito);
    log("[Subida Archivo] " + texto);
    emit estado_->globo_bandeja("Tarvelin", en_idioma, !exito, DURACION_GLOBO_SUBIDA_MS);
    if (!exito || !metadatos.is_object() || metadatos.empty()) {
        return;
    }
    ArchivoIndividual registro;
    registro.local = normalizar_ruta(json_util::texto(metadatos, "local"));
    registro.nombre = json_util::texto(metadatos, "nombre");
    if (registro.nombre.empty()) {
        registro.nombre = nombre_base(registro.local);
    }
    registro.proveedor = json_util::texto(metadatos, "proveedor");
    if (registro.proveedor.empty()) {
        registro.proveedor = PROVEEDOR_POR_DEFECTO;
    }
    registro.tamano = json_util::entero(metadatos, "tamano", 0);
    registro.fecha = QDateTime::currentDateTime().toString("dd/MM/yyyy HH:mm").toStdString();
    registro.estado = "Sincronizado";
    if (auto id = json_util::texto(metadatos, "id_remoto"); !id.empty()) {
        registro.id_remoto = std::move(id);
    }

    registros_.anotar_subida(std::move(registro));
    guardar_configuracion();
    mostrar_registros();
}

void NucleoAplicacion::agregar_carpeta_config_completa(
    const std::string& ruta_local, const std::string& nombre_drive,
    const std::optional<std::string>& id_drive, const std::optional<std::string>& id_padre_drive,
    const std::optional<std::string>& ruta_drive_visual,
    const std::optional<std::string>& proveedor) {
    try {
        const auto cambio = registros_.poner_carpeta(
            ruta_local, {nombre_drive, id_drive, id_padre_drive, ruta_drive_visual, proveedor});
        if (cambio.destino_cambiado) {
            olvidar_destino_anterior(*cambio.carpeta);
        }
        guardar_configuracion();
        mostrar_registros();
        if (cambio.nueva) {
            configurar_monitoreo_tiempo_real();
            mostrar_toast(
                _t("toast_carpeta_conectada", {{"nombre", QString::fromStdString(nombre_drive)}})
                    .toStdString());
        }
    } catch (const std::exception& e) {
        log(std::string("[Error] Fallo al registrar carpeta de sincronización: ") + e.what());
    }
}

void NucleoAplicacion::olvidar_destino_anterior(const CarpetaSincronizada& carpeta) {
    // The cache is looked up by the normalised local path, and it is written to disk only if
    // something was actually forgotten.
    if (gestor_cache_->olvidar_carpeta(normalizar_ruta(carpeta.ruta_local)) > 0) {
        gestor_cache_->guardar_si_hay_cambios();
    }
}

void NucleoAplicacion::agregar_carpeta_config(const std::string& ruta_local,
                                              const std::string& nombre_drive) {
    // Passes only the path and the name; the ids, the visual path and the provider are left at
    // their defaults.
    agregar_carpeta_config_completa(ruta_local, nombre_drive);
}

void NucleoAplicacion::actualizar_destino_carpeta(int indice,
                                                  const SeleccionCarpetaNube& resultado) {
    const auto cambio = registros_.cambiar_destino(indice, resultado);
    if (!cambio) {
        return;
    }
    if (cambio->destino_cambiado) {
        olvidar_destino_anterior(*cambio->carpeta);
    }
    const std::string nombre = cambio->carpeta->nombre_drive;
    guardar_configuracion();
    mostrar_registros();
    mostrar_toast(_t("toast_destino_actualizado", {{"nombre", QString::fromStdString(nombre)}})
                      .toStdString());
}

void NucleoAplicacion::eliminar_carpeta(int indice) {
    // The removed record is handed back because its path is still needed to restore the icon, when
    // the list no longer holds it.
    const auto quitada = registros_.quitar_carpeta(indice);
    if (!quitada) {
        return;
    }
    // Only the local look changes; the remote copy stays.
    shell().reparar_icono_carpeta(quitada->ruta_local);
    guardar_configuracion();
    mostrar_registros();
    configurar_monitoreo_tiempo_real();
}

void NucleoAplicacion::eliminar_archivo_config(int indice) {
    const auto quitado = registros_.quitar_archivo(indice);
    if (!quitado) {
        return;
    }
    guardar_configuracion();
    mostrar_registros();
    mostrar_toast(
        _t("toast_archivo_removido", {{"nombre", QString::fromStdString(quitado->nombre)}})
            .toStdString());
}

void NucleoAplicacion::resincronizar_archivo(int indice) {
    const auto registro = registros_.archivo(indice);
    if (!registro) {
        return;
    }
    const std::string proveedor =
        registro->proveedor.empty() ? std::string(PROVEEDOR_POR_DEFECTO) : registro->proveedor;
    if (!es_archivo_existente(registro->local)) {
        mostrar_toast(_t("toast_archivo_no_existe").toStdString(), true);
        return;
    }
    const std::string nombre =
        registro->nombre.empty() ? nombre_base(normalizar_ruta(registro->local)) : registro->nombre;
    const std::string visual = gestor_.obtener_proveedor(proveedor)->nombre_visual();
    // The record's remote id makes Google Drive replace that file instead of adding a copy.
    if (iniciar_subida(proveedor, registro->local, nombre, registro->id_remoto)) {
        mostrar_toast(_t("toast_resincronizando", {{"nombre", QString::fromStdString(nombre)},
                                                   {"nube", QString::fromStdString(visual)}})
                          .toStdString());
    }
}

bool NucleoAplicacion::acepta_arrastre() const {
    // Depends on the Google session alone: an account connected in another cloud does not enable
    // dropping. soltar_rutas checks again, because the session can end between the two calls.
    return servicio_drive_->esta_autenticado();
}

bool NucleoAplicacion::soltar_rutas(const std::vector<std::string>& rutas) {
    if (!servicio_drive_->esta_autenticado()) {
        mostrar_toast(_t("toast_conecta_google_carpetas").toStdString(), true);
        return false;
    }
    for (const auto& ruta : rutas) {
        const std::string absoluta = normalizar_ruta(ruta);
        if (es_carpeta_existente(absoluta)) {
            agregar_carpeta_config(absoluta, nombre_base(absoluta));
        }
    }
    return true;
}

} // namespace tarvelin
