// Console lines: a file name holding a terminal escape sequence is shown, never obeyed.
#include "core/aplicacion/inicio/flujos_consola.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tarvelin;

TEST(FlujosConsola, LosCaracteresDeControlSeMuestranEscapados) {
    struct Caso {
        std::string entrada;
        std::string esperada;
        std::string esperada_una_linea;
    };
    // The byte 0x1b comes out as the four visible characters \x1b. Newline and tab survive by
    // default and are escaped in single-line mode, while a carriage return is escaped in both.
    // U+009B, two bytes in UTF-8, is a control too, but U+00A0 is not. That literal is split
    // because a hex escape would swallow the digits of 31m.
    const std::vector<Caso> casos = {
        {"normal ñ €", "normal ñ €", "normal ñ €"},
        {"\x1b]0;titulo\x07.txt", "\\x1b]0;titulo\\x07.txt", "\\x1b]0;titulo\\x07.txt"},
        {"a\x1b[2Jb", "a\\x1b[2Jb", "a\\x1b[2Jb"},
        {"csi\xc2\x9b"
         "31m",
         "csi\\u009b31m", "csi\\u009b31m"},
        {"dos\nlineas\ty", "dos\nlineas\ty", "dos\\x0alineas\\x09y"},
        {"retorno\rfalso", "retorno\\x0dfalso", "retorno\\x0dfalso"},
        {"borrar\x7f", "borrar\\x7f", "borrar\\x7f"},
        {"latino \xc2\xa0 espacio", "latino \xc2\xa0 espacio", "latino \xc2\xa0 espacio"},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(sin_controles(c.entrada), c.esperada) << c.entrada;
        EXPECT_EQ(sin_controles(c.entrada, true), c.esperada_una_linea) << c.entrada;
    }
    // The message carries both an escape and a newline, so the result must stay one line.
    const std::string linea = linea_con_hora("[Omitido] \x1b[31mrojo\nfalsa", QDateTime());
    EXPECT_EQ(linea.find('\x1b'), std::string::npos);
    EXPECT_EQ(linea.find('\n'), std::string::npos);
}
