// Sealed credential files: a fixed text prefix followed by the bytes sealed for the current
// user (plataforma/sello.h). Reading also accepts the older generation's prefix and entropy, and
// plain files written before protection existed, so an update never loses a stored sign-in.
// Nothing here throws: failures come back as false, empty bytes or the input unchanged.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarvelin {

inline constexpr std::string_view PREFIJO_DPAPI_MAGICO = "TARV_SECURE_DPAPI_V1:";
inline constexpr std::array<std::string_view, 2> PREFIJOS_VALIDOS = {"TARV_SECURE_DPAPI_V1:",
                                                                     "BRISE_SECURE_DPAPI_V1:"};
inline constexpr std::string_view DESCRIPCION_DATOS_PROTEGIDOS = "Tarvelin Protected Credentials";

// Build settings (40 and 41 ASCII bytes); they must stay the same across versions.
std::string_view entropia_aplicacion();
std::string_view entropia_legada();

// The sealed form of `datos`; no result when sealing fails. Empty input gives empty output.
// Without an explicit entropy the application's entropy is used.
std::optional<std::string> cifrar_dpapi(std::string_view datos,
                                        std::optional<std::string_view> entropia = std::nullopt);

// The opened bytes. With an explicit entropy only that one is tried; otherwise the
// application's then the legacy entropy. When nothing opens the blob it comes back unchanged,
// and the caller finds out by failing to parse it.
std::string descifrar_dpapi(std::string_view datos,
                            std::optional<std::string_view> entropia = std::nullopt);

// Writes prefix + sealed content atomically (target + ".tmp", then rename), creating the parent
// folder. True when the file was written.
bool guardar_archivo_protegido(const std::filesystem::path& ruta, std::string_view contenido);

// How many protected saves of this process have failed so far: a command that stores a
// credential compares it before and after, so a full disk is reported instead of a sign-in that
// is gone at the next start.
std::uint64_t guardados_protegidos_fallidos();

// The content of a protected, older protected or plain file; empty when there is nothing to read.
std::string leer_archivo_protegido(const std::filesystem::path& ruta);

// Single text values: sealed UTF-8, URL-safe Base64 with padding, no prefix.
std::string cifrar_texto_seguro(const std::string& texto);
std::string descifrar_texto_seguro(const std::string& texto_protegido);

} // namespace tarvelin
