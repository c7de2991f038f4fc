// The desktop integration in a temporary home, and the Windows registry and attribute logic
// through its seams with a fake registry.
#include "fixtures/directorio_temporal.h"
#include "plataforma/escritorio.h"
#include "plataforma/marcas_shell.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

using namespace tarvelin;
namespace fs = std::filesystem;
namespace marcas = tarvelin::plataforma::marcas;

namespace {

// Reads in binary so that line endings compare exactly. A missing file gives an empty string,
// which the polling loop below relies on.
std::string leer(const fs::path& ruta) {
    std::ifstream entrada(ruta, std::ios::binary);
    std::stringstream s;
    s << entrada.rdbuf();
    return s.str();
}

// Returns the first line that starts with the prefix, without its line break, or an empty string
// if there is none.
std::string linea_con(const std::string& contenido, const std::string& prefijo) {
    std::istringstream s(contenido);
    std::string linea;
    while (std::getline(s, linea)) {
        if (linea.rfind(prefijo, 0) == 0) {
            return linea;
        }
    }
    return {};
}

// Lists names at any depth relative to the folder, hidden ones included, so comparing two results
// reveals an added or removed entry but not changed contents.
std::set<std::string> contenido_carpeta(const fs::path& carpeta) {
    std::set<std::string> nombres;
    for (const auto& e : fs::recursive_directory_iterator(carpeta)) {
        nombres.insert(fs::relative(e.path(), carpeta).string());
    }
    return nombres;
}

// Points the home and XDG variables into a temporary tree, so menu and autostart entries do not
// land in the real home of whoever runs the tests.
class HogarTemporal : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* v : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
            const char* valor = std::getenv(v);
            // Keeps a copy, since a later change to the environment may invalidate the pointer. An
            // unset variable is stored as no value, distinct from an empty one.
            guardadas_[v] = valor ? std::optional<std::string>(valor) : std::nullopt;
        }
        ::setenv("HOME", (dir_ / "home").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (dir_ / "home/datos").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir_ / "home/config").c_str(), 1);
        // Only the home itself is created; the data and configuration folders are left for the
        // tested code to make.
        fs::create_directories(dir_ / "home");
    }
    // The environment belongs to the whole process, so later tests would otherwise keep paths into
    // this tree. A variable that was unset is removed again, not set to an empty string.
    void TearDown() override {
        for (const auto& [v, valor] : guardadas_) {
            if (valor) {
                ::setenv(v.c_str(), valor->c_str(), 1);
            } else {
                ::unsetenv(v.c_str());
            }
        }
    }
    prueba::DirectorioTemporal dir_;
    std::map<std::string, std::optional<std::string>> guardadas_;
};

} // namespace

