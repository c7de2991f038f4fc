/*
 * Exercises the in-memory records of synced folders and single uploaded files, with no disk or
 * network involved. Records are keyed by normalised local path, so writing the same path
 * differently updates the existing record instead of adding one. A folder's destination can be
 * changed either by registering it again or by index, and both report whether the destination
 * really moved. Uploads are merged into an existing file record, then looked up by cloud and name.
 */
#include "core/aplicacion/registros_sincronizacion.h"
#include "core/motor/rutas_locales.h"

#include <gtest/gtest.h>

using namespace tarvelin;

namespace {

// Gives each test its own registry holding one folder, at index 0, whose destination is "Fotos"
// under "root" with an empty folder id.
RegistrosSincronizacion con_carpeta(const std::string& proveedor = "dropbox") {
    RegistrosSincronizacion r;
    r.poner_carpeta("/datos/fotos", {"Fotos", std::string(), std::string("root"),
                                     std::string("Dropbox / Fotos"), proveedor});
    return r;
}

} // namespace

TEST(RegistrosSincronizacion, UnaCarpetaTieneUnSoloRegistroYSeNotaSuCambioDeDestino) {
    struct Caso {
        const char* nombre;
        DestinoCarpeta destino;
        bool destino_cambiado;
        const char* proveedor;
        const char* visual;
    } casos[] = {
        {"mismo destino",
         {"Fotos", "", "root", "Dropbox / Fotos", "dropbox"},
         false,
         "dropbox",
         "Dropbox / Fotos"},
        {"sin nube dada: se queda la suya",
         {"Fotos", "", "root", std::nullopt, ""},
         false,
         "dropbox",
         "Inicio Dropbox / Fotos"},
        {"otro nombre",
         {"Imagenes", "", "root", std::nullopt, std::nullopt},
         true,
         "dropbox",
         "Inicio Dropbox / Imagenes"},
        {"otra nube",
         {"Fotos", "", "root", "OneDrive / Fotos", "onedrive"},
         true,
         "onedrive",
         "OneDrive / Fotos"},
        {"otra carpeta elegida",
         {"Fotos", "id-9", std::nullopt, "", std::nullopt},
         true,
         "dropbox",
         "Inicio Dropbox / Fotos"},
    };
    for (const auto& caso : casos) {
        // A fresh registry per case, so every destination is compared with the same starting one
        // and not with the previous case's result.
        auto r = con_carpeta();
        // The same folder written another way is the same record.
        const auto cambio = r.poner_carpeta("/datos/./fotos/", caso.destino);
        ASSERT_EQ(r.carpetas().size(), 1u) << caso.nombre;
        EXPECT_FALSE(cambio.nueva) << caso.nombre;
        // Name, ids and cloud decide this flag; the display path does not. In the second case it
        // goes from "Dropbox / Fotos" to "Inicio Dropbox / Fotos" and the destination still counts
        // as unchanged.
        EXPECT_EQ(cambio.destino_cambiado, caso.destino_cambiado) << caso.nombre;
        EXPECT_EQ(cambio.carpeta, &r.carpetas().front()) << caso.nombre;
        EXPECT_EQ(r.carpetas().front().proveedor, caso.proveedor) << caso.nombre;
        // A display path that is absent or empty is rebuilt from the resulting cloud and name, so
        // "Imagenes" with no cloud given yields "Inicio Dropbox / Imagenes".
        EXPECT_EQ(r.carpetas().front().ruta_drive_visual, caso.visual) << caso.nombre;
    }

    RegistrosSincronizacion vacio;
    const auto nueva = vacio.poner_carpeta("/datos/otra", {"Otra", {}, {}, {}, {}});
    EXPECT_TRUE(nueva.nueva);
    EXPECT_EQ(vacio.carpetas().front().proveedor, PROVEEDOR_POR_DEFECTO);
}

