// A listing page beyond the page bounds (utils/pagina_listado.h) on each of the four clouds, in
// mirror mode: the page is refused and the run reports the folder as unreadable, never as an
// empty one. Nothing is deleted, made twice or sent because of it; the next run with honest
// pages mirrors as usual.
#include "fixtures/directorio_temporal.h"
#include "fixtures/ejecucion_motor.h"
#include "fixtures/nubes_conformidad.h"
#include "services/proveedores/fallo_proveedor.h"
#include "services/proveedores/webdav/multistatus_webdav.h"
#include "utils/json_seguro.h"
#include "utils/pagina_listado.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tarvelin;
using namespace tarvelin::prueba;
namespace fs = std::filesystem;

namespace {

// One entry more than a page may hold, under the key of each JSON cloud.
std::string pagina_json_excesiva() {
    std::string entradas;
    entradas.reserve(2 * (MAXIMO_ENTRADAS_PAGINA + 1));
    for (std::size_t i = 0; i <= MAXIMO_ENTRADAS_PAGINA; ++i) {
        entradas += i == 0 ? "{}" : ",{}";
    }
    return R"({"files":[)" + entradas + R"(],"entries":[)" + entradas + R"(],"value":[)" +
           entradas + R"(],"has_more":false})";
}

std::string multistatus_excesivo() {
    std::string xml = R"(<?xml version="1.0" encoding="utf-8"?><d:multistatus xmlns:d="DAV:">)";
    for (std::size_t i = 0; i <= webdav::MAXIMO_ELEMENTOS_MULTISTATUS; ++i) {
        xml += "<d:response><d:href>/x" + std::to_string(i) + "</d:href></d:response>";
    }
    return xml + "</d:multistatus>";
}

class ListadoExcesivo : public ::testing::TestWithParam<std::string> {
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

    SenalesMotor correr() {
        auto w = nube_->motor({{carpeta_}, "", true, std::nullopt, &cache_});
        SenalesMotor s;
        ejecutar(*w, s);
        return s;
    }

    static std::string lineas(const SenalesMotor& s) {
        std::string r;
        for (const auto& l : s.mensajes) {
            r += l + "\n";
        }
        return r;
    }

    static bool alguna_linea_contiene(SenalesMotor& s, const std::string& texto) {
        std::lock_guard g(s.m);
        return std::any_of(s.mensajes.begin(), s.mensajes.end(), [&](const std::string& l) {
            return l.find(texto) != std::string::npos;
        });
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

TEST_P(ListadoExcesivo, EnEspejoNoBorraNadaYLoDiceComoFallo) {
    local_.escribir("arbol/a.txt", "alfa");
    local_.escribir("arbol/sub/b.txt", "beta");
    local_.escribir("arbol/sobra.txt", "se irá");
    auto primera = correr();
    ASSERT_EQ(primera.completado, std::vector<bool>{true}) << lineas(primera);
    const ArbolRemoto antes = nube_->arbol();
    ASSERT_TRUE(antes.count("Copia/sobra.txt"));
    const auto proveedor = nube_->conectar();
    std::string id_copia;
    for (const auto& e : proveedor->listar_carpetas("root")) {
        if (json_util::texto(e, "name") == "Copia") {
            id_copia = json_util::texto(e, "id");
        }
    }
    ASSERT_FALSE(id_copia.empty());

    // Every listing gets the oversized page. The provider gives no entries and records why.
    const std::string excesiva =
        GetParam() == "webdav" ? multistatus_excesivo() : pagina_json_excesiva();
    nube_->responder_listado(excesiva, 1000);
    EXPECT_TRUE(proveedor->listar_archivos_y_carpetas(id_copia).empty());
    const FalloProveedor fallo = fallo_proveedor_hilo();
    EXPECT_EQ(fallo.tipo, TipoFallo::operacion);
    EXPECT_NE(fallo.detalle.find("listado ilegible"), std::string::npos) << fallo.detalle;
    EXPECT_NE(fallo.detalle.find(std::to_string(MAXIMO_ENTRADAS_PAGINA)), std::string::npos)
        << fallo.detalle;

    // A mirror run into that folder leaves it as it was and says the folder could not be read.
    carpeta_.id_drive = id_copia;
    carpeta_.id_padre_drive = std::nullopt;
    fs::remove(local_ / "arbol" / "sobra.txt");
    nube_->borrar_peticiones();
    auto rechazada = correr();
    EXPECT_TRUE(alguna_linea_contiene(rechazada, "No se pudo leer la carpeta remota"))
        << lineas(rechazada);
    EXPECT_TRUE(alguna_linea_contiene(rechazada, "listado ilegible")) << lineas(rechazada);
    EXPECT_EQ(nube_->peticiones(OperacionNube::eliminar), 0u);
    EXPECT_EQ(nube_->peticiones(OperacionNube::crear_carpeta), 0u);
    EXPECT_EQ(nube_->peticiones(OperacionNube::subir), 0u);
    EXPECT_EQ(nube_->arbol(), antes);

    // Honest pages again: mirror mode removes what left the local tree, and only that.
    nube_->limpiar_fallos();
    auto despues = correr();
    EXPECT_EQ(despues.completado, std::vector<bool>{true}) << lineas(despues);
    ArbolRemoto esperado = antes;
    esperado.erase("Copia/sobra.txt");
    EXPECT_EQ(nube_->arbol(), esperado);
}

INSTANTIATE_TEST_SUITE_P(Nubes, ListadoExcesivo, ::testing::ValuesIn(ids_nubes_conformidad()),
                         nombre_caso);
