// The Google Drive service's folder, listing, trash and delete operations against the emulator.
#include "integracion/entorno_google.h"

#include "services/proveedores/google/error_drive.h"

#include <QString>

#include <algorithm>

using namespace tarvelin;
using namespace tarvelin::google;
using Json = nlohmann::ordered_json;

namespace {

// Each test seeds the emulator behind the service's back, calls the service, and then checks two
// things: what the service returned, and which requests the emulator recorded or what it now
// stores.
class OperacionesDrive : public prueba::EntornoGoogle {
protected:
    void SetUp() override {
        // The client comes out of the service, so the service is built first. A failed assertion
        // here makes GoogleTest skip the test body, which dereferences cliente_ without checking
        // it.
        servicio_ = crear_servicio();
        cliente_ = servicio_->construir_cliente(credenciales());
        ASSERT_TRUE(cliente_);
    }

    // Creates the folder straight in the emulator, not through the service, so a fault in
    // crear_carpeta cannot disturb the listing tests. Returns the id the emulator gave it.
    std::string sembrar_carpeta(const std::string& nombre, const std::string& padre = "root") {
        return emulador_
            .sembrar_google({{"name", nombre}, {"padre", padre}, {"mimeType", TIPO_CARPETA}})["id"]
            .get<std::string>();
    }

    // Keeps the order of the listing, so comparing the result with a list of names checks the
    // order too.
    static std::vector<std::string> nombres(const std::vector<Json>& elementos) {
        std::vector<std::string> r;
        r.reserve(elementos.size());
        for (const auto& e : elementos) {
            r.push_back(e["name"].get<std::string>());
        }
        return r;
    }

    std::shared_ptr<ServicioGoogleDrive> servicio_;
    std::shared_ptr<ClienteDrive> cliente_;
};

// Checks neighbouring pairs in the half-open range [desde, hasta). Equal names pass, because only
// a name smaller than the one before it fails, and a range of fewer than two elements counts as
// ordered.
bool ordenados_sin_mayusculas(const std::vector<Json>& elementos, std::size_t desde,
                              std::size_t hasta) {
    // Starting at desde + 1 keeps the comparison inside the range: with desde = 300 the first pair
    // is 300 and 301, so the last folder is never compared with the first file.
    for (std::size_t i = desde + 1; i < hasta; ++i) {
        auto a = QString::fromStdString(elementos[i - 1]["name"].get<std::string>()).toLower();
        auto b = QString::fromStdString(elementos[i]["name"].get<std::string>()).toLower();
        if (b < a) {
            return false;
        }
    }
    return true;
}

} // namespace

