// The Dropbox token file ("dropbox_token.json"): a UTF-8 JSON object with "access_token" and
// "refresh_token" (text or null) and "expires_at" (seconds since the Unix epoch, 0 when the
// expiry is unknown), written with an indentation of 2. The file itself is sealed by the
// protected storage; this is only its content.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvelin::dropbox {

inline constexpr const char* NOMBRE_ARCHIVO_TOKEN = "dropbox_token.json";

struct TokensDropbox {
    std::optional<std::string> access_token;
    std::optional<std::string> refresh_token;
    double expiracion = 0.0; // "expires_at"; 0.0: no known expiry

    bool operator==(const TokensDropbox&) const = default;
};

// None when the text is not a JSON object (a blob sealed for another user, a damaged file) or a
// value has the wrong type. A missing "expires_at" is 0.0; an empty token text counts as none.
std::optional<TokensDropbox> leer_tokens(std::string_view texto);
std::string escribir_tokens(const TokensDropbox& tokens);

} // namespace tarvelin::dropbox
