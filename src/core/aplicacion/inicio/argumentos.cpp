/*
 * Turns the argument list into one ArgumentosInicio in two stages. The loop sorts every argument
 * into a command, an option with its value, a flag or a start path, and notes in the hay_
 * variables what was given. The checks after it need the final command, because an option may
 * stand before the command it belongs to. Problems never stop the reading: each adds a sentence to
 * errores, so one run can report several.
 */
#include "core/aplicacion/inicio/argumentos.h"

#include "services/proveedores/habilidades_proveedor.h"
#include "services/proveedores/registros_nube.h"
#include "services/proveedores/webdav/rutas_webdav.h"
#include "utils/rutas_utf8.h"

#include <array>
#include <string_view>
#include <system_error>

namespace tarvelin {

namespace fs = std::filesystem;

namespace {

// A cloud connected with a server address and credentials (the others sign in in the browser).
bool se_conecta_por_formulario(const std::string& id) {
    const HabilidadesProveedor* h = habilidades_de(id);
    return h && h->inicio_sesion == TipoInicioSesion::formulario;
}

struct DefinicionOrden {
    std::string_view opcion;
    OrdenConsola orden;
};

// Read in both directions: orden_de goes from option to command, opcion_de from command back to
// the option named in the conflict message. "-h" is not here, so the loop handles it by itself and
// a conflict names it as "--help".
constexpr std::array<DefinicionOrden, 7> ORDENES = {{
    {"--help", OrdenConsola::ayuda},
    {"--connect", OrdenConsola::conectar},
    {"--add-folder", OrdenConsola::agregar_carpeta},
    {"--list-accounts", OrdenConsola::listar_cuentas},
    {"--list-folders", OrdenConsola::listar_carpetas},
    {"--sync-once", OrdenConsola::sincronizar_una_vez},
    {"--headless", OrdenConsola::sin_ventana},
}};

// Options that take the next argument (or "=value") as their value.
constexpr std::array<std::string_view, 6> CON_VALOR = {
    "--connect", "--add-folder", "--provider", "--url", "--user", "--remote-name"};

// Must agree with the chain of comparisons in the loop: an option listed in CON_VALOR but not
// handled there would swallow its value without effect.
bool toma_valor(std::string_view opcion) {
    for (auto o : CON_VALOR) {
        if (o == opcion) {
            return true;
        }
    }
    return false;
}

std::optional<OrdenConsola> orden_de(std::string_view opcion) {
    for (const auto& d : ORDENES) {
        if (d.opcion == opcion) {
            return d.orden;
        }
    }
    return std::nullopt;
}

std::string_view opcion_de(OrdenConsola orden) {
    for (const auto& d : ORDENES) {
        if (d.orden == orden) {
            return d.opcion;
        }
    }
    return {};
}

// The error_code overload answers instead of throwing, which interpretar_argumentos relies on to
// keep its promise never to throw for a bad path.
bool existe(const fs::path& ruta) {
    std::error_code ec;
    return !ruta.empty() && fs::exists(ruta, ec);
}

} // namespace

// Compares exactly, case included, with both spellings but returns the id itself, so later code
// has one form to compare. The empty result is the "unknown" mark that the checks test for.
std::string id_proveedor_de_argumento(const std::string& texto) {
    for (auto id : IDS_PROVEEDORES) {
        if (texto == id || texto == nombre_argumento(id)) {
            return std::string(id);
        }
    }
    return {};
}

// Works on the text of the path without resolving links, so the path need not exist. On a POSIX
// system "/a/./b/../c/" becomes "/a/c/" and then "/a/c", while "/" stays as it is because it has
// no relative part. If the absolute form cannot be found, the path as given is normalised instead.
fs::path ruta_absoluta_normalizada(const fs::path& ruta) {
    std::error_code ec;
    fs::path absoluta = fs::absolute(ruta, ec);
    if (ec) {
        absoluta = ruta;
    }
    absoluta = absoluta.lexically_normal();
    // "/a/b/" normalises to "/a/b/" (an empty last element); the record keys have none.
    if (!absoluta.has_filename() && absoluta.has_relative_path()) {
        absoluta = absoluta.parent_path();
    }
    return absoluta;
}

ArgumentosInicio interpretar_argumentos(const std::vector<std::string>& argumentos) {
    ArgumentosInicio r;
    std::string proveedor_conexion;
    std::string proveedor_carpeta;
    bool hay_url = false;
    bool hay_usuario = false;
    bool hay_proveedor = false;
    bool hay_nombre_remoto = false;
    bool hay_permitir_personal = false;
    bool hay_permitir_eliminacion = false;
    bool hay_conexion = false;

    // The first command stays and each different later one adds an error; repeating the same
    // command is accepted, so "--help -h" passes. With "--connect google --connect dropbox" the
    // command is the same and the last value wins.
    auto fijar_orden = [&r](OrdenConsola orden) {
        if (r.orden != OrdenConsola::ninguna && r.orden != orden) {
            r.errores.push_back("Only one command at a time: " + std::string(opcion_de(r.orden)) +
                                " and " + std::string(opcion_de(orden)) + ".");
            return;
        }
        r.orden = orden;
    };

    for (std::size_t i = 0; i < argumentos.size(); ++i) {
        const std::string& argumento = argumentos[i];
        if (argumento.empty()) {
            continue;
        }
        std::string opcion = argumento;
        std::optional<std::string> valor;
        // Only the first "=" splits, so "--remote-name=a=b" gives the value "a=b".
        // "--remote-name=" gives an empty value, which is not the same as no value.
        if (argumento.rfind("--", 0) == 0) {
            if (auto igual = argumento.find('='); igual != std::string::npos) {
                opcion = argumento.substr(0, igual);
                valor = argumento.substr(igual + 1);
            }
        }

        if (opcion == "--password" || opcion == "--pass") {
            r.errores.push_back("The password is never taken from the command line: type it when "
                                "asked, or set TARVELIN_WEBDAV_PASSWORD.");
            // Its value must not become the start path either.
            if (!valor && i + 1 < argumentos.size()) {
                ++i;
            }
            continue;
        }
        // Flags match only without "=value": "--hidden=1" passes by all these tests and ends at
        // the last step, as an unknown option unless something of that name exists.
        if (opcion == ARGUMENTO_OCULTO && !valor) {
            r.iniciar_oculto = true;
            continue;
        }
        if (opcion == "-h" && !valor) {
            fijar_orden(OrdenConsola::ayuda);
            continue;
        }
        if (toma_valor(opcion)) {
            if (!valor) {
                // A following argument that starts with "--" is taken for the next option, not for
                // the value, so "--connect --sync-once" reports the missing value and still reads
                // "--sync-once". A value that really starts with two dashes has to be given with
                // "=".
                if (i + 1 < argumentos.size() && argumentos[i + 1].rfind("--", 0) != 0) {
                    valor = argumentos[++i];
                } else {
                    r.errores.push_back(opcion + " needs a value.");
                    // The command is recorded even without its value, so the program does not go
                    // on as if no command had been given. hay_conexion stays false, which keeps
                    // the later check from also complaining about an unknown provider with an
                    // empty name.
                    if (auto orden = orden_de(opcion)) {
                        fijar_orden(*orden);
                    }
                    continue;
                }
            }
            if (opcion == "--connect") {
                fijar_orden(OrdenConsola::conectar);
                hay_conexion = true;
                proveedor_conexion = *valor;
            } else if (opcion == "--add-folder") {
                fijar_orden(OrdenConsola::agregar_carpeta);
                r.carpeta = ruta_utf8(*valor);
            } else if (opcion == "--provider") {
                proveedor_carpeta = *valor;
                hay_proveedor = true;
            } else if (opcion == "--url") {
                r.url = *valor;
                hay_url = true;
            } else if (opcion == "--user") {
                r.usuario = *valor;
                hay_usuario = true;
            } else if (opcion == "--remote-name") {
                r.nombre_remoto = *valor;
                hay_nombre_remoto = true;
            }
            continue;
        }
        // The commands that take a value never get this far, since toma_valor has caught them
        // above.
        if (auto orden = orden_de(opcion); orden && !valor) {
            fijar_orden(*orden);
            continue;
        }
        if (opcion == "--allow-home" && !valor) {
            hay_permitir_personal = true;
            continue;
        }
        if (opcion == "--allow-http" && !valor) {
            r.permitir_http = true;
            continue;
        }
        if (opcion == "--allow-mass-delete" && !valor) {
            hay_permitir_eliminacion = true;
            continue;
        }
        // Anything else counts only when it names something that exists; an unknown option
        // (a typo of a command) must not start the program instead.
        const fs::path ruta = ruta_utf8(argumento);
        // The whole argument is tested, "=" included, and before the dash is looked at, so an
        // existing file named "-x" is a start path. A lone "-" and plain words that name nothing
        // are dropped without an error.
        if (existe(ruta)) {
            r.ruta_inicial = ruta_absoluta_normalizada(ruta);
        } else if (argumento.size() > 1 && argumento[0] == '-') {
            r.errores.push_back("Unknown option '" + argumento + "'.");
        }
    }

    // What each command needs, and options given to a command that does not use them.
    if (r.orden == OrdenConsola::conectar && hay_conexion) {
        // The typed text stays in proveedor_conexion for the message, as r.proveedor is empty when
        // the name is unknown.
        r.proveedor = id_proveedor_de_argumento(proveedor_conexion);
        if (r.proveedor.empty()) {
            r.errores.push_back("Unknown provider '" + proveedor_conexion +
                                "': use google, onedrive, dropbox or webdav.");
        } else if (se_conecta_por_formulario(r.proveedor)) {
            // The address tests exclude one another, with credentials before plain http, so an
            // address with both faults gets only the first message. The user is tested apart: with
            // neither option given, both errors appear.
            if (r.url.empty()) {
                r.errores.push_back("--connect webdav needs --url URL.");
            } else if (webdav::url_con_credenciales(r.url)) {
                // Never repeated back: it holds a password.
                r.url.clear();
                r.errores.push_back("Refused: the --url address contains a user or password. "
                                    "Give the user with --user; the password is asked.");
            } else if (webdav::url_http_remota(r.url) && !r.permitir_http) {
                r.errores.push_back("Refused: plain http:// to another machine sends the password "
                                    "readable on the network. Use https://, or add --allow-http "
                                    "to accept that.");
            }
            if (r.usuario.empty()) {
                r.errores.push_back("--connect webdav needs --user USER.");
            }
        } else if (hay_url || hay_usuario) {
            r.errores.push_back("--url and --user are only used with --connect webdav.");
        }
    } else if (hay_url || hay_usuario) {
        r.errores.push_back("--url and --user are only used with --connect webdav.");
    }

    if (r.orden == OrdenConsola::agregar_carpeta && r.carpeta) {
        std::error_code ec;
        // Tested before the path is made absolute, so the message repeats the folder as it was
        // typed. A failed query counts as not being a folder.
        if (!fs::is_directory(*r.carpeta, ec)) {
            r.errores.push_back("--add-folder needs an existing folder: '" +
                                texto_utf8(*r.carpeta) + "' is not one.");
        }
        r.carpeta = ruta_absoluta_normalizada(*r.carpeta);
        if (!hay_proveedor) {
            r.errores.push_back("--add-folder needs --provider (google, onedrive, dropbox or "
                                "webdav).");
        } else {
            r.proveedor = id_proveedor_de_argumento(proveedor_carpeta);
            if (r.proveedor.empty()) {
                r.errores.push_back("Unknown provider '" + proveedor_carpeta +
                                    "': use google, onedrive, dropbox or webdav.");
            }
        }
        // hay_nombre_remoto tells "--remote-name=" from an option that was not given; both leave
        // r.nombre_remoto empty, but only the first is an error.
        if (hay_nombre_remoto && r.nombre_remoto.empty()) {
            r.errores.push_back("--remote-name must not be empty.");
        }
    } else if (hay_proveedor || hay_nombre_remoto || hay_permitir_personal) {
        r.errores.push_back("--provider, --remote-name and --allow-home are only used with "
                            "--add-folder.");
    }
    r.permitir_carpeta_personal = hay_permitir_personal;
    if (hay_permitir_eliminacion && r.orden != OrdenConsola::sincronizar_una_vez) {
        r.errores.push_back("--allow-mass-delete is only used with --sync-once.");
    }
    r.permitir_eliminacion_masiva = hay_permitir_eliminacion;
    // Looks at the resolved provider, so this has to come after the blocks above that fill
    // r.proveedor.
    if (r.permitir_http && !se_conecta_por_formulario(r.proveedor)) {
        r.errores.push_back("--allow-http is only used with --connect webdav.");
    }
    return r;
}

} // namespace tarvelin
