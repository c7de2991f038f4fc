// The files of the data folder a user, a crash or another program may have damaged: the
// settings, the sync cache and its folder map, and the protected-storage reader under them.
#include "core/aplicacion/configuracion_sync.h"
#include "core/gestor_cache.h"
#include "entrada_fuzz.h"
#include "utils/almacenamiento_protegido.h"
#include "utils/json_seguro.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tamano) {
    using namespace tarvelin;
    const auto contenido = fuzz::texto(datos, tamano);
    (void)anidamiento_excesivo(contenido);
    const auto config = fuzz::archivo_temporal("config_sync.json", contenido);
    bool ilegible = false;
    (void)ConfiguracionSync::cargar(config, &ilegible).to_dict();
    const auto cache = fuzz::archivo_temporal("sync_cache.json", contenido);
    const auto carpetas = fuzz::archivo_temporal("folder_cache.json", contenido);
    {
        GestorCache gestor(cache, carpetas);
        (void)gestor.cantidad_archivos();
    }
    (void)leer_archivo_protegido(config);
    (void)descifrar_texto_seguro(std::string(contenido));
    return 0;
}
