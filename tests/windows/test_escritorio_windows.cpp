/*
 * Checks the Windows shell integration against the real system: Explorer menu entries and the
 * start-at-login value in the current user's registry, and the icon mark on a synchronised folder.
 * The two registry tests first plant entries under older names, then call the platform function
 * with true and later with false, reading the registry back after each call. The folder tests
 * share a fixture that builds a private temporary tree, so each starts with an unmarked folder.
 * They apply the mark, undo it and look at files and attributes on disk.
 */
#include "plataforma/escritorio.h"
#include "plataforma/marcas_shell.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace pl = tarvelin::plataforma;

// The space and the Ñ are deliberate test input: the path needs quotes inside a command line and
// must survive as wide text.
const fs::path PROGRAMA = L"C:\\Programas\\Tarvelin Ñandú\\tarvelin-enterprise.exe";

// Passing a null nombre reads the key's default value. A missing value, another type than REG_SZ,
// or text beyond the 1024-character buffer all come back as nullopt.
std::optional<std::wstring> leer_valor(const std::wstring& clave, const wchar_t* nombre) {
    wchar_t buffer[1024];
    // The size is counted in bytes, not characters, so it starts at 2048 here.
    DWORD tam = sizeof(buffer);
    if (RegGetValueW(HKEY_CURRENT_USER, clave.c_str(), nombre, RRF_RT_REG_SZ, nullptr, buffer,
                     &tam) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return std::wstring(buffer);
}

bool existe_clave(const std::wstring& clave) {
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, clave.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(h);
    return true;
}

// Creates missing parent keys too. The ASSERT_EQ leaves only this helper when it fails; the
// calling test goes on.
void poner_valor(const std::wstring& clave, const wchar_t* nombre, const std::wstring& valor) {
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, clave.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                              &h, nullptr),
              ERROR_SUCCESS);
    // REG_SZ data includes its terminator and is measured in bytes: a 14-character text is stored
    // as (14 + 1) * 2 = 30.
    RegSetValueExW(h, nombre, 0, REG_SZ, reinterpret_cast<const BYTE*>(valor.c_str()),
                   static_cast<DWORD>((valor.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(h);
}

const std::wstring CLAVE_RUN = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

TEST(EscritorioWindows, MenuContextualSeEscribeYSeQuitaConLosNombresAntiguos) {
    const std::vector<std::wstring> antiguas = {
        L"Software\\Classes\\Directory\\shell\\Brisendal",
        L"Software\\Classes\\*\\shell\\SorvaneEnterprise",
        L"Software\\Classes\\Directory\\Background\\shell\\BrisendalEnterprise"};
    for (const std::wstring& clave : antiguas) {
        // The command subkey gives each old entry a child, so the later check passes only if the
        // whole tree was removed, not just an empty key.
        poner_valor(clave + L"\\command", nullptr, L"\"C:\\viejo.exe\" \"%1\"");
    }

    ASSERT_TRUE(pl::registrar_menu_contextual(true, "Sincronizar con Tarvelin", PROGRAMA));
    const std::wstring comillas = L"\"" + PROGRAMA.wstring() + L"\"";
    struct Esperado {
        std::wstring clave, texto, comando;
    };
    // Files and folders receive the clicked item as %1, while the folder background has no clicked
    // item and uses %V. Its label also gains " aquí".
    const std::vector<Esperado> esperados = {
        {L"Software\\Classes\\Directory\\shell\\Tarvelin", L"Sincronizar con Tarvelin",
         comillas + L" \"%1\""},
        {L"Software\\Classes\\*\\shell\\Tarvelin", L"Sincronizar con Tarvelin",
         comillas + L" \"%1\""},
        {L"Software\\Classes\\Directory\\Background\\shell\\Tarvelin",
         L"Sincronizar con Tarvelin aquí", comillas + L" \"%V\""},
    };
    for (const Esperado& e : esperados) {
        EXPECT_EQ(leer_valor(e.clave, nullptr), e.texto);
        EXPECT_EQ(leer_valor(e.clave, L"Icon"), PROGRAMA.wstring());
        EXPECT_EQ(leer_valor(e.clave + L"\\command", nullptr), e.comando);
    }
    for (const std::wstring& clave : antiguas) {
        EXPECT_FALSE(existe_clave(clave));
    }

    ASSERT_TRUE(pl::registrar_menu_contextual(false, "Sincronizar con Tarvelin", PROGRAMA));
    for (const Esperado& e : esperados) {
        EXPECT_FALSE(existe_clave(e.clave));
    }
}

TEST(EscritorioWindows, InicioConLaSesionSeEscribeYSeQuitaConLosNombresAntiguos) {
    // A new Wine prefix may lack the Run key that every Windows profile has.
    poner_valor(CLAVE_RUN, L"SorvanePro", L"\"C:\\viejo.exe\"");
    poner_valor(CLAVE_RUN, L"Brisendal", L"\"C:\\viejo.exe\"");

    ASSERT_TRUE(pl::configurar_inicio_windows(true, "TarvelinEnterprise", PROGRAMA));
    EXPECT_EQ(leer_valor(CLAVE_RUN, L"TarvelinEnterprise"),
              L"\"" + PROGRAMA.wstring() + L"\" --hidden");
    EXPECT_FALSE(leer_valor(CLAVE_RUN, L"SorvanePro").has_value());
    EXPECT_FALSE(leer_valor(CLAVE_RUN, L"Brisendal").has_value());

    ASSERT_TRUE(pl::configurar_inicio_windows(false, "TarvelinEnterprise", PROGRAMA));
    EXPECT_FALSE(leer_valor(CLAVE_RUN, L"TarvelinEnterprise").has_value());
    // The Run key is shared with other programs, so turning the option off may delete only this
    // program's value.
    EXPECT_TRUE(existe_clave(CLAVE_RUN));
}

class MarcaCarpetaWindows : public ::testing::Test {
protected:
    void SetUp() override {
        base_ = fs::temp_directory_path() /
                (L"tarvelin-marcas-" + std::to_wstring(GetCurrentProcessId()));
        fs::remove_all(base_);
        carpeta_ = base_ / L"Sincronizada Ñ";
        fs::create_directories(carpeta_);
        icono_ = base_ / L"icono.ico";
        // The explicit length 9 keeps the leading zero bytes; without it the string would end at
        // the first one and the icon would be empty.
        std::ofstream(icono_, std::ios::binary) << std::string("\0\0\1\0icono", 9);
    }
    void TearDown() override {
        // Attributes are reset before deleting because Windows refuses to delete read-only files.
        // For a file that does not exist the call just fails, which does no harm here.
        for (const fs::path& p : {carpeta_ / L"desktop.ini", carpeta_ / L".sync_icon.ico"}) {
            SetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_NORMAL);
        }
        SetFileAttributesW(carpeta_.c_str(), FILE_ATTRIBUTE_NORMAL);
        std::error_code ec;
        fs::remove_all(base_, ec);
    }
    static DWORD atributos(const fs::path& p) { return GetFileAttributesW(p.c_str()); }
    static std::string leer(const fs::path& p) {
        std::ifstream entrada(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(entrada), std::istreambuf_iterator<char>()};
    }
    fs::path base_, carpeta_, icono_;
};

TEST_F(MarcaCarpetaWindows, MarcaConDesktopIniYAtributosYSeRepara) {
    pl::aplicar_icono_carpeta(carpeta_, icono_);
    const fs::path ini = carpeta_ / L"desktop.ini";
    const fs::path ico = carpeta_ / L".sync_icon.ico";
    EXPECT_EQ(leer(ini), std::string(pl::marcas::CONTENIDO_DESKTOP_INI));
    EXPECT_EQ(leer(ico), leer(icono_));
    for (const fs::path& p : {ini, ico}) {
        const DWORD a = atributos(p);
        // INVALID_FILE_ATTRIBUTES has every bit set, so without this check a missing file would
        // pass both flag tests below.
        ASSERT_NE(a, INVALID_FILE_ATTRIBUTES);
        EXPECT_TRUE(a & FILE_ATTRIBUTE_HIDDEN);
        EXPECT_TRUE(a & FILE_ATTRIBUTE_SYSTEM);
    }
    // Wine keeps no read-only mark on folders (it answers success and forgets it), so the
    // folder's own mark is checked only on Windows.
    if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") == nullptr) {
        // Explorer reads desktop.ini only in folders marked read-only or system.
        EXPECT_TRUE(atributos(carpeta_) & FILE_ATTRIBUTE_READONLY);
    }

    pl::reparar_icono_carpeta(carpeta_);
    EXPECT_FALSE(fs::exists(ini));
    EXPECT_FALSE(fs::exists(ico));
    EXPECT_FALSE(atributos(carpeta_) & FILE_ATTRIBUTE_READONLY);
}

TEST_F(MarcaCarpetaWindows, ElDesktopIniDelUsuarioSeRespeta) {
    const fs::path ini = carpeta_ / L"desktop.ini";
    const std::string suyo = "[.ShellClassInfo]\r\nLocalizedResourceName=Mis cosas\r\n";
    std::ofstream(ini, std::ios::binary) << suyo;
    // Neither applying nor repairing may touch a desktop.ini the user wrote, and no icon copy may
    // remain after the pair of calls.
    pl::aplicar_icono_carpeta(carpeta_, icono_);
    pl::reparar_icono_carpeta(carpeta_);
    EXPECT_EQ(leer(ini), suyo);
    EXPECT_FALSE(fs::exists(carpeta_ / L".sync_icon.ico"));
}

} // namespace
