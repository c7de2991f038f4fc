// Where a folder or a file from the shell goes: the questions asked, the records kept and the
// run requested.
#include "integracion/nucleo_prueba.h"

namespace tarvelin::prueba {
namespace {

using PruebaDestinos = PruebaNucleo;

// The path "Fotos2/fuera.jpg" starts with the text "Fotos", so comparing plain prefixes would
// place it inside the configured folder. The test demands a comparison by whole path components:
// the outside file opens the cloud picker, the inside one goes straight to the sync.
TEST_F(PruebaDestinos, UnArchivoDeUnaCarpetaHermanaConElMismoPrefijoEsIndependiente) {
    auto& n = crear();
    webdav->autenticado = true;
    carpeta_webdav("Fotos", {"dentro.jpg"});
    const auto fuera = dir_.escribir("Fotos2/fuera.jpg", "x");

    n.sincronizar_archivo_con_destino(fuera.string()); // the picker is cancelled
    EXPECT_EQ(ui.selector_nube, 1);
    EXPECT_EQ(ui.linea("[Archivo Contextual] Sincronización quirúrgica disparada para: fuera.jpg"),
              -1);

    // The picker count stays at 1 because a file inside a configured folder already has a
    // destination. It also gets no record of its own, as the folder covers it.
    n.sincronizar_archivo_con_destino((dir_ / "Fotos" / "dentro.jpg").string());
    EXPECT_EQ(ui.selector_nube, 1);
    EXPECT_GE(ui.linea("[Archivo Contextual] Sincronización quirúrgica disparada para: dentro.jpg"),
              0);
    EXPECT_TRUE(n.archivos_config().empty());
}

TEST_F(PruebaDestinos, CarpetaConSoloOneDriveSeAgregaSinPreguntarYPideUnaEjecucion) {
    auto& n = crear();
    onedrive->autenticado = true;
    std::filesystem::create_directories(dir_ / "Proyecto");

    n.sincronizar_carpeta_con_destino((dir_ / "Proyecto").string());

    // A sum of zero means that neither the cloud picker nor the folder picker was opened.
    EXPECT_EQ(ui.selector_nube + ui.selector_carpeta, 0);
    ASSERT_EQ(n.carpetas_config().size(), 1u);
    const auto& c = n.carpetas_config()[0];
    EXPECT_EQ(c.proveedor, "onedrive");
    EXPECT_EQ(c.nombre_drive, "Proyecto");
    EXPECT_EQ(c.id_drive, std::optional<std::string>(""));
    EXPECT_EQ(c.id_padre_drive, std::optional<std::string>("root"));
    EXPECT_EQ(c.ruta_drive_visual, std::optional<std::string>("Microsoft OneDrive / Proyecto"));
    EXPECT_TRUE(ui.hay_toast("Carpeta conectada: Proyecto", false));

    // The run is asked for a moment later; without a Google sign-in it is refused with the notice.
    const std::string aviso = "No hay una cuenta de Google conectada. Inicia sesión primero.";
    EXPECT_FALSE(ui.hay_toast(aviso, true));
    EXPECT_TRUE(esperar_hasta([&] { return ui.hay_toast(aviso, true); }, 5000));
}

TEST_F(PruebaDestinos, CancelarElSelectorDeCarpetasDeGoogleNoAgregaNada) {
    guardar_sesion_google();
    auto& n = crear();
    google->autenticado = true;
    std::filesystem::create_directories(dir_ / "Cuentas");

    n.sincronizar_carpeta_con_destino((dir_ / "Cuentas").string());

    EXPECT_EQ(ui.selector_carpeta, 1);
    EXPECT_EQ(ui.selector_nube, 0);
    EXPECT_TRUE(n.carpetas_config().empty());
    // Adding a folder requests its run with a delay, so a zero read at once would pass even with a
    // run pending. The wait gives such a run time to show up.
    esperar(1200);
    EXPECT_EQ(n.ejecuciones_iniciadas(), 0);
}

TEST_F(PruebaDestinos, UnaSubidaFallidaDejaLaListaIgualYAvisaEnLaBandeja) {
    auto& n = crear();
    dropbox->autenticado = true;
    const auto archivo = dir_.escribir("sueltos/informe.pdf", "pdf");
    // The picker's answer has to be in place before the call that opens it.
    ui.eleccion = EleccionNubeDestino{"dropbox", "", "", false};

    n.sincronizar_archivo_con_destino(archivo.string());

    EXPECT_EQ(ui.selector_nube, 1); // one account still asks
    // The upload ends after the call has returned, so the test waits for the balloon. The
    // assertion also guards the access to globos[0] below.
    ASSERT_TRUE(esperar_hasta([&] { return !ui.globos.empty(); }));
    const std::string mensaje = "No fue posible subir 'informe.pdf' a Dropbox: Cuota excedida";
    EXPECT_EQ(ui.globos[0].titulo, "Tarvelin");
    EXPECT_EQ(ui.globos[0].texto, mensaje);
    EXPECT_TRUE(ui.globos[0].es_advertencia);
    EXPECT_TRUE(ui.hay_toast(mensaje, true));
    EXPECT_GE(ui.linea("[Subida Archivo] " + mensaje), 0);
    // A file is recorded only once its upload succeeds, so the failed one leaves no entry.
    EXPECT_TRUE(n.archivos_config().empty());
}

TEST_F(PruebaDestinos, UnaSubidaLogradaSeRegistraArribaYReemplazaLaDelMismoArchivo) {
    auto& n = crear();
    webdav->autenticado = true;
    // The fake holds uploads back until released; without this call the waits below would time
    // out.
    webdav->liberar();
    const auto primero = dir_.escribir("sueltos/a.txt", "12345");
    const auto segundo = dir_.escribir("sueltos/b.txt", "1");
    ui.eleccion = EleccionNubeDestino{"webdav", "", "", false};

    // Trace of the list: a.txt gives [a], b.txt goes in front to give [b, a], and the second a.txt
    // replaces its own entry at index 1, leaving two records in the order [b, a].
    for (const auto& ruta : {primero, segundo, primero}) {
        const auto globos = ui.globos.size();
        n.sincronizar_archivo_con_destino(ruta.string());
        // Waiting for exactly one more balloon finishes each upload before the next begins, which
        // makes the order of the records predictable.
        ASSERT_TRUE(esperar_hasta([&] { return ui.globos.size() == globos + 1; }));
    }

    ASSERT_EQ(n.archivos_config().size(), 2u);
    EXPECT_EQ(n.archivos_config()[0].nombre, "b.txt"); // newest first, a.txt replaced in place
    EXPECT_EQ(n.archivos_config()[1].nombre, "a.txt");
    // The size is in bytes: "12345" was written to a.txt.
    EXPECT_EQ(n.archivos_config()[1].tamano, 5);
    EXPECT_EQ(n.archivos_config()[1].proveedor, "webdav");
    EXPECT_EQ(ui.globos.back().texto,
              "Archivo 'a.txt' sincronizado exitosamente en WebDAV / Nextcloud.");
    EXPECT_FALSE(ui.globos.back().es_advertencia);
}

} // namespace
} // namespace tarvelin::prueba
