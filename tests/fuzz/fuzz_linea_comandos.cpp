// The command line: the input split at NUL bytes into arguments.
#include "core/aplicacion/inicio/argumentos.h"
#include "entrada_fuzz.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tamano) {
    const auto texto = tarvelin::fuzz::texto(datos, tamano);
    std::vector<std::string> argumentos;
    std::size_t inicio = 0;
    // The bound includes the end position, so a trailing NUL still yields a last empty argument:
    // "a\0" gives "a" and "", and empty input gives one empty argument. After 64 arguments the
    // remaining input is dropped.
    while (inicio <= texto.size() && argumentos.size() < 64) {
        const auto fin = texto.find('\0', inicio);
        argumentos.emplace_back(texto.substr(
            inicio, fin == std::string_view::npos ? std::string_view::npos : fin - inicio));
        if (fin == std::string_view::npos) {
            break;
        }
        inicio = fin + 1;
    }
    (void)tarvelin::interpretar_argumentos(argumentos);
    return 0;
}
