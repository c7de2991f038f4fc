// Test driver for the updater's last step under Wine, built from the program's own sources with a
// test publisher:
//   lanzar_actualizacion confiar RAIZ.der      adds a test root to this user's Root store
//   lanzar_actualizacion ejecutar INSTALADOR   runs ejecutar_instalador_y_reiniciar on it
// "ejecutar" prints "lanzado" (exit 0) or "rechazado" (exit 1).
#include "core/actualizador/instalador.h"

#include <windows.h>

#include <wincrypt.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

int confiar(const wchar_t* ruta) {
    std::ifstream entrada(ruta, std::ios::binary);
    const std::vector<char> der((std::istreambuf_iterator<char>(entrada)),
                                std::istreambuf_iterator<char>());
    HCERTSTORE raiz =
        CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
    if (der.empty() || raiz == nullptr) {
        std::puts("sin raiz");
        return 2;
    }
    const BOOL ok = CertAddEncodedCertificateToStore(
        raiz, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
        static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    CertCloseStore(raiz, 0);
    std::puts(ok ? "confiada" : "sin raiz");
    return ok ? 0 : 2;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 3 && std::wstring(argv[1]) == L"confiar") {
        return confiar(argv[2]);
    }
    if (argc == 3 && std::wstring(argv[1]) == L"ejecutar") {
        const bool lanzado = tarvelin::actualizador::ejecutar_instalador_y_reiniciar(argv[2]);
        std::puts(lanzado ? "lanzado" : "rechazado");
        return lanzado ? 0 : 1;
    }
    std::fputs("uso: lanzar_actualizacion confiar RAIZ.der | ejecutar INSTALADOR\n", stderr);
    return 2;
}