// The listing meant for display stops at 500 elements even when the folder holds more, here 1200.
TEST_F(OperacionesDrive, ListadoVisualSeDetieneEnQuinientosConCarpetasPrimero) {
    const auto padre = sembrar_carpeta("Grande");
    Json semillas = Json::array();
    for (int i = 0; i < 1200; ++i) {
        // One in four a folder; names in mixed case so the order must ignore case.
        const bool carpeta = i % 4 == 0;
        char nombre[32];
        // 7919 shares no factor with 1200, so the numbers are a permutation of 0 to 1199: no name
        // repeats, and the seeding order is not the sorted one. For example, i = 1 gives 719 and i
        // = 2 gives 238.
        std::snprintf(nombre, sizeof nombre, "%s %04d", i % 3 ? "elemento" : "Elemento",
                      (i * 7919) % 1200);
        Json s{{"name", std::string(nombre) + (carpeta ? "" : ".txt")}, {"padre", padre}};
        if (carpeta) {
            s["mimeType"] = TIPO_CARPETA;
        } else {
            s["contenido"] = "eA=="; // "x"
        }
        semillas.push_back(s);
    }
    emulador_.sembrar_google(semillas);
    emulador_.borrar_peticiones();

    auto elementos = servicio_->listar_archivos_y_carpetas(*cliente_, padre);
    // Fatal on a wrong size, because the checks below index up to position 499.
    ASSERT_EQ(elementos.size(), 500u);
    const auto listados = peticiones("GET", "/drive/v3/files");
    // 500 elements at 100 a page are five requests; a sixth would mean that the service asked for
    // a page it then threw away.
    EXPECT_EQ(listados.size(), 5u);
    EXPECT_NE(listados[0]["ruta"].get<std::string>().find("pageSize=100"), std::string::npos);
    EXPECT_NE(listados[0]["ruta"].get<std::string>().find("orderBy=folder%2Cname"),
              std::string::npos);

    // 300 folders come first (the server orders folders first), then 200 files.
    const auto primera_no_carpeta =
        std::find_if(elementos.begin(), elementos.end(),
                     [](const Json& e) { return e["mimeType"] != TIPO_CARPETA; }) -
        elementos.begin();
    EXPECT_EQ(primera_no_carpeta, 300);
    EXPECT_TRUE(std::all_of(elementos.begin() + primera_no_carpeta, elementos.end(),
                            [](const Json& e) { return e["mimeType"] != TIPO_CARPETA; }));
    // Folders and files are checked apart because the alphabetical order starts again at the first
    // file.
    EXPECT_TRUE(ordenados_sin_mayusculas(elementos, 0, 300));
    EXPECT_TRUE(ordenados_sin_mayusculas(elementos, 300, 500));
    EXPECT_TRUE(elementos[0].contains("webViewLink"));
    EXPECT_TRUE(elementos[0].contains("parents"));
}

// Unlike the display listing, this one has no cap: it must return every element that is not in the
// trash.
TEST_F(OperacionesDrive, ListadoDelMotorRecorreTodasLasPaginas) {
    const auto padre = sembrar_carpeta("Motor");
    Json semillas = Json::array();
    for (int i = 0; i < 1200; ++i) {
        semillas.push_back(
            {{"name", "f" + std::to_string(i)}, {"padre", padre}, {"contenido", ""}});
    }
    // Lies in the same folder as the others, so a query that forgot to leave out the trash would
    // return 1201 elements.
    semillas.push_back({{"name", "borrado"}, {"padre", padre}, {"trashed", true}});
    emulador_.sembrar_google(semillas);
    emulador_.borrar_peticiones();

    auto elementos = servicio_->listar_elementos_directorio(*cliente_, padre);
    EXPECT_EQ(elementos.size(), 1200u);
    // The first page carries 1000 elements and the second the other 200.
    EXPECT_EQ(peticiones("GET", "/drive/v3/files").size(), 2u);
    EXPECT_TRUE(elementos[0].contains("md5Checksum"));

    // An error part-way returns what was gathered.
    emulador_.inyectar_fallo("GET", "^/drive/v3/files\\?.*pageToken=", 404);
    // The pattern needs a pageToken, which the first request lacks, so page one arrives whole and
    // only the second fails: 1000 elements are left.
    EXPECT_EQ(servicio_->listar_elementos_directorio(*cliente_, padre).size(), 1000u);
}

// Quotes and backslashes in the filter must reach the server as text to look for, without ending
// the quoted string of the query.
TEST_F(OperacionesDrive, FiltroConComillaYBarraInvertida) {
    const auto padre = sembrar_carpeta("Filtros");
    for (const char* nombre : {"it's a \\ test.txt", "its a test.txt", "o'brien.txt", "otro.txt"}) {
        emulador_.sembrar_google({{"name", nombre}, {"padre", padre}, {"contenido", ""}});
    }
    // The expected names are in listing order. The leading spaces of the fourth filter occur in no
    // name, so it matches only if they are trimmed and case is ignored. The fifth would match
    // every file if its quote closed the string, so it must find nothing.
    struct Caso {
        const char* filtro;
        std::vector<std::string> esperados;
    } casos[] = {
        {"it's", {"it's a \\ test.txt"}},
        {"\\", {"it's a \\ test.txt"}},
        {"'", {"it's a \\ test.txt", "o'brien.txt"}},
        {"  IT'S A ", {"it's a \\ test.txt"}},
        {"x' or name contains '", {}},
        {"", {"it's a \\ test.txt", "its a test.txt", "o'brien.txt", "otro.txt"}},
    };
    for (const auto& caso : casos) {
        // Cleared for each case, so that the statuses checked below belong to this filter alone.
        emulador_.borrar_peticiones();
        auto elementos = servicio_->listar_archivos_y_carpetas(*cliente_, padre, caso.filtro);
        EXPECT_EQ(nombres(elementos), caso.esperados) << caso.filtro;
        // An error would have been swallowed: check the server accepted every query.
        for (const auto& p : peticiones("GET", "/drive/v3/files")) {
            EXPECT_EQ(p["estado"], 200) << caso.filtro;
        }
    }
}

