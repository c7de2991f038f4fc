// PKCE (RFC 7636) and the random texts of a browser sign-in, shared by the three clouds that sign
// in through an authorisation code.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvelin::oauth {

// Random text of `longitud` characters from the PKCE verifier alphabet (RFC 7636 unreserved
// characters), drawn from the system's secure generator. Also the `state` of a sign-in.
std::string texto_aleatorio_seguro(std::size_t longitud);
// BASE64URL(SHA-256(verifier)) without padding.
std::string desafio_pkce_s256(std::string_view verificador);

} // namespace tarvelin::oauth
