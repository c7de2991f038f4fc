/*
 * Computes the Dropbox content hash: the data is cut into fixed-size blocks, each block is hashed
 * with SHA-256, and the joined digests are hashed once more. actualizar accepts data in chunks of
 * any size and hex closes the calculation. The two free functions run that sequence over a text in
 * memory and over a file.
 */
#include "services/proveedores/dropbox/hash_contenido_dropbox.h"

#include <algorithm>
#include <fstream>
#include <vector>

#include <QByteArray>
#include <QCryptographicHash>

namespace tarvelin::dropbox {

struct HashContenidoDropbox::Estado {
    QCryptographicHash bloque{QCryptographicHash::Sha256};
    std::int64_t en_bloque = 0;
    QByteArray resumenes; // 32 bytes per finished block
};

HashContenidoDropbox::HashContenidoDropbox() : estado_(std::make_unique<Estado>()) {}
// Defined here because unique_ptr needs the complete Estado to delete it.
HashContenidoDropbox::~HashContenidoDropbox() = default;

void HashContenidoDropbox::actualizar(const char* datos, std::size_t n) {
    while (n > 0) {
        // Takes no more than the current block can still hold, so a chunk crossing a boundary is
        // split and the result does not depend on how the data was divided.
        const auto cabe = static_cast<std::size_t>(TAMANO_BLOQUE_HASH - estado_->en_bloque);
        const std::size_t tomar = std::min(n, cabe);
        estado_->bloque.addData(QByteArrayView(datos, static_cast<qsizetype>(tomar)));
        estado_->en_bloque += static_cast<std::int64_t>(tomar);
        datos += tomar;
        n -= tomar;
        if (estado_->en_bloque == TAMANO_BLOQUE_HASH) {
            estado_->resumenes += estado_->bloque.result();
            estado_->bloque.reset();
            estado_->en_bloque = 0;
        }
    }
}

// Calling it again without new data gives the same text. Adding data after it has closed a partial
// block would start a new block and change the hash.
std::string HashContenidoDropbox::hex() {
    // A last partial block counts; an empty input hashes no block at all.
    if (estado_->en_bloque > 0) {
        estado_->resumenes += estado_->bloque.result();
        estado_->bloque.reset();
        estado_->en_bloque = 0;
    }
    return QCryptographicHash::hash(estado_->resumenes, QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

std::string hash_contenido_dropbox(std::string_view datos) {
    HashContenidoDropbox hash;
    hash.actualizar(datos);
    return hash.hex();
}

std::optional<std::string> hash_contenido_dropbox_archivo(const std::filesystem::path& ruta) {
    std::ifstream entrada(ruta, std::ios::binary);
    if (!entrada) {
        return std::nullopt;
    }
    HashContenidoDropbox hash;
    std::vector<char> bufer(1 << 20);
    while (entrada) {
        entrada.read(bufer.data(), static_cast<std::streamsize>(bufer.size()));
        const auto leidos = entrada.gcount();
        // The last read usually comes up short and sets the fail bit, yet the bytes it did deliver
        // must still be hashed.
        if (leidos > 0) {
            hash.actualizar(bufer.data(), static_cast<std::size_t>(leidos));
        }
    }
    // Reaching the end sets eof and fail but not bad, so this catches real read errors, where the
    // hash would cover just part of the file.
    if (entrada.bad()) {
        return std::nullopt;
    }
    return hash.hex();
}

} // namespace tarvelin::dropbox
