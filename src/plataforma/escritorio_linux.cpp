/*
 * Writes small text files under the user's XDG folders to add menu actions and a start at login,
 * and runs the gio tool to set or clear a folder's icon. The entry points build their paths from
 * the environment, quote the program's path for the format that will read it, and hand the text to
 * escribir_atomico. Turning a feature off deletes the same files, so both directions must compute
 * the same names. The icon functions report nothing back, whereas the menu and login ones return
 * whether their files were written or removed.
 */
#include "plataforma/escritorio.h"
#include "utils/hex.h"

#include "plataforma/sistema.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

// POSIX leaves this declaration to the program; it passes our environment on to the spawned child.
extern char** environ;

namespace tarvelin::plataforma {

namespace fs = std::filesystem;

namespace {

// Shared by the application entry and the KDE menu, which live in different folders.
constexpr const char* NOMBRE_ENTRADA = "tarvelin-enterprise.desktop";
constexpr const char* LEGADOS_INICIO[] = {"SorvanePro", "BrisendalEnterprise", "Brisendal"};

// An unset, empty or relative variable gives por_defecto.
fs::path variable_o(const char* variable, const fs::path& por_defecto) {
    const char* valor = std::getenv(variable);
    // The XDG rules ignore relative values.
    if (valor && *valor == '/') {
        return valor;
    }
    return por_defecto;
}

fs::path datos_usuario() {
    return variable_o("XDG_DATA_HOME", carpeta_personal() / ".local" / "share");
}

fs::path config_usuario() {
    return variable_o("XDG_CONFIG_HOME", carpeta_personal() / ".config");
}

std::string texto_ruta(const fs::path& ruta) {
    return ruta.string();
}

// One argument of an Exec line: quoted when it holds a reserved character, with `"`, `` ` ``,
// `$` and `\` escaped inside the quotes, `%` doubled; then the whole value escaped as a desktop
// entry string (backslash and control characters).
std::string argumento_exec(const std::string& arg) {
    static const std::string reservados = " \t\n\"'\\><~|&;$*?#()`";
    std::string citado;
    // An empty argument needs quotes too, or it would vanish from the line.
    const bool con_comillas = arg.empty() || arg.find_first_of(reservados) != std::string::npos;
    if (con_comillas) {
        citado += '"';
    }
    for (const char c : arg) {
        if (con_comillas && (c == '"' || c == '`' || c == '$' || c == '\\')) {
            citado += '\\';
        }
        // A single % would be read as the start of a field code such as %f. It does not force
        // quotes: 100% becomes 100%%.
        if (c == '%') {
            citado += '%';
        }
        citado += c;
    }
    if (con_comillas) {
        citado += '"';
    }
    // The second pass works on the result of the first, since a reader undoes the string escapes
    // before the quoting. For a$b the first pass gives "a\$b" and this one "a\\$b", quotes
    // included.
    std::string salida;
    for (const char c : citado) {
        switch (c) {
        case '\\':
            salida += "\\\\";
            break;
        case '\n':
            salida += "\\n";
            break;
        case '\t':
            salida += "\\t";
            break;
        case '\r':
            salida += "\\r";
            break;
        default:
            salida += c;
        }
    }
    return salida;
}

// `texto` as one single-quoted POSIX shell word.
std::string palabra_shell(const std::string& texto) {
    std::string salida = "'";
    for (const char c : texto) {
        if (c == '\'') {
            // A single-quoted word cannot hold its own quote, so the word is closed, an escaped
            // quote added and the word reopened: it's becomes 'it'\''s'.
            salida += "'\\''";
        } else {
            salida += c;
        }
    }
    return salida + "'";
}

// Written beside the target and renamed over it, so a reader never sees half a file.
bool escribir_atomico(const fs::path& ruta, const std::string& contenido, fs::perms permisos) {
    // A failure here is not checked, because opening the temporary file then fails and reports it.
    std::error_code ec;
    fs::create_directories(ruta.parent_path(), ec);
    // The suffix is added to the full name, and staying in the same folder keeps the rename within
    // one file system, where it replaces the target in one step.
    fs::path temporal = ruta;
    temporal += ".tmp";
    {
        // The inner block ends the stream's life, so the buffered text is flushed and the file
        // closed before the rename.
        std::ofstream salida(temporal, std::ios::binary | std::ios::trunc);
        salida << contenido;
        if (!salida) {
            fs::remove(temporal, ec);
            return false;
        }
    }
    // The mode goes on before the rename, because afterwards a reader could already open the
    // target.
    fs::permissions(temporal, permisos, ec);
    fs::rename(temporal, ruta, ec);
    if (ec) {
        fs::remove(temporal, ec);
        return false;
    }
    return true;
}

// A file that does not exist sets no error, so removing twice succeeds both times.
bool borrar(const fs::path& ruta) {
    std::error_code ec;
    fs::remove(ruta, ec);
    return !ec;
}

// The path is stored in files that are run later from other working folders, hence absolute. If
// that cannot be computed, the path is used as given.
fs::path programa(const fs::path& ejecutable) {
    const fs::path ruta = ejecutable.empty() ? ruta_ejecutable() : ejecutable;
    std::error_code ec;
    const fs::path absoluta = fs::absolute(ruta, ec);
    return ec ? ruta : absoluta;
}

// Runs a program without a shell, output discarded; its exit status, or -1.
int ejecutar(const std::vector<std::string>& argumentos) {
    // argv needs writable pointers, so the strings are copied; copia must outlive the spawn and
    // must not change once its pointers are taken.
    std::vector<std::string> copia = argumentos;
    std::vector<char*> argv;
    for (std::string& a : copia) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    posix_spawn_file_actions_addopen(&acciones, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&acciones, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // The program is looked up on PATH, and the error comes back as the result instead of through
    // errno.
    const int r = ::posix_spawnp(&pid, argv[0], &acciones, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&acciones);
    if (r != 0) {
        return -1;
    }
    int estado = 0;
    // Blocks until the child ends, which also keeps it from staying behind as a zombie. A signal
    // that interrupts the wait only repeats it.
    while (::waitpid(pid, &estado, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    // A child killed by a signal has no exit status and counts as -1.
    return WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
}

std::string uri_archivo(const fs::path& ruta) {
    std::string uri = "file://";
    // Works on bytes, not characters: a space becomes %20 and each byte of a multi-byte UTF-8
    // letter gets its own escape. The unsigned type keeps bytes above 127 positive for the shift.
    for (const unsigned char c : ruta.string()) {
        const bool libre = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~' ||
                           c == '/';
        if (libre) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += digito_hex(c >> 4);
            uri += digito_hex(c);
        }
    }
    return uri;
}

} // namespace

bool registrar_menu_contextual(bool activar, std::string_view texto_menu,
                               const fs::path& ejecutable) {
    try {
        const fs::path datos = datos_usuario();
        const fs::path entrada = datos / "applications" / NOMBRE_ENTRADA;
        const fs::path menu_kde = datos / "kio" / "servicemenus" / NOMBRE_ENTRADA;
        // The menu text is the script's file name, which Nautilus shows as the action.
        // Deactivating must therefore receive the same text that was used to activate, or it will
        // look for another file.
        const fs::path guion_nautilus = datos / "nautilus" / "scripts" / std::string(texto_menu);
        if (!activar) {
            // Each removal runs before the results are combined, so one failure does not keep the
            // other files in place.
            const bool a = borrar(entrada);
            const bool b = borrar(menu_kde);
            const bool c = borrar(guion_nautilus);
            return a && b && c;
        }
        const std::string exe = texto_ruta(programa(ejecutable));
        const std::string texto(texto_menu);
        // The field code stays outside argumento_exec, which would double its % and turn it into
        // plain text.
        const std::string exec = argumento_exec(exe) + " %f";
        const auto privados = fs::perms::owner_read | fs::perms::owner_write;
        const auto ejecutables = privados | fs::perms::owner_exec;

        const std::string contenido_entrada = "[Desktop Entry]\n"
                                              "Type=Application\n"
                                              "Name=Tarvelin Enterprise\n"
                                              "Comment=" +
                                              texto +
                                              "\n"
                                              "Exec=" +
                                              exec +
                                              "\n"
                                              "Terminal=false\n"
                                              "Categories=Network;FileTransfer;\n";
        // KDE reads service menus from here; newer versions want them executable.
        const std::string contenido_kde = "[Desktop Entry]\n"
                                          "Type=Service\n"
                                          "MimeType=all/all;\n"
                                          "Actions=tarvelin_sincronizar;\n"
                                          "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n"
                                          "\n"
                                          "[Desktop Action tarvelin_sincronizar]\n"
                                          "Name=" +
                                          texto +
                                          "\n"
                                          "Exec=" +
                                          exec + "\n";
        // Nautilus runs the script in the clicked folder with the chosen names as arguments.
        const std::string contenido_nautilus =
            "#!/bin/sh\n"
            "[ \"$#\" -eq 0 ] && set -- \"$PWD\"\n"
            "for elegido in \"$@\"; do\n"
            "    case \"$elegido\" in /*) ruta=\"$elegido\" ;; *) ruta=\"$PWD/$elegido\" ;; esac\n"
            "    " +
            palabra_shell(exe) +
            " \"$ruta\" &\n"
            "done\n";
        // The first failed write stops the rest, and files already written stay.
        return escribir_atomico(entrada, contenido_entrada, privados) &&
               escribir_atomico(menu_kde, contenido_kde, ejecutables) &&
               escribir_atomico(guion_nautilus, contenido_nautilus, ejecutables);
    } catch (...) {
        return false;
    }
}

bool configurar_inicio_windows(bool activar, std::string_view nombre_app,
                               const fs::path& ejecutable) {
    try {
        const fs::path carpeta = config_usuario() / "autostart";
        // Old names go both when activating and when deactivating, and their result is ignored.
        // This comes before the write, so a nombre_app equal to an old name still ends up with its
        // entry.
        for (const char* legado : LEGADOS_INICIO) {
            borrar(carpeta / (std::string(legado) + ".desktop"));
        }
        const fs::path entrada = carpeta / (std::string(nombre_app) + ".desktop");
        if (!activar) {
            return borrar(entrada);
        }
        // The option is appended after the quoted program, so it arrives as a separate argument.
        const std::string contenido = "[Desktop Entry]\n"
                                      "Type=Application\n"
                                      "Name=Tarvelin Enterprise\n"
                                      "Exec=" +
                                      argumento_exec(texto_ruta(programa(ejecutable))) +
                                      " --hidden\n"
                                      "Terminal=false\n"
                                      "X-GNOME-Autostart-enabled=true\n";
        return escribir_atomico(entrada, contenido, fs::perms::owner_read | fs::perms::owner_write);
    } catch (...) {
        return false;
    }
}

const char* formato_icono_carpeta() {
    return "PNG";
}

void aplicar_icono_carpeta(const fs::path& carpeta, const fs::path& icono) {
    std::error_code ec;
    if (!fs::is_directory(carpeta, ec) || !fs::is_regular_file(icono, ec)) {
        return;
    }
    // The icon is stored as a URI that points to the image, so the file must stay where it is for
    // as long as the mark is wanted. The exit status is dropped: without gio the folder just keeps
    // its usual icon.
    ejecutar({"gio", "set", "-t", "string", carpeta.string(), "metadata::custom-icon",
              uri_archivo(icono)});
}

void reparar_icono_carpeta(const fs::path& carpeta) {
    std::error_code ec;
    if (!fs::is_directory(carpeta, ec)) {
        return;
    }
    // The type "unset" removes the attribute, whichever icon it held.
    ejecutar({"gio", "set", "-t", "unset", carpeta.string(), "metadata::custom-icon"});
}

bool _establecer_atributos_win32(const fs::path&, std::uint32_t, std::uint32_t) {
    return false;
}

void _notificar_explorador_windows(const fs::path&) {}

} // namespace tarvelin::plataforma
