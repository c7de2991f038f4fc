/*
 * Checks how the user's exclusion text decides which files and folders stay out of a
 * synchronisation. The text is split into patterns, and the filter tries them as wildcards on an
 * item's name or, for absolute folders, as a prefix of its path, next to a set of built-in names.
 * That is why the filter's cases give both a name and a path. The last test covers the path
 * helpers, where normal form and strict containment matter.
 */
#include "core/motor/exclusiones.h"
#include "core/motor/rutas_locales.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace tarvelin;

namespace {

// An absolute local path in this system's own form ("/a/b" here is "C:\\a\\b" on Windows).
std::string local(const std::string& resto) {
    return normalizar_ruta(std::string(1, '/') + resto);
}

// The cast is needed because the preferred separator is a wide character on Windows.
const std::string separador(1, static_cast<char>(std::filesystem::path::preferred_separator));

} // namespace

// The text splits at its commas into five pieces; two are blank or empty and are dropped, the
// others lose their outer spaces. Case is kept, as "*.LOG" shows, since ignoring it is left to the
// comparison.
TEST(Exclusiones, SeparaRecortaYDescartaVacios) {
    EXPECT_EQ(separar_exclusiones(" .git, ,node_modules ,,*.LOG "),
              (std::vector<std::string>{".git", "node_modules", "*.LOG"}));
    EXPECT_TRUE(separar_exclusiones("").empty());
}

TEST(Exclusiones, Comodines) {
    struct Caso {
        const char* nombre;
        const char* patron;
        bool coincide;
    };
    // A pattern must cover the whole name, so "node_modules" does not match "node_modules2". For
    // "abcabd" against "*abd" the star has to try again: "ab" fits at the start but "c" is not
    // "d", so it must take in "abc" first. A bracket that is never closed stands for itself, and
    // case is ignored beyond ASCII too.
    const Caso casos[] = {
        {"informe.TMP", "*.tmp", true},
        {"Foto.JPG", "*.jpg", true},
        {"a.txt", "?.txt", true},
        {"ab.txt", "?.txt", false},
        {"b1", "[abc]1", true},
        {"d1", "[abc]1", false},
        {"d1", "[!abc]1", true},
        {"a1", "[!abc]1", false},
        {"m5", "[a-z][0-9]", true},
        {"M5", "[a-z][0-9]", true},
        {"[x", "[x", true},
        {"ÑANDÚ.txt", "ñandú.*", true},
        {"archivo", "*", true},
        {"", "*", true},
        {"abcabd", "*abd", true},
        {"node_modules", "node_modules", true},
        {"node_modules2", "node_modules", false},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(coincide_comodin(c.nombre, c.patron), c.coincide)
            << c.nombre << " ~ " << c.patron;
    }
}

TEST(Exclusiones, ReglasDelFiltro) {
    // Absolute folders as the user writes them, with '/' (as Qt's file dialogs give them) and a
    // trailing separator.
    FiltroExclusiones filtro(separar_exclusiones(".git, node_modules, *.tmp, ~$*, " +
                                                 local("home/ana/Proyecto") + "/build, " +
                                                 local("home/ana/privado") + "/"));
    struct Caso {
        std::string nombre;
        std::string ruta;
        bool excluido;
    };
    // "build" is no name pattern, so it is excluded by its path alone, and x.o because it lies
    // below that folder. build2 shares the same leading text but is another folder, so it stays
    // in.
    const Caso casos[] = {
        {"Thumbs.db", "/x/Thumbs.db", true},
        {"thumbs.db", "/x/thumbs.db", false}, // built-in names are exact
        {"desktop.ini", "/x/desktop.ini", true},
        {".sync_icon.ico", "/x/.sync_icon.ico", true},
        {"sync_cache.json", "/x/sync_cache.json", true},
        {"~$informe.docx", "/x/~$informe.docx", true},
        {"copia~", "/x/copia~", true},
        {"datos.tmp", "/x/datos.tmp", true},
        {"node_modules", "/p/node_modules", true},
        {"build", local("home/ana/Proyecto/build"), true},
        {"x.o", local("home/ana/Proyecto/build/sub/x.o"), true},
        {"build2", local("home/ana/Proyecto/build2"), false},
        {"privado", local("home/ana/privado"), true},
        {"informe.docx", "/x/informe.docx", false},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(filtro.es_excluido(c.nombre, c.ruta), c.excluido) << c.ruta;
    }
}

TEST(RutasLocales, NormalizacionYPertenencia) {
    const std::string raiz = normalizar_ruta("/");
    EXPECT_EQ(raiz.back(), separador.back()); // the root keeps its separator
    // "." disappears, "b" and ".." cancel out and the last separator is dropped, which leaves a
    // and c below the root.
    EXPECT_EQ(normalizar_ruta("/a/./b/../c/"), raiz + "a" + separador + "c");
    EXPECT_TRUE(esta_dentro_de(local("fotos/a.jpg"), local("fotos")));
    EXPECT_FALSE(esta_dentro_de(local("fotos2/a.jpg"), local("fotos")));
    EXPECT_FALSE(esta_dentro_de(local("fotos"), local("fotos")));
    EXPECT_EQ(nombre_base("/a/b.txt"), "b.txt");
    EXPECT_EQ(carpeta_padre("/a/b.txt"), "/a");
}