TEST_F(HogarTemporal, MenuContextualEInicioConRutasCitadas) {
    struct Caso {
        std::string ejecutable;
        std::string exec; // the Exec value expected before the field code or --hidden
    };
    // Two layers of escaping meet in the third path. Quoting puts a backslash before a double
    // quote, a dollar, a backtick or a backslash, and the desktop file then doubles each
    // backslash. So a double quote gains two backslashes, one backslash becomes four, and a
    // percent sign is doubled to keep it from starting a field code. A path without special
    // characters stays unquoted.
    for (const Caso& c : {
             Caso{"/opt/tarvelin/tarvelin", "/opt/tarvelin/tarvelin"},
             Caso{"/opt/Mis Programas/tarvelin", "\"/opt/Mis Programas/tarvelin\""},
             Caso{"/opt/it's \"raro\"/$HOME`x`\\100%/tarvelin",
                  "\"/opt/it's \\\\\"raro\\\\\"/\\\\$HOME\\\\`x\\\\`\\\\\\\\100%%/tarvelin\""},
         }) {
        SCOPED_TRACE(c.ejecutable);
        ASSERT_TRUE(
            plataforma::registrar_menu_contextual(true, "Sincronizar con Tarvelin", c.ejecutable));
        ASSERT_TRUE(
            plataforma::configurar_inicio_windows(true, "TarvelinEnterprise", c.ejecutable));
        const fs::path entrada = dir_ / "home/datos/applications/tarvelin-enterprise.desktop";
        const fs::path kde = dir_ / "home/datos/kio/servicemenus/tarvelin-enterprise.desktop";
        const fs::path nautilus = dir_ / "home/datos/nautilus/scripts/Sincronizar con Tarvelin";
        const fs::path inicio = dir_ / "home/config/autostart/TarvelinEnterprise.desktop";
        EXPECT_EQ(linea_con(leer(entrada), "Exec="), "Exec=" + c.exec + " %f");
        EXPECT_EQ(linea_con(leer(kde), "Exec="), "Exec=" + c.exec + " %f");
        EXPECT_EQ(linea_con(leer(kde), "Name="), "Name=Sincronizar con Tarvelin");
        EXPECT_EQ(linea_con(leer(inicio), "Exec="), "Exec=" + c.exec + " --hidden");
        // The file manager runs a script only if it is executable, and KDE expects the same of a
        // service menu in the user's folder.
        EXPECT_NE(fs::status(nautilus).permissions() & fs::perms::owner_exec, fs::perms::none);
        EXPECT_NE(fs::status(kde).permissions() & fs::perms::owner_exec, fs::perms::none);

        // Uses the same label as before, because the Nautilus script has the label as its file
        // name.
        ASSERT_TRUE(
            plataforma::registrar_menu_contextual(false, "Sincronizar con Tarvelin", c.ejecutable));
        // No name is given here, yet the entry must go, so the default name has to match the one
        // used above.
        ASSERT_TRUE(plataforma::configurar_inicio_windows(false));
        for (const fs::path& p : {entrada, kde, nautilus, inicio}) {
            EXPECT_FALSE(fs::exists(p)) << p;
        }
    }
    // Removing what was never written is no failure.
    EXPECT_TRUE(plataforma::registrar_menu_contextual(false));
    EXPECT_TRUE(plataforma::configurar_inicio_windows(false));
}

TEST_F(HogarTemporal, ElGuionDeNautilusPasaCadaRutaAlPrograma) {
    // A stand-in program that records its argument.
    const fs::path registro = dir_ / "argumentos.txt";
    const fs::path falso = dir_.escribir(
        "bin dir/it's prog", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + registro.string() + "'\n");
    fs::permissions(falso, fs::perms::owner_all);
    ASSERT_TRUE(plataforma::registrar_menu_contextual(true, "Sincronizar con Tarvelin", falso));
    const fs::path carpeta = dir_ / "Mis Fotos";
    fs::create_directories(carpeta / "sub dir");
    // Runs the script from inside the folder with a relative name, as Nautilus does, so the script
    // has to build the full path itself. The wait and the pause allow for a program that is
    // started in the background.
    const std::string orden =
        "cd '" + carpeta.string() + "' && '" +
        (dir_ / "home/datos/nautilus/scripts/Sincronizar con Tarvelin").string() +
        "' 'sub dir'; wait; sleep 0.2";
    ASSERT_EQ(std::system(orden.c_str()), 0);
    // Polls up to 50 times with 0.1 seconds between, about five seconds in all, so a slow start
    // does not fail the test and a missing one does not hang it.
    for (int i = 0; i < 50 && leer(registro).empty(); ++i) {
        std::system("sleep 0.1");
    }
    // Exactly one line with the full path: the blank did not split the argument, and the program
    // ran once.
    EXPECT_EQ(leer(registro), (carpeta / "sub dir").string() + "\n");
}

