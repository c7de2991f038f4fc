// One renewal of the Google access token at a time for every client of one session.
//
// Each worker thread has its own Drive client with its own copy of the credentials. When the
// access token runs out, or Drive stops taking it, all of them notice at about the same moment;
// without this each would renew on its own and the token server would see one renewal per
// thread. Here the first one renews, and those that waited meanwhile take its result: the new
// credentials, or its failure without trying again themselves.
#pragma once

#include "services/proveedores/google/credenciales_google.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace tarvelin::http {
class ClienteHttp;
}

namespace tarvelin::google {

class RenovacionCompartida {
public:
    struct Resultado {
        bool renovada = false;
        // The server answered invalid_grant: only a new sign-in helps.
        bool concesion_invalida = false;
        std::string error; // readable Spanish, without any token or secret
    };

    // Brings `credenciales`, whose access token has stopped working, up to date: takes the
    // credentials another client renewed since these were issued, or renews once with
    // `cliente`. A caller that waited while a renewal of the same token failed gets that
    // failure. On failure `credenciales` stay as they were.
    Resultado renovar(oauth::CredencialesGoogle& credenciales, http::ClienteHttp& cliente);

    // Credentials the session obtained some other way (a sign-in), newer than any renewal.
    void anotar(const oauth::CredencialesGoogle& credenciales);
    // The session ended: nothing renewed before may be handed out again.
    void olvidar();

private:
    std::mutex mutex_;
    std::atomic<std::uint64_t> intentos_{0}; // renewals finished, successful or not
    std::optional<oauth::CredencialesGoogle> ultimas_;
    std::string token_ultimo_intento_; // the access token the last renewal replaced
    Resultado ultimo_;
};

} // namespace tarvelin::google
