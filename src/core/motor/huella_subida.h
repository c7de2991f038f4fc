// The content hashes of what one upload really sent, computed from the bytes as the HTTP client
// hands them to the network (http/observador_envio.h), so that what the cache records is what
// the cloud received, and a file rewritten while it travelled cannot pass for its old self.
//
// Bytes are taken by their place in the file: a range sent again (a retried piece, a rewound
// body, a session that resumes below what was sent) is hashed once, the first time. A piece that
// starts past everything hashed so far leaves a hole, and the hashes then describe no file.
#pragma once

#include "services/http/observador_envio.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace tarvelin {

enum class TipoHuella : unsigned {
    md5 = 1,
    contenido_dropbox = 2, // Dropbox "content_hash"
    quick_xor = 4,         // OneDrive "quickXorHash"
};

// Which hashes a cloud's own answer can be compared with, besides the MD5 always computed.
unsigned huellas_para_proveedor(const std::string& proveedor);

// Counters a run keeps of the bytes its uploads move; updated from the pool threads.
struct ContadoresEnvio {
    std::atomic<std::int64_t> movidos{0};   // every byte handed out, resent ones included
    std::atomic<std::int64_t> avanzados{0}; // bytes of files sent for the first time
};

class HuellaSubida final : public http::ObservadorEnvio {
public:
    // `tipos`: a mask of TipoHuella; MD5 is always among them. `contadores` may be null.
    explicit HuellaSubida(unsigned tipos, ContadoresEnvio* contadores = nullptr);
    ~HuellaSubida() override;
    HuellaSubida(const HuellaSubida&) = delete;
    HuellaSubida& operator=(const HuellaSubida&) = delete;

    void al_enviar(std::int64_t desplazamiento, const char* datos, std::size_t n) noexcept override;

    struct Resumen {
        std::int64_t bytes = 0;        // bytes hashed, from the start of the file without a hole
        bool con_hueco = false;        // some piece started past what had been hashed
        bool visto = false;            // any piece at all went through the observer
        std::string md5;               // lower-case hex
        std::string contenido_dropbox; // lower-case hex, when asked for
        std::string quick_xor;         // Base64, when asked for
    };
    // The hashes of everything taken so far. Call once, after the upload.
    Resumen terminar();

private:
    struct Estado;
    std::unique_ptr<Estado> estado_;
};

} // namespace tarvelin
