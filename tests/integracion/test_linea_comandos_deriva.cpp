// Through the real program against Apache WebDAV: what is deleted on the server by hand comes
// back with the next run, and mirror mode's delete guard counts what a folder's deletion takes
// with it.
#include "fixtures/servidor_webdav.h"
#include "integracion/programa_tarvelin.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

using namespace tarvelin;
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

bool contiene(const std::string& texto, const std::string& parte) {
    return texto.find(parte) != std::string::npos;
}

class LineaComandosDeriva : public ::testing::Test {
protected:
    void SetUp() override {
        if (!prueba::ServidorWebDAV::disponible()) {
            GTEST_SKIP() << "Apache with mod_dav is not installed";
        }
        servidor_ = std::make_unique<prueba::ServidorWebDAV>();
        entorno_.fijar("TARVELIN_WEBDAV_PASSWORD", servidor_->contrasena());
        std::string todo;
        ASSERT_EQ(ejecutar({"--connect", "webdav", "--url", servidor_->url(), "--user",
                            servidor_->usuario()},
                           &todo),
                  0)
            << todo;
        // Four files at the top and six in a sub-folder.
        for (int i = 0; i < 4; ++i) {
            entorno_.dir().escribir("Deriva/f" + std::to_string(i) + ".txt", std::to_string(i));
        }
        for (int i = 0; i < 6; ++i) {
            entorno_.dir().escribir("Deriva/sub/s" + std::to_string(i) + ".txt",
                                    "s" + std::to_string(i));
        }
        ASSERT_EQ(ejecutar({"--add-folder", carpeta().string(), "--provider", "webdav"}, &todo), 0)
            << todo;
        ASSERT_EQ(ejecutar({"--sync-once"}, &todo), 0) << todo;
    }

    fs::path carpeta() const { return entorno_.dir() / "Deriva"; }
    fs::path remota() const { return servidor_->raiz() / "Deriva"; }

    int ejecutar(std::vector<std::string> argumentos, std::string* todo = nullptr) {
        return prueba::ejecutar_programa(entorno_, std::move(argumentos), todo);
    }

    void activar_espejo() {
        const fs::path ruta = entorno_.carpeta_datos() / "config_sync.json";
        Json config = Json::parse(prueba::DirectorioTemporal::leer(ruta));
        config["ajustes"]["modo_espejo"] = true;
        entorno_.dir().escribir(ruta.lexically_relative(entorno_.dir().ruta()), config.dump(4));
    }

    // Every file of the local tree is on the server with the same content.
    void comprobar_copia() const {
        for (const auto& e : fs::recursive_directory_iterator(carpeta())) {
            if (e.is_regular_file()) {
                const fs::path remoto = remota() / fs::relative(e.path(), carpeta());
                ASSERT_TRUE(fs::exists(remoto)) << remoto;
                EXPECT_EQ(prueba::DirectorioTemporal::leer(remoto),
                          prueba::DirectorioTemporal::leer(e.path()))
                    << remoto;
            }
        }
    }

    prueba::EntornoPrograma entorno_;
    std::unique_ptr<prueba::ServidorWebDAV> servidor_;
};

} // namespace

TEST_F(LineaComandosDeriva, LoBorradoEnElServidorVuelveEnLaSiguienteEjecucion) {
    for (const bool espejo : {false, true}) {
        SCOPED_TRACE(espejo ? "mirror on" : "mirror off");
        if (espejo) {
            activar_espejo();
        }
        fs::remove(remota() / "f0.txt");
        fs::remove_all(remota() / "sub");
        std::string todo;
        ASSERT_EQ(ejecutar({"--sync-once"}, &todo), 0) << todo;
        comprobar_copia();
    }
}

TEST_F(LineaComandosDeriva, LaGuardiaCuentaLoQueHayDentroDeUnaCarpetaBorrada) {
    activar_espejo();
    // The sub-folder holds six of the ten files: its deletion would take 7 of the 11 remote
    // items (the folder and its files), past the guard's half.
    fs::remove_all(carpeta() / "sub");
    std::string todo;
    EXPECT_EQ(ejecutar({"--sync-once"}, &todo), 1) << todo;
    EXPECT_TRUE(contiene(todo, "Modo espejo: se eliminarían 7 de 11 elementos remotos")) << todo;
    EXPECT_TRUE(contiene(todo, "--allow-mass-delete")) << todo;
    EXPECT_TRUE(fs::exists(remota() / "sub" / "s5.txt")) << todo;

    ASSERT_EQ(ejecutar({"--sync-once", "--allow-mass-delete"}, &todo), 0) << todo;
    EXPECT_FALSE(fs::exists(remota() / "sub")) << todo;
    EXPECT_TRUE(fs::exists(remota() / "f3.txt"));
}
