// Loading the settings file through the controls and saving it back.
#include "core/aplicacion/configuracion_sync.h"
#include "integracion/nucleo_prueba.h"

namespace tarvelin::prueba {
namespace {

// Tests seed config_sync.json before loading, then check both the values held in memory and the
// file on disk, because loading can itself rewrite that file.
class PruebaAjustes : public PruebaNucleo {
protected:
    // The unknown top-level key "extra" marks the seeded file: once the program saves its own
    // version, the key is gone. The path is made relative because escribir() takes one below the
    // temporary directory.
    void escribir_config(const Json& ajustes) {
        Json raiz = {{"carpetas", Json::array()}, {"ajustes", ajustes}, {"extra", 1}};
        dir_.escribir(datos().lexically_relative(dir_.ruta()) / "config_sync.json", raiz.dump(4));
    }
    Json leer_config() {
        return Json::parse(DirectorioTemporal::leer(datos() / "config_sync.json"));
    }
};

TEST_F(PruebaAjustes, AutoSyncCon15MinutosDejaElTemporizadorA15Minutos) {
    escribir_config({{"auto_sync", true}, {"frecuencia", "15 minutos"}});
    auto& n = crear();
    n.cargar_configuracion();

    ASSERT_NE(n.timer_auto(), nullptr);
    EXPECT_TRUE(n.timer_auto()->isActive());
    // The timer counts in milliseconds, so 15 minutes is 900000 here, against 900 from
    // intervalo_segundos().
    EXPECT_EQ(n.timer_auto()->interval(), 15 * 60 * 1000);
    EXPECT_EQ(n.intervalo_segundos(), 900);
    EXPECT_TRUE(n.timer_ui()->isActive());
    // First armed with what the list showed, then re-armed with the loaded frequency.
    const int primero = ui.linea("[Programación] Automatización periódica activada. Cada 60 min.");
    const int despues = ui.linea("[Programación] Automatización periódica activada. Cada 15 min.");
    // linea() gives a position, negative when the text is absent. Without this check, a missing 60
    // min line would still pass the order comparison below.
    EXPECT_GE(primero, 0);
    EXPECT_GT(despues, primero);

    // The test never calls guardar_configuracion(), so the missing "extra" key shows that loading
    // alone saved the file.
    const Json guardado = leer_config();
    EXPECT_EQ(guardado["ajustes"]["auto_sync"], true);
    EXPECT_EQ(guardado["ajustes"]["frecuencia"], "15 minutos");
    EXPECT_FALSE(guardado.contains("extra"));
}

// A text that matches no list item leaves the current selection in place: "x42 (Hiper)" gives 5
// threads and "45 minutos" gives 60 minutes.
TEST_F(PruebaAjustes, TextosQueLasListasNoOfrecenQuedanEnElElementoActual) {
    escribir_config({{"hilos_velocidad", "x42 (Hiper)"},
                     {"ancho_banda", "Sin límite"},
                     {"frecuencia", "45 minutos"},
                     {"notificaciones", false}});
    auto& n = crear();
    n.cargar_configuracion();
    EXPECT_EQ(n.ajustes().hilos, 5);
    EXPECT_EQ(n.ajustes().frecuencia_minutos, 60);
    EXPECT_FALSE(n.ajustes().notificaciones);

    // Saving writes the text of the selected item, not the text that was loaded, so "45 minutos"
    // becomes "1 hora". The exclusions, absent from the seeded file, come out as the default.
    n.guardar_configuracion();
    const Json guardado = leer_config();
    EXPECT_EQ(guardado["ajustes"]["hilos_velocidad"], "x5 (Equilibrado)");
    EXPECT_EQ(guardado["ajustes"]["ancho_banda"], "Sin límite (Máxima velocidad)");
    EXPECT_EQ(guardado["ajustes"]["frecuencia"], "1 hora");
    EXPECT_EQ(guardado["ajustes"]["notificaciones"], false);
    EXPECT_EQ(guardado["ajustes"]["exclusiones"], EXCLUSIONES_POR_DEFECTO);
    // No bandwidth change, so no bandwidth line.
    for (const auto& linea : ui.lineas) {
        EXPECT_EQ(linea.find("[Ajustes]"), std::string::npos) << linea;
    }
}

TEST_F(PruebaAjustes, UnAnchoDeBandaCargadoSeAplicaYLasNotificacionesApagadasCallanLosToasts) {
    escribir_config({{"ancho_banda", "500 KB/s"}, {"notificaciones", false}});
    auto& n = crear();
    n.cargar_configuracion();
    EXPECT_GE(ui.linea("[Ajustes] Límite de ancho de banda establecido en: 500 KB/s"), 0);
    EXPECT_EQ(n.limite_subida_bytes_s(), 500 * 1024);

    // Drops whatever loading may have shown, so that only the purge is judged. Its log line must
    // still appear: the setting silences toasts, not the log.
    ui.toasts.clear();
    n.purgar_cache_local();
    EXPECT_TRUE(ui.toasts.empty());
    EXPECT_GE(ui.linea("[Mantenimiento] Caché local de sincronización purgada correctamente."), 0);
}

// A file the program wrote goes through a whole start (every setting moved from its start value
// to the loaded one, each step saving) and is left byte for byte as it was.
TEST_F(PruebaAjustes, UnArranqueDejaByteAByteElArchivoQueElProgramaEscribio) {
    // The comparison is exact, so key order, four-space indentation and the lack of a final
    // newline all count. A change in how settings are serialised has to be repeated here.
    const std::string existente = R"J({
    "carpetas": [],
    "archivos": [],
    "ajustes": {
        "auto_sync": true,
        "frecuencia": "30 minutos",
        "notificaciones": false,
        "exclusiones": ".git, *.tmp",
        "modo_espejo": true,
        "hilos_velocidad": "x2",
        "inicio_windows": false,
        "ancho_banda": "1 MB/s",
        "tema": "oscuro",
        "listado_completo_cada": 4
    },
    "cuenta": {},
    "idioma": "es"
})J";
    const auto ruta =
        dir_.escribir(datos().lexically_relative(dir_.ruta()) / "config_sync.json", existente);
    auto& n = crear();
    n.cargar_configuracion();
    EXPECT_EQ(DirectorioTemporal::leer(ruta), existente);
    EXPECT_EQ(n.ajustes().hilos, 2);
    EXPECT_EQ(n.ajustes().frecuencia_minutos, 30);
    EXPECT_EQ(n.limite_subida_bytes_s(), 1024 * 1024);
    EXPECT_EQ(n.intervalo_segundos(), 30 * 60);
    const ParametrosEjecucion p = n.parametros_ejecucion();
    EXPECT_EQ(p.max_hilos, 2);
    // The expected value comes from the same helper, so this checks that the loaded thread count
    // of 2 reaches it, not which number it returns.
    EXPECT_EQ(p.hilos_listado, hilos_listado_para(2));
    EXPECT_EQ(p.listado_completo_cada, 4);
    EXPECT_TRUE(p.modo_espejo);
}

