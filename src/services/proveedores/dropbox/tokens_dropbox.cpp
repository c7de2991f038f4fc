/*
 * Converts between the text of the Dropbox token file and its in-memory record. Reading accepts
 * missing values but refuses the whole text when a present one has the wrong type, so a caller
 * gets a consistent record or none at all. Writing puts out the same keys, with null for an absent
 * token, so that the result can be read back.
 */
#include "services/proveedores/dropbox/tokens_dropbox.h"
#include "utils/json_seguro.h"

#include "services/proveedores/registros_nube.h"

namespace tarvelin::dropbox {

namespace {

// A token value: text or null (absent). False for any other type.
bool leer_token(const Json& objeto, const char* clave, std::optional<std::string>& destino) {
    auto it = objeto.find(clave);
    if (it == objeto.end() || it->is_null()) {
        destino.reset();
        return true;
    }
    if (!it->is_string()) {
        return false;
    }
    const auto& texto = it->get_ref<const std::string&>();
    destino = texto.empty() ? std::nullopt : std::optional<std::string>(texto);
    return true;
}

Json valor_token(const std::optional<std::string>& token) {
    return token ? Json(*token) : Json(nullptr);
}

} // namespace

std::optional<TokensDropbox> leer_tokens(std::string_view texto) {
    const Json j = interpretar_json<Json>(texto);
    if (!j.is_object()) {
        return std::nullopt;
    }
    TokensDropbox tokens;
    if (!leer_token(j, "access_token", tokens.access_token) ||
        !leer_token(j, "refresh_token", tokens.refresh_token)) {
        return std::nullopt;
    }
    auto expira = j.find("expires_at");
    if (expira != j.end() && !expira->is_null()) {
        // A value that is no number, or that real_acotado turns down for the range 0 to
        // FECHA_MAXIMA_S, rejects the tokens too and not just the expiry.
        auto fecha =
            expira->is_number() ? real_acotado(*expira, 0.0, FECHA_MAXIMA_S) : std::nullopt;
        if (!fecha) {
            return std::nullopt;
        }
        tokens.expiracion = *fecha;
    }
    return tokens;
}

std::string escribir_tokens(const TokensDropbox& tokens) {
    const Json j = {{"access_token", valor_token(tokens.access_token)},
                    {"refresh_token", valor_token(tokens.refresh_token)},
                    {"expires_at", tokens.expiracion}};
    // With the replace handler, invalid UTF-8 comes out as U+FFFD; the default handler would throw
    // here.
    return j.dump(2, ' ', false, Json::error_handler_t::replace);
}

} // namespace tarvelin::dropbox
