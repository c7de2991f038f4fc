/*
 * Checks how stored records are read from JSON and written back, and how numbers from outside are
 * bounded. from_dict accepts older key names and fills gaps with defaults, while to_dict writes
 * the current keys; reading back what was written must give an equal record. The number readers
 * clamp what is out of range, so a huge or negative value never reaches a plain conversion.
 */
#include "core/registros.h"

#include <gtest/gtest.h>

using namespace tarvelin;

TEST(CarpetaSincronizada, LeeClavesAntiguasYDefectos) {
    auto c = CarpetaSincronizada::from_dict(
        Json::parse(R"({"ruta_local": "/home/a/Fotos", "nombre_drive": "Fotos"})"));
    EXPECT_EQ(c.ruta_local, "/home/a/Fotos");
    EXPECT_EQ(c.nombre_drive, "Fotos");
    EXPECT_EQ(c.proveedor, "google_drive");
    EXPECT_FALSE(c.id_drive);
    EXPECT_FALSE(c.id_padre_drive);
    EXPECT_FALSE(c.ruta_drive_visual);
}

// Missing keys are not an error: both texts are left empty, and only the provider given is set.
TEST(CarpetaSincronizada, SinRutaNiNombreDaTextosVacios) {
    auto c = CarpetaSincronizada::from_dict(Json::parse(R"({"proveedor": "webdav"})"));
    EXPECT_EQ(c.ruta_local, "");
    EXPECT_EQ(c.nombre_drive, "");
    EXPECT_EQ(c.proveedor, "webdav");
}

// Old and current names are both present with different values, and the current ones win: "/n"
// over "/viejo".
TEST(CarpetaSincronizada, ClavesActualesGananYIdaYVuelta) {
    auto origen = Json::parse(R"({"local": "/n", "drive": "N", "ruta_local": "/viejo",
        "nombre_drive": "Viejo", "id_drive": "", "id_padre_drive": "root",
        "ruta_drive_visual": "Mi unidad / N", "proveedor": "onedrive"})");
    auto c = CarpetaSincronizada::from_dict(origen);
    EXPECT_EQ(c.ruta_local, "/n");
    EXPECT_EQ(c.nombre_drive, "N");
    // An empty id is a value of its own and is not turned into a missing one.
    EXPECT_EQ(c.id_drive, std::optional<std::string>(""));
    auto d = c.to_dict();
    std::vector<std::string> claves;
    for (auto& [k, v] : d.items()) {
        claves.push_back(k);
    }
    // The keys are compared in the order written, so reordering them in to_dict breaks this test.
    // The old names are not written back.
    EXPECT_EQ(claves, (std::vector<std::string>{"local", "drive", "id_drive", "id_padre_drive",
                                                "ruta_drive_visual", "proveedor"}));
    EXPECT_EQ(CarpetaSincronizada::from_dict(d), c);
    // An id that is not set is written as null rather than left out, unlike the remote id of
    // ArchivoIndividual below.
    EXPECT_TRUE(CarpetaSincronizada{}.to_dict()["id_drive"].is_null());
}

TEST(RegistrosMotor, IdaYVueltaConClavesCortas) {
    // The values go in by position, so a change in the order of the members would shift them. The
    // nullopt is written as null under remoto_id.
    TareaSubida t{"/a/b.txt",   "b.txt",   "padre", std::nullopt, 12,
                  1700000000.5, "a/b.txt", true,    "dropbox"};
    auto d = t.to_dict();
    EXPECT_TRUE(d["remoto_id"].is_null());
    EXPECT_EQ(d["dir_id"], "padre");
    EXPECT_EQ(TareaSubida::from_dict(d), t);
    EXPECT_EQ(TareaSubida::from_dict(Json::object()).proveedor, "google_drive");

    ResultadoOperacion r;
    r.exito = true;
    r.id_archivo = "x1";
    r.hash_md5 = "d41d8cd98f00b204e9800998ecf8427e";
    // The outcome is not among the 11 stored keys, so each record tried here has one that agrees
    // with exito and tipo: a successful upload is subido, a successful delete eliminado, a failure
    // fallido.
    r.desenlace = DesenlaceOperacion::subido;
    EXPECT_EQ(r.to_dict()["tipo"], "upload");
    EXPECT_EQ(r.to_dict().size(), 11u) << "the kind of outcome is not stored";
    EXPECT_EQ(ResultadoOperacion::from_dict(r.to_dict()), r);
    r.tipo = TipoOperacion::eliminacion;
    r.desenlace = DesenlaceOperacion::eliminado;
    EXPECT_EQ(r.to_dict()["tipo"], "delete");
    EXPECT_EQ(ResultadoOperacion::from_dict(r.to_dict()), r);
    r.exito = false;
    r.desenlace = DesenlaceOperacion::fallido;
    EXPECT_EQ(ResultadoOperacion::from_dict(r.to_dict()), r);
}

