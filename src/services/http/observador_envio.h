// Who watches the file bytes the calling thread sends. An upload sets an observer on its thread
// for as long as it runs, and every piece of a file body the HTTP client hands to the network on
// that thread is shown to it with its place in the file, so the content hash of what was really
// sent is known without reading the file a second time (see the sync engine's upload check).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tarvelin::http {

class ObservadorEnvio {
public:
    virtual ~ObservadorEnvio() = default;
    // `n` bytes of the file body, starting `desplazamiento` bytes from the start of the file,
    // are on their way out. A resent range (a retried request or piece, a rewound body) comes
    // again with the same offsets. Must not throw.
    virtual void al_enviar(std::int64_t desplazamiento, const char* datos,
                           std::size_t n) noexcept = 0;
};

// Null: nobody watches.
void establecer_observador_envio_hilo(std::shared_ptr<ObservadorEnvio> observador);
std::shared_ptr<ObservadorEnvio> observador_envio_hilo();
// Shows the piece to the thread's observer, if any. For bodies a sender builds in memory from
// the file's content (a multipart body): the client only sees file bytes it reads itself.
void anotar_envio_hilo(std::int64_t desplazamiento, const char* datos, std::size_t n) noexcept;

} // namespace tarvelin::http
