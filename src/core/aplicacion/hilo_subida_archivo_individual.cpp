/*
 * Sends one local file to a provider from its own thread and turns whatever comes back into a
 * single terminado signal. The constructor settles all defaults into const members, so the thread
 * reads them without a lock. run only starts subir, which measures the file, gets the provider
 * from gestor_, uploads, and judges the JSON answer. There are three endings: success, a refusal
 * told by the answer, and an exception.
 */
#include "core/aplicacion/hilo_subida_archivo_individual.h"

#include "core/motor/rutas_locales.h"
#include "services/proveedores/gestor_proveedores.h"
#include "utils/hilo_completo.h"
#include "utils/rutas_utf8.h"

#include <filesystem>

namespace tarvelin {

// Members are initialised in declaration order, so ruta_local_ already holds the path when
// nombre_remoto_ takes its base name from it; reordering those fields would read an unset string.
// An empty id_archivo becomes nullopt, leaving subir one single form of "no remote file to
// replace".
HiloSubidaArchivoIndividual::HiloSubidaArchivoIndividual(
    GestorProveedores& gestor, std::string proveedor, std::string ruta_local,
    std::string nombre_remoto, std::string id_padre, std::optional<std::string> id_archivo,
    QObject* padre)
    : QThread(padre), gestor_(gestor), proveedor_(std::move(proveedor)),
      ruta_local_(std::move(ruta_local)),
      nombre_remoto_(nombre_remoto.empty() ? nombre_base(normalizar_ruta(ruta_local_))
                                           : std::move(nombre_remoto)),
      id_padre_(id_padre.empty() ? std::string(ID_RAIZ) : std::move(id_padre)),
      id_archivo_(id_archivo && !id_archivo->empty() ? std::move(id_archivo) : std::nullopt) {}

void HiloSubidaArchivoIndividual::run() {
    ejecutar_en_hilo_completo([this] { subir(); });
}

void HiloSubidaArchivoIndividual::subir() {
    const QString ruta = QString::fromStdString(ruta_local_);
    try {
        const auto archivo = ruta_utf8(ruta_local_);
        std::error_code ec;
        std::int64_t tamano = 0;
        // The error_code overloads keep a missing or unreadable file from throwing here: the size
        // stays 0 and the provider is called all the same.
        if (std::filesystem::is_regular_file(archivo, ec)) {
            const auto medido = std::filesystem::file_size(archivo, ec);
            tamano = ec ? 0 : static_cast<std::int64_t>(medido);
        }
        auto proveedor = gestor_.obtener_proveedor(proveedor_);
        const std::string visual = proveedor->nombre_visual();
        // Without a remote id this is a new upload under this name, and what happens to an
        // existing file of that name is the provider's rule.
        const Json resultado =
            proveedor->subir_archivo(archivo, nombre_remoto_, id_padre_, id_archivo_, tamano);

        // An answer that is no object, or an empty one, carries no reason, so the message keeps
        // its general text.
        const bool hay_resultado = resultado.is_object() && !resultado.empty();
        const std::string id_remoto =
            hay_resultado ? json_util::texto(resultado, "id") : std::string();
        Json metadatos = {{"local", ruta_local_},
                          {"nombre", nombre_remoto_},
                          {"proveedor", proveedor_},
                          {"tamano", tamano},
                          {"id_remoto", id_remoto}};

        // Either sign is enough: an id without "exito" is a success, and so is a true "exito"
        // without an id, which then sends id_remoto empty.
        if (hay_resultado && (!id_remoto.empty() || json_util::booleano(resultado, "exito"))) {
            emit terminado(true,
                           QString::fromStdString("Archivo '" + nombre_remoto_ +
                                                  "' sincronizado exitosamente en " + visual + "."),
                           ruta, metadatos);
            return;
        }
        std::string error = "Fallo al subir";
        if (hay_resultado) {
            error = json_util::texto(resultado, "error");
            if (error.empty()) {
                error = "Error desconocido";
            }
        }
        emit terminado(false,
                       QString::fromStdString("No fue posible subir '" + nombre_remoto_ + "' a " +
                                              visual + ": " + error),
                       ruta, metadatos);
    } catch (const std::exception& e) {
        emit terminado(false,
                       QString::fromStdString(
                           std::string("Error al sincronizar archivo individual: ") + e.what()),
                       ruta, Json::object());
    }
}

} // namespace tarvelin
