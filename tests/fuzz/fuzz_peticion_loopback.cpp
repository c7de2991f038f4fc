// What a browser, or anything else on this machine, sends to a sign-in receiver.
#include "entrada_fuzz.h"
#include "services/oauth/servidor_loopback.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tamano) {
    using namespace tarvelin;
    if (auto destino = oauth::destino_peticion(fuzz::texto(datos, tamano))) {
        (void)oauth::parsear_consulta(*destino);
        oauth::AplicacionWSGIExitoHTML aplicacion("<p>ok</p>");
        (void)aplicacion.atender("http://localhost:53682" + *destino);
    }
    return 0;
}
