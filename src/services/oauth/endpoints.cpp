/*
 * Resolves service addresses, letting an environment variable replace each built-in one. The
 * Google functions differ only in that the Drive base also loses its trailing slashes.
 */
#include "services/oauth/endpoints.h"

#include <cstdlib>

namespace tarvelin {

std::string url_servicio(const char* variable_entorno, const char* por_defecto) {
    const char* valor = variable_entorno != nullptr ? std::getenv(variable_entorno) : nullptr;
    if (valor != nullptr && *valor != '\0') {
        return valor;
    }
    // A null default yields an empty string, since building a std::string from null is undefined.
    return por_defecto != nullptr ? por_defecto : "";
}

std::string url_google_auth() {
    return url_servicio(VARIABLE_URL_GOOGLE_AUTH, URL_GOOGLE_AUTH);
}

std::string url_google_token() {
    return url_servicio(VARIABLE_URL_GOOGLE_TOKEN, URL_GOOGLE_TOKEN);
}

std::string url_google_drive() {
    std::string base = url_servicio(VARIABLE_URL_GOOGLE_DRIVE, URL_GOOGLE_DRIVE);
    while (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    return base;
}

} // namespace tarvelin
