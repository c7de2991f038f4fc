// Mirror mode in the window: a local sub-folder removed with most of the files in it would take
// its remote copy and everything inside; the guard counts all of it, asks, and only a yes runs
// again with the deletion.
#include "integracion/nucleo_prueba.h"

namespace tarvelin::prueba {
namespace {

using PruebaGuardiaCarpetas = PruebaNucleo;

TEST_F(PruebaGuardiaCarpetas, UnaSubcarpetaConLaMayoriaDeLosArchivosPregunta) {
    guardar_sesion_google();
    auto& n = crear();
    onedrive->autenticado = true;
    for (int i = 0; i < 4; ++i) {
        dir_.escribir("Docs/f" + std::to_string(i) + ".txt", "f");
    }
    for (int i = 0; i < 6; ++i) {
        dir_.escribir("Docs/sub/s" + std::to_string(i) + ".txt", "s");
    }
    n.agregar_carpeta_config_completa((dir_ / "Docs").string(), "Docs", std::string(), "root",
                                      "Microsoft OneDrive / Docs", "onedrive");
    n.establecer_modo_espejo(true);
    auto terminada = [&](int ejecuciones) {
        return esperar_hasta([&] {
            return n.ejecuciones_iniciadas() == ejecuciones && !n.sincronizacion_en_curso() &&
                   !ui.estados.empty() && ui.estados.back() == EstadoEjecucion::inactiva;
        });
    };
    n.iniciar_sincronizacion(false);
    ASSERT_TRUE(terminada(1));
    ASSERT_TRUE(onedrive->almacen.por_ruta("Docs/sub/s5.txt"));

    // One folder deletion, but seven of the eleven remote items.
    std::filesystem::remove_all(dir_ / "Docs" / "sub");
    ui.respuesta_confirmar = true;
    n.iniciar_sincronizacion(false);
    ASSERT_TRUE(terminada(3));
    ASSERT_EQ(ui.preguntas.size(), 1u);
    EXPECT_NE(ui.preguntas[0].find("se eliminarían 7 de 11 elementos remotos"), std::string::npos)
        << ui.preguntas[0];
    EXPECT_EQ(onedrive->almacen.contar("eliminar_elemento"), 1u) << "only the confirmed run";
    EXPECT_FALSE(onedrive->almacen.por_ruta("Docs/sub"));
    EXPECT_TRUE(onedrive->almacen.por_ruta("Docs/f3.txt"));
}

} // namespace
} // namespace tarvelin::prueba
