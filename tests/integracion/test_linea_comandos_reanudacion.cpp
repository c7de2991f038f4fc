// A `--sync-once` killed with SIGKILL in the middle of its uploads, then run again, with the real
// program binary against the emulator's WebDAV server (whose runs decide from the cache alone,
// so every finished upload the cache forgot would be sent again): the second run sends what the
// first had not finished, plus at most the uploads that were in flight and the cache journal's
// last batch.
#include "core/diario_cache.h"
#include "fixtures/emulador.h"
#include "integracion/programa_tarvelin.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <thread>

using namespace tarvelin;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

constexpr int ARCHIVOS = 120;
constexpr int HILOS = 5; // the default pool

class ReanudacionLineaComandos : public ::testing::Test {
protected:
    ReanudacionLineaComandos() {
        const Json datos = emulador_.control("GET", "/_control/webdav");
        url_ = datos["url"];
        usuario_ = datos["usuario"];
        entorno_.fijar("TARVELIN_WEBDAV_PASSWORD", datos["contrasena"].get<std::string>());
        ruta_url_ = url_.substr(url_.find('/', url_.find("//") + 2));
    }

    int ejecutar(std::vector<std::string> argumentos, std::string* todo = nullptr) {
        return prueba::ejecutar_programa(entorno_, std::move(argumentos), todo);
    }

    // PUTs into the synchronised folder that the server completed.
    std::size_t subidas_completadas() const {
        std::size_t n = 0;
        for (const auto& p : emulador_.peticiones()) {
            const int estado = p.value("estado", 0);
            if (p.value("metodo", "") == "PUT" &&
                p.value("ruta", "").find("/Lote/") != std::string::npos && estado >= 200 &&
                estado < 300) {
                ++n;
            }
        }
        return n;
    }

    prueba::EmuladorNube emulador_;
    prueba::EntornoPrograma entorno_;
    std::string url_;
    std::string usuario_;
    std::string ruta_url_;
};

} // namespace

TEST_F(ReanudacionLineaComandos, TrasUnSigkillSoloSeReenvianLasEnCursoYElUltimoLote) {
    const fs::path carpeta = entorno_.dir() / "Lote";
    for (int i = 0; i < ARCHIVOS; ++i) {
        entorno_.dir().escribir("Lote/c" + std::to_string(i % 4) + "/f" + std::to_string(i) +
                                    ".txt",
                                "contenido " + std::to_string(i));
    }
    std::string todo;
    ASSERT_EQ(ejecutar({"--connect", "webdav", "--url", url_, "--user", usuario_}, &todo), 0)
        << todo;
    ASSERT_EQ(ejecutar({"--add-folder", carpeta.string(), "--provider", "webdav"}, &todo), 0)
        << todo;
    // Each upload takes a while, so the run is surely in the middle of them when it is killed.
    emulador_.agregar_retraso(ruta_url_, 60, "PUT");

    {
        prueba::ProgramaTarvelin primera(entorno_, {"--sync-once"});
        for (int i = 0; i < 1200 && subidas_completadas() < ARCHIVOS / 2; ++i) {
            std::this_thread::sleep_for(10ms);
        }
        ASSERT_GE(subidas_completadas(), static_cast<std::size_t>(ARCHIVOS / 2)) << primera.todo();
        ASSERT_FALSE(primera.ha_terminado()) << "the run ended before the kill";
        primera.senal(SIGKILL);
        ASSERT_EQ(primera.esperar(), -SIGKILL);
    }
    // Uploads in flight at the kill may still be finished by the server.
    std::this_thread::sleep_for(300ms);
    const std::size_t al_matar = subidas_completadas();
    ASSERT_LT(al_matar, static_cast<std::size_t>(ARCHIVOS));
    EXPECT_TRUE(fs::exists(entorno_.carpeta_datos() / "sync_cache.json.diario"));

    ASSERT_EQ(ejecutar({"--sync-once"}, &todo), 0) << todo;
    const std::size_t segunda = subidas_completadas() - al_matar;
    const std::size_t faltaban = ARCHIVOS - al_matar;
    EXPECT_GE(segunda, faltaban);
    EXPECT_LE(segunda - faltaban, HILOS + DiarioCache::LINEAS_POR_LOTE) << todo;
    // The end of the second run folded the journal into the cache.
    EXPECT_FALSE(fs::exists(entorno_.carpeta_datos() / "sync_cache.json.diario"));
    ASSERT_EQ(ejecutar({"--sync-once"}, &todo), 0) << todo;
    EXPECT_EQ(subidas_completadas(), al_matar + segunda) << "a third run sends nothing";
}
