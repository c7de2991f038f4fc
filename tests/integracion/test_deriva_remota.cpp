// Changes made on the server behind the program's back: a full run compares what it lists with
// the cache and puts the local tree back (a deleted file, a deleted folder with everything in
// it, content replaced by other bytes of the same size), in mirror mode and outside it, on each
// cloud; a run with nothing to do asks for nothing more than its listings, and a targeted run
// trusts the cache.
#include "fixtures/directorio_temporal.h"
#include "fixtures/ejecucion_motor.h"
#include "fixtures/nubes_conformidad.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace tarvelin;
using namespace tarvelin::prueba;
namespace fs = std::filesystem;

namespace {

using Parametro = std::tuple<std::string, bool>; // cloud, mirror mode

class DerivaRemota : public ::testing::TestWithParam<Parametro> {
protected:
    void SetUp() override {
        nube_ = crear_nube_conformidad(std::get<0>(GetParam()));
        if (!nube_) {
            GTEST_SKIP() << "cannot run here (Apache with mod_dav not installed)";
        }
        carpeta_.ruta_local = (local_ / "arbol").string();
        carpeta_.nombre_drive = "Copia";
        carpeta_.id_padre_drive = "root";
        for (const auto& [ruta, contenido] : ARCHIVOS) {
            local_.escribir(fs::path("arbol") / ruta, contenido);
        }
    }

    static constexpr std::pair<const char*, const char*> ARCHIVOS[] = {
        {"a.txt", "alfa"},      {"queda.txt", "se queda"},    {"sub/b.txt", "beta"},
        {"sub/c.txt", "gamma"}, {"sub/hondo/d.txt", "delta"}, {"otra/e.txt", "épsilon"},
    };

    bool espejo() const { return std::get<1>(GetParam()); }

    SenalesMotor correr(std::optional<std::vector<std::string>> especificos = std::nullopt) {
        auto w = nube_->motor({{carpeta_}, "", espejo(), std::move(especificos), &cache_});
        SenalesMotor s;
        ejecutar(*w, s);
        return s;
    }

    ArbolRemoto esperado() const {
        ArbolRemoto r;
        const fs::path raiz = local_ / "arbol";
        for (const auto& e : fs::recursive_directory_iterator(raiz)) {
            const std::string ruta = "Copia/" + fs::relative(e.path(), raiz).string();
            r[ruta] = e.is_directory()
                          ? ElementoRemoto{true, 0, ""}
                          : ElementoRemoto{false, static_cast<std::int64_t>(e.file_size()),
                                           nube_->huella(e.path())};
        }
        return r;
    }

    ArbolRemoto copia() const {
        ArbolRemoto r;
        for (const auto& [ruta, e] : nube_->arbol()) {
            if (ruta.rfind("Copia/", 0) == 0) {
                r[ruta] = e;
            }
        }
        return r;
    }

