// The engine on each of the four clouds with a file rewritten in place while it uploads (same
// size, its old modification time put back): the run sends it again, the cloud ends with the
// new content, and the next run has nothing to send. The upload is slowed by the run's own speed
// limit so that the rewrite meets it on its way; large enough for the chunked paths of Google
// Drive (resumable) and OneDrive (upload session).
#include "fixtures/directorio_temporal.h"
#include "fixtures/ejecucion_motor.h"
#include "fixtures/nubes_conformidad.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

using namespace tarvelin;
using namespace tarvelin::prueba;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kTamano = 6 * 1024 * 1024 + 17;
constexpr std::int64_t kLimite = 2 * 1024 * 1024; // bytes per second: 3 s per upload

std::string patron(char semilla) {
    std::string datos(static_cast<std::size_t>(kTamano), '\0');
    for (std::size_t i = 0; i < datos.size(); ++i) {
        datos[i] = static_cast<char>(semilla + (i * 7 + i / 1021) % 26);
    }
    return datos;
}

void reescribir_en_sitio(const fs::path& ruta, const std::string& nuevo) {
    const auto mtime = fs::last_write_time(ruta);
    {
        std::fstream archivo(ruta, std::ios::in | std::ios::out | std::ios::binary);
        archivo.write(nuevo.data(), static_cast<std::streamsize>(nuevo.size()));
    }
    fs::last_write_time(ruta, mtime);
}

class SubidaVerificada : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        nube_ = crear_nube_conformidad(GetParam());
        if (!nube_) {
            GTEST_SKIP() << GetParam() << " cannot run here (Apache with mod_dav not installed)";
        }
        carpeta_.ruta_local = (local_ / "arbol").string();
        carpeta_.nombre_drive = "Copia";
        carpeta_.id_padre_drive = "root";
    }

    std::unique_ptr<WorkerThread> motor() {
        return nube_->motor({{carpeta_}, "", false, std::nullopt, &cache_, kLimite});
    }

    std::unique_ptr<NubeConformidad> nube_;
    DirectorioTemporal local_;
    DirectorioTemporal datos_;
    GestorCache cache_{datos_ / "sync_cache.json", datos_ / "sync_folders.json"};
    CarpetaSincronizada carpeta_;
};

TEST_P(SubidaVerificada, UnArchivoReescritoMientrasSubeSeEnviaOtraVez) {
    const std::string nuevo = patron('N');
    const fs::path archivo = local_.escribir("arbol/grande.bin", patron('a'));

    auto w = motor();
    SenalesMotor s;
    std::thread escritor;
    // The transfers start right after this status; the rewrite comes while the upload runs.
    QObject::connect(
        w.get(), &WorkerThread::estado_general, w.get(),
        [&](const QString& texto) {
            if (texto.startsWith("Sincronizando: ") && !escritor.joinable()) {
                escritor = std::thread([&] {
                    std::this_thread::sleep_for(300ms);
                    reescribir_en_sitio(archivo, nuevo);
                });
            }
        },
        Qt::DirectConnection);
    ejecutar(*w, s);
    ASSERT_TRUE(escritor.joinable()) << "no transfer phase";
    escritor.join();

    EXPECT_EQ(s.completado, std::vector<bool>{true});
    EXPECT_TRUE(s.hay_mensaje("[Verificación] 'grande.bin' cambió mientras se subía; se envía de "
                              "nuevo."));
    EXPECT_EQ(s.estados.back(), "¡Estructura 100% sincronizada y al día!");
    const ArbolRemoto arbol = nube_->arbol();
    ASSERT_TRUE(arbol.count("Copia/grande.bin"));
    EXPECT_EQ(arbol.at("Copia/grande.bin"),
              (ElementoRemoto{false, kTamano, nube_->huella(archivo)}));

    // What the cache recorded is the new content: nothing more to send.
    auto otra = motor();
    SenalesMotor s2;
    ejecutar(*otra, s2);
    EXPECT_TRUE(s2.archivos.empty());
    EXPECT_EQ(nube_->arbol().at("Copia/grande.bin").huella, nube_->huella(archivo));
}

INSTANTIATE_TEST_SUITE_P(Nubes, SubidaVerificada, ::testing::ValuesIn(ids_nubes_conformidad()),
                         [](const auto& info) { return info.param; });

} // namespace
