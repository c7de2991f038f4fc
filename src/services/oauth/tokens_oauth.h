// The token file of the clouds signed in through an authorisation code ("dropbox_token.json",
// "onedrive_token.json"): a UTF-8 JSON object with "access_token" and "refresh_token" (text or
// null) and "expires_at" (seconds since the Unix epoch, 0 when the expiry is unknown), written
// with an indentation of 2. The file itself is sealed by the protected storage; this is only its
// content.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvelin::oauth {

struct TokensOAuth {
    std::string access_token;  // empty: none
    std::string refresh_token; // empty: none
    double expires_at = 0.0;   // seconds since the Unix epoch; 0.0: unknown

    bool operator==(const TokensOAuth&) const = default;
};

// None when the text is not a JSON object (a blob sealed for another user, a damaged file) or a
// value has the wrong type. A missing "expires_at" is 0.0; an empty token text counts as none.
std::optional<TokensOAuth> leer_tokens(std::string_view texto);
std::string escribir_tokens(const TokensOAuth& tokens);

} // namespace tarvelin::oauth
