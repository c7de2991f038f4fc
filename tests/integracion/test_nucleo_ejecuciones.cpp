// Starting runs: the guards, the real-time queue (debounce and deferral while busy) and the
// parameters the engine receives from the controls.
#include "integracion/nucleo_prueba.h"

namespace tarvelin::prueba {
namespace {

using PruebaEjecuciones = PruebaNucleo;

// Leaves out guardar_sesion_google() on purpose. OneDrive is signed in and the only folder goes
// there, yet the start is still refused.
TEST_F(PruebaEjecuciones, SinSesionGoogleNadaEmpiezaAunqueLasCarpetasSeanDeOneDrive) {
    auto& n = crear();
    onedrive->autenticado = true;
    std::filesystem::create_directories(dir_ / "Docs");
    n.agregar_carpeta_config_completa((dir_ / "Docs").string(), "Docs", std::string(), "root",
                                      "Microsoft OneDrive / Docs", "onedrive");

    n.iniciar_sincronizacion();

    EXPECT_TRUE(
        ui.hay_toast("No hay una cuenta de Google conectada. Inicia sesión primero.", true));
    // The refusal has to come before any side effect: no run counted, no reset of the window and
    // no change of tab.
    EXPECT_EQ(n.ejecuciones_iniciadas(), 0);
    EXPECT_EQ(ui.reinicios, 0);
    EXPECT_TRUE(ui.vistas.empty());
}

// Mirror mode that would delete most of a folder's remote copy asks the user; only a yes runs
// again with the deletions.
TEST_F(PruebaEjecuciones, EspejoRetenidoPreguntaYSoloConUnSiRepiteBorrando) {
    guardar_sesion_google();
    auto& n = crear();
    onedrive->autenticado = true;
    dir_.escribir("Docs/a.txt", "a");
    n.agregar_carpeta_config_completa((dir_ / "Docs").string(), "Docs", std::string(), "root",
                                      "Microsoft OneDrive / Docs", "onedrive");
    n.establecer_modo_espejo(true);
    // The run count alone would match as soon as a run starts, so the wait also needs the run to
    // be over and the last reported state to be inactive. The empty() test protects back(). The
    // exact count means that one run too many makes the wait fail.
    auto terminada = [&](int ejecuciones) {
        return esperar_hasta([&] {
            return n.ejecuciones_iniciadas() == ejecuciones && !n.sincronizacion_en_curso() &&
                   !ui.estados.empty() && ui.estados.back() == EstadoEjecucion::inactiva;
        });
    };
    // This first run creates the remote Docs with a.txt, which the look-up by path below depends
    // on.
    n.iniciar_sincronizacion(false);
    ASSERT_TRUE(terminada(1));
    auto docs = onedrive->almacen.por_ruta("Docs");
    ASSERT_TRUE(docs);
    // These exist only remotely. With a.txt the copy holds 1 + 3 = 4 items and mirror mode would
    // remove 3 of them, hence "3 de 4" in the question.
    for (const char* extra : {"x.txt", "y.txt", "z.txt"}) {
        onedrive->almacen.agregar(extra, docs->id, false);
    }

    n.iniciar_sincronizacion(false);
    ASSERT_TRUE(terminada(2));
    ASSERT_EQ(ui.preguntas.size(), 1u);
    EXPECT_NE(ui.preguntas[0].find("se eliminarían 3 de 4 elementos remotos"), std::string::npos)
        << ui.preguntas[0];
    EXPECT_EQ(onedrive->almacen.contar("eliminar_elemento"), 0u);
    // A repeat started by mistake might come a little late, so the count is read again only after
    // a pause.
    esperar(300);
    EXPECT_EQ(n.ejecuciones_iniciadas(), 2) << "a no starts nothing more";

    ui.respuesta_confirmar = true;
    n.iniciar_sincronizacion(false);
    // One call accounts for two runs: the third is held back and asks, and the yes starts the
    // fourth, which deletes. The total of two questions shows that the confirmed run does not ask
    // again.
    ASSERT_TRUE(terminada(4));
    EXPECT_EQ(onedrive->almacen.contar("eliminar_elemento"), 3u);
    EXPECT_TRUE(onedrive->almacen.por_ruta("Docs/a.txt"));
    EXPECT_EQ(ui.preguntas.size(), 2u);
}

TEST_F(PruebaEjecuciones, UnSegundoInicioDuranteUnaEjecucionSoloCambiaDePestana) {
    guardar_sesion_google();
    auto& n = crear();
    webdav->autenticado = true;
    carpeta_webdav("Fotos", {"a.jpg"});

    n.iniciar_sincronizacion(false);
    // The uploads are held until liberar(), so once one is under way the run is sure to be busy
    // when the second start arrives.
    ASSERT_TRUE(esperar_hasta([&] { return webdav->en_subida > 0; }));
    EXPECT_TRUE(ui.vistas.empty());

    n.iniciar_sincronizacion(true);
    EXPECT_EQ(n.ejecuciones_iniciadas(), 1);
    // The one reset belongs to the first start; the refused second one must not clear the progress
    // on display.
    EXPECT_EQ(ui.reinicios, 1);
    EXPECT_EQ(ui.vistas, std::vector<VistaNucleo>{VistaNucleo::actividad});

    webdav->liberar();
    ASSERT_TRUE(esperar_hasta(
        [&] { return !ui.estados.empty() && ui.estados.back() == EstadoEjecucion::inactiva; }));
    EXPECT_EQ(ui.estados.front(), EstadoEjecucion::en_curso);
}

TEST_F(PruebaEjecuciones, DiezCambiosSeguidosDanUnaSolaEjecucionDirigida) {
    guardar_sesion_google();
    auto& n = crear();
    webdav->autenticado = true;
    webdav->liberar();
    const auto carpeta = carpeta_webdav("Notas", {"nota.txt"});
    const std::string archivo = carpeta + "/nota.txt";

    // The signals come 80 ms apart, about 800 ms in all. No run may have started by the end of the
    // burst, so the quiet period has to outlast the gap between changes.
    for (int i = 0; i < 10; ++i) {
        emit n.senal_archivo_modificado(QString::fromStdString(archivo));
        esperar(80);
    }
    EXPECT_EQ(n.ejecuciones_iniciadas(), 0); // still settling

    ASSERT_TRUE(esperar_hasta([&] { return n.ejecuciones_iniciadas() == 1; }));
    ASSERT_TRUE(n.ultima_ejecucion()->archivos_especificos);
    // Ten signals for the same path collapse into one queue entry, which is why the log line below
    // counts 1 event.
    EXPECT_EQ(*n.ultima_ejecucion()->archivos_especificos, std::vector<std::string>{archivo});
    EXPECT_GE(ui.linea("[Sync] Disparando actualización quirúrgica para 1 evento(s)..."), 0);
    EXPECT_TRUE(ui.vistas.empty()); // real-time runs stay on the current tab
    EXPECT_TRUE(n.archivos_en_cola().empty());
}

TEST_F(PruebaEjecuciones, UnCambioDuranteUnaEjecucionEsperaYLuegoVaTodoJunto) {
    guardar_sesion_google();
    auto& n = crear();
    webdav->autenticado = true;
    const auto carpeta = carpeta_webdav("Trabajo", {"a.txt", "b.txt"});
    const std::string a = carpeta + "/a.txt";
    const std::string b = carpeta + "/b.txt";

    n.iniciar_sincronizacion(false);
    ASSERT_TRUE(esperar_hasta([&] { return webdav->en_subida > 0; }));

    emit n.senal_archivo_modificado(QString::fromStdString(a));
    // The first dispatch finds the run busy and waits in steps of 4000 ms, keeping the queue.
    ASSERT_TRUE(esperar_hasta([&] {
        // The changed interval is the visible sign that a dispatch took place and was put off.
        // Only after that does b join the queue, so the test covers a change added to a deferred
        // batch.
        return n.timer_debounce().interval() == NucleoAplicacion::INTERVALO_DEBOUNCE_OCUPADO_MS;
    }));
    EXPECT_EQ(n.ejecuciones_iniciadas(), 1);
    EXPECT_EQ(n.archivos_en_cola().size(), 1u);
    emit n.senal_archivo_modificado(QString::fromStdString(b));

    webdav->liberar();
    // The limit is generous because the deferred timer may need a whole 4000 ms step after the
    // release before it tries again.
    ASSERT_TRUE(esperar_hasta([&] { return n.ejecuciones_iniciadas() == 2; }, 15000));
    auto especificos = *n.ultima_ejecucion()->archivos_especificos;
    // Sorted because the order of the queued files is not part of what is tested.
    std::sort(especificos.begin(), especificos.end());
    EXPECT_EQ(especificos, (std::vector<std::string>{a, b}));
    EXPECT_GE(ui.linea("[Sync] Disparando actualización quirúrgica para 2 evento(s)..."), 0);
    // The normal interval must come back, or later single changes would keep waiting the long busy
    // step.
    EXPECT_EQ(n.timer_debounce().interval(), NucleoAplicacion::INTERVALO_DEBOUNCE_MS);
}

TEST_F(PruebaEjecuciones, ElParametroDelMotorSaleDeLosControles) {
    guardar_sesion_google();
    auto& n = crear();
    webdav->autenticado = true;
    webdav->liberar();
    carpeta_webdav("Musica", {"x.mp3"});

    n.establecer_limite_subida(10 * 1024 * 1024);
    n.establecer_hilos(2);
    EXPECT_GE(ui.linea("[Ajustes] Límite de ancho de banda establecido en: 10 MB/s"), 0);
    n.iniciar_sincronizacion(false);

    // Read with no wait in between: the parameters must already be recorded when
    // iniciar_sincronizacion returns.
    ASSERT_TRUE(n.ultima_ejecucion());
    EXPECT_EQ(n.ultima_ejecucion()->limite_subida_bytes_s, 10 * 1024 * 1024);
    EXPECT_EQ(n.ultima_ejecucion()->max_hilos, 2);
    // The listing threads have no control of their own here; they are derived from the 2 threads
    // set above.
    EXPECT_EQ(n.ultima_ejecucion()->hilos_listado, hilos_listado_para(2));
    EXPECT_FALSE(n.ultima_ejecucion()->archivos_especificos);
    ASSERT_TRUE(esperar_hasta([&] { return !n.sincronizacion_en_curso(); }));
}

TEST_F(PruebaEjecuciones, ArranqueSinRutaConCarpetasYSesionLanzaElEscaneoDeRecuperacion) {
    guardar_sesion_google();
    auto& n = crear();
    webdav->autenticado = true;
    webdav->liberar();
    carpeta_webdav("Fotos", {"a.jpg"});

    n.arrancar();
    EXPECT_GE(ui.linea("[Catch-up Sync] Escaneo de arranque iniciado en segundo plano..."), 0);
    // Startup only announces the scan; the run itself begins later, so the count is still 0 here.
    EXPECT_EQ(n.ejecuciones_iniciadas(), 0);
    ASSERT_TRUE(esperar_hasta([&] { return n.ejecuciones_iniciadas() == 1; }));
    // Without a file list this is a full run, unlike the targeted ones the real-time queue starts.
    EXPECT_FALSE(n.ultima_ejecucion()->archivos_especificos);
    EXPECT_TRUE(ui.vistas.empty());
    ASSERT_TRUE(esperar_hasta([&] { return !n.sincronizacion_en_curso(); }));
}

TEST_F(PruebaEjecuciones, ArranqueConRutaInicialNoLanzaElEscaneoDeRecuperacion) {
    guardar_sesion_google();
    auto& n = crear();
    webdav->autenticado = true;
    carpeta_webdav("Fotos", {"a.jpg"});
    std::filesystem::create_directories(dir_ / "Nueva");

    n.arrancar((dir_ / "Nueva").string());
    // linea() gives -1 for a line that was not logged, which is why the other tests check for 0 or
    // more.
    EXPECT_EQ(ui.linea("[Catch-up Sync] Escaneo de arranque iniciado en segundo plano..."), -1);
    // The start path goes to the folder dispatch (one account: added at once).
    ASSERT_TRUE(esperar_hasta([&] { return n.carpetas_config().size() == 2; }));
    // Fotos was added first, so the start path is entry 1, and its remote name is the last part of
    // the path.
    EXPECT_EQ(n.carpetas_config()[1].nombre_drive, "Nueva");
}

} // namespace
} // namespace tarvelin::prueba
