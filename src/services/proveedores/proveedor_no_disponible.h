// Stand-in for a cloud whose provider class is not part of this build yet. It carries the
// cloud's presentation attributes so every list keeps its four entries, is never signed in, and
// answers every operation with its empty form.
#pragma once

#include <string_view>

#include "services/proveedores/proveedor_nube.h"

namespace tarvelin {

class ProveedorNoDisponible : public ProveedorNube {
public:
    // `id_proveedor` is one of the four ids; any other text gets the base attributes.
    explicit ProveedorNoDisponible(std::string_view id_proveedor);

    std::string id_proveedor() const override;
    std::string nombre_visual() const override;
    std::string icono_nombre() const override;
    std::string color_marca() const override;

    bool autenticar(const Progreso& progreso = {}) override;
    bool esta_autenticado() override;
    Json obtener_perfil_usuario(bool forzar_refresco = false) override;
    Lista listar_carpetas(const std::string& id_padre = std::string(ID_RAIZ),
                          const std::string& filtro_texto = {}) override;
    Lista listar_archivos_y_carpetas(const std::string& id_padre = std::string(ID_RAIZ),
                                     const std::string& filtro_texto = {}) override;
    Json crear_carpeta(const std::string& nombre,
                       const std::string& id_padre = std::string(ID_RAIZ)) override;
    Json subir_archivo(const std::filesystem::path& ruta_local, const std::string& nombre,
                       const std::string& id_padre,
                       const std::optional<std::string>& id_archivo = std::nullopt,
                       std::int64_t tamano_bytes = 0) override;
    bool descargar_archivo(const std::string& id_remoto,
                           const std::filesystem::path& ruta_destino_local) override;
    bool eliminar_elemento(const std::string& id_remoto) override;
    bool cerrar_sesion() override;

private:
    DatosPresentacion datos_;
};

} // namespace tarvelin
