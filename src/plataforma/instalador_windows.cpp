/*
 * Checks who signed an installer and, if the name matches, starts a hidden PowerShell with the
 * given script. firma_de_editor asks WinVerifyTrust about the file held open by ArchivoBloqueado
 * and then compares the signer's name. Only after that is the command line built, with
 * argumento_citado protecting the script as one argument. Each failure on the way returns false
 * before a process exists.
 */
#include "plataforma/instalador.h"

#include "plataforma/utf16_windows.h"

#include <windows.h>

#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <string>
#include <vector>

namespace tarvelin::plataforma {

namespace {

// The handle of the file being checked: opened without write or delete sharing, so the bytes
// verified are the bytes on disk until it is closed.
class ArchivoBloqueado {
public:
    // Fails if another process already has the file open for writing. The constructor does not
    // throw, so the caller must compare get() with INVALID_HANDLE_VALUE.
    explicit ArchivoBloqueado(const std::filesystem::path& ruta)
        : h_(CreateFileW(ruta.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~ArchivoBloqueado() {
        if (h_ != INVALID_HANDLE_VALUE) {
            CloseHandle(h_);
        }
    }
    // A copy would close the same handle a second time.
    ArchivoBloqueado(const ArchivoBloqueado&) = delete;
    ArchivoBloqueado& operator=(const ArchivoBloqueado&) = delete;
    HANDLE get() const { return h_; }

private:
    HANDLE h_;
};

// Whether the file behind `archivo` carries a valid Authenticode signature whose signer's
// display name is `editor`.
bool firma_de_editor(const std::filesystem::path& ruta, HANDLE archivo,
                     const std::wstring& editor) {
    WINTRUST_FILE_INFO info{};
    info.cbStruct = sizeof(info);
    info.pcwszFilePath = ruta.c_str();
    // With the handle given, the check reads the file already open instead of opening the path
    // again.
    info.hFile = archivo;

    WINTRUST_DATA datos{};
    datos.cbStruct = sizeof(datos);
    datos.dwUIChoice = WTD_UI_NONE;
    // Revocation is checked for the whole chain except the root, as the flag below says.
    datos.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
    datos.dwUnionChoice = WTD_CHOICE_FILE;
    datos.pFile = &info;
    // Keeps the verification state alive so that the signer can be read from it below; the closing
    // call at the end releases it.
    datos.dwStateAction = WTD_STATEACTION_VERIFY;
    datos.dwProvFlags = WTD_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT;

    GUID accion = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG resultado = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &accion, &datos);
    bool valido = false;
    if (resultado == ERROR_SUCCESS) {
        CRYPT_PROVIDER_DATA* proveedor = WTHelperProvDataFromStateData(datos.hWVTStateData);
        // Index 0 without countersigner: the main signature, not its time stamp.
        CRYPT_PROVIDER_SGNR* firmante =
            proveedor ? WTHelperGetProvSignerFromChain(proveedor, 0, FALSE, 0) : nullptr;
        if (firmante && firmante->csCertChain > 0 && firmante->pasCertChain &&
            firmante->pasCertChain[0].pCert) {
            // The first element is the signer's own certificate; the following ones lead up to the
            // root.
            PCCERT_CONTEXT certificado = firmante->pasCertChain[0].pCert;
            const DWORD n = CertGetNameStringW(certificado, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0,
                                               nullptr, nullptr, 0);
            // The length includes the final null, so 1 means an empty name. For "Abc" n is 4, and
            // the resize to 3 drops the null that would make the comparison fail.
            if (n > 1) {
                std::wstring nombre(n, L'\0');
                CertGetNameStringW(certificado, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr,
                                   nombre.data(), n);
                nombre.resize(n - 1);
                // The whole name must match, including upper and lower case.
                valido = nombre == editor;
            }
        }
    }
    // Runs after a failed verification too. The certificate belongs to this state, so nothing may
    // use it from here on.
    datos.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &accion, &datos);
    return valido;
}

// One argument of a command line as CommandLineToArgvW reads it back.
std::wstring argumento_citado(const std::wstring& arg) {
    std::wstring salida = L"\"";
    // Backslashes are special only before a quote, so they are counted until the next character
    // decides. One before a quote becomes 2 * 1 + 1 = 3, one before a letter stays 1, and one at
    // the end becomes 2 so that it does not escape the closing quote.
    std::size_t barras = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++barras;
            continue;
        }
        if (c == L'"') {
            salida.append(barras * 2 + 1, L'\\');
        } else {
            salida.append(barras, L'\\');
        }
        barras = 0;
        salida += c;
    }
    salida.append(barras * 2, L'\\');
    salida += L'"';
    return salida;
}

} // namespace

bool iniciar_instalador_verificado(const std::filesystem::path& instalador, std::string_view editor,
                                   const std::string& guion) {
    const std::wstring editor_w = a_utf16(editor);
    const std::wstring guion_w = a_utf16(guion);
    if (editor_w.empty() || guion_w.empty()) {
        return false;
    }
    {
        ArchivoBloqueado archivo(instalador);
        if (archivo.get() == INVALID_HANDLE_VALUE ||
            !firma_de_editor(instalador, archivo.get(), editor_w)) {
            return false;
        }
    }

    // The system's own PowerShell, by full path: no folder on the search path can stand in.
    wchar_t sistema[MAX_PATH] = {};
    const UINT n = GetSystemDirectoryW(sistema, MAX_PATH);
    // A result of MAX_PATH or more is the size that would have been needed, and the buffer then
    // holds no usable path.
    if (n == 0 || n >= MAX_PATH) {
        return false;
    }
    const std::wstring powershell =
        std::wstring(sistema) + L"\\WindowsPowerShell\\v1.0\\powershell.exe";
    std::wstring linea = argumento_citado(powershell) +
                         L" -NoProfile -WindowStyle Hidden -Command " + argumento_citado(guion_w);
    // CreateProcessW may write into the command line, so it gets its own buffer ending in a null.
    std::vector<wchar_t> mutable_linea(linea.begin(), linea.end());
    mutable_linea.push_back(L'\0');

    STARTUPINFOW inicio{};
    inicio.cb = sizeof(inicio);
    // Without this flag wShowWindow is ignored.
    inicio.dwFlags = STARTF_USESHOWWINDOW;
    inicio.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION proceso{};
    // No handles are inherited, and the new process group keeps our Ctrl+C from reaching the
    // child.
    const BOOL ok = CreateProcessW(powershell.c_str(), mutable_linea.data(), nullptr, nullptr,
                                   FALSE, CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP, nullptr,
                                   nullptr, &inicio, &proceso);
    if (!ok) {
        return false;
    }
    // Closing the handles does not stop the process. True means that it started, not that the
    // script succeeded.
    CloseHandle(proceso.hThread);
    CloseHandle(proceso.hProcess);
    return true;
}

} // namespace tarvelin::plataforma
