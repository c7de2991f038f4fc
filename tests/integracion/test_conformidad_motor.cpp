// The engine end to end on each of the four clouds: a first run, the remote copy compared with
// the local tree item by item and digest by digest, a run with nothing to send, a change, mirror
// mode and a targeted run, with an excluded pattern left out throughout.
#include "fixtures/directorio_temporal.h"
#include "fixtures/ejecucion_motor.h"
#include "fixtures/nubes_conformidad.h"

#include <gtest/gtest.h>

using namespace tarvelin;
using namespace tarvelin::prueba;
namespace fs = std::filesystem;

namespace {

class MotorEnCadaNube : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        nube_ = crear_nube_conformidad(GetParam());
        if (!nube_) {
            GTEST_SKIP() << GetParam() << " cannot run here (Apache with mod_dav not installed)";
        }
        carpeta_.ruta_local = arbol_local().string();
        carpeta_.nombre_drive = "Copia";
        carpeta_.id_padre_drive = "root";
    }

    fs::path arbol_local() const { return local_ / "arbol"; }

    SenalesMotor correr(bool espejo = false,
                        std::optional<std::vector<std::string>> especificos = std::nullopt) {
        auto w = nube_->motor({{carpeta_}, ".git, *.tmp", espejo, std::move(especificos), &cache_});
        SenalesMotor s;
        ejecutar(*w, s);
        return s;
    }

    // The local tree as the remote copy should hold it.
    ArbolRemoto esperado() const {
        ArbolRemoto r;
        for (const auto& e : fs::recursive_directory_iterator(arbol_local())) {
            const std::string ruta = "Copia/" + fs::relative(e.path(), arbol_local()).string();
            if (e.path().extension() == ".tmp") {
                continue;
            }
            if (e.is_directory()) {
                r[ruta] = {true, 0, ""};
            } else {
                r[ruta] = {false, static_cast<std::int64_t>(e.file_size()),
                           nube_->huella(e.path())};
            }
        }
        return r;
    }

    // The remote copy, below its folder.
    ArbolRemoto copia() const {
        ArbolRemoto r;
        for (const auto& [ruta, e] : nube_->arbol()) {
            if (ruta.rfind("Copia/", 0) == 0) {
                r[ruta] = e;
            }
        }
        return r;
    }

    static std::string lineas(const SenalesMotor& s) {
        std::string r;
        for (const auto& l : s.mensajes) {
            r += l + "\n";
        }
        return r;
    }

    std::unique_ptr<NubeConformidad> nube_;
    DirectorioTemporal local_;
    DirectorioTemporal datos_;
    GestorCache cache_{datos_ / "sync_cache.json", datos_ / "sync_folders.json"};
    CarpetaSincronizada carpeta_;
};

std::string nombre_caso(const ::testing::TestParamInfo<std::string>& info) {
    return info.param;
}

} // namespace

TEST_P(MotorEnCadaNube, PrimeraSinCambiosCambioEspejoYDirigida) {
    local_.escribir("arbol/a.txt", "alfa");
    local_.escribir("arbol/vacío.txt", "");
    local_.escribir("arbol/año/niño 'citado' #1.txt", "contenido ñ");
    local_.escribir("arbol/año/it's & 100%.txt", "apóstrofo");
    local_.escribir("arbol/x/y/z/hondo.txt", "hondo");
    local_.escribir("arbol/x/quitar.txt", "se irá");
    // Past the single-request limit of Google Drive and of OneDrive.
    local_.escribir("arbol/grande.bin", std::string(6 * 1024 * 1024 + 3, 'g'));
    fs::create_directories(arbol_local() / "solo carpeta" / "vacía");
    local_.escribir("arbol/basura.tmp", "excluded");

    // First run: the remote copy is the local tree.
    auto primera = correr();
    ASSERT_EQ(primera.completado, std::vector<bool>{true}) << lineas(primera);
    EXPECT_EQ(copia(), esperado()) << lineas(primera);

    // Nothing changed: nothing goes up.
    nube_->borrar_peticiones();
    auto segunda = correr();
    EXPECT_EQ(segunda.completado, std::vector<bool>{true}) << lineas(segunda);
    EXPECT_EQ(nube_->peticiones(OperacionNube::subir), 0u) << lineas(segunda);
    EXPECT_TRUE(segunda.notificaciones.empty()) << "nothing to transfer, no finishing notice";
    ASSERT_FALSE(segunda.progreso.empty());
    EXPECT_EQ(segunda.progreso.back(), 100);
    EXPECT_EQ(copia(), esperado());

    // One file changed: it alone goes up and replaces the remote one.
    local_.escribir("arbol/año/it's & 100%.txt", "apóstrofo, otra vez y más largo");
    nube_->borrar_peticiones();
    auto cambio = correr();
    EXPECT_EQ(cambio.completado, std::vector<bool>{true}) << lineas(cambio);
    EXPECT_EQ(nube_->peticiones(OperacionNube::subir), 1u);
    ASSERT_EQ(cambio.notificaciones.size(), 1u);
    EXPECT_EQ(cambio.notificaciones[0].first, "Sincronización finalizada: 1 elementos procesados.");
    EXPECT_EQ(copia(), esperado()) << lineas(cambio);

    // Mirror mode: what left the local tree leaves the remote copy.
    fs::remove(arbol_local() / "x" / "quitar.txt");
    auto espejo = correr(true);
    EXPECT_EQ(espejo.completado, std::vector<bool>{true}) << lineas(espejo);
    EXPECT_EQ(copia(), esperado()) << lineas(espejo);

    // A targeted run for a file in new nested folders makes the chain and sends the file.
    const fs::path nuevo = local_.escribir("arbol/nueva/sub/d.txt", "delta");
    nube_->borrar_peticiones();
    auto dirigida = correr(false, std::vector<std::string>{nuevo.string()});
    EXPECT_EQ(dirigida.completado, std::vector<bool>{true}) << lineas(dirigida);
    EXPECT_EQ(nube_->peticiones(OperacionNube::subir), 1u);
    EXPECT_EQ(copia(), esperado()) << lineas(dirigida);
}

INSTANTIATE_TEST_SUITE_P(Nubes, MotorEnCadaNube, ::testing::ValuesIn(ids_nubes_conformidad()),
                         nombre_caso);
