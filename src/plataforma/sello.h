// Per-user sealing of small secrets (credential files).
//
// Windows: DPAPI bound to the signed-in user, the entropy passed as optional entropy.
// Linux: XChaCha20-Poly1305 with a random per-user key kept outside the data folder, the
// entropy as associated data, so opening with the wrong entropy fails just as under DPAPI.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarvelin::plataforma {

// Seals `datos`. No result when sealing is not possible (no key, system refusal).
std::optional<std::string> sellar(std::string_view datos, std::string_view entropia,
                                  std::string_view descripcion);

// Opens a blob made by `sellar` with the same entropy for the same user. No result when the
// blob is not valid, was sealed for someone else, or the entropy differs.
std::optional<std::string> abrir_sello(std::string_view blob, std::string_view entropia);

// The folder that holds the sealing key, which must never be uploaded with the sealed files;
// empty when the system keeps the key itself (Windows).
std::filesystem::path carpeta_clave_sello();

} // namespace tarvelin::plataforma
