// The option lists of the settings: each text stands for one value and each value for one text,
// so a setting read from its text is written back as the same text.
#include "core/aplicacion/estado_controles.h"

#include <gtest/gtest.h>

#include <set>

namespace tarvelin {
namespace {

TEST(OpcionesLista, CadaTextoYCadaValorSonUnicosYSeCorresponden) {
    const std::pair<const char*, std::span<const OpcionLista>> listas[] = {
        {"hilos", OPCIONES_HILOS},
        {"ancho de banda", OPCIONES_ANCHO_BANDA},
        {"frecuencia", OPCIONES_TIEMPO}};
    for (const auto& [nombre, lista] : listas) {
        std::set<std::string_view> textos;
        std::set<std::int64_t> valores;
        for (const OpcionLista& o : lista) {
            textos.insert(o.texto);
            valores.insert(o.valor);
            EXPECT_EQ(valor_opcion(lista, o.texto), o.valor) << nombre << ": " << o.texto;
            EXPECT_EQ(texto_opcion(lista, o.valor), o.texto) << nombre << ": " << o.valor;
        }
        EXPECT_EQ(textos.size(), lista.size()) << nombre;
        EXPECT_EQ(valores.size(), lista.size()) << nombre;
    }
}

TEST(OpcionesLista, LoQueUnaListaNoOfreceNoTieneValorNiTexto) {
    // Texts of older settings files, or mistyped; values no item stands for.
    EXPECT_EQ(valor_opcion(OPCIONES_HILOS, "x10"), std::nullopt);
    EXPECT_EQ(valor_opcion(OPCIONES_HILOS, ""), std::nullopt);
    EXPECT_EQ(valor_opcion(OPCIONES_ANCHO_BANDA, "Sin límite"), std::nullopt);
    EXPECT_EQ(valor_opcion(OPCIONES_TIEMPO, "45 minutos"), std::nullopt);
    EXPECT_EQ(texto_opcion(OPCIONES_HILOS, 11), std::nullopt);
    EXPECT_EQ(texto_opcion(OPCIONES_ANCHO_BANDA, 3 * 1024 * 1024), std::nullopt);
    EXPECT_EQ(texto_opcion(OPCIONES_TIEMPO, 45), std::nullopt);
}

} // namespace
} // namespace tarvelin
