// MD5 of a 1 GiB file through the engine's hash function against md5sum on the same file.
// The file is sparse, so both read from memory and the comparison is about hashing, not disk.
#include "core/motor/rutas_locales.h"
#include "medicion.h"

#include <unistd.h>

using namespace tarvelin;
using namespace tarvelin::bench;

int main(int argc, char** argv) {
    const std::int64_t tamano = argc > 1 ? std::atoll(argv[1]) : (1LL << 30);
    auto ruta = std::filesystem::temp_directory_path() /
                ("tarvelin-bench-md5-" + std::to_string(::getpid()));
    { std::ofstream crear(ruta, std::ios::binary); }
    std::filesystem::resize_file(ruta, static_cast<std::uintmax_t>(tamano));

    std::string digest;
    double propio = mediana3([&] {
        return segundos([&] { digest = calcular_md5_local(ruta.string()).value_or("?"); });
    });
    double md5sum = mediana3(
        [&] { return segundos_comando("md5sum " + entre_comillas(ruta) + " > /dev/null"); });
    std::filesystem::remove(ruta);

    const double mib = static_cast<double>(tamano) / (1 << 20);
    std::printf("md5 %s of %.0f MiB\n", digest.c_str(), mib);
    std::printf("engine  : %.3f s (%.0f MiB/s)\n", propio, mib / propio);
    std::printf("md5sum  : %.3f s (%.0f MiB/s)\n", md5sum, mib / md5sum);
    std::printf("ratio engine/md5sum throughput: %.2f (goal >= 0.80)\n", md5sum / propio);
    return 0;
}
