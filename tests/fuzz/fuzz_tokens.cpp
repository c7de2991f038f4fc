// Token files of the three browser sign-ins and the token endpoint's answers. Whatever a reader
// takes must survive its writer: read, write, read again gives the same file.
#include "entrada_fuzz.h"
#include "services/oauth/tokens_oauth.h"
#include "services/proveedores/google/credenciales_google.h"

#include <cstdlib>

namespace {

using tarvelin::oauth::CredencialesGoogle;

void exigir(bool condicion) {
    if (!condicion) {
        std::abort();
    }
}

// The file written from credentials read back from it is the same file.
void exigir_estable(const CredencialesGoogle& credenciales) {
    const std::string escrito = credenciales.a_json();
    const auto releidas = CredencialesGoogle::desde_json(escrito);
    exigir(releidas.has_value());
    exigir(releidas->a_json() == escrito);
    const auto ahora = CredencialesGoogle::Reloj::now();
    exigir(releidas->esta_expirada(ahora) == credenciales.esta_expirada(ahora));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tamano) {
    using namespace tarvelin;
    const auto texto = fuzz::texto(datos, tamano);
    if (const auto tokens = oauth::leer_tokens(texto)) {
        const std::string escrito = oauth::escribir_tokens(*tokens);
        const auto releidos = oauth::leer_tokens(escrito);
        exigir(releidos.has_value() && *releidos == *tokens);
        exigir(oauth::escribir_tokens(*releidos) == escrito);
    }
    if (auto credenciales = CredencialesGoogle::desde_json(texto)) {
        (void)credenciales->es_valida();
        exigir_estable(*credenciales);
    }
    CredencialesGoogle credenciales;
    if (oauth::aplicar_respuesta_token(credenciales, texto, CredencialesGoogle::Reloj::now())) {
        exigir_estable(credenciales);
    }
    (void)oauth::describir_error_token(400, texto, {});
    return 0;
}
