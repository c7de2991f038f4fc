/*
 * Turns the JSON arguments of a call into typed values and throws an ErrorDropbox built by
 * error_peticion when one does not fit. An absent key and a JSON null count as the same thing, no
 * value, and each reader decides whether that means nullopt, a default or an error. The stricter
 * readers build on the looser ones: ruta_arg calls texto_arg, which calls texto_opcional, so a
 * type error is raised at the bottom of that chain.
 */
#include "argumentos_dropbox.h"

#include "errores_dropbox.h"

namespace tarvelin::nube_local::dropbox {

namespace {

// Returns the error instead of throwing it, so the throw stays visible at the call site.
ErrorDropbox falta(const char* clave, const std::string& funcion) {
    return error_peticion(funcion,
                          std::string("request body: missing required field '") + clave + "'");
}

ErrorDropbox tipo_erroneo(const char* clave, const char* tipo, const std::string& funcion) {
    return error_peticion(funcion, std::string("request body: ") + clave + ": expected " + tipo);
}

} // namespace

std::optional<std::string> texto_opcional(const Json& argumentos, const char* clave,
                                          const std::string& funcion) {
    // find on a Json that is not an object gives end(), so such arguments read as if the key were
    // absent.
    auto it = argumentos.find(clave);
    if (it == argumentos.end() || it->is_null()) {
        return std::nullopt;
    }
    if (!it->is_string()) {
        throw tipo_erroneo(clave, "string", funcion);
    }
    return it->get<std::string>();
}

std::string texto_arg(const Json& argumentos, const char* clave, const std::string& funcion) {
    auto valor = texto_opcional(argumentos, clave, funcion);
    if (!valor) {
        throw falta(clave, funcion);
    }
    return *valor;
}

bool logico_arg(const Json& argumentos, const char* clave, const std::string& funcion,
                bool defecto) {
    auto it = argumentos.find(clave);
    if (it == argumentos.end() || it->is_null()) {
        return defecto;
    }
    if (!it->is_boolean()) {
        throw tipo_erroneo(clave, "boolean", funcion);
    }
    return it->get<bool>();
}

std::optional<std::uint64_t> entero_opcional(const Json& argumentos, const char* clave,
                                             const std::string& funcion) {
    auto it = argumentos.find(clave);
    if (it == argumentos.end() || it->is_null()) {
        return std::nullopt;
    }
    // The JSON parser stores 5 as unsigned, -1 as signed and 5.0 as floating point, so only the
    // first of these passes.
    if (!it->is_number_unsigned()) {
        throw tipo_erroneo(clave, "unsigned integer", funcion);
    }
    return it->get<std::uint64_t>();
}

std::string ruta_arg(const Json& argumentos, const char* clave, const std::string& funcion,
                     bool raiz) {
    const std::string ruta = texto_arg(argumentos, clave, funcion);
    if (ruta == "/") {
        throw error_peticion(funcion, std::string("request body: ") + clave +
                                          ": Specify the root folder as an empty string rather "
                                          "than as \"/\".");
    }
    // rfind with position 0 can match only at the start, which makes it a prefix test. With `raiz`
    // false an empty path falls through to the error below.
    if ((ruta.empty() && raiz) || ruta.rfind("/", 0) == 0 || ruta.rfind("id:", 0) == 0) {
        return ruta;
    }
    throw error_peticion(funcion, std::string("request body: ") + clave + ": '" + ruta +
                                      "' did not match pattern '" +
                                      (raiz ? "(/(.|[\\r\\n])*)?|id:.*|(ns:[0-9]+(/.*)?)"
                                            : "(/(.|[\\r\\n])*)|id:.*|(ns:[0-9]+(/.*)?)") +
                                      "'");
}

ModoEscritura modo_arg(const Json& argumentos, const std::string& funcion) {
    ModoEscritura modo;
    auto it = argumentos.find("mode");
    if (it == argumentos.end() || it->is_null()) {
        return modo;
    }
    // Stays empty when the mode is neither a string nor an object with a string ".tag", so the tag
    // check below refuses those shapes too.
    std::string etiqueta;
    if (it->is_string()) {
        etiqueta = it->get<std::string>();
    } else if (it->is_object() && it->contains(".tag") && (*it)[".tag"].is_string()) {
        etiqueta = (*it)[".tag"].get<std::string>();
        if (etiqueta == "update") {
            if (!it->contains("update") || !(*it)["update"].is_string()) {
                throw error_peticion(funcion,
                                     "request body: mode: missing required field 'update'");
            }
            modo.rev = (*it)["update"].get<std::string>();
        }
    }
    if (etiqueta != "add" && etiqueta != "overwrite" && etiqueta != "update") {
        throw error_peticion(funcion, "request body: mode: unknown tag '" + etiqueta + "'");
    }
    // Catches the bare string "update", which carries no revision, as well as an object whose
    // "update" is an empty string.
    if (etiqueta == "update" && modo.rev.empty()) {
        throw error_peticion(funcion, "request body: mode: update needs a revision");
    }
    modo.tipo = etiqueta;
    return modo;
}

} // namespace tarvelin::nube_local::dropbox
