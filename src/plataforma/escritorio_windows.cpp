/*
 * Connects the public desktop functions to the rules in marcas, which decide what to write and in
 * which order. RegistroWindows and ArchivosWindows supply the system calls behind the interfaces
 * those rules use. Each public function creates one of them on the stack, lends it for a single
 * call and returns the outcome. Text travels as UTF-8 and is widened right at the registry call.
 */
#include "plataforma/escritorio.h"

#include "plataforma/marcas_shell.h"
#include "plataforma/sistema.h"
#include "plataforma/utf16_windows.h"

#include <windows.h>

#include <shlobj.h>

#include <string>

namespace tarvelin::plataforma {

namespace {

// Keeps no handle between calls: each method opens and closes its own. Paths are relative to
// HKEY_CURRENT_USER, which is why no administrator rights are needed.
class RegistroWindows : public marcas::RegistroUsuario {
public:
    bool existe_clave(const std::string& clave) override {
        HKEY h = nullptr;
        // Full access is requested, so a key that exists but cannot be modified is reported as
        // absent.
        if (RegOpenKeyExW(HKEY_CURRENT_USER, a_utf16(clave).c_str(), 0, KEY_ALL_ACCESS, &h) !=
            ERROR_SUCCESS) {
            return false;
        }
        RegCloseKey(h);
        return true;
    }
    bool crear_clave(const std::string& clave) override {
        HKEY h = nullptr;
        // Opens the key if it is already there and creates missing parents on the way, so
        // repeating the call is harmless.
        if (RegCreateKeyExW(HKEY_CURRENT_USER, a_utf16(clave).c_str(), 0, nullptr, 0, KEY_WRITE,
                            nullptr, &h, nullptr) != ERROR_SUCCESS) {
            return false;
        }
        RegCloseKey(h);
        return true;
    }
    bool poner_texto(const std::string& clave, const std::string& nombre,
                     const std::string& valor) override {
        HKEY h = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, a_utf16(clave).c_str(), 0, nullptr, 0, KEY_WRITE,
                            nullptr, &h, nullptr) != ERROR_SUCCESS) {
            return false;
        }
        const std::wstring nombre_w = a_utf16(nombre);
        const std::wstring valor_w = a_utf16(valor);
        // A null name addresses the key's default value. The size is in bytes and includes the
        // final null: "abc" takes (3 + 1) * 2 = 8.
        const LONG r = RegSetValueExW(h, nombre.empty() ? nullptr : nombre_w.c_str(), 0, REG_SZ,
                                      reinterpret_cast<const BYTE*>(valor_w.c_str()),
                                      static_cast<DWORD>((valor_w.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(h);
        return r == ERROR_SUCCESS;
    }
    // RegDeleteKeyW refuses a key that still has subkeys, so callers delete from the innermost
    // outwards. A key that is already gone counts as deleted.
    bool borrar_clave(const std::string& clave) override {
        const LONG r = RegDeleteKeyW(HKEY_CURRENT_USER, a_utf16(clave).c_str());
        return r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND;
    }
    bool borrar_valor(const std::string& clave, const std::string& nombre) override {
        HKEY h = nullptr;
        const LONG abierta =
            RegOpenKeyExW(HKEY_CURRENT_USER, a_utf16(clave).c_str(), 0, KEY_ALL_ACCESS, &h);
        // Without the key there is no value either, so the wanted state is already reached; other
        // open errors are real failures.
        if (abierta == ERROR_FILE_NOT_FOUND) {
            return true;
        }
        if (abierta != ERROR_SUCCESS) {
            return false;
        }
        const LONG r = RegDeleteValueW(h, a_utf16(nombre).c_str());
        RegCloseKey(h);
        return r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND;
    }
};

class ArchivosWindows : public marcas::ArchivosShell {
public:
    // A failed read comes back as the system's invalid mark, which establecer_atributos checks
    // before it combines any bits.
    std::uint32_t leer_atributos(const std::filesystem::path& ruta) override {
        return GetFileAttributesW(ruta.c_str());
    }
    bool poner_atributos(const std::filesystem::path& ruta, std::uint32_t atributos) override {
        return SetFileAttributesW(ruta.c_str(), atributos) != 0;
    }
    void notificar(const std::filesystem::path& carpeta) override {
        _notificar_explorador_windows(carpeta);
    }
};

// The registry will start this path from any working folder, so it is made absolute. The char8_t
// text is copied byte by byte because the registry methods take UTF-8 in a std::string.
std::string ruta_programa(const std::filesystem::path& ejecutable) {
    const std::filesystem::path ruta = ejecutable.empty() ? ruta_ejecutable() : ejecutable;
    const std::u8string u8 = std::filesystem::absolute(ruta).u8string();
    return std::string(u8.begin(), u8.end());
}

} // namespace

bool registrar_menu_contextual(bool activar, std::string_view texto_menu,
                               const std::filesystem::path& ejecutable) {
    RegistroWindows registro;
    return marcas::registrar_menu_contextual(registro, activar, texto_menu,
                                             ruta_programa(ejecutable));
}

bool configurar_inicio_windows(bool activar, std::string_view nombre_app,
                               const std::filesystem::path& ejecutable) {
    RegistroWindows registro;
    return marcas::configurar_inicio(registro, activar, nombre_app, ruta_programa(ejecutable));
}

const char* formato_icono_carpeta() {
    return "ICO";
}

void aplicar_icono_carpeta(const std::filesystem::path& carpeta,
                           const std::filesystem::path& icono) {
    // Borrowed by reference for this call only; marcas must not keep it.
    ArchivosWindows archivos;
    marcas::aplicar_icono_carpeta(archivos, carpeta, icono);
}

void reparar_icono_carpeta(const std::filesystem::path& carpeta) {
    ArchivosWindows archivos;
    marcas::reparar_icono_carpeta(archivos, carpeta);
}

bool _establecer_atributos_win32(const std::filesystem::path& ruta, std::uint32_t anadir,
                                 std::uint32_t quitar) {
    ArchivosWindows archivos;
    return marcas::establecer_atributos(archivos, ruta, anadir, quitar);
}

void _notificar_explorador_windows(const std::filesystem::path& ruta) {
    // SHCNF_PATHW says that the item is given as a wide path, which is what c_str returns on
    // Windows.
    SHChangeNotify(SHCNE_UPDATEITEM, SHCNF_PATHW, ruta.c_str(), nullptr);
}

} // namespace tarvelin::plataforma
