/*
 * Decides which registry keys, files and attributes make up the program's marks in the Windows
 * shell, leaving the actual access to the interfaces it receives. The menu and login functions
 * first clear entries under old names and then write or delete the current ones. The icon
 * functions work as a pair: applying writes an icon and a desktop.ini into the folder, and
 * repairing takes them away. Both leave alone a desktop.ini whose content is not exactly ours.
 */
#include "plataforma/marcas_shell.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace tarvelin::plataforma::marcas {

namespace fs = std::filesystem;

namespace {

constexpr const char* CLAVES_LEGADAS[] = {
    "Software\\Classes\\Directory\\shell\\Brisendal",
    "Software\\Classes\\Directory\\Background\\shell\\Brisendal",
    "Software\\Classes\\*\\shell\\Brisendal",
    "Software\\Classes\\Directory\\shell\\BrisendalEnterprise",
    "Software\\Classes\\Directory\\Background\\shell\\BrisendalEnterprise",
    "Software\\Classes\\*\\shell\\BrisendalEnterprise",
    "Software\\Classes\\Directory\\shell\\SorvaneEnterprise",
    "Software\\Classes\\Directory\\Background\\shell\\SorvaneEnterprise",
    "Software\\Classes\\*\\shell\\SorvaneEnterprise",
    "Software\\Classes\\Directory\\shell\\Sorvane",
    "Software\\Classes\\*\\shell\\Sorvane",
};

constexpr const char* VALORES_RUN_LEGADOS[] = {"SorvanePro", "BrisendalEnterprise", "Brisendal"};

// One place in the context menu. fondo marks a click on a folder's empty background, where no item
// is selected, so marcador is %V, the folder in view, instead of %1, the clicked item.
struct Destino {
    const char* clave;
    bool fondo;
    const char* marcador;
};
constexpr Destino DESTINOS[] = {
    {"Software\\Classes\\Directory\\shell\\Tarvelin", false, "%1"},
    {"Software\\Classes\\*\\shell\\Tarvelin", false, "%1"},
    {"Software\\Classes\\Directory\\Background\\shell\\Tarvelin", true, "%V"},
};

bool leer_todo(const fs::path& ruta, std::string& contenido) {
    std::ifstream entrada(ruta, std::ios::binary);
    if (!entrada) {
        return false;
    }
    contenido.assign(std::istreambuf_iterator<char>(entrada), std::istreambuf_iterator<char>());
    // Reaching the end of the file is the normal way to stop, so only a real read error counts. An
    // empty file succeeds with empty content.
    return !entrada.bad();
}

// The comparison is byte for byte. A file that cannot be read counts as someone else's and is
// therefore kept.
bool es_nuestro_desktop_ini(const fs::path& ruta) {
    std::string contenido;
    return leer_todo(ruta, contenido) && contenido == CONTENIDO_DESKTOP_INI;
}

} // namespace