TEST(RegistrosSincronizacion, UnDestinoElegidoCambiaSoloLoDado) {
    auto r = con_carpeta();
    // With one folder only index 0 is valid: one past the end and a negative index are both
    // refused.
    EXPECT_FALSE(r.cambiar_destino(1, {}));
    EXPECT_FALSE(r.cambiar_destino(-1, {}));

    SeleccionCarpetaNube eleccion;
    eleccion.id_drive = "id-7";
    eleccion.ruta_drive_visual = "Dropbox / Trabajo";
    const auto cambio = r.cambiar_destino(0, eleccion);
    ASSERT_TRUE(cambio);
    EXPECT_TRUE(cambio->destino_cambiado);
    const auto& carpeta = r.carpetas().front();
    EXPECT_EQ(carpeta.id_drive, "id-7");
    EXPECT_EQ(carpeta.id_padre_drive, std::nullopt); // the ids always take the answer
    EXPECT_EQ(carpeta.nombre_drive, "Fotos");
    EXPECT_EQ(carpeta.proveedor, "dropbox");
}

TEST(RegistrosSincronizacion, QuitarFueraDeRangoNoHaceNada) {
    auto r = con_carpeta();
    EXPECT_FALSE(r.quitar_carpeta(1));
    EXPECT_FALSE(r.quitar_archivo(0));
    EXPECT_FALSE(r.archivo(0));
    // The removed record is handed back, so its path can still be read once the list is empty.
    const auto quitada = r.quitar_carpeta(0);
    ASSERT_TRUE(quitada);
    EXPECT_EQ(quitada->ruta_local, normalizar_ruta("/datos/fotos"));
    EXPECT_TRUE(r.carpetas().empty());
}

TEST(RegistrosSincronizacion, UnArchivoDeUnaCarpetaRegistradaEsDeEsaCarpeta) {
    auto r = con_carpeta();
    EXPECT_NE(r.carpeta_que_contiene("/datos/fotos/2024/a.jpg"), nullptr);
    EXPECT_NE(r.carpeta_que_contiene("/datos/fotos/../fotos/a.jpg"), nullptr);
    // "/datos/fotos-viejas" begins with the text "/datos/fotos" but is a sibling, so matching has
    // to stop at a path separator.
    EXPECT_EQ(r.carpeta_que_contiene("/datos/fotos-viejas/a.jpg"), nullptr);
    EXPECT_EQ(r.carpeta_que_contiene("/datos/a.jpg"), nullptr);
}

TEST(RegistrosSincronizacion, UnaSubidaReemplazaElRegistroDelMismoArchivo) {
    RegistrosSincronizacion r;
    ArchivoIndividual a;
    a.local = "/datos/a.txt";
    a.nombre = "a.txt";
    a.proveedor = "google_drive";
    a.id_remoto = "id-a";
    r.anotar_subida(a);
    ArchivoIndividual b = a;
    b.local = "/datos/b.txt";
    b.nombre = "b.txt";
    b.id_remoto = std::nullopt;
    r.anotar_subida(b);
    ASSERT_EQ(r.archivos().size(), 2u);
    EXPECT_EQ(r.archivos().front().nombre, "b.txt"); // the newest first

    // Again, without a reported id and to the same place: the record keeps its remote file.
    // The same file written another way is the same record.
    ArchivoIndividual otra_vez = a;
    otra_vez.local = "/datos/./sub/../a.txt";
    otra_vez.id_remoto = std::nullopt;
    otra_vez.tamano = 42;
    // The merge happens in place: the record stays at index 1, behind b.txt, takes the new size
    // and keeps "id-a".
    r.anotar_subida(otra_vez);
    ASSERT_EQ(r.archivos().size(), 2u);
    EXPECT_EQ(r.archivos()[1].id_remoto, "id-a");
    EXPECT_EQ(r.archivos()[1].tamano, 42);
    EXPECT_EQ(r.archivos()[1].local, normalizar_ruta("/datos/a.txt"));
    // To another cloud the old id means nothing there.
    ArchivoIndividual a_otra_nube = otra_vez;
    a_otra_nube.proveedor = "dropbox";
    r.anotar_subida(a_otra_nube);
    EXPECT_EQ(r.archivos()[1].id_remoto, std::nullopt);

    // The lookup follows the latest cloud, so the same name is no longer found under the previous
    // one.
    EXPECT_EQ(r.archivo_con_destino("dropbox", "a.txt"), &r.archivos()[1]);
    EXPECT_EQ(r.archivo_con_destino("google_drive", "a.txt"), nullptr);
}