// Each named operation reports the settings once, and only when something changed.
TEST_F(PruebaAjustes, CadaCambioSeAvisaUnaVezYUnValorIgualOAjenoNoCambiaNada) {
    auto& n = crear();
    n.cargar_configuracion();
    std::vector<AjustesSync> avisos;
    // Connected after loading, so changes made by the load are not counted. With no context object
    // the lambda runs directly during the emit, and avisos is filled before each setter returns.
    QObject::connect(&n.observador(), &ObservadorNucleo::ajustes_cambiados,
                     [&](const AjustesSync& a) { avisos.push_back(a); });
    n.establecer_hilos(7);
    n.establecer_hilos(7);
    n.establecer_hilos(42); // no list item
    n.establecer_frecuencia(45);
    n.establecer_limite_subida(3 * 1024 * 1024);
    n.establecer_limite_subida(5 * 1024 * 1024);
    // Six calls give two notices: the first 7 and the 5 MB/s limit. The repeated 7, and 42, 45 and
    // 3 MB/s, which are not offered, change nothing.
    ASSERT_EQ(avisos.size(), 2u);
    EXPECT_EQ(avisos[0].hilos, 7);
    EXPECT_EQ(avisos[1].limite_subida_bytes_s, 5 * 1024 * 1024);
    // The notice carries the settings as they stand after the change.
    EXPECT_EQ(avisos[1], n.ajustes());
    EXPECT_EQ(leer_config()["ajustes"]["hilos_velocidad"], "x7");
    EXPECT_EQ(leer_config()["ajustes"]["frecuencia"], "1 hora");
    EXPECT_EQ(leer_config()["ajustes"]["ancho_banda"], "5 MB/s");
}

TEST_F(PruebaAjustes, SoloUnNucleoDeLargaVidaVigilaLasCarpetas) {
    const auto carpeta = dir_.ruta() / "Fotos";
    std::filesystem::create_directories(carpeta);
    Json raiz = {{"carpetas", Json::array({CarpetaSincronizada{carpeta.string(), "Fotos",
                                                               std::nullopt, "root", std::nullopt}
                                               .to_dict()})},
                 {"ajustes", Json::object()}};
    dir_.escribir(datos().lexically_relative(dir_.ruta()) / "config_sync.json", raiz.dump(4));
    for (const bool vigilar : {true, false}) {
        // Both passes share ui, so an activation line left from the first would make the second
        // fail.
        ui.lineas.clear();
        auto& n = crear();
        // Set before loading, so the choice is already in place when the folder is read.
        n.establecer_monitoreo_tiempo_real(vigilar);
        n.cargar_configuracion();
        EXPECT_EQ(ui.linea("[Watchdog] Escudo de monitoreo en tiempo real activado.") >= 0,
                  vigilar);
        // The folder is loaded in both passes, so the missing line in the second is not due to an
        // empty list.
        EXPECT_EQ(n.carpetas_config().size(), 1u);
    }
}

} // namespace
} // namespace tarvelin::prueba
