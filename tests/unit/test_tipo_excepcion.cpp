// Crash reports name the exception's type as a reader writes it, on every system, whether or
// not it derives from std::exception.
#include "plataforma/proceso.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace tarvelin::prueba {
struct FalloPropio : std::runtime_error {
    FalloPropio() : std::runtime_error("propio") {}
};
struct SinBase {};
} // namespace tarvelin::prueba

using namespace tarvelin;

TEST(TipoExcepcion, NombreLegibleDelTipoLanzado) {
    struct Caso {
        std::function<void()> lanzar;
        std::string esperado;
    };
    const Caso casos[] = {
        {[] { throw std::runtime_error("x"); }, "std::runtime_error"},
        {[] { throw std::out_of_range("x"); }, "std::out_of_range"},
        {[] { throw prueba::FalloPropio(); }, "tarvelin::prueba::FalloPropio"},
        {[] { throw prueba::SinBase(); }, "tarvelin::prueba::SinBase"},
        {[] { throw 7; }, "int"},
    };
    for (const auto& c : casos) {
        try {
            c.lanzar();
            ADD_FAILURE() << "no se lanzó " << c.esperado;
        } catch (...) {
            EXPECT_EQ(plataforma::tipo_excepcion_actual(), c.esperado);
        }
    }
}

TEST(TipoExcepcion, FueraDeUnCatchEsDesconocido) {
    EXPECT_EQ(plataforma::tipo_excepcion_actual(), "desconocido");
}
