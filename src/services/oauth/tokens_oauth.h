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

// The expiry a malformed stored one (not a number, or negative) becomes: one second after the
// epoch, long past, so the token is renewed before its next use and the refresh token is kept.
inline constexpr double EXPIRACION_ILEGIBLE_S = 1.0;

// None when the text is not a JSON object (a blob sealed for another user, a damaged file) or a
// token has the wrong type. A missing or null "expires_at" is 0.0, a malformed one
// EXPIRACION_ILEGIBLE_S; an empty token text counts as none. What escribir_tokens writes of a
// read file reads back to the same tokens and the same text.
std::optional<TokensOAuth> leer_tokens(std::string_view texto);
std::string escribir_tokens(const TokensOAuth& tokens);

} // namespace tarvelin::oauth
