// Outcome of a sign-in step: a value, or a readable Spanish error text. Sign-in failures are
// ordinary events (the user closes the browser, denies access, a port is taken), so they travel as
// values, never as exceptions; the provider turns them into its own answers.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace tarvelin::oauth {

template <typename T> struct Resultado {
    std::optional<T> valor;
    // Empty on success. Never contains a token, a code or a client secret.
    std::string error;

    bool ok() const { return valor.has_value(); }

    static Resultado exito(T v) { return Resultado{std::move(v), {}}; }
    static Resultado fallo(std::string texto) { return Resultado{std::nullopt, std::move(texto)}; }
};

} // namespace tarvelin::oauth
