// Digests and encodings the emulator needs: MD5 (Drive's md5Checksum), SHA-256 (PKCE S256) and
// base64 (seeded content, PKCE challenges). Self-contained so the tool depends on no crypto
// library.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvelin::nube_local {

// Incremental MD5 (RFC 1321); content is fed in pieces as it arrives from the socket.
class Md5 {
public:
    Md5();
    void actualizar(const void* datos, std::size_t n);
    void actualizar(std::string_view s) { actualizar(s.data(), s.size()); }
    // Lowercase hex of the digest. Finishes a copy, so the object can keep growing.
    std::string hex() const;

private:
    void bloque(const std::uint8_t* p);
    std::array<std::uint32_t, 4> h_;
    std::array<std::uint8_t, 64> pendiente_{};
    std::size_t usados_ = 0;
    std::uint64_t total_ = 0;
};

// Incremental SHA-256 (FIPS 180-4).
class Sha256 {
public:
    Sha256();
    void actualizar(const void* datos, std::size_t n);
    void actualizar(std::string_view s) { actualizar(s.data(), s.size()); }
    std::array<std::uint8_t, 32> resumen() const;

private:
    void bloque(const std::uint8_t* p);
    std::array<std::uint32_t, 8> h_;
    std::array<std::uint8_t, 64> pendiente_{};
    std::size_t usados_ = 0;
    std::uint64_t total_ = 0;
};

std::string md5_hex(std::string_view datos);
std::string a_hex(const std::uint8_t* datos, std::size_t n);

std::string base64(std::string_view datos);
// Base64url without padding, as PKCE challenges are written.
std::string base64url(std::string_view datos);
// Accepts standard and url alphabets, with or without padding; no result on any other character.
std::optional<std::string> desde_base64(std::string_view texto);

} // namespace tarvelin::nube_local
