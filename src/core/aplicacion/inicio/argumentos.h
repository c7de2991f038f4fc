// The command line. The desktop's own arguments: `--hidden` (started at login, stay in the tray)
// and one path of a folder or file (the shell's context menu). The command-line face adds a few
// long options for use without a window; each of them names one command.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tarvelin {

inline constexpr const char* ARGUMENTO_OCULTO = "--hidden";

enum class OrdenConsola {
    ninguna,             // the program itself: window, or headless until a window exists
    ayuda,               // --help
    conectar,            // --connect PROVIDER [--url URL --user USER]
    agregar_carpeta,     // --add-folder PATH --provider ID [--remote-name NAME]
    listar_cuentas,      // --list-accounts
    listar_carpetas,     // --list-folders
    sincronizar_una_vez, // --sync-once
    sin_ventana,         // --headless
};

struct ArgumentosInicio {
    bool iniciar_oculto = false;
    // The last argument that named an existing file or folder, absolute and normalised.
    std::optional<std::filesystem::path> ruta_inicial;

    OrdenConsola orden = OrdenConsola::ninguna;
    std::string proveedor; // --connect or --provider, as a provider id ("google" given as
                           // "google_drive"); empty when not given
    std::string url;       // --url
    std::string usuario;   // --user
    std::optional<std::filesystem::path> carpeta; // --add-folder, absolute and normalised
    std::string nombre_remoto;                    // --remote-name
    bool permitir_carpeta_personal = false;       // --allow-home (with --add-folder)
    bool permitir_eliminacion_masiva = false;     // --allow-mass-delete (with --sync-once)
    bool permitir_http = false; // --allow-http (with --connect webdav): plain http to a remote host

    // What is wrong with the command line, one sentence each (English, like the options).
    // An option the program does not know is an error; any other argument that names nothing
    // existing is ignored (what a file manager may pass).
    std::vector<std::string> errores;
};

// Reads the arguments after the program's name (UTF-8). Never throws.
ArgumentosInicio interpretar_argumentos(const std::vector<std::string>& argumentos);

// The provider id for a name given on the command line: one of the four ids, or "google" for
// Google Drive; lower case only. Empty for anything else.
std::string id_proveedor_de_argumento(const std::string& texto);

// Absolute and lexically normalised, without a trailing separator (except for a root).
std::filesystem::path ruta_absoluta_normalizada(const std::filesystem::path& ruta);

} // namespace tarvelin
