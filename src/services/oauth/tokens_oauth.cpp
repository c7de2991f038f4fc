#include "services/oauth/tokens_oauth.h"

#include "services/proveedores/registros_nube.h"
#include "utils/json_seguro.h"

namespace tarvelin::oauth {

namespace {

// A token value: text, or empty for null or absent. False for any other type.
bool leer_token(const Json& objeto, const char* clave, std::string& destino) {
    auto it = objeto.find(clave);
    if (it == objeto.end() || it->is_null()) {
        destino.clear();
        return true;
    }
    if (!it->is_string()) {
        return false;
    }
    destino = it->get<std::string>();
    return true;
}

Json texto_o_nulo(const std::string& texto) {
    return texto.empty() ? Json(nullptr) : Json(texto);
}

} // namespace

std::optional<TokensOAuth> leer_tokens(std::string_view texto) {
    const Json j = interpretar_json<Json>(texto);
    if (!j.is_object()) {
        return std::nullopt;
    }
    TokensOAuth tokens;
    if (!leer_token(j, "access_token", tokens.access_token) ||
        !leer_token(j, "refresh_token", tokens.refresh_token)) {
        return std::nullopt;
    }
    if (auto it = j.find("expires_at"); it != j.end() && !it->is_null()) {
        const bool legible = it->is_number() && it->get<double>() >= 0.0;
        tokens.expires_at =
            legible ? real_acotado(*it, 0.0, FECHA_MAXIMA_S).value_or(EXPIRACION_ILEGIBLE_S)
                    : EXPIRACION_ILEGIBLE_S;
    }
    return tokens;
}

std::string escribir_tokens(const TokensOAuth& tokens) {
    const Json j = {{"access_token", texto_o_nulo(tokens.access_token)},
                    {"refresh_token", texto_o_nulo(tokens.refresh_token)},
                    {"expires_at", tokens.expires_at}};
    // The replace handler substitutes invalid UTF-8 with U+FFFD; the default handler would throw
    // and the save would be lost.
    return j.dump(2, ' ', false, Json::error_handler_t::replace);
}

} // namespace tarvelin::oauth