TEST_F(HogarTemporal, MarcaDeCarpetaConGioSinEscribirEnLaCarpeta) {
    const fs::path carpeta = dir_ / "Sincronizada";
    fs::create_directories(carpeta);
    dir_.escribir("Sincronizada/a.txt", "hola");
    const fs::path icono = dir_.escribir("home/datos/Tarvelin Enterprise/icono_carpeta.png", "PNG");
    // Taken before the mark is applied. The icon must be recorded in gio's metadata, outside the
    // folder, so that no extra file appears among the synchronised ones.
    const auto antes = contenido_carpeta(carpeta);
    if (std::system("command -v gio >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "gio is not installed: the folder mark is not available here";
    }
    plataforma::aplicar_icono_carpeta(carpeta, icono);
    EXPECT_EQ(contenido_carpeta(carpeta), antes);
    const std::string consulta = "gio info -a metadata::custom-icon '" + carpeta.string() +
                                 "' 2>/dev/null | grep -q 'metadata::custom-icon: file://'";
    // The tool can be present while nothing stores its metadata. The folder must remain unchanged
    // even then, so that is checked before skipping.
    if (std::system(consulta.c_str()) != 0) {
        plataforma::reparar_icono_carpeta(carpeta);
        EXPECT_EQ(contenido_carpeta(carpeta), antes);
        GTEST_SKIP() << "gio cannot store metadata here (no GVfs metadata service)";
    }
    plataforma::reparar_icono_carpeta(carpeta);
    // The same query has to fail now, which shows that the mark itself is gone and not merely that
    // the folder looks the same.
    EXPECT_NE(std::system(consulta.c_str()), 0);
    EXPECT_EQ(contenido_carpeta(carpeta), antes);
}

TEST(EscritorioLinux, SinAtributosDeWindows) {
    prueba::DirectorioTemporal dir;
    // The folder exists, so the refusal comes from the platform and not from a missing path.
    EXPECT_FALSE(plataforma::_establecer_atributos_win32(dir.ruta(), 2, 0));
    EXPECT_STREQ(plataforma::formato_icono_carpeta(), "PNG");
}

// --- The Windows logic through its seams
// ----------------------------------------------------------

namespace {

// Keeps a registry in memory as a flat map from full key path to named values, where the empty
// name is a key's default value. Parent keys are not created along with their children.
class RegistroFalso : public marcas::RegistroUsuario {
public:
    std::map<std::string, std::map<std::string, std::string>> claves;
    std::set<std::string> fallan; // keys whose writes fail

    bool existe_clave(const std::string& clave) override { return claves.count(clave) > 0; }
    bool crear_clave(const std::string& clave) override {
        if (fallan.count(clave)) {
            return false;
        }
        // Creates the key if it is absent; values already in an existing key stay.
        claves[clave];
        return true;
    }
    bool poner_texto(const std::string& clave, const std::string& nombre,
                     const std::string& valor) override {
        if (fallan.count(clave)) {
            return false;
        }
        claves[clave][nombre] = valor;
        return true;
    }
    bool borrar_clave(const std::string& clave) override {
        // Like RegDeleteKey: a key with sub-keys cannot go.
        for (const auto& [otra, valores] : claves) {
            (void)valores;
            // The added backslash limits the match to real sub-keys, so a neighbour such as
            // Tarvelin2 does not block Tarvelin. Callers must therefore delete the command key
            // before its parent.
            if (otra.rfind(clave + "\\", 0) == 0) {
                return false;
            }
        }
        // Deleting a key that is not there also succeeds, which lets the menu be switched off
        // twice.
        claves.erase(clave);
        return true;
    }
    bool borrar_valor(const std::string& clave, const std::string& nombre) override {
        // Looks the key up without the index operator, which would create it. A missing key or
        // value counts as already deleted.
        auto it = claves.find(clave);
        if (it != claves.end()) {
            it->second.erase(nombre);
        }
        return true;
    }
};

// Records attributes in memory, since the host file system has no such bits; files and folders
// themselves are still real.
class ArchivosFalsos : public marcas::ArchivosShell {
public:
    std::map<std::string, std::uint32_t> atributos;
    int notificaciones = 0;
    // A path with nothing recorded is judged from the disk. A missing one reads as a plain file,
    // so refusing it is left to the tested code.
    std::uint32_t leer_atributos(const fs::path& ruta) override {
        auto it = atributos.find(ruta.string());
        return it == atributos.end()
                   ? (fs::is_directory(ruta) ? marcas::DIRECTORIO : marcas::ARCHIVO)
                   : it->second;
    }
    bool poner_atributos(const fs::path& ruta, std::uint32_t a) override {
        atributos[ruta.string()] = a;
        return true;
    }
    void notificar(const fs::path&) override { ++notificaciones; }
};

// Has blanks on purpose, so a command written without quotes would differ from the expected one.
const std::string EXE = "C:\\Program Files\\Tarvelin Enterprise\\Tarvelin Enterprise.exe";

} // namespace

TEST(MarcasShell, MenuContextualDosVecesYLegadosBorrados) {
    RegistroFalso r;
    // Both old entries have a command sub-key, so removing them works only from the child upwards.
    for (const char* legado : {"Software\\Classes\\Directory\\shell\\Brisendal",
                               "Software\\Classes\\*\\shell\\Sorvane"}) {
        r.claves[legado][""] = "viejo";
        r.claves[std::string(legado) + "\\command"][""] = "viejo.exe";
    }
    ASSERT_TRUE(marcas::registrar_menu_contextual(r, true, "Sincronizar con Tarvelin", EXE));
    // A copy, so that the second registration can be shown to change nothing.
    const auto primera = r.claves;
    ASSERT_TRUE(marcas::registrar_menu_contextual(r, true, "Sincronizar con Tarvelin", EXE));
    EXPECT_EQ(r.claves, primera);
    // Three places, each with its own key and a command key; the four old keys are gone.
    EXPECT_EQ(r.claves.size(), 6u);
    const std::string dir = "Software\\Classes\\Directory\\shell\\Tarvelin";
    const std::string fondo = "Software\\Classes\\Directory\\Background\\shell\\Tarvelin";
    const std::string archivo = "Software\\Classes\\*\\shell\\Tarvelin";
    EXPECT_EQ(r.claves[dir][""], "Sincronizar con Tarvelin");
    EXPECT_EQ(r.claves[dir]["Icon"], EXE);
    EXPECT_EQ(r.claves[dir + "\\command"][""], "\"" + EXE + "\" \"%1\"");
    EXPECT_EQ(r.claves[archivo + "\\command"][""], "\"" + EXE + "\" \"%1\"");
    EXPECT_EQ(r.claves[fondo][""], "Sincronizar con Tarvelin aquí");
    // A click on a folder's background selects no item, so the command takes %V, the folder being
    // shown, instead of %1.
    EXPECT_EQ(r.claves[fondo + "\\command"][""], "\"" + EXE + "\" \"%V\"");

    ASSERT_TRUE(marcas::registrar_menu_contextual(r, false, "Sincronizar con Tarvelin", EXE));
    EXPECT_TRUE(r.claves.empty());
    EXPECT_TRUE(marcas::registrar_menu_contextual(r, false, "Sincronizar con Tarvelin", EXE));

    // Makes one late write fail. The call must report it, and the entries written earlier are not
    // rolled back.
    r.fallan.insert(archivo + "\\command");
    EXPECT_FALSE(marcas::registrar_menu_contextual(r, true, "Sincronizar con Tarvelin", EXE));
    EXPECT_TRUE(r.claves.count(dir + "\\command")); // what was written stays
}

TEST(MarcasShell, InicioConWindows) {
    RegistroFalso r;
    // A missing Run key is a failure and is not created.
    EXPECT_FALSE(marcas::configurar_inicio(r, true, "TarvelinEnterprise", EXE)); // no Run key
    // Two entries under former names are replaced by the current one, while an unrelated program's
    // entry must survive both switching on and switching off.
    r.claves[marcas::CLAVE_RUN] = {{"SorvanePro", "x"}, {"Brisendal", "y"}, {"Otro", "z"}};
    ASSERT_TRUE(marcas::configurar_inicio(r, true, "TarvelinEnterprise", EXE));
    EXPECT_EQ(r.claves[marcas::CLAVE_RUN],
              (std::map<std::string, std::string>{
                  {"Otro", "z"}, {"TarvelinEnterprise", "\"" + EXE + "\" --hidden"}}));
    ASSERT_TRUE(marcas::configurar_inicio(r, false, "TarvelinEnterprise", EXE));
    EXPECT_TRUE(marcas::configurar_inicio(r, false, "TarvelinEnterprise", EXE));
    EXPECT_EQ(r.claves[marcas::CLAVE_RUN], (std::map<std::string, std::string>{{"Otro", "z"}}));
}

TEST(MarcasShell, Atributos) {
    prueba::DirectorioTemporal dir;
    const fs::path f = dir.escribir("a.txt", "x");
    ArchivosFalsos a;
    a.atributos[f.string()] = marcas::OCULTO | marcas::SISTEMA;
    // The third argument is added and the fourth removed: hidden and system become hidden and
    // read-only, with the untouched bit kept.
    EXPECT_TRUE(marcas::establecer_atributos(a, f, marcas::SOLO_LECTURA, marcas::SISTEMA));
    EXPECT_EQ(a.atributos[f.string()], marcas::OCULTO | marcas::SOLO_LECTURA);
    EXPECT_TRUE(marcas::establecer_atributos(a, f, 0, marcas::OCULTO | marcas::SOLO_LECTURA));
    // With the last bit cleared, NORMAL is stored instead of zero, since Windows uses that value
    // for a file with no other attribute.
    EXPECT_EQ(a.atributos[f.string()], marcas::NORMAL);
    EXPECT_FALSE(marcas::establecer_atributos(a, dir / "no", 1, 0));
    // The marker for a failed read must be reported as failure and not combined with new bits as
    // though it were a set of attributes.
    a.atributos[f.string()] = marcas::ArchivosShell::INVALIDOS;
    EXPECT_FALSE(marcas::establecer_atributos(a, f, 1, 0));
}

TEST(MarcasShell, MarcaDeCarpetaSoloConNuestroDesktopIni) {
    prueba::DirectorioTemporal dir;
    const fs::path icono = dir.escribir("datos/icono.ico", "ICO-BYTES");
    const fs::path nuestra = dir / "nuestra";
    fs::create_directories(nuestra);
    ArchivosFalsos a;
    marcas::aplicar_icono_carpeta(a, nuestra, icono);
    EXPECT_EQ(leer(nuestra / "desktop.ini"), marcas::CONTENIDO_DESKTOP_INI);
    EXPECT_EQ(leer(nuestra / ".sync_icon.ico"), "ICO-BYTES");
    EXPECT_EQ(a.atributos[(nuestra / "desktop.ini").string()] & (marcas::OCULTO | marcas::SISTEMA),
              marcas::OCULTO | marcas::SISTEMA);
    // Windows looks at desktop.ini only in a folder marked read-only or system, so without this
    // bit the icon would not show.
    EXPECT_NE(a.atributos[nuestra.string()] & marcas::SOLO_LECTURA, 0u);
    marcas::aplicar_icono_carpeta(a, nuestra, icono); // again: still ours, rewritten
    EXPECT_EQ(leer(nuestra / "desktop.ini"), marcas::CONTENIDO_DESKTOP_INI);
    // Undoes all three parts of the mark: both files and the read-only bit on the folder.
    marcas::reparar_icono_carpeta(a, nuestra);
    EXPECT_FALSE(fs::exists(nuestra / "desktop.ini"));
    EXPECT_FALSE(fs::exists(nuestra / ".sync_icon.ico"));
    EXPECT_EQ(a.atributos[nuestra.string()] & marcas::SOLO_LECTURA, 0u);

    // The user's own desktop.ini is neither replaced nor deleted.
    const fs::path suya = dir / "suya";
    const std::string propio = "[.ShellClassInfo]\r\nLocalizedResourceName=Fotos\r\n";
    // This file has the same section as ours but other contents, so its presence alone must not
    // make the folder count as marked by the program.
    dir.escribir("suya/desktop.ini", propio);
    marcas::aplicar_icono_carpeta(a, suya, icono);
    EXPECT_EQ(leer(suya / "desktop.ini"), propio);
    EXPECT_FALSE(fs::exists(suya / ".sync_icon.ico"));
    // Repair follows the same ownership rule and leaves the user's file byte for byte.
    marcas::reparar_icono_carpeta(a, suya);
    EXPECT_EQ(leer(suya / "desktop.ini"), propio);

    // An empty icon leaves the folder as it was.
    const fs::path vacia = dir / "vacia";
    fs::create_directories(vacia);
    // The icon is checked before anything is written: neither the icon copy nor desktop.ini may
    // remain.
    marcas::aplicar_icono_carpeta(a, vacia, dir.escribir("datos/vacio.ico", ""));
    EXPECT_TRUE(fs::is_empty(vacia));
    // Marking a folder that does not exist must not create it.
    marcas::aplicar_icono_carpeta(a, dir / "no-existe", icono);
    EXPECT_FALSE(fs::exists(dir / "no-existe"));
}