TEST_F(OperacionesDrive, ObtenerOCrearCarpetaEncuentraLaExistente) {
    const auto padre = sembrar_carpeta("Raiz de prueba");
    const auto creada = servicio_->obtener_o_crear_carpeta(*cliente_, "Año 'β'", padre);
    EXPECT_EQ(archivo_remoto(creada)["parents"], Json::array({padre}));
    // Getting the same id back proves that the folder was found, since a second creation would
    // give a new one. The name has quotes and letters outside ASCII, so the search has to escape
    // them properly.
    EXPECT_EQ(servicio_->obtener_o_crear_carpeta(*cliente_, "Año 'β'", padre), creada);
    // Without a parent the search covers the whole drive.
    EXPECT_EQ(servicio_->obtener_o_crear_carpeta(*cliente_, "Año 'β'"), creada);
    // Without a parent a new folder goes to the top of My Drive.
    const auto arriba = servicio_->obtener_o_crear_carpeta(*cliente_, "Nueva arriba");
    EXPECT_EQ(archivo_remoto(arriba)["parents"][0], emulador_.archivos_google()["raiz"]);

    emulador_.inyectar_fallo("GET", "/drive/v3/files", 403, 5);
    // A failed search must throw. Taking it for "not found" would create a second folder with the
    // same name.
    EXPECT_THROW(servicio_->obtener_o_crear_carpeta(*cliente_, "X", padre), ErrorHttpDrive);
}

TEST_F(OperacionesDrive, CrearCarpetaPapeleraYBorrado) {
    auto carpeta = servicio_->crear_carpeta(*cliente_, "Proyectos");
    ASSERT_TRUE(carpeta);
    EXPECT_EQ((*carpeta)["mimeType"], TIPO_CARPETA);
    for (const char* clave : {"id", "name", "modifiedTime", "parents"}) {
        EXPECT_TRUE(carpeta->contains(clave)) << clave;
    }
    const auto id = (*carpeta)["id"].get<std::string>();

    EXPECT_TRUE(servicio_->mover_a_papelera(*cliente_, id));
    EXPECT_EQ(archivo_remoto(id)["trashed"], true);
    // It was the only element at the top, so an empty listing shows that trashed elements are left
    // out although the emulator still stores them.
    EXPECT_TRUE(servicio_->listar_archivos_y_carpetas(*cliente_, "root").empty());

    EXPECT_TRUE(servicio_->eliminar_archivo(*cliente_, id));
    // Deleting removes the object itself, where the trash only marked it.
    EXPECT_TRUE(archivo_remoto(id).is_null());
    esperas_.clear();
    EXPECT_FALSE(servicio_->eliminar_archivo(*cliente_, id)); // 404: at once
    EXPECT_TRUE(esperas_.empty());
    EXPECT_FALSE(servicio_->mover_a_papelera(*cliente_, id));

    emulador_.inyectar_fallo("POST", "/drive/v3/files", 500, 5);
    EXPECT_FALSE(servicio_->crear_carpeta(*cliente_, "Falla"));
    // Five attempts have four waits between them; there is none after the last failure.
    EXPECT_EQ(esperas_.size(), 4u);
}
