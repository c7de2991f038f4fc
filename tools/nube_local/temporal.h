// A content file being received: written piece by piece with its MD5 computed on the way, and
// removed again unless the upload keeps it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "resumenes.h"

namespace tarvelin::nube_local {

class EscrituraTemporal {
public:
    explicit EscrituraTemporal(std::filesystem::path ruta);
    // Appends to a file already holding `tamano` bytes whose digest so far is `md5` (resumable
    // sessions, one chunk at a time).
    EscrituraTemporal(std::filesystem::path ruta, const Md5& md5, std::uint64_t tamano);
    ~EscrituraTemporal();
    EscrituraTemporal(const EscrituraTemporal&) = delete;
    EscrituraTemporal& operator=(const EscrituraTemporal&) = delete;

    bool escribir(const char* datos, std::size_t n);
    // Flushes and closes; false when any write failed.
    bool cerrar();
    // Keeps the file on destruction (it was moved into place or belongs to a session).
    void conservar() { conservar_ = true; }

    const std::filesystem::path& ruta() const { return ruta_; }
    std::uint64_t tamano() const { return tamano_; }
    Md5& md5() { return md5_; }

private:
    std::filesystem::path ruta_;
    void abrir(const char* modo);
    std::FILE* archivo_ = nullptr;
    std::unique_ptr<char[]> bufer_;
    bool error_ = false;
    bool conservar_ = false;
    std::uint64_t tamano_ = 0;
    Md5 md5_;
};

} // namespace tarvelin::nube_local
