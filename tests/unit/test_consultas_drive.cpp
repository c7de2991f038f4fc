/*
 * Pins down the Drive search strings built from folder ids, names and filters. Every expectation
 * compares a whole string, so clause order, spacing and quoting are all part of the contract.
 */
#include "services/proveedores/google/consultas_drive.h"

#include <gtest/gtest.h>

using namespace tarvelin::google;

// A backslash and a quote each gain a backslash. The text \' therefore becomes \\\' inside its
// quotes; escaping the quote before the backslash would double the added one and end the literal
// early.
TEST(ConsultasDrive, LiteralEscapaComillaYBarraInvertida) {
    struct Caso {
        const char* texto;
        const char* literal;
    } casos[] = {
        {"Fotos", "'Fotos'"},
        {"it's", R"('it\'s')"},
        {R"(a\b)", R"('a\\b')"},
        {R"(\')", R"('\\\'')"},
        {"", "''"},
        {"año 2024 ñ", "'año 2024 ñ'"},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(literal_consulta(caso.texto), caso.literal) << caso.texto;
    }
}

TEST(ConsultasDrive, HijosConYSinFiltro) {
    EXPECT_EQ(consulta_hijos("root"), "'root' in parents and trashed=false");
    // A filter of blanks adds no clause; the next case shows outer blanks trimmed before quoting.
    EXPECT_EQ(consulta_hijos("abc", "   "), "'abc' in parents and trashed=false");
    EXPECT_EQ(consulta_hijos("abc", " o'k "),
              R"('abc' in parents and trashed=false and name contains 'o\'k')");
    // An id cannot end its literal either.
    EXPECT_EQ(consulta_hijos("x' or 'a'='a"), R"('x\' or \'a\'=\'a' in parents and trashed=false)");
}

TEST(ConsultasDrive, CarpetaPorNombre) {
    EXPECT_EQ(consulta_carpeta_por_nombre("Docs", std::nullopt),
              "name='Docs' and mimeType='application/vnd.google-apps.folder' and trashed=false");
    EXPECT_EQ(consulta_carpeta_por_nombre("D'o", std::string("p1")),
              R"(name='D\'o' and mimeType='application/vnd.google-apps.folder' and )"
              R"(trashed=false and 'p1' in parents)");
}
