// Token files of the three browser sign-ins and the token endpoint's answers.
#include "entrada_fuzz.h"
#include "services/oauth/tokens_oauth.h"
#include "services/proveedores/google/credenciales_google.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tamano) {
    using namespace tarvelin;
    const auto texto = fuzz::texto(datos, tamano);
    (void)oauth::leer_tokens(texto);
    // The same bytes are tried as a stored credentials file; writing back and the validity check
    // run only when they parse.
    if (auto credenciales = oauth::CredencialesGoogle::desde_json(texto)) {
        (void)credenciales->a_json();
        (void)credenciales->es_valida();
    }
    oauth::CredencialesGoogle credenciales;
    // Applied to default-constructed credentials, so nothing parsed above carries over, and
    // serialised only when the answer is accepted.
    if (oauth::aplicar_respuesta_token(credenciales, texto,
                                       oauth::CredencialesGoogle::Reloj::now())) {
        (void)credenciales.a_json();
    }
    (void)oauth::describir_error_token(400, texto, {});
    return 0;
}
