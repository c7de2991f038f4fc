// The Dropbox content hash ("content_hash"): the file cut into 4 MiB blocks, the SHA-256 of each
// block, the SHA-256 of those digests concatenated, in lower-case hex. It lets an upload be
// checked against what Dropbox stored without downloading it again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tarvelin::dropbox {

inline constexpr std::int64_t TAMANO_BLOQUE_HASH = 4194304;

// Fed in pieces of any size, in order.
class HashContenidoDropbox {
public:
    HashContenidoDropbox();
    ~HashContenidoDropbox();
    HashContenidoDropbox(const HashContenidoDropbox&) = delete;
    HashContenidoDropbox& operator=(const HashContenidoDropbox&) = delete;

    void actualizar(const char* datos, std::size_t n);
    void actualizar(std::string_view datos) { actualizar(datos.data(), datos.size()); }
    // The hash of everything fed so far. Call once, at the end.
    std::string hex();

private:
    struct Estado;
    std::unique_ptr<Estado> estado_;
};

std::string hash_contenido_dropbox(std::string_view datos);
// Reads the file in pieces; none when it cannot be read.
std::optional<std::string> hash_contenido_dropbox_archivo(const std::filesystem::path& ruta);

} // namespace tarvelin::dropbox
