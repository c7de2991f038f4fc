// Single files sent to Google Drive through the application core, against the local cloud
// emulator: "Re-sincronizar" replaces the same remote file instead of adding a copy, a second
// record with the same cloud and remote name asks first, and one file is never uploaded twice at
// the same time.
#include "integracion/entorno_google.h"
#include "integracion/nucleo_prueba.h"

#include "core/aplicacion/nucleo_aplicacion.h"
#include "services/proveedores/gestor_proveedores.h"

#include <gtest/gtest.h>

using namespace tarvelin;
using namespace tarvelin::prueba;

namespace {

// Drives a real NucleoAplicacion against the Drive emulator, with InterfazFalsa standing in for
// the user: its fields hold the answers to give and record the balloons, toasts and questions
// shown. Uploads finish in the background, so tests count balloons to know when one has reported,
// then compare the local records with the emulator's files.
class ArchivosIndividuales : public EntornoGoogle {
protected:
    ArchivosIndividuales() {
        asegurar_aplicacion_qt();
        guardar_token(credenciales());
        nucleo_ = std::make_unique<NucleoAplicacion>(carpeta_datos(), &ui_, &gestor_);
        ui_.escuchar(nucleo_->observador());
        nucleo_->establecer_eco_consola(false);
        ui_.eleccion = EleccionNubeDestino{"google_drive", "", "", false};
    }
    // The core goes first, while the interface, the providers and the base fixture it works with
    // still exist.
    ~ArchivosIndividuales() override { nucleo_.reset(); }

    // Runs `accion` and waits for the upload it starts to report.
    void subir_y_esperar(const std::function<void()>& accion) {
        // Counted before the action, so a fast upload is not missed. A failed ASSERT leaves only
        // this helper, and the test body goes on.
        const auto globos = ui_.globos.size();
        accion();
        ASSERT_TRUE(esperar_hasta([&] { return ui_.globos.size() == globos + 1; }, 20000));
        ASSERT_FALSE(ui_.globos.back().es_advertencia) << ui_.globos.back().texto;
    }

    // The Drive files (not trashed) named `nombre`.
    std::vector<nlohmann::ordered_json> remotos(const std::string& nombre) const {
        std::vector<nlohmann::ordered_json> r;
        // Kept in a named variable because the loop walks a part of it, which would dangle if
        // taken from a temporary.
        const auto todos = emulador_.archivos_google();
        for (const auto& a : todos["archivos"]) {
            if (a["name"] == nombre && !a.value("trashed", false)) {
                r.push_back(a);
            }
        }
        return r;
    }

    // gestor_ and ui_ are declared before nucleo_, which receives pointers to them, so they are
    // built before it and destroyed after it.
    GestorProveedores gestor_;
    InterfazFalsa ui_;
    std::unique_ptr<NucleoAplicacion> nucleo_;
};

} // namespace

TEST_F(ArchivosIndividuales, ResincronizarReemplazaElMismoArchivoRemoto) {
    auto& n = *nucleo_;
    const auto archivo = dir_.escribir("sueltos/informe.txt", "primera versión");
    subir_y_esperar([&] { n.sincronizar_archivo_con_destino(archivo.string()); });
    ASSERT_EQ(n.archivos_config().size(), 1u);
    // A copy, not a reference, so the later uploads can be compared with the first id.
    const auto id = n.archivos_config()[0].id_remoto;
    ASSERT_TRUE(id && !id->empty());
    EXPECT_EQ(n.archivos_config()[0].to_dict().value("id_remoto", ""), *id);

    dir_.escribir("sueltos/informe.txt", "segunda versión, más larga");
    subir_y_esperar([&] { n.resincronizar_archivo(0); });
    // Sending the same file again from the shell also replaces it.
    subir_y_esperar([&] { n.sincronizar_archivo_con_destino(archivo.string()); });

    const auto copias = remotos("informe.txt");
    ASSERT_EQ(copias.size(), 1u) << "no second copy beside the first";
    EXPECT_EQ(copias[0]["id"], *id);
    EXPECT_EQ(copias[0]["md5Checksum"], md5_local(archivo));
    ASSERT_EQ(n.archivos_config().size(), 1u);
    EXPECT_EQ(n.archivos_config()[0].id_remoto, id);
    // The size is in bytes: the 26 characters take 28 in UTF-8, as ó and á need two each.
    EXPECT_EQ(n.archivos_config()[0].tamano,
              static_cast<std::int64_t>(std::string("segunda versión, más larga").size()));
}

TEST_F(ArchivosIndividuales, OtroArchivoConElMismoNombrePreguntaAntesDeSobrescribir) {
    auto& n = *nucleo_;
    const auto primero = dir_.escribir("a/informe.txt", "de a");
    const auto segundo = dir_.escribir("b/informe.txt", "de b");
    subir_y_esperar([&] { n.sincronizar_archivo_con_destino(primero.string()); });
    const auto id = n.archivos_config()[0].id_remoto;

    ui_.respuesta_confirmar = false;
    const auto globos = ui_.globos.size();
    n.sincronizar_archivo_con_destino(segundo.string());
    ASSERT_EQ(ui_.preguntas.size(), 1u);
    EXPECT_NE(ui_.preguntas[0].find(primero.string()), std::string::npos) << ui_.preguntas[0];
    // Nothing signals that an upload did not happen, so the test leaves time for an unwanted one
    // to show up.
    esperar(300);
    EXPECT_EQ(ui_.globos.size(), globos) << "declined: nothing uploaded";
    EXPECT_EQ(n.archivos_config().size(), 1u);

    ui_.respuesta_confirmar = true;
    subir_y_esperar([&] { n.sincronizar_archivo_con_destino(segundo.string()); });
    EXPECT_EQ(ui_.preguntas.size(), 2u);
    const auto copias = remotos("informe.txt");
    ASSERT_EQ(copias.size(), 1u) << "overwritten, not duplicated";
    // The id of the first file with the checksum of the second: the content was replaced in place.
    // Both local files keep their own record.
    EXPECT_EQ(copias[0]["id"], *id);
    EXPECT_EQ(copias[0]["md5Checksum"], md5_local(segundo));
    EXPECT_EQ(n.archivos_config().size(), 2u);
}

TEST_F(ArchivosIndividuales, UnArchivoNoSeSubeDosVecesALaVez) {
    auto& n = *nucleo_;
    const auto archivo = dir_.escribir("sueltos/lento.txt", "contenido");
    subir_y_esperar([&] { n.sincronizar_archivo_con_destino(archivo.string()); });
    // Added after the first upload, which only creates the record. The next upload is then still
    // running when the other two calls arrive, and these are refused with the toast.
    emulador_.agregar_retraso("/upload/drive/v3/files", 1500);

    const auto globos = ui_.globos.size();
    n.resincronizar_archivo(0);
    n.resincronizar_archivo(0);
    n.sincronizar_archivo_con_destino(archivo.string());
    EXPECT_TRUE(ui_.hay_toast("'lento.txt' ya se está subiendo. Espera a que termine.", true));
    ASSERT_TRUE(esperar_hasta([&] { return ui_.globos.size() > globos; }, 20000));
    // Waits longer than the added delay, so a second upload would have reported before the count
    // is checked.
    esperar(2500);
    EXPECT_EQ(ui_.globos.size(), globos + 1) << "one upload ran";
    EXPECT_EQ(remotos("lento.txt").size(), 1u);
}