bool registrar_menu_contextual(RegistroUsuario& registro, bool activar, std::string_view texto_menu,
                               const std::string& ejecutable) {
    try {
        for (const char* clave : CLAVES_LEGADAS) {
            // The subkey goes first because a key with children cannot be deleted; if that fails,
            // the parent is not tried. The outcome does not affect the result.
            if (registro.borrar_clave(std::string(clave) + "\\command")) {
                registro.borrar_clave(clave);
            }
        }
        // The quotes keep a path with spaces as one argument. The full command has the form "C:\a
        // b\t.exe" "%1".
        const std::string prefijo = "\"" + ejecutable + "\"";
        for (const Destino& d : DESTINOS) {
            const std::string clave = d.clave;
            const std::string comando = clave + "\\command";
            if (!activar) {
                // The first key that resists ends the removal, leaving later destinations as they
                // were.
                if (!registro.borrar_clave(comando) || !registro.borrar_clave(clave)) {
                    return false;
                }
                continue;
            }
            const std::string texto = std::string(texto_menu) + (d.fondo ? " aquí" : "");
            // The empty name writes the key's default value, which Explorer shows as the menu
            // text.
            if (!registro.crear_clave(clave) || !registro.poner_texto(clave, "", texto)) {
                return false;
            }
            registro.poner_texto(clave, "Icon", ejecutable); // an icon is a nicety
            if (!registro.crear_clave(comando) ||
                !registro.poner_texto(comando, "", prefijo + " \"" + d.marcador + "\"")) {
                return false;
            }
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool configurar_inicio(RegistroUsuario& registro, bool activar, std::string_view nombre_app,
                       const std::string& ejecutable) {
    try {
        // Without a usable Run key nothing is touched and the answer is false, even when
        // deactivating.
        if (!registro.existe_clave(CLAVE_RUN)) {
            return false;
        }
        // Before the write, so a nombre_app that matches an old name is not deleted right after
        // being set.
        for (const char* valor : VALORES_RUN_LEGADOS) {
            registro.borrar_valor(CLAVE_RUN, valor);
        }
        const std::string nombre(nombre_app);
        // The option stays outside the quotes, or it would be taken as part of the program's path.
        return activar ? registro.poner_texto(CLAVE_RUN, nombre, "\"" + ejecutable + "\" --hidden")
                       : registro.borrar_valor(CLAVE_RUN, nombre);
    } catch (...) {
        return false;
    }
}

bool establecer_atributos(ArchivosShell& archivos, const fs::path& ruta, std::uint32_t anadir,
                          std::uint32_t quitar) {
    std::error_code ec;
    if (!fs::exists(ruta, ec)) {
        return false;
    }
    const std::uint32_t actuales = archivos.leer_atributos(ruta);
    if (actuales == ArchivosShell::INVALIDOS) {
        return false;
    }
    // quitar wins over anadir when both hold a bit. With current 6, anadir 1 and quitar 2: 6 | 1 =
    // 7, and without 2 it is 5. If no bit is left, NORMAL is set.
    std::uint32_t nuevos = (actuales | anadir) & ~quitar;
    if (nuevos == 0) {
        nuevos = NORMAL;
    }
    return archivos.poner_atributos(ruta, nuevos);
}

void aplicar_icono_carpeta(ArchivosShell& archivos, const fs::path& carpeta,
                           const fs::path& icono) {
    try {
        std::error_code ec;
        if (!fs::is_directory(carpeta, ec)) {
            return;
        }
        const fs::path ini = carpeta / "desktop.ini";
        const fs::path ico = carpeta / ".sync_icon.ico";
        // The user's own desktop.ini (their icon, a localised name) wins over our mark.
        if (fs::exists(ini, ec) && !es_nuestro_desktop_ini(ini)) {
            return;
        }
        for (const fs::path& archivo : {ini, ico}) {
            if (fs::exists(archivo, ec)) {
                // Windows refuses to overwrite a hidden, system or read-only file as a normal one.
                // Our own files carry the first two marks from the previous call, so without this
                // step a second call would fail.
                establecer_atributos(archivos, archivo, 0, OCULTO | SISTEMA | SOLO_LECTURA);
            }
        }
        fs::copy_file(icono, ico, fs::copy_options::overwrite_existing, ec);
        // Without a usable icon, desktop.ini would point to nothing, so any earlier mark is
        // removed as well.
        if (ec || !fs::exists(ico, ec) || fs::file_size(ico, ec) == 0) {
            reparar_icono_carpeta(archivos, carpeta);
            return;
        }
        {
            // The block closes the file before its attributes change and before Explorer is told
            // to look.
            std::ofstream salida(ini, std::ios::binary | std::ios::trunc);
            salida.write(CONTENIDO_DESKTOP_INI.data(),
                         static_cast<std::streamsize>(CONTENIDO_DESKTOP_INI.size()));
            if (!salida) {
                return;
            }
        }
        establecer_atributos(archivos, ini, OCULTO | SISTEMA, 0);
        establecer_atributos(archivos, ico, OCULTO | SISTEMA, 0);
        // Explorer reads desktop.ini only in folders marked read-only or system; the mark does not
        // stop files from being created inside.
        establecer_atributos(archivos, carpeta, SOLO_LECTURA, 0);
        // Last, so that Explorer finds the files and attributes complete.
        archivos.notificar(carpeta);
    } catch (...) {
    }
}

void reparar_icono_carpeta(ArchivosShell& archivos, const fs::path& carpeta) {
    try {
        std::error_code ec;
        if (!fs::is_directory(carpeta, ec)) {
            return;
        }
        const fs::path ini = carpeta / "desktop.ini";
        const fs::path ico = carpeta / ".sync_icon.ico";
        // Decided once, before anything is removed, because both the folder's attributes and the
        // loop below depend on it.
        const bool ini_ajeno = fs::exists(ini, ec) && !es_nuestro_desktop_ini(ini);
        if (!ini_ajeno) {
            // The folder's read-only and system marks are there for a desktop.ini; theirs keeps
            // them.
            establecer_atributos(archivos, carpeta, 0, SOLO_LECTURA | SISTEMA);
        }
        for (const fs::path& archivo : {ini, ico}) {
            // Only the foreign desktop.ini is skipped; our icon file is removed in either case.
            if ((archivo == ini && ini_ajeno) || !fs::exists(archivo, ec)) {
                continue;
            }
            // The read-only mark can block the deletion, so the attributes are cleared first.
            establecer_atributos(archivos, archivo, 0, OCULTO | SISTEMA | SOLO_LECTURA);
            fs::remove(archivo, ec);
        }
        archivos.notificar(carpeta);
    } catch (...) {
    }
}

} // namespace tarvelin::plataforma::marcas
