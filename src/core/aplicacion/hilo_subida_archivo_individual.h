// One file uploaded by itself, on its own thread, to a folder (the root) of one account.
// Ends by emitting `terminado` exactly once.
#pragma once

#include "core/registros.h"

#include <QString>
#include <QThread>

#include <optional>
#include <string>

namespace tarvelin {

class GestorProveedores;

class HiloSubidaArchivoIndividual : public QThread {
    Q_OBJECT

public:
    // An empty remote name means the file's base name. `id_archivo` names the remote file to
    // replace (Google Drive; the other clouds replace by name). `gestor` must outlive the thread.
    HiloSubidaArchivoIndividual(GestorProveedores& gestor, std::string proveedor,
                                std::string ruta_local, std::string nombre_remoto = {},
                                std::string id_padre = std::string(ID_RAIZ),
                                std::optional<std::string> id_archivo = std::nullopt,
                                QObject* padre = nullptr);

    const std::string& proveedor() const { return proveedor_; }
    const std::string& ruta_local() const { return ruta_local_; }
    const std::string& nombre_remoto() const { return nombre_remoto_; }

signals:
    // Success, the message for the user, the local path and the metadata {local, nombre,
    // proveedor, tamano, id_remoto} (an empty object after an unexpected failure).
    void terminado(bool exito, const QString& mensaje, const QString& ruta_local,
                   const tarvelin::Json& metadatos);

protected:
    void run() override;

private:
    // The upload itself, on a thread wholly ended when this one is waited for.
    void subir();

    GestorProveedores& gestor_;
    const std::string proveedor_;
    const std::string ruta_local_;
    const std::string nombre_remoto_;
    const std::string id_padre_;
    const std::optional<std::string> id_archivo_;
};

} // namespace tarvelin
