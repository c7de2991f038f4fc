// Server texts before they reach the console or a message: bounded, on one line, cut between
// code points.
#include "utils/texto_servidor.h"
#include "utils/utf8.h"

#include <gtest/gtest.h>

#include <string>

using namespace tarvelin;

TEST(TextoServidor, AcotadoEnUnaLineaYSinPartirCaracteres) {
    struct Caso {
        const char* nombre;
        std::string entrada;
        std::size_t maximo;
        std::string esperado;
    };
    const Caso casos[] = {
        {"cortado", "invalid_grant", 5, "inval…"},
        {"justo en el limite", "abcde", 5, "abcde"},
        {"vacio", "", 5, ""},
        {"dos bytes en el corte", "abcdñe", 5, "abcdñ…"},
        {"tres bytes", "€€€€€€", 5, "€€€€€…"},
        {"cuatro bytes", "😀😀😀", 2, "😀😀…"},
        {"saltos y controles", "a\r\nb\tc\x1b[2J\x7f", 20, "a  b c [2J "},
        {"linea falsa", "x\n[Sync] Sincronización completada", 40,
         "x [Sync] Sincronización completada"},
        {"continuaciones sueltas", std::string(10, '\x80'), 3, "\x80\x80\x80…"},
        {"lider sin continuacion",
         "\xC3"
         "abc",
         2,
         "\xC3"
         "a…"},
        {"demasiadas continuaciones", "\xC3\xB1\x80\x80", 2, "\xC3\xB1\x80…"},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(acotar_texto_servidor(c.entrada, c.maximo), c.esperado) << c.nombre;
    }
}

TEST(TextoServidor, UnaDescripcionDeTreintaMegasQuedaEnUnosCientosDeCaracteres) {
    const std::string enorme(30u << 20, 'x');
    const std::string acotado = acotar_texto_servidor(enorme);
    EXPECT_EQ(acotado, std::string(LARGO_MAXIMO_TEXTO_SERVIDOR, 'x') + "…");
    std::string acentos;
    for (int i = 0; i < 1000; ++i) {
        acentos += "ñ€😀";
    }
    const std::string cortado = acotar_texto_servidor(acentos);
    EXPECT_TRUE(es_utf8_valido(cortado));
    EXPECT_LE(cortado.size(), 4 * LARGO_MAXIMO_TEXTO_SERVIDOR + 3);
}
