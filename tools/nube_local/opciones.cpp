/*
 * Turns the command line into an Opciones, starting from the defaults in the struct and
 * overwriting them as options appear. Apart from the help options, arguments are read as pairs of
 * name and value, from left to right. Every problem, and the help text too, leaves as a
 * std::invalid_argument whose message is meant for the user, so the caller has a single path to
 * handle.
 */
#include "opciones.h"

#include <stdexcept>
#include <string_view>

#include "util.h"

namespace tarvelin::nube_local {

// Shown for the help options and added to the errors about a missing value or an unknown option.
// It repeats the defaults as text, so a changed default has to be changed here too.
const char* const kAyuda =
    "Usage: nube-local [options]\n"
    "  --puerto N               port on 127.0.0.1 (0, the default: a free one)\n"
    "  --archivo-puerto FILE    write the port there once listening\n"
    "  --direccion IPV4         listen there instead of 127.0.0.1 (a test network's address)\n"
    "  --estado DIR             keep the state in DIR and load it at start (default: memory)\n"
    "  --token-ttl SECONDS      access-token lifetime (default 3600)\n"
    "  --google-cliente ID:SECRET  accept this Google OAuth client (repeatable; default\n"
    "                           nube-local-google:nube-local-secreto)\n"
    "  --pid-padre PID          stop when process PID is no longer our parent\n"
    "  --webdav-usuario USER:PASSWORD  the WebDAV account (default ana:clave webdav: ñ)\n"
    "  --webdav-sync-collection si|no  offer the sync-collection report (default si)\n";

namespace {

// Both limits are inclusive. The message carries the option's name and the original text, so the
// user sees which argument was refused.
long numero(std::string_view opcion, const std::string& texto, long minimo, long maximo) {
    auto v = leer_entero(texto);
    if (!v || static_cast<long>(*v) < minimo || static_cast<long>(*v) > maximo) {
        throw std::invalid_argument(std::string(opcion) + ": invalid number '" + texto + "'");
    }
    return static_cast<long>(*v);
}

} // namespace

Opciones leer_opciones(int argc, char** argv) {
    Opciones o;
    for (int i = 1; i < argc; ++i) {
        std::string_view nombre = argv[i];
        // Checked before the value is demanded, since these two options take none and may stand
        // last.
        if (nombre == "--ayuda" || nombre == "--help") {
            throw std::invalid_argument(kAyuda);
        }
        if (i + 1 >= argc) {
            throw std::invalid_argument(std::string(nombre) + " needs a value\n" + kAyuda);
        }
        // The next argument is the value whatever it looks like: "--estado --puerto" sets the
        // folder to "--puerto". The increment makes the loop skip it.
        std::string valor = argv[++i];
        if (nombre == "--puerto") {
            o.puerto = static_cast<int>(numero(nombre, valor, 0, 65535));
        } else if (nombre == "--direccion") {
            o.direccion = valor;
        } else if (nombre == "--archivo-puerto") {
            o.archivo_puerto = valor;
        } else if (nombre == "--estado") {
            o.estado = valor;
        } else if (nombre == "--token-ttl") {
            o.vida_token = std::chrono::seconds(numero(nombre, valor, 1, 100000000));
        } else if (nombre == "--google-cliente") {
            // Splits at the first colon, so "a:b:c" gives the id "a" and the secret "b:c". An
            // empty id is refused, an empty secret is accepted, and repeating an id replaces its
            // secret.
            auto dos_puntos = valor.find(':');
            if (dos_puntos == std::string::npos || dos_puntos == 0) {
                throw std::invalid_argument("--google-cliente expects ID:SECRET");
            }
            o.clientes_google[valor.substr(0, dos_puntos)] = valor.substr(dos_puntos + 1);
        } else if (nombre == "--webdav-usuario") {
            // The password may contain colons, the user name may not. Both fields are set
            // together, so one never has a value without the other.
            auto dos_puntos = valor.find(':');
            if (dos_puntos == std::string::npos || dos_puntos == 0) {
                throw std::invalid_argument("--webdav-usuario expects USER:PASSWORD");
            }
            o.usuario_webdav = valor.substr(0, dos_puntos);
            o.contrasena_webdav = valor.substr(dos_puntos + 1);
        } else if (nombre == "--webdav-sync-collection") {
            if (valor != "si" && valor != "no") {
                throw std::invalid_argument("--webdav-sync-collection expects si or no");
            }
            o.sync_collection_webdav = valor == "si";
        } else if (nombre == "--pid-padre") {
            o.pid_padre = numero(nombre, valor, 1, 1L << 30);
        } else {
            throw std::invalid_argument("unknown option " + std::string(nombre) + "\n" + kAyuda);
        }
    }
    // Runs after the loop because the default client is only for a command line that named none;
    // naming one replaces it instead of adding to it.
    if (o.clientes_google.empty()) {
        o.clientes_google["nube-local-google"] = "nube-local-secreto";
    }
    return o;
}

} // namespace tarvelin::nube_local