// The remote id of a single file is an optional extra key: older records lack it and are read
// without one, and a record without one writes none.
TEST(ArchivoIndividual, IdRemotoOpcional) {
    const Json antiguo = {{"local", "/a/b.txt"},         {"nombre", "b.txt"},
                          {"proveedor", "google_drive"}, {"tamano", 3},
                          {"fecha", "01/05/2024 10:00"}, {"estado", "Sincronizado"}};
    const auto a = ArchivoIndividual::from_dict(antiguo);
    EXPECT_FALSE(a.id_remoto);
    // The record written equals the one read, so an older file does not gain an id_remoto key just
    // by being loaded and saved.
    EXPECT_EQ(a.to_dict(), antiguo);

    Json nuevo = antiguo;
    nuevo["id_remoto"] = "1AbC";
    const auto b = ArchivoIndividual::from_dict(nuevo);
    EXPECT_EQ(b.id_remoto, std::optional<std::string>("1AbC"));
    EXPECT_EQ(b.to_dict(), nuevo);
}

// Numbers from servers and files: anything an integer or a clock cannot hold is clamped, never
// converted as is (the conversion of 1e300 to an integer is undefined).
TEST(NumerosAcotados, SeRecortanAlIntervaloONoSeLeen) {
    struct Caso {
        const char* json;
        std::optional<std::int64_t> esperado;
    };
    // Values below 0 become 0, and 18446744073709551615, which is more than a signed 64-bit
    // integer can hold, becomes the maximum. Fractions are cut, not rounded: 12.9 gives 12.
    // Numbers written as text are read too, even "1e400", which is beyond a double; other text,
    // null and a list give no value.
    const std::vector<Caso> casos = {
        {"42", 42},
        {"-7", 0},
        {"1e300", ENTERO_MAXIMO_SEGURO},
        {"-1e300", 0},
        {"18446744073709551615", ENTERO_MAXIMO_SEGURO},
        {"12.9", 12},
        {"\"123\"", 123},
        {"\"1e400\"", ENTERO_MAXIMO_SEGURO},
        {"\"doce\"", std::nullopt},
        {"null", std::nullopt},
        {"[]", std::nullopt},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(entero_acotado(Json::parse(c.json)), c.esperado) << c.json;
    }
    EXPECT_EQ(real_acotado(Json::parse("1e30"), 0.0, VIDA_TOKEN_MAXIMA_S), VIDA_TOKEN_MAXIMA_S);
    EXPECT_EQ(real_acotado(Json::parse("-1e30"), 0.0, 10.0), 0.0);
    EXPECT_EQ(tamano_entrada(Json::parse(R"({"size": 1e300})")), ENTERO_MAXIMO_SEGURO);
    // This range reaches below zero, unlike entero_acotado: -1e300 stops at the negative limit.
    // The 5 is for a missing key and is not used here.
    EXPECT_EQ(json_util::entero(Json::parse(R"({"n": -1e300})"), "n", 5), -ENTERO_MAXIMO_SEGURO);
    // Read as a time, 1e300 stops at the latest date allowed.
    EXPECT_EQ(json_util::real(Json::parse(R"({"t": 1e300})"), "t", 0.0), FECHA_MAXIMA_S);
}
