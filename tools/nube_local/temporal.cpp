/*
 * Writes an incoming file to disk through a large buffer while keeping its MD5 and size in step
 * with the accepted bytes. Write first, then check `cerrar()`, and call `conservar()` if the file
 * must outlive the object.
 */
#include "temporal.h"

namespace tarvelin::nube_local {

namespace {
constexpr std::size_t kBufer = 1 << 16;
}

EscrituraTemporal::EscrituraTemporal(std::filesystem::path ruta) : ruta_(std::move(ruta)) {
    abrir("wb");
}

EscrituraTemporal::EscrituraTemporal(std::filesystem::path ruta, const Md5& md5,
                                     std::uint64_t tamano)
    : ruta_(std::move(ruta)), tamano_(tamano), md5_(md5) {
    abrir("ab");
}

void EscrituraTemporal::abrir(const char* modo) {
    archivo_ = std::fopen(ruta_.c_str(), modo);
    error_ = archivo_ == nullptr;
    if (archivo_) {
        bufer_ = std::make_unique<char[]>(kBufer);
        // stdio uses this buffer until `fclose()`, so `bufer_` must outlive the open file; the
        // destructor closes before members are released.
        std::setvbuf(archivo_, bufer_.get(), _IOFBF, kBufer);
    }
}

EscrituraTemporal::~EscrituraTemporal() {
    if (archivo_) {
        std::fclose(archivo_);
    }
    if (!conservar_) {
        std::error_code ec;
        std::filesystem::remove(ruta_, ec);
    }
}

bool EscrituraTemporal::escribir(const char* datos, std::size_t n) {
    if (error_) {
        return false;
    }
    if (std::fwrite(datos, 1, n, archivo_) != n) {
        error_ = true;
        return false;
    }
    md5_.actualizar(datos, n);
    tamano_ += n;
    return true;
}

bool EscrituraTemporal::cerrar() {
    if (archivo_) {
        // Buffered bytes may reach the disk only here, so a full disk can first show up as a
        // failed close.
        if (std::fclose(archivo_) != 0) {
            error_ = true;
        }
        archivo_ = nullptr;
    }
    return !error_;
}

} // namespace tarvelin::nube_local
