/*
 * Hashes an upload while it is being sent, piece by piece, and counts its bytes.
 * huellas_para_proveedor gives a mask for the constructor, al_enviar feeds new bytes to the chosen
 * hashes in file order, and terminar reads the results. The progress sits in Estado under one
 * mutex, where frente marks how far the file has been hashed.
 */
#include "core/motor/huella_subida.h"

#include "services/proveedores/dropbox/hash_contenido_dropbox.h"
#include "services/proveedores/habilidades_proveedor.h"
#include "services/proveedores/onedrive/quick_xor_hash.h"

#include <QCryptographicHash>

#include <mutex>
#include <optional>

namespace tarvelin {

unsigned huellas_para_proveedor(const std::string& proveedor) {
    unsigned tipos = static_cast<unsigned>(TipoHuella::md5);
    switch (habilidades_o_predeterminadas(proveedor).hash) {
    case TipoHashContenido::contenido_dropbox:
        tipos |= static_cast<unsigned>(TipoHuella::contenido_dropbox);
        break;
    case TipoHashContenido::quick_xor:
        tipos |= static_cast<unsigned>(TipoHuella::quick_xor);
        break;
    case TipoHashContenido::md5:
        break;
    }
    return tipos;
}

struct HuellaSubida::Estado {
    // One upload runs on one thread, but a sender may hand pieces over from a helper thread.
    std::mutex cerrojo;
    ContadoresEnvio* contadores = nullptr;
    QCryptographicHash md5{QCryptographicHash::Md5};
    std::optional<dropbox::HashContenidoDropbox> dropbox;
    std::optional<onedrive::QuickXorHash> quick_xor;
    std::int64_t frente = 0;
    // Once set it stays set, and no further byte is hashed.
    bool con_hueco = false;
    bool visto = false;
};

HuellaSubida::HuellaSubida(unsigned tipos, ContadoresEnvio* contadores)
    : estado_(std::make_unique<Estado>()) {
    estado_->contadores = contadores;
    if (tipos & static_cast<unsigned>(TipoHuella::contenido_dropbox)) {
        estado_->dropbox.emplace();
    }
    if (tipos & static_cast<unsigned>(TipoHuella::quick_xor)) {
        estado_->quick_xor.emplace();
    }
}

// Defined here because unique_ptr must see Estado complete to delete it, and the header only
// declares it.
HuellaSubida::~HuellaSubida() = default;

void HuellaSubida::al_enviar(std::int64_t desplazamiento, const char* datos,
                             std::size_t n) noexcept {
    auto& e = *estado_;
    std::lock_guard<std::mutex> bloqueo(e.cerrojo);
    e.visto = true;
    if (e.contadores != nullptr) {
        e.contadores->movidos += static_cast<std::int64_t>(n);
    }
    const std::int64_t fin = desplazamiento + static_cast<std::int64_t>(n);
    if (desplazamiento > e.frente) {
        e.con_hueco = true;
        return;
    }
    // Also drops an empty piece, and each piece after a hole, even one that would fill it.
    if (e.con_hueco || fin <= e.frente) {
        return; // already hashed: a resent range
    }
    // A piece may overlap what is already hashed. With frente at 100 and 80 bytes sent from 60,
    // salto is 40, so the last 40 bytes are hashed and frente becomes 140.
    const auto salto = static_cast<std::size_t>(e.frente - desplazamiento);
    const char* nuevos = datos + salto;
    const std::size_t cuantos = n - salto;
    e.md5.addData(QByteArrayView(nuevos, static_cast<qsizetype>(cuantos)));
    if (e.dropbox) {
        e.dropbox->actualizar(nuevos, cuantos);
    }
    if (e.quick_xor) {
        e.quick_xor->actualizar(nuevos, cuantos);
    }
    e.frente = fin;
    if (e.contadores != nullptr) {
        e.contadores->avanzados += static_cast<std::int64_t>(cuantos);
    }
}

HuellaSubida::Resumen HuellaSubida::terminar() {
    auto& e = *estado_;
    std::lock_guard<std::mutex> bloqueo(e.cerrojo);
    Resumen r;
    r.bytes = e.frente;
    r.con_hueco = e.con_hueco;
    r.visto = e.visto;
    // If no piece came, this is the MD5 of empty input, so a caller needs visto to notice.
    r.md5 = e.md5.result().toHex().toStdString();
    if (e.dropbox) {
        r.contenido_dropbox = e.dropbox->hex();
    }
    if (e.quick_xor) {
        r.quick_xor = e.quick_xor->base64();
    }
    return r;
}

} // namespace tarvelin
