/*
 * Prepares the program's data folder, limits who can read it, and says why a folder must not be
 * synchronised. The version without parameters asks the platform for the base folder and the
 * executable, and hands them to the longer one. That one creates the folder, copies in the older
 * folders' entries and then the files beside the executable. Each source fills only what the
 * earlier ones left absent, so the order of these steps decides which copy wins.
 */
#include "core/aplicacion/ruta_datos.h"

#include "plataforma/sello.h"
#include "plataforma/sistema.h"
#include "utils/rutas_utf8.h"

namespace tarvelin {

namespace fs = std::filesystem;

namespace {

// A file with its timestamps and permission bits. Gives false on any failure.
bool copiar_archivo(const fs::path& origen, const fs::path& destino) {
    // The result speaks for the content only: an existing target makes the copy fail and gives
    // false, while a time or permissions that cannot be carried over still give true.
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
    // Created before the source is opened, so an empty source folder still appears at its
    // destination.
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

// Looks at the link itself and not at its target, so a dangling link in the data folder counts as
// taken.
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
        // Only top-level names are compared: when both sides hold a folder of the same name, the
        // older one is skipped whole and not merged.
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
    fs::path datos = base / ruta_utf8(NOMBRE_CARPETA_DATOS);
    std::error_code ec;
    // It holds the credentials: nobody else may even list it.
    plataforma::crear_carpeta_privada(datos);

    for (auto nombre : CARPETAS_DATOS_ANTIGUAS) {
        migrar_carpeta_antigua(base / ruta_utf8(nombre), datos);
    }

    // With an empty folder the joined paths would be relative, and the files would be looked up in
    // the current directory.
    if (!carpeta_ejecutable.empty()) {
        for (auto nombre : ARCHIVOS_JUNTO_AL_EJECUTABLE) {
            const fs::path archivo = ruta_utf8(nombre);
            auto origen = carpeta_ejecutable / archivo;
            auto destino = datos / archivo;
            // By now the older folders have been carried over, so a credentials.json from one of
            // them wins over the one shipped here.
            if (fs::is_regular_file(origen, ec) && !existe(destino)) {
                copiar_archivo(origen, destino);
            }
        }
    }
    return datos;
}

std::vector<std::string> restringir_datos_al_propietario(const fs::path& datos) {
    std::vector<std::string> lineas;
    auto restringir = [&lineas](const fs::path& ruta) {
        if (plataforma::restringir_a_propietario(ruta)) {
            lineas.push_back("[Seguridad] Acceso restringido al propietario: " + texto_utf8(ruta));
        }
    };
    restringir(datos);
    for (auto nombre : ARCHIVOS_CREDENCIALES) {
        restringir(datos / ruta_utf8(nombre));
    }
    return lineas;
}

namespace {

// Absolute, normalised and with links resolved as far as the path exists, so that two
// spellings of one folder compare equal.
fs::path real(const fs::path& ruta) {
    std::error_code ec;
    fs::path r = fs::weakly_canonical(fs::absolute(ruta, ec), ec);
    if (ec) {
        r = fs::absolute(ruta, ec).lexically_normal();
    }
    // A trailing separator leaves an empty last name: "/home/x/Fotos/" becomes "/home/x/Fotos".
    // The root has no relative part and stays as it is.
    if (!r.has_filename() && r.has_relative_path()) {
        r = r.parent_path();
    }
    return r;
}

// True when `dentro` is `carpeta` or lies below it.
bool contiene(const fs::path& carpeta, const fs::path& dentro) {
    // Compares whole path components: for "/a/b", the path "/a/b/c" gives "c" and is inside,
    // "/a/b" itself gives "." and counts too, while "/a/bc" gives "../bc" and is outside. Paths
    // with different roots give an empty result.
    auto relativa = dentro.lexically_relative(carpeta);
    return !relativa.empty() && *relativa.begin() != "..";
}

} // namespace

std::optional<std::string> motivo_carpeta_prohibida(const fs::path& carpeta, const fs::path& datos,
                                                    bool personal_confirmada) {
    const fs::path f = real(carpeta);
    const std::string texto = texto_utf8(f);
    if (!f.has_filename() || f == f.root_path()) {
        return "'" + texto +
               "' is the root of the file system: it has no name for the remote "
               "folder, and watching it would mean watching every file of the system.";
    }
    // Tested before the home folder, so `personal_confirmada` lifts only the last refusal: a home
    // that contains a protected folder is still refused.
    for (const auto& [protegida, que] :
         {std::pair{datos, "the program's data folder"},
          std::pair{plataforma::carpeta_clave_sello(), "the folder of the sealing key"}}) {
        if (!protegida.empty() && contiene(f, real(protegida))) {
            return "'" + texto + "' is or contains " + que +
                   ": the credentials would be uploaded together with what opens them.";
        }
    }
    const fs::path personal = plataforma::carpeta_personal();
    if (!personal_confirmada && !personal.empty() && f == real(personal)) {
        return "'" + texto +
               "' is your whole home folder; add --allow-home if you really mean "
               "it.";
    }
    return std::nullopt;
}

fs::path _obtener_ruta_datos() {
    auto ejecutable = plataforma::ruta_ejecutable();
    return _obtener_ruta_datos(plataforma::directorio_base_datos(),
                               ejecutable.empty() ? fs::path{} : ejecutable.parent_path());
}

} // namespace tarvelin
