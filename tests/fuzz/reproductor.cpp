// Without libFuzzer (no clang): runs a fuzz target once on every file of the folders given, so
// the seed corpus and any crash file kept beside it still exercise the reader on each test run.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tamano);

int main(int argc, char** argv) {
    int ejecutados = 0;
    for (int i = 1; i < argc; ++i) {
        std::error_code ec;
        for (const auto& entrada : std::filesystem::recursive_directory_iterator(argv[i], ec)) {
            if (!entrada.is_regular_file()) {
                continue;
            }
            std::ifstream archivo(entrada.path(), std::ios::binary);
            const std::string datos{std::istreambuf_iterator<char>(archivo),
                                    std::istreambuf_iterator<char>()};
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(datos.data()),
                                   datos.size());
            ++ejecutados;
        }
    }
    std::printf("%d inputs run\n", ejecutados);
    return ejecutados > 0 ? 0 : 1;
}
