#include "core/aplicacion/ruta_datos.h"

#include "plataforma/sistema.h"

namespace tarvelin {

namespace fs = std::filesystem;

namespace {

// A file with its timestamps and permission bits. Gives false on any failure.
bool copiar_archivo(const fs::path& origen, const fs::path& destino) {
    std::error_code ec;
    if (!fs::copy_file(origen, destino, fs::copy_options::none, ec) || ec) {
        return false;
    }
    auto tiempo = fs::last_write_time(origen, ec);
    if (!ec) {
        fs::last_write_time(destino, tiempo, ec);
    }
    auto permisos = fs::status(origen, ec).permissions();
    if (!ec) {
        fs::permissions(destino, permisos, ec);
    }
    return true;
}

// A whole subtree; like a tree copy, an entry that fails is skipped and the rest still copied.
void copiar_arbol(const fs::path& origen, const fs::path& destino) {
    std::error_code ec;
    fs::create_directories(destino, ec);
    if (ec) {
        return;
    }
    fs::directory_iterator it(origen, ec);
    if (ec) {
        return;
    }
    for (const auto& entrada : it) {
        auto meta = destino / entrada.path().filename();
        if (entrada.is_directory(ec)) {
            copiar_arbol(entrada.path(), meta);
        } else {
            copiar_archivo(entrada.path(), meta);
        }
    }
}

bool existe(const fs::path& ruta) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(ruta, ec));
}

void migrar_carpeta_antigua(const fs::path& antigua, const fs::path& datos) {
    std::error_code ec;
    if (!fs::is_directory(antigua, ec)) {
        return;
    }
    fs::directory_iterator it(antigua, ec);
    if (ec) {
        return;
    }
    for (const auto& entrada : it) {
        auto meta = datos / entrada.path().filename();
        if (existe(meta)) {
            continue;
        }
        if (entrada.is_directory(ec)) {
            copiar_arbol(entrada.path(), meta);
        } else {
            copiar_archivo(entrada.path(), meta);
        }
    }
}

} // namespace

fs::path _obtener_ruta_datos(const fs::path& base, const fs::path& carpeta_ejecutable) {
    fs::path datos = base / fs::path(std::u8string(NOMBRE_CARPETA_DATOS.begin(),
                                                   NOMBRE_CARPETA_DATOS.end()));
    std::error_code ec;
    fs::create_directories(datos, ec);

    for (auto nombre : CARPETAS_DATOS_ANTIGUAS) {
        migrar_carpeta_antigua(base / fs::path(std::u8string(nombre.begin(), nombre.end())), datos);
    }

    if (!carpeta_ejecutable.empty()) {
        for (auto nombre : ARCHIVOS_JUNTO_AL_EJECUTABLE) {
            fs::path archivo(std::u8string(nombre.begin(), nombre.end()));
            auto origen = carpeta_ejecutable / archivo;
            auto destino = datos / archivo;
            if (fs::is_regular_file(origen, ec) && !existe(destino)) {
                copiar_archivo(origen, destino);
            }
        }
    }
    return datos;
}

fs::path _obtener_ruta_datos() {
    auto ejecutable = plataforma::ruta_ejecutable();
    return _obtener_ruta_datos(plataforma::directorio_base_datos(),
                               ejecutable.empty() ? fs::path{} : ejecutable.parent_path());
}

} // namespace tarvelin
