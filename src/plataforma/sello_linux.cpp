/*
 * Seals a secret into one blob laid out as nonce, ciphertext and tag, and opens it again with a
 * 32-byte key kept in a file. Both directions get the key from obtener_clave, but only sealing may
 * create it. The nonce travels in clear at the front of the blob, while the entropy is not stored,
 * so the caller has to supply the same one again. Each key copy on the stack is wiped right after
 * the cipher call.
 */
#include "plataforma/sello.h"

#include <sodium.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvelin::plataforma {

namespace {

constexpr std::size_t TAM_CLAVE = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr std::size_t TAM_NONCE = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t TAM_ETIQUETA = crypto_aead_xchacha20poly1305_ietf_ABYTES;

std::filesystem::path ruta_clave() {
    if (const char* propia = std::getenv("TARVELIN_ARCHIVO_CLAVE"); propia && *propia) {
        return propia;
    }
    std::filesystem::path base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::filesystem::path(home) / ".config";
    } else {
        return {};
    }
    return base / "tarvelin" / "clave_sello";
}

// Succeeds only when the file holds exactly n bytes: a 31-byte or a 33-byte file is refused for a
// 32-byte key. On failure `destino` may be partly filled.
bool leer_exacto(const std::filesystem::path& ruta, unsigned char* destino, std::size_t n) {
    int fd = ::open(ruta.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    std::size_t leido = 0;
    while (leido < n) {
        ssize_t r = ::read(fd, destino + leido, n - leido);
        if (r < 0 && errno == EINTR) {
            continue;
        }
        // Zero is the end of the file, which leaves `leido` short and fails the check below.
        if (r <= 0) {
            break;
        }
        leido += static_cast<std::size_t>(r);
    }
    char extra = 0;
    bool sobra = ::read(fd, &extra, 1) > 0;
    ::close(fd);
    return leido == n && !sobra;
}

// Writes a fresh key under a unique temporary name and links it into place, so a concurrent
// start never sees a half-written key and the first key to be linked wins.
bool crear_clave(const std::filesystem::path& ruta) {
    std::error_code ec;
    std::filesystem::create_directories(ruta.parent_path(), ec);
    ::chmod(ruta.parent_path().c_str(), 0700);

    std::string plantilla = ruta.string() + ".XXXXXX";
    // mkstemp replaces the X's inside `plantilla` itself, so from here on it names the temporary
    // file for link and unlink.
    int fd = ::mkstemp(plantilla.data());
    if (fd < 0) {
        return false;
    }
    ::fchmod(fd, 0600);
    unsigned char clave[TAM_CLAVE];
    randombytes_buf(clave, sizeof clave);
    bool ok =
        ::write(fd, clave, sizeof clave) == static_cast<ssize_t>(sizeof clave) && ::fsync(fd) == 0;
    sodium_memzero(clave, sizeof clave);
    ::close(fd);
    // Unlike rename, link refuses to replace an existing file. EEXIST means another process got
    // there first, which counts as success because obtener_clave then reads the winner's key from
    // the file.
    if (ok && ::link(plantilla.c_str(), ruta.c_str()) != 0 && errno != EEXIST) {
        ok = false;
    }
    ::unlink(plantilla.c_str());
    return ok;
}

// sodium_init has to come before the random and cipher calls; it returns 1, not an error, when it
// already ran.
bool obtener_clave(unsigned char (&clave)[TAM_CLAVE], bool crear_si_falta) {
    if (sodium_init() < 0) {
        return false;
    }
    auto ruta = ruta_clave();
    if (ruta.empty()) {
        return false;
    }
    if (leer_exacto(ruta, clave, TAM_CLAVE)) {
        return true;
    }
    // A key file that exists but has the wrong length or cannot be read is left alone: a new key
    // could not open the blobs sealed with the old one.
    if (!crear_si_falta || std::filesystem::exists(ruta) || !crear_clave(ruta)) {
        return false;
    }
    return leer_exacto(ruta, clave, TAM_CLAVE);
}

} // namespace

std::filesystem::path carpeta_clave_sello() {
    const auto ruta = ruta_clave();
    return ruta.empty() ? ruta : ruta.parent_path();
}

std::optional<std::string> sellar(std::string_view datos, std::string_view entropia,
                                  std::string_view /*descripcion*/) {
    unsigned char clave[TAM_CLAVE];
    if (!obtener_clave(clave, true)) {
        return std::nullopt;
    }
    // A 10-byte secret gives 24 + 10 + 16 = 50 bytes.
    std::string blob(TAM_NONCE + datos.size() + TAM_ETIQUETA, '\0');
    auto* salida = reinterpret_cast<unsigned char*>(blob.data());
    // A fresh nonce for each call, so sealing the same data twice gives different blobs.
    randombytes_buf(salida, TAM_NONCE);
    unsigned long long largo = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        salida + TAM_NONCE, &largo, reinterpret_cast<const unsigned char*>(datos.data()),
        datos.size(), reinterpret_cast<const unsigned char*>(entropia.data()), entropia.size(),
        nullptr, salida, clave);
    sodium_memzero(clave, sizeof clave);
    blob.resize(TAM_NONCE + largo);
    return blob;
}

std::optional<std::string> abrir_sello(std::string_view blob, std::string_view entropia) {
    if (blob.size() < TAM_NONCE + TAM_ETIQUETA) {
        return std::nullopt;
    }
    unsigned char clave[TAM_CLAVE];
    // A newly made key could not open an existing blob, so a missing one is a plain failure here.
    if (!obtener_clave(clave, false)) {
        return std::nullopt;
    }
    const auto* entrada = reinterpret_cast<const unsigned char*>(blob.data());
    // Reverses the sizes of `sellar`: 50 - 24 - 16 = 10. A 40-byte blob is a sealed empty text and
    // opens as an empty string, not as no result.
    std::string datos(blob.size() - TAM_NONCE - TAM_ETIQUETA, '\0');
    unsigned long long largo = 0;
    int r = crypto_aead_xchacha20poly1305_ietf_decrypt(
        reinterpret_cast<unsigned char*>(datos.data()), &largo, nullptr, entrada + TAM_NONCE,
        blob.size() - TAM_NONCE, reinterpret_cast<const unsigned char*>(entropia.data()),
        entropia.size(), entrada, clave);
    sodium_memzero(clave, sizeof clave);
    if (r != 0) {
        return std::nullopt;
    }
    datos.resize(largo);
    return datos;
}

} // namespace tarvelin::plataforma