    // The remote item at `ruta` below the account's top, through a provider of its own (as
    // another client of the same account would see it).
    std::pair<std::string, std::string> buscar(ProveedorNube& p, const std::string& ruta) {
        std::string id(ID_RAIZ);
        std::string padre = id;
        for (const auto& parte : fs::path(ruta)) {
            padre = id;
            id.clear();
            for (const auto& item : p.listar_archivos_y_carpetas(padre)) {
                if (nombre_en_ruta(item) == parte.string()) {
                    id = json_util::texto(item, "id");
                }
            }
            EXPECT_FALSE(id.empty()) << ruta;
        }
        return {id, padre};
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
    DirectorioTemporal otro_;
    GestorCache cache_{datos_ / "sync_cache.json", datos_ / "sync_folders.json"};
    CarpetaSincronizada carpeta_;
};

std::string nombre_caso(const ::testing::TestParamInfo<Parametro>& info) {
    return std::get<0>(info.param) + (std::get<1>(info.param) ? "_espejo" : "_sin_espejo");
}

} // namespace

TEST_P(DerivaRemota, LaSiguienteEjecucionCompletaReparaLoCambiadoEnElServidor) {
    auto primera = correr();
    ASSERT_EQ(primera.completado, std::vector<bool>{true}) << lineas(primera);
    ASSERT_EQ(copia(), esperado()) << lineas(primera);

    // Nothing changed: no upload, no folder, no deletion, and no more listings than before
    // files were compared: one per folder (five, counting the account's top where the copy's
    // folder is looked up) and one change-feed query.
    nube_->borrar_peticiones();
    auto quieta = correr();
    EXPECT_EQ(quieta.completado, std::vector<bool>{true}) << lineas(quieta);
    EXPECT_EQ(nube_->peticiones(OperacionNube::subir), 0u) << lineas(quieta);
    EXPECT_EQ(nube_->peticiones(OperacionNube::crear_carpeta), 0u);
    EXPECT_EQ(nube_->peticiones(OperacionNube::eliminar), 0u);
    EXPECT_LE(nube_->peticiones(OperacionNube::listar), 6u);

    // Behind the program's back: a file and a folder (with a sub-folder) deleted, and one
    // file's content replaced by other bytes of the same size.
    {
        auto otro = nube_->conectar();
        ASSERT_TRUE(otro->eliminar_elemento(buscar(*otro, "Copia/a.txt").first));
        ASSERT_TRUE(otro->eliminar_elemento(buscar(*otro, "Copia/sub").first));
        const auto [id_e, padre_e] = buscar(*otro, "Copia/otra/e.txt");
        const std::string mismo_tamano = "ÉPSILON"; // as many bytes as "épsilon"
        ASSERT_EQ(mismo_tamano.size(), std::string("épsilon").size());
        const fs::path temporal = otro_.escribir("e.txt", mismo_tamano);
        ASSERT_TRUE(otro->subir_archivo(temporal.string(), "e.txt", padre_e, id_e,
                                        static_cast<std::int64_t>(mismo_tamano.size()))
                        .value("exito", false));
    }
    ASSERT_NE(copia(), esperado());

    // A targeted run for a file the cache knows unchanged trusts the cache: it asks nothing.
    nube_->borrar_peticiones();
    auto dirigida = correr(std::vector<std::string>{(local_ / "arbol" / "a.txt").string()});
    EXPECT_EQ(dirigida.completado, std::vector<bool>{true}) << lineas(dirigida);
    EXPECT_EQ(nube_->peticiones(OperacionNube::listar), 0u);
    EXPECT_EQ(nube_->peticiones(OperacionNube::subir), 0u);

    // The next full run puts everything back: the file, the folder with all its files (the
    // cache still knows them), the replaced content; and deletes nothing.
    nube_->borrar_peticiones();
    auto reparadora = correr();
    EXPECT_EQ(reparadora.completado, std::vector<bool>{true}) << lineas(reparadora);
    EXPECT_EQ(copia(), esperado()) << lineas(reparadora);
    EXPECT_EQ(nube_->peticiones(OperacionNube::subir), 5u)
        << lineas(reparadora) << ::testing::PrintToString(reparadora.archivos);
    EXPECT_EQ(nube_->peticiones(OperacionNube::eliminar), 0u) << lineas(reparadora);

    // And the run after it has nothing left to send.
    nube_->borrar_peticiones();
    auto despues = correr();
    EXPECT_EQ(despues.completado, std::vector<bool>{true}) << lineas(despues);
    EXPECT_EQ(nube_->peticiones(OperacionNube::subir), 0u) << lineas(despues);
    EXPECT_EQ(copia(), esperado());
}

// On a cloud whose listing gives the content hash the upload recorded, or where the upload learns
// the revision it left (a WebDAV ETag: in the PUT's answer, or from a HEAD where the server sends
// none, as Apache), a replacement right after the upload is seen by the very next run.
class ReemplazoConHash : public DerivaRemota {};

TEST_P(ReemplazoConHash, UnReemplazoJustoTrasLaSubidaSeVeConElHash) {
    auto primera = correr();
    ASSERT_EQ(primera.completado, std::vector<bool>{true}) << lineas(primera);
    {
        auto otro = nube_->conectar();
        const auto [id, padre] = buscar(*otro, "Copia/sub/b.txt");
        const fs::path temporal = otro_.escribir("b.txt", "BETA");
        ASSERT_TRUE(
            otro->subir_archivo(temporal.string(), "b.txt", padre, id, 4).value("exito", false));
    }
    nube_->borrar_peticiones();
    auto segunda = correr();
    EXPECT_EQ(segunda.completado, std::vector<bool>{true}) << lineas(segunda);
    EXPECT_EQ(nube_->peticiones(OperacionNube::subir), 1u) << lineas(segunda);
    EXPECT_EQ(copia(), esperado()) << lineas(segunda);
}

INSTANTIATE_TEST_SUITE_P(
    Nubes, DerivaRemota,
    ::testing::Combine(::testing::Values(std::string(ID_GOOGLE_DRIVE), std::string(ID_ONEDRIVE),
                                         std::string(ID_DROPBOX), std::string(ID_WEBDAV),
                                         std::string(ID_WEBDAV_EMULADO)),
                       ::testing::Bool()),
    nombre_caso);

INSTANTIATE_TEST_SUITE_P(
    Nubes, ReemplazoConHash,
    ::testing::Combine(::testing::Values(std::string(ID_GOOGLE_DRIVE), std::string(ID_ONEDRIVE),
                                         std::string(ID_DROPBOX), std::string(ID_WEBDAV),
                                         std::string(ID_WEBDAV_EMULADO)),
                       ::testing::Bool()),
    nombre_caso);
