/*
 * Hands sealing and opening to DPAPI, which keeps the key itself. Inputs are passed as borrowed
 * views without copying, and the buffer DPAPI allocates for the result is copied into a string and
 * released.
 */
#include "plataforma/sello.h"

#include <windows.h>

#include <dpapi.h>

namespace tarvelin::plataforma {

namespace {

// The blob borrows the memory of `datos`, which must outlive it. DATA_BLOB has no const pointer,
// hence the cast; the calls here use these blobs as input.
DATA_BLOB como_blob(std::string_view datos) {
    DATA_BLOB blob;
    blob.cbData = static_cast<DWORD>(datos.size());
    blob.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(datos.data()));
    return blob;
}

// The first conversion call asks for the length and the second fills the buffer. Empty text
// returns early because MultiByteToWideChar treats a length of zero as an error.
std::wstring a_ancho(std::string_view utf8) {
    if (utf8.empty()) {
        return {};
    }
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring ancho(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), ancho.data(), n);
    return ancho;
}

// Call it only after DPAPI succeeded: the buffer then belongs to the caller and must go back
// through LocalFree.
std::string copiar_y_liberar(DATA_BLOB& salida) {
    std::string copia(reinterpret_cast<const char*>(salida.pbData), salida.cbData);
    LocalFree(salida.pbData);
    return copia;
}

} // namespace

std::optional<std::string> sellar(std::string_view datos, std::string_view entropia,
                                  std::string_view descripcion) {
    DATA_BLOB entrada = como_blob(datos);
    DATA_BLOB extra = como_blob(entropia);
    DATA_BLOB salida{};
    std::wstring texto = a_ancho(descripcion);
    // With UI forbidden, a case that would need a prompt fails instead of waiting for the user.
    if (!CryptProtectData(&entrada, texto.c_str(), &extra, nullptr, nullptr,
                          CRYPTPROTECT_UI_FORBIDDEN, &salida)) {
        return std::nullopt;
    }
    return copiar_y_liberar(salida);
}

std::optional<std::string> abrir_sello(std::string_view blob, std::string_view entropia) {
    DATA_BLOB entrada = como_blob(blob);
    DATA_BLOB extra = como_blob(entropia);
    DATA_BLOB salida{};
    if (!CryptUnprotectData(&entrada, nullptr, &extra, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &salida)) {
        return std::nullopt;
    }
    return copiar_y_liberar(salida);
}

std::filesystem::path carpeta_clave_sello() {
    return {};
}

} // namespace tarvelin::plataforma
