#include "utils/almacenamiento_protegido.h"

#include "fixtures/directorio_temporal.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>

using namespace tarvelin;
using prueba::DirectorioTemporal;
using prueba::VariableEntorno;

namespace {

class AlmacenamientoProtegido : public ::testing::Test {
protected:
    DirectorioTemporal dir;
    DirectorioTemporal claves;
    VariableEntorno clave{"TARVELIN_ARCHIVO_CLAVE", (claves / "clave_a").string()};
};

const std::string JSON_TOKEN = R"({"access_token": "ya29.x", "refresh_token": "1//y"})";

} // namespace

TEST_F(AlmacenamientoProtegido, IdaYVueltaConPrefijoSinTemporalYClavePrivada) {
    auto ruta = dir / "sub" / "token.pickle";
    std::string binario("a\0b\xff", 4);
    ASSERT_TRUE(guardar_archivo_protegido(ruta, binario));
    auto bruto = DirectorioTemporal::leer(ruta);
    EXPECT_EQ(bruto.substr(0, 21), "TARV_SECURE_DPAPI_V1:");
    EXPECT_EQ(bruto.find(binario), std::string::npos) << "content must not be stored in clear";
    EXPECT_EQ(leer_archivo_protegido(ruta), binario);
    EXPECT_FALSE(std::filesystem::exists(dir / "sub" / "token.pickle.tmp"));

    struct stat st {};
    ASSERT_EQ(::stat((claves / "clave_a").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600);
    EXPECT_EQ(st.st_size, 32);
}

TEST_F(AlmacenamientoProtegido, ContenidoVacioEsSoloElPrefijo) {
    auto ruta = dir / "vacio.json";
    ASSERT_TRUE(guardar_archivo_protegido(ruta, ""));
    EXPECT_EQ(DirectorioTemporal::leer(ruta), "TARV_SECURE_DPAPI_V1:");
    EXPECT_EQ(leer_archivo_protegido(ruta), "");
    EXPECT_EQ(leer_archivo_protegido(dir / "no_existe.json"), "");
}

TEST_F(AlmacenamientoProtegido, FormatosQueSeLeen) {
    auto sellado_legado = cifrar_dpapi(JSON_TOKEN, entropia_legada());
    auto sellado_actual = cifrar_dpapi(JSON_TOKEN);
    ASSERT_TRUE(sellado_legado && sellado_actual);
    struct Caso {
        const char* nombre;
        std::string archivo;
    };
    const Caso casos[] = {
        {"prefijo antiguo, entropia legada", "BRISE_SECURE_DPAPI_V1:" + *sellado_legado},
        {"prefijo antiguo, entropia actual", "BRISE_SECURE_DPAPI_V1:" + *sellado_actual},
        {"prefijo actual, entropia legada", "TARV_SECURE_DPAPI_V1:" + *sellado_legado},
        {"JSON plano sin prefijo", JSON_TOKEN},
        {"prefijo actual y JSON plano", "TARV_SECURE_DPAPI_V1:" + JSON_TOKEN},
    };
    for (const auto& c : casos) {
        auto ruta = dir.escribir("f.json", c.archivo);
        EXPECT_EQ(leer_archivo_protegido(ruta), JSON_TOKEN) << c.nombre;
    }
}

TEST_F(AlmacenamientoProtegido, EntropiaExplicitaIncorrectaDevuelveLosBytes) {
    auto sellado = cifrar_dpapi("secreto", std::string_view("otra-entropia"));
    ASSERT_TRUE(sellado);
    EXPECT_EQ(descifrar_dpapi(*sellado, std::string_view("otra-entropia")), "secreto");
    EXPECT_EQ(descifrar_dpapi(*sellado, entropia_aplicacion()), *sellado);
    // Without an explicit entropy only the two known ones are tried.
    EXPECT_EQ(descifrar_dpapi(*sellado), *sellado);
    EXPECT_EQ(cifrar_dpapi(""), std::string{});
}

TEST_F(AlmacenamientoProtegido, SelladoConOtraClaveVuelveEnBruto) {
    auto ruta = dir / "token.pickle";
    ASSERT_TRUE(guardar_archivo_protegido(ruta, JSON_TOKEN));
    auto blob = DirectorioTemporal::leer(ruta).substr(21);
    VariableEntorno otra_clave("TARVELIN_ARCHIVO_CLAVE", (claves / "clave_b").string());
    EXPECT_EQ(leer_archivo_protegido(ruta), blob);
}

TEST_F(AlmacenamientoProtegido, GuardarImposibleDevuelveFalsoSinTemporal) {
    auto archivo = dir.escribir("soy_un_archivo", "x");
    EXPECT_FALSE(guardar_archivo_protegido(archivo / "token.pickle", JSON_TOKEN));
    std::filesystem::create_directory(dir / "carpeta.json");
    EXPECT_FALSE(guardar_archivo_protegido(dir / "carpeta.json", JSON_TOKEN));
    EXPECT_FALSE(std::filesystem::exists(dir / "carpeta.json.tmp"));
}

TEST_F(AlmacenamientoProtegido, GuardadosSimultaneosNoSeMezclan) {
    auto ruta = dir / "onedrive_token.json";
    std::vector<std::thread> hilos;
    for (int i = 0; i < 8; ++i) {
        hilos.emplace_back([&, i] {
            for (int k = 0; k < 20; ++k) {
                guardar_archivo_protegido(ruta, "token-" + std::to_string(i));
            }
        });
    }
    for (auto& h : hilos) {
        h.join();
    }
    auto leido = leer_archivo_protegido(ruta);
    EXPECT_EQ(leido.substr(0, 6), "token-");
    EXPECT_EQ(leido.size(), 7u);
    EXPECT_FALSE(std::filesystem::exists(dir / "onedrive_token.json.tmp"));
}

TEST_F(AlmacenamientoProtegido, TextoSeguro) {
    EXPECT_EQ(cifrar_texto_seguro(""), "");
    EXPECT_EQ(descifrar_texto_seguro(""), "");
    const std::string texto = "contraseña con ñ y \"comillas\"";
    auto protegido = cifrar_texto_seguro(texto);
    ASSERT_FALSE(protegido.empty());
    EXPECT_EQ(protegido.find_first_of("+/"), std::string::npos) << "URL-safe alphabet";
    EXPECT_EQ(descifrar_texto_seguro(protegido), texto);
    EXPECT_EQ(descifrar_texto_seguro("no es base64 !!"), "no es base64 !!");
    EXPECT_EQ(descifrar_texto_seguro("aG9sYQ=="), "aG9sYQ==");
}
